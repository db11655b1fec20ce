/*
 * Builds each rotation on a fresh identity and combines rotations by multiplying in place. Product
 * and Transform add up in double and round back to float once per element.
 */
#include "sr_Matrix.h"

#include <cmath>

sr_Matrix::sr_Matrix() : columns(4), rows(4) { Identity(); }

sr_Matrix::sr_Matrix(const sr_Matrix& other) : sr_Object(other), columns(other.columns), rows(other.rows) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = other.m[r][c];
}

void sr_Matrix::Identity() {
  for (int r = 0; r < rows && r < 4; ++r)
    for (int c = 0; c < columns && c < 4; ++c) m[r][c] = (r == c) ? 1.0f : 0.0f;
}

void sr_Matrix::RotationX(float angle) {
  Identity();
  float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  // At angle π/2 the y row becomes about (0, 0, 1), so (0, 1, 0) turns onto z.
  m[1][1] = c;
  m[1][2] = s;
  m[2][1] = -s;
  m[2][2] = c;
}

void sr_Matrix::RotationY(float angle) {
  Identity();
  float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  // At π/2, (1, 0, 0) maps to about (0, 0, -1).
  m[0][0] = c;
  m[0][2] = -s;
  m[2][0] = s;
  m[2][2] = c;
}

void sr_Matrix::RotationZ(float angle) {
  Identity();
  float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  m[0][0] = c;
  m[0][1] = s;
  m[1][0] = -s;
  m[1][1] = c;
}

void sr_Matrix::Rotation(float yaw, float pitch, float roll) {
  // RotationZ resets to identity itself, so Z, then × X, then × Y fixes the order of the turns.
  Identity();
  RotationZ(roll);
  sr_Matrix t;
  t.RotationX(pitch);
  Multiply(t);
  t.RotationY(yaw);
  Multiply(t);
}

sr_Matrix sr_Matrix::Product(sr_Matrix other) const {
  // out starts as identity, so entries outside rows and columns keep identity values rather than
  // products.
  sr_Matrix out;
  for (int r = 0; r < rows && r < 4; ++r) {
    for (int c = 0; c < columns && c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(m[r][k]) * static_cast<double>(other.m[k][c]);
      out.m[r][c] = static_cast<float>(sum);
    }
  }
  return out;
}

sr_Matrix sr_Matrix::Assign(sr_Matrix other) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = other.m[r][c];
  return *this;
}

sr_Matrix sr_Matrix::Multiply(sr_Matrix other) { return Assign(Product(other)); }

sr_Vector sr_Matrix::Transform(sr_Vector v) const {
  float out[3];
  for (int c = 0; c < 3; ++c) {
    double s = static_cast<double>(v.z) * m[2][c];
    s += static_cast<double>(v.y) * m[1][c];
    s += static_cast<double>(v.x) * m[0][c];
    // Row 3 adds the translation: with (5, 0, 0) there over identity, (1, 2, 3) becomes (6, 2, 3).
    s += static_cast<double>(m[3][c]);
    out[c] = static_cast<float>(s);
  }
  return sr_Vector(out[0], out[1], out[2], 0.0f);
}
