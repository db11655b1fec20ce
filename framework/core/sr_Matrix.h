// 4 x 4 float matrix for turning and placing points. Points are row vectors multiplied on the left;
// the translation sits in the fourth row (the renderer's convention).
#pragma once
#include <cstdint>
#include "sr_Object.h"
#include "sr_Vector.h"

class sr_Matrix : public sr_Object {
 public:
  sr_Matrix();
  sr_Matrix(const sr_Matrix& other);
  sr_Matrix& operator=(const sr_Matrix& other) { Assign(other); return *this; }

  bool IsValid() override { return true; }
  const char* GetClassName() override { return "sr_Matrix"; }
  virtual ~sr_Matrix() {}

  void Identity();
  void RotationX(float angle);
  void RotationY(float angle);
  void RotationZ(float angle);
  // RotationZ(roll) × RotationX(pitch) × RotationY(yaw): a row vector turns by roll, pitch, then yaw.
  void Rotation(float yaw, float pitch, float roll);
  // this × other.
  sr_Matrix Product(sr_Matrix other) const;
  // Copies the elements (not the counts or root fields); returns a copy of this matrix.
  sr_Matrix Assign(sr_Matrix other);
  // this = this × other; returns a copy.
  sr_Matrix Multiply(sr_Matrix other);
  // (x, y, z, 1) × this, without perspective division; w of the result is 0.
  sr_Vector Transform(sr_Vector v) const;

  float m[4][4];
  std::int32_t columns;
  std::int32_t rows;
};
