// D3DX matrix helpers: row-major matrices for row vectors, left-handed space.
#include <cmath>

#include "pf_d3dx9.h"

namespace pf {

namespace {

// Sub returns a minus b, so Sub(at, eye) is the direction from the eye toward the target.
D3DXVECTOR3 Sub(const D3DVECTOR& a, const D3DVECTOR& b) { return D3DXVECTOR3(a.x - b.x, a.y - b.y, a.z - b.z); }
D3DXVECTOR3 Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
  return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Divides each component by the vector's length to give a unit vector.
D3DXVECTOR3 Normalize(const D3DVECTOR& v) {
  float len = std::sqrt(Dot(v, v));
  // A zero-length vector comes back as zero instead of being divided by zero; for example, eye
  // equal to at gives an all-zero view axis.
  if (len == 0.0f) return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  return D3DXVECTOR3(v.x / len, v.y / len, v.z / len);
}

}  // namespace

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  // A null output pointer is returned as is, with nothing written; every function in this file
  // does the same.
  if (!out) return out;
  *out = D3DXMATRIX();
  out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
  return out;
}

// Builds the camera basis: z points from eye to at, x is up cross z, and y is z cross x. The three
// axes fill the first three columns, so a row vector times the matrix projects onto them. The
// fourth row holds minus each axis dotted with the eye, which moves the eye to the origin.
// Example: eye (0,0,-5), at the origin and up (0,1,0) give x=(1,0,0), y=(0,1,0), z=(0,0,1) and a
// fourth row of (0,0,5,1).
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
  if (!out || !eye || !at || !up) return out;
  D3DXVECTOR3 z = Normalize(Sub(*at, *eye));
  D3DXVECTOR3 x = Normalize(Cross(*up, z));
  // y needs no normalising, because z and x are unit length and perpendicular. If up is parallel
  // to the view direction, x is zero, so y is zero too.
  D3DXVECTOR3 y = Cross(z, x);
  D3DXMATRIX m;
  m._11 = x.x; m._12 = y.x; m._13 = z.x; m._14 = 0.0f;
  m._21 = x.y; m._22 = y.y; m._23 = z.y; m._24 = 0.0f;
  m._31 = x.z; m._32 = y.z; m._33 = z.z; m._34 = 0.0f;
  m._41 = -Dot(x, *eye); m._42 = -Dot(y, *eye); m._43 = -Dot(z, *eye); m._44 = 1.0f;
  *out = m;
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  if (!out) return out;
  D3DXMatrixIdentity(out);
  out->_11 = sx;
  out->_22 = sy;
  out->_33 = sz;
  return out;
}

// For a row vector the product applies roll first, then pitch, then yaw. Example: yaw pi/2 with
// pitch and roll 0 gives _11=0, _13=-1, _31=1 and _33=0, so (1,0,0) maps to (0,0,-1).
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
  if (!out) return out;
  const float sy = std::sin(yaw), cy = std::cos(yaw);
  const float sp = std::sin(pitch), cp = std::cos(pitch);
  const float sr = std::sin(roll), cr = std::cos(roll);
  // Rz(roll) x Rx(pitch) x Ry(yaw), for row vectors.
  D3DXMATRIX m;
  m._11 = cr * cy + sr * sp * sy;
  m._12 = sr * cp;
  m._13 = -cr * sy + sr * sp * cy;
  m._14 = 0.0f;
  m._21 = -sr * cy + cr * sp * sy;
  m._22 = cr * cp;
  m._23 = sr * sy + cr * sp * cy;
  m._24 = 0.0f;
  m._31 = cp * sy;
  m._32 = -sp;
  m._33 = cp * cy;
  m._34 = 0.0f;
  m._41 = m._42 = m._43 = 0.0f;
  m._44 = 1.0f;
  *out = m;
  return out;
}

// The offset goes in the fourth row because row vectors multiply from the left: (1,2,3,1) with a
// translation of (10,0,0) becomes (11,2,3,1).
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  if (!out) return out;
  D3DXMatrixIdentity(out);
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
  return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  if (!out || !a || !b) return out;
  // The product is built in a temporary, so out may be the same matrix as a or b. With row
  // vectors, a × b applies a first.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a->m[i][k] * b->m[k][j];
      r.m[i][j] = s;
    }
  *out = r;
  return out;
}

}  // namespace pf
