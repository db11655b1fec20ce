/*
 * Implements sr_Vector's arithmetic on float components, widening to double where products or
 * quotients are formed and narrowing back to float on return. It also provides two free helpers
 * for planar headings in radians. The compound forms compute through the value forms, store the
 * result with Assign, then return a copy.
 */
#include "sr_Vector.h"

#include <cmath>

#include "sr_Matrix.h"

namespace {
// The angle constants, single precision, as every source file of the framework defines them.
const float PI = 3.14159265358979f;
const float TWO_PI = 6.28318530717959f;
const float DEG_TO_RAD = 0.0174532925199433f;
}  // namespace

double sr_Vector::Length() {
  // Each component is widened before squaring, so large floats square in double instead of
  // overflowing float.
  double xx = static_cast<double>(x) * x, yy = static_cast<double>(y) * y;
  double zz = static_cast<double>(z) * z, ww = static_cast<double>(w) * w;
  return std::sqrt(xx + yy + zz + ww);
}

// Example: (3, 4, 0, 0) has length 5 and becomes (0.6, 0.8, 0, 0); a zero length makes Div return
// the zero vector.
void sr_Vector::Normalize() { Assign(Div(Length())); }

// Forwards to the const overload, so both slots give the same result, 0 for null.
double sr_Vector::Dot(sr_Vector* o) { return Dot(static_cast<const sr_Vector*>(o)); }

double sr_Vector::Dot(const sr_Vector* o) {
  if (o == nullptr) return 0.0;
  double s = static_cast<double>(w) * o->w;
  s += static_cast<double>(z) * o->z;
  s += static_cast<double>(y) * o->y;
  s += static_cast<double>(x) * o->x;
  return s;
}

sr_Vector sr_Vector::Cross(const sr_Vector* o) {
  if (o == nullptr) return sr_Vector();
  // The w components are ignored. Example: (1, 0, 0) × (0, 1, 0) gives (0, 0, 1, 0).
  return sr_Vector(y * o->z - z * o->y, z * o->x - x * o->z, x * o->y - y * o->x, 0.0f);
}

sr_Vector sr_Vector::Add(sr_Vector o) const { return sr_Vector(x + o.x, y + o.y, z + o.z, w + o.w); }
sr_Vector sr_Vector::Sub(sr_Vector o) const { return sr_Vector(x - o.x, y - o.y, z - o.z, w - o.w); }

sr_Vector sr_Vector::Mul(double s) const {
  return sr_Vector(static_cast<float>(x * s), static_cast<float>(y * s), static_cast<float>(z * s), static_cast<float>(w * s));
}

sr_Vector sr_Vector::Div(double s) const {
  if (s == 0.0 || std::isnan(s)) return sr_Vector();  // 0, or unordered: no division
  return sr_Vector(static_cast<float>(x / s), static_cast<float>(y / s), static_cast<float>(z / s), static_cast<float>(w / s));
}

sr_Vector sr_Vector::AddAssign(sr_Vector o) {
  Assign(Add(o));
  return *this;
}

sr_Vector sr_Vector::MulAssign(double s) {
  Assign(Mul(s));
  return *this;
}

sr_Vector sr_Vector::MulAssignMatrix(sr_Matrix m) {
  Assign(m.Transform(*this));
  return *this;
}

namespace {
std::uint32_t Channel(float v) {
  if (!(v >= 0.0f)) return 0;   // below 0, or not a number
  if (v >= 1.0f) return 255;
  // Example: 0.5 gives 127.5, truncated to 127.
  return static_cast<std::uint32_t>(static_cast<double>(v) * 255.0);
}
}  // namespace

// Example: (1, 0.5, 0) gives 0xFF7F00.
std::uint32_t sr_Vector::ToColor() const { return (Channel(x) << 16) | (Channel(y) << 8) | Channel(z); }

double GetDirection(double x1, double y1, double x2, double y2) {
  double dx = x1 - x2;
  double dy = y1 - y2;
  if (dx == 0.0) return (y1 < y2 ? 90.0 : 270.0) * static_cast<double>(DEG_TO_RAD);
  // atan gives a value in (−π/2, π/2); when dx > 0, point 2 lies toward −x, so π is added, and
  // negative results wrap by 2π. Example: (0, 0) to (−1, 0) gives dx = 1, so a = 0 + π = π.
  double a = std::atan(dy / dx);
  if (dx > 0.0) a += static_cast<double>(PI);
  if (a < 0.0) a += static_cast<double>(PI + PI);
  return a;
}

double TurnToward(double current, double target, double percent) {
  const double twoPi = static_cast<double>(TWO_PI);
  double d = target - current;
  double result;
  // Within π the turn goes straight; otherwise it goes the other way round, through 0 and 2π.
  if (std::fabs(d) < static_cast<double>(PI)) {
    result = current + d * percent * 0.01;
  } else if (target > current) {
    result = current - (current - target + twoPi) * percent * 0.01;
  } else {
    // Example: current 6.0, target 0.5, percent 100 gives 6.0 + (2π − 5.5) ≈ 6.783, which the loop
    // below wraps to ≈ 0.5.
    result = current + (twoPi - (current - target)) * percent * 0.01;
  }
  while (result > twoPi) result -= twoPi;
  while (result < 0.0) result += twoPi;
  return result;
}
