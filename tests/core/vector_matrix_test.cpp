/*
 * Tests the vector, matrix, angle and random-number helpers, mostly through case tables whose
 * results are compared one component at a time within a tolerance. ExpectVec is the shared
 * four-component check. The random test reads the generator's global state without seeding first,
 * so it expects no earlier sr_rand call in the process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sr_Matrix.h"
#include "sr_Random.h"
#include "sr_Vector.h"

namespace {

const double kPi = 3.14159265358979;
const float kPiF = 3.14159265358979f;
// A float constant widened to double, so the expected angles carry the same float rounding as the
// values under test.
const double kDegF = static_cast<double>(0.0174532925199433f);

// An eps of 0 demands exact equality, since EXPECT_NEAR passes only when the difference is at most
// eps.
void ExpectVec(const sr_Vector& v, float x, float y, float z, float w, float eps = 1e-6f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
  EXPECT_NEAR(v.w, w, eps);
}

TEST(Vector, LengthNormalizeDivCountW) {
  EXPECT_DOUBLE_EQ(sr_Vector(3, 4, 0, 0).Length(), 5.0);
  // Length counts w as well: (0,0,0,2) gives 2.
  EXPECT_DOUBLE_EQ(sr_Vector(0, 0, 0, 2).Length(), 2.0);
  sr_Vector zero;
  // A zero vector stays zero on Normalize instead of turning into NaN.
  zero.Normalize();
  ExpectVec(zero, 0, 0, 0, 0, 0);
  sr_Vector v(0, 3, 0, 4);
  v.Normalize();
  // (0,3,0,4) has length 5, so normalizing gives 0.6 and 0.8 with w included.
  ExpectVec(v, 0, 0.6f, 0, 0.8f);
  // Dividing by zero or by NaN gives the zero vector rather than infinities or NaN.
  ExpectVec(sr_Vector(1, 2, 3, 4).Div(0.0), 0, 0, 0, 0, 0);
  ExpectVec(sr_Vector(1, 2, 3, 4).Div(std::numeric_limits<double>::quiet_NaN()), 0, 0, 0, 0, 0);
  ExpectVec(sr_Vector(1, 2, 3, 4).Mul(0.5), 0.5f, 1, 1.5f, 2);
  sr_Vector a(1, 2, 3, 4);
  ExpectVec(a.AddAssign(sr_Vector(1, 1, 1, 1)), 2, 3, 4, 5);
  ExpectVec(a, 2, 3, 4, 5);
  ExpectVec(a.Sub(sr_Vector(2, 3, 4, 5)), 0, 0, 0, 0, 0);
  sr_Vector b(1, 2, 3, 4);
  // Dot takes a pointer and sums all four products: 2+6+12+20 = 40.
  EXPECT_DOUBLE_EQ(b.Dot(&a), 2 + 6 + 12 + 20);
  const sr_Vector* cb = &b;
  EXPECT_DOUBLE_EQ(a.Dot(cb), 40.0);
  // Set leaves w; Set4 sets all four.
  b.Set(7, 8, 9);
  ExpectVec(b, 7, 8, 9, 4, 0);
  b.Set4(1, 1, 1, 1);
  ExpectVec(b, 1, 1, 1, 1, 0);
}

TEST(Vector, Cross) {
  sr_Vector x(1, 0, 0), y(0, 1, 0);
  ExpectVec(x.Cross(&y), 0, 0, 1, 0, 0);
  ExpectVec(y.Cross(&x), 0, 0, -1, 0, 0);
  // A null operand gives the zero vector.
  ExpectVec(x.Cross(nullptr), 0, 0, 0, 0, 0);
}

TEST(Vector, ToColorClampsEachChannel) {
  struct Case {
    sr_Vector v;
    std::uint32_t rgb;
  } cases[] = {
      {sr_Vector(1.0f, 0.5f, -0.2f), 0x00FF7F00u},
      {sr_Vector(2, 2, 2, 7), 0x00FFFFFFu},
      {sr_Vector(std::nanf(""), 0.0f, 0.999f), 0x000000FEu},
      {sr_Vector(0.1f, 0.2f, 0.3f), (25u << 16) | (51u << 8) | 76u},
  };
  // ToColor packs x, y and z as 0x00RRGGBB with each channel clamped to 0..255 and w ignored.
  // Values are truncated: 0.5*255 = 127.5 gives 0x7F, 0.999 gives 0xFE, and NaN or negative inputs
  // give 0.
  for (const Case& c : cases) EXPECT_EQ(c.v.ToColor(), c.rgb) << c.v.x << "," << c.v.y << "," << c.v.z;
}

TEST(Angle, GetDirectionTable) {
  struct Case {
    double x1, y1, x2, y2, expected;
  } cases[] = {
      {0, 0, 0, 10, 90 * kDegF},
      {0, 0, 0, 0, 270 * kDegF},
      {0, 10, 0, 0, 270 * kDegF},
      {0, 0, 10, 0, 0.0},
      {0, 0, -10, 0, static_cast<double>(kPiF)},
      {0, 0, 10, -10, 7 * kPi / 4},
      {0, 0, 10, 10, kPi / 4},
      {5, 5, 4, 6, 3 * kPi / 4},
  };
  for (const Case& c : cases) {
    // Results lie in [0, 2π). Two equal points give 270°, and (5,5) to (4,6), with dx -1 and dy
    // +1, gives 3π/4.
    double d = GetDirection(c.x1, c.y1, c.x2, c.y2);
    EXPECT_NEAR(d, c.expected, 1e-6) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 2 * kPi);
  }
}

TEST(Angle, TurnTowardTable) {
  const double twoPiF = static_cast<double>(6.28318530717959f);
  struct Case {
    double current, target, percent, expected;
  } cases[] = {
      {1, 2, 50, 1.5},
      {0.1, 6.2, 100, 6.2},               // the way down through 0, wrapped
      {0, kPiF, 50, 3 * kPiF / 2.0},      // a tie turns downward
      {6.2, 0.1, 100, 0.1},               // the way up through 2π
      {twoPiF, twoPiF, 0, twoPiF},        // exactly 2π stays 2π
      {3, 3, 100, 3},
  };
  for (const Case& c : cases) {
    // The turn takes the shorter way around the circle. From 0 toward π is a tie, and at 50% it
    // goes down to 3π/2. The result may reach exactly 2π.
    double r = TurnToward(c.current, c.target, c.percent);
    EXPECT_NEAR(r, c.expected, 1e-5) << c.current << " -> " << c.target << " by " << c.percent;
    EXPECT_GE(r, 0.0);
    EXPECT_LE(r, twoPiF);
  }
}

TEST(Matrix, AxisRotationsAndTranslationRow) {
  const float h = kPiF / 2;
  struct Case {
    int axis;
    sr_Vector in, out;
  } cases[] = {
      {1, sr_Vector(1, 0, 0), sr_Vector(0, 0, -1)},
      {2, sr_Vector(1, 0, 0), sr_Vector(0, 1, 0)},
      {0, sr_Vector(0, 1, 0), sr_Vector(0, 0, 1)},
  };
  for (const Case& c : cases) {
    sr_Matrix m;
    if (c.axis == 0) m.RotationX(h);
    if (c.axis == 1) m.RotationY(h);
    if (c.axis == 2) m.RotationZ(h);
    // RotationY by π/2 sends +x to -z, RotationZ sends +x to +y, and RotationX sends +y to +z.
    sr_Vector r = m.Transform(c.in);
    ExpectVec(r, c.out.x, c.out.y, c.out.z, 0, 1e-6f);
  }
  sr_Matrix t;
  // Row 3 holds the translation. It is added whatever the input w, and w comes out 0.
  t.m[3][0] = 10;
  t.m[3][1] = 20;
  t.m[3][2] = 30;
  ExpectVec(t.Transform(sr_Vector(0, 0, 0, 5)), 10, 20, 30, 0, 0);
  sr_Matrix id;
  ExpectVec(id.Transform(sr_Vector(1, 2, 3, 4)), 1, 2, 3, 0, 0);
  EXPECT_EQ(id.columns, 4);
  EXPECT_EQ(id.rows, 4);
  EXPECT_STREQ(id.GetClassName(), "sr_Matrix");
}

TEST(Matrix, RotationOrderIsRollPitchYaw) {
  sr_Matrix zero;
  zero.Rotation(0, 0, 0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(zero.m[r][c], r == c ? 1.0f : 0.0f);
  // Roll a quarter turn, then yaw a quarter turn: +x goes to +y by the roll, and stays (yaw turns about y).
  sr_Matrix m;
  m.Rotation(kPiF / 2, 0, kPiF / 2);
  ExpectVec(m.Transform(sr_Vector(1, 0, 0)), 0, 1, 0, 0, 1e-6f);
  // Pitch then yaw: +y goes to +z by the pitch, then to +x by the yaw.
  m.Rotation(kPiF / 2, kPiF / 2, 0);
  ExpectVec(m.Transform(sr_Vector(0, 1, 0)), 1, 0, 0, 0, 1e-6f);
  // Same as the explicit product Z × X × Y.
  sr_Matrix z, x, y;
  z.RotationZ(0.3f);
  x.RotationX(0.5f);
  y.RotationY(0.7f);
  // Rotation(0.7, 0.5, 0.3) must equal Z(0.3)·X(0.5)·Y(0.7). The first argument is the Y angle and
  // the last is the Z angle.
  sr_Matrix p = z.Product(x).Product(y);
  m.Rotation(0.7f, 0.5f, 0.3f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], p.m[r][c], 1e-7f);
}

TEST(Matrix, MultiplyKeepsThisOnTheLeft) {
  sr_Matrix a, b;
  a.RotationZ(kPiF / 2);
  b.m[3][0] = 5;
  // Multiply changes a in place to a·b and returns a copy. The quarter turn sends (1,0,0) to
  // (0,1,0), and b's translation then adds 5 to x.
  sr_Matrix copy = a.Multiply(b);
  ExpectVec(a.Transform(sr_Vector(1, 0, 0)), 5, 1, 0, 0, 1e-6f);
  ExpectVec(copy.Transform(sr_Vector(1, 0, 0)), 5, 1, 0, 0, 1e-6f);
  sr_Vector v(1, 0, 0, 9);
  ExpectVec(v.MulAssignMatrix(a), 5, 1, 0, 0, 1e-6f);
  ExpectVec(v, 5, 1, 0, 0, 1e-6f);
}

TEST(Random, SequenceFromTheInitialStateAndAfterSeeding) {
  // The generator's first values from state 1, and the same values again after seeding 1.
  int first[5];
  for (int& v : first) v = sr_rand();
  EXPECT_EQ(first[0], 41);
  EXPECT_EQ(first[1], 18467);
  EXPECT_EQ(first[2], 6334);
  EXPECT_EQ(first[3], 26500);
  EXPECT_EQ(first[4], 19169);
  sr_srand(1);
  for (int v : first) EXPECT_EQ(sr_rand(), v);
  sr_srand(0xFFFFFFFFu);
  // A linear congruential step wrapping at 2^32. From state 1, 214013 + 2531011 = 2745024, and
  // shifting right by 16 gives 41, the first value above.
  unsigned expectedState = 0xFFFFFFFFu * 214013u + 2531011u;
  EXPECT_EQ(sr_rand(), static_cast<int>((expectedState >> 16) & 0x7FFF));
  EXPECT_EQ(sr_randState(), expectedState);
}

}  // namespace
