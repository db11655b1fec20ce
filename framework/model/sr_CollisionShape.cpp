/*
 * Implements the base shape's position and rotation copies, the release of its Data block, and the
 * box's two intersection tests. Box against box turns the other box's eight corners and tests each
 * one for containment. Box against segment splits this box's surface into twelve triangles and
 * solves a three-by-three linear system for each triangle.
 */
#include "sr_CollisionShape.h"

#include <cstdlib>

sr_CollisionShape::sr_CollisionShape() : Data(nullptr) {}

sr_CollisionShape::~sr_CollisionShape() {
  // Data is released with std::free, so it must be null or a block from the malloc family.
  std::free(Data);
  Data = nullptr;
}

void sr_CollisionShape::SetPosition(sr_Vector* position) {
  if (position) Position.Set4(position->x, position->y, position->z, position->w);
}

void sr_CollisionShape::SetRotation(sr_Vector* rotation) {
  if (rotation) Rotation.Set4(rotation->x, rotation->y, rotation->z, rotation->w);
}

sr_CollisionBox::sr_CollisionBox(sr_Vector* minimum, sr_Vector* maximum) {
  // With a scale of 1 the corners are stored unchanged; a null corner leaves the default zero
  // vector.
  if (minimum) Minimum = minimum->Mul(kCollisionScale);
  if (maximum) Maximum = maximum->Mul(kCollisionScale);
}

bool sr_CollisionBox::Intersect(sr_CollisionShape* other) {
  if (!other) return false;
  const int type = other->GetShapeType();
  if (type == TYPE_BOX) {
    // The cast relies on only boxes reporting TYPE_BOX.
    sr_CollisionBox* b = static_cast<sr_CollisionBox*>(other);
    const sr_Vector& m = b->Minimum;
    const sr_Vector& M = b->Maximum;
    const sr_Vector corners[8] = {
        sr_Vector(m.x, m.y, m.z), sr_Vector(M.x, m.y, m.z), sr_Vector(m.x, M.y, m.z), sr_Vector(M.x, M.y, m.z),
        sr_Vector(m.x, m.y, M.z), sr_Vector(M.x, m.y, M.z), sr_Vector(m.x, M.y, M.z), sr_Vector(M.x, M.y, M.z),
    };
    // The corners are relative to the other box's position, so they are turned about that origin
    // before the offset is added.
    sr_Matrix turn;
    turn.Rotation(b->Rotation.y - Rotation.y, b->Rotation.x - Rotation.x, b->Rotation.z - Rotation.z);
    const float dx = b->Position.x - Position.x;
    const float dy = b->Position.y - Position.y;
    const float dz = b->Position.z - Position.z;
    for (const sr_Vector& c : corners) {
      const sr_Vector t = turn.Transform(c);
      const float x = t.x + dx, y = t.y + dy, z = t.z + dz;
      // Bounds are inclusive: a corner lying on a face counts as touching.
      if (Minimum.x <= x && x <= Maximum.x && Minimum.y <= y && y <= Maximum.y && Minimum.z <= z && z <= Maximum.z)
        return true;
    }
    return false;
  }
  if (type == TYPE_SEGMENT) {
    // A segment shape keeps P in Minimum and Q in Maximum, so it is read through the box layout.
    sr_CollisionBox* s = static_cast<sr_CollisionBox*>(other);
    const sr_Vector pq[2] = {s->Minimum, s->Maximum};
    const sr_Vector& m = Minimum;
    const sr_Vector& M = Maximum;
    // Corners 0 to 3 run round the face y = min and 4 to 7 round y = max; each pair of table rows
    // covers one face, and the last two pairs cover the bottom and the top.
    const sr_Vector corners[8] = {
        sr_Vector(m.x, m.y, m.z), sr_Vector(m.x, m.y, M.z), sr_Vector(M.x, m.y, M.z), sr_Vector(M.x, m.y, m.z),
        sr_Vector(m.x, M.y, m.z), sr_Vector(m.x, M.y, M.z), sr_Vector(M.x, M.y, M.z), sr_Vector(M.x, M.y, m.z),
    };
    static const int kTriangles[12][3] = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6},
                                          {3, 0, 4}, {3, 4, 7}, {0, 3, 1}, {1, 3, 2}, {4, 5, 6}, {4, 6, 7}};
    for (const auto& t : kTriangles) {
      const sr_Vector v[3] = {corners[t[0]], corners[t[1]], corners[t[2]]};
      if (IntersectSegmentTriangle(v, pq)) return true;
    }
    return false;
  }
  return false;
}

// Solves a·(V0−P) + b·(V1−P) + c·(V2−P) = Q−P; the line then meets the plane at P + (Q−P)/(a+b+c),
// which is the triangle point with weights a, b and c over their sum.
int IntersectSegmentTriangle(const sr_Vector* v, const sr_Vector* pq) {
  if (!v || !pq) return 0;
  const sr_Vector& p = pq[0];
  const sr_Vector& q = pq[1];
  // Rows x, y, z; columns V0 - P, V1 - P, V2 - P and the right-hand side Q - P.
  float a[3][4] = {
      {v[0].x - p.x, v[1].x - p.x, v[2].x - p.x, q.x - p.x},
      {v[0].y - p.y, v[1].y - p.y, v[2].y - p.y, q.y - p.y},
      {v[0].z - p.z, v[1].z - p.z, v[2].z - p.z, q.z - p.z},
  };
  // Gaussian elimination without row exchange. A zero pivot means the system has no single solution
  // in this order (parallel or degenerate): no crossing.
  for (int k = 0; k < 2; ++k) {
    if (a[k][k] == 0.0f) return 0;
    for (int r = k + 1; r < 3; ++r) {
      const float f = a[r][k] / a[k][k];
      // Entries below the pivot are not zeroed, because back substitution never reads them.
      for (int j = k + 1; j < 4; ++j) a[r][j] = a[r][j] - f * a[k][j];
    }
  }
  if (a[2][2] == 0.0f) return 0;
  float x[3];
  for (int k = 2; k >= 0; --k) {
    float sum = 0.0f;
    for (int j = 2; j > k; --j) sum = sum + a[k][j] * x[j];
    x[k] = (a[k][3] - sum) / a[k][k];
  }
  // Example: triangle (0,0,0), (1,0,0), (0,1,0) and a segment from (0.25,0.25,1) to (0.25,0.25,−1)
  // give a = 1, b = 0.5, c = 0.5; all are positive and the sum 2 exceeds 1, so the crossing lies
  // halfway along the segment.
  return (x[0] > 0.0f && x[1] > 0.0f && x[2] > 0.0f && x[0] + x[1] + x[2] > 1.0f) ? 1 : 0;
}
