// Four-component float vector: positions, directions, rotations (x pitch, y yaw, z roll, radians),
// scales, colours (r, g, b, a in 0..1) and texture coordinates. The field order and the order of the
// virtual operations are shared with the renderer plug-in (it calls Set and Normalize).
#pragma once
#include <cstdint>

class sr_Matrix;

class sr_Vector {
 public:
  sr_Vector() : x(0), y(0), z(0), w(0) {}
  sr_Vector(float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(0) {}
  sr_Vector(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  sr_Vector(const sr_Vector& o) : x(o.x), y(o.y), z(o.z), w(o.w) {}
  sr_Vector& operator=(const sr_Vector& o) { Assign(o); return *this; }

  // Virtual operations, in slot order (no virtual destructor).
  virtual void Set4(float x_, float y_, float z_, float w_) { x = x_; y = y_; z = z_; w = w_; }
  virtual void Set(float x_, float y_, float z_) { x = x_; y = y_; z = z_; }
  // Square root of x·x + y·y + z·z + w·w, in double.
  virtual double Length();
  // Divides all four components by Length (the zero vector stays zero).
  virtual void Normalize();
  virtual double Dot(sr_Vector* other);
  virtual double Dot(const sr_Vector* other);
  // this × other with w = 0; the zero vector for null.
  virtual sr_Vector Cross(const sr_Vector* other);

  void Assign(sr_Vector other) { x = other.x; y = other.y; z = other.z; w = other.w; }
  sr_Vector Add(sr_Vector other) const;
  sr_Vector Sub(sr_Vector other) const;
  sr_Vector Mul(double s) const;
  // The zero vector when s is 0 (or not a number).
  sr_Vector Div(double s) const;
  sr_Vector AddAssign(sr_Vector other);
  sr_Vector MulAssign(double s);
  // This vector becomes m.Transform(this) (w = 0); returns a copy.
  sr_Vector MulAssignMatrix(sr_Matrix m);
  // x, y, z as 0x00RRGGBB: below 0 or NaN → 0, 1 and above → 255, else v·255 truncated.
  std::uint32_t ToColor() const;

  float x, y, z, w;
};

// Direction from point 1 to point 2, from +x toward +y, in [0, 2π).
double GetDirection(double x1, double y1, double x2, double y2);
// `current` turned toward `target` by `percent` per cent of the shorter way round, in [0, 2π].
double TurnToward(double current, double target, double percent);
