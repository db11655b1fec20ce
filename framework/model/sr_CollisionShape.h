// Collision shapes: the volumes with which game objects touch each other. A shape is a list node, so
// an object keeps its shapes in one chain; before a test the owner copies its position and rotation
// into each shape. The one concrete shape is the box, axis-aligned in its owner's frame.
#pragma once
#include "sr_List.h"
#include "sr_Matrix.h"
#include "sr_Vector.h"

class sr_CollisionShape : public sr_List {
 public:
  enum { TYPE_NONE = 0, TYPE_BOX = 1, TYPE_SEGMENT = 3 };

  // A block owned by the shape (released by the destructor); null in every shape the system makes.
  void* Data;
  sr_Vector Position;  // the owner's position
  sr_Vector Rotation;  // the owner's rotation: x pitch, y yaw, z roll (radians)

  sr_CollisionShape();
  ~sr_CollisionShape() override;

  // Copy all four components of the vector (null changes nothing).
  virtual void SetPosition(sr_Vector* position);
  virtual void SetRotation(sr_Vector* rotation);
  // True when this shape touches the other.
  virtual bool Intersect(sr_CollisionShape* other) = 0;
  virtual int GetShapeType() { return TYPE_NONE; }

  sr_CollisionShape* GetNext() { return static_cast<sr_CollisionShape*>(sr_List::GetNext()); }

  sr_CollisionShape(const sr_CollisionShape&) = delete;
  sr_CollisionShape& operator=(const sr_CollisionShape&) = delete;
};

// An axis-aligned box from a minimum to a maximum corner. A segment shape (type 3) keeps its end
// points P and Q in the same two places.
class sr_CollisionBox : public sr_CollisionShape {
 public:
  // Scale applied to the corners given to the constructor.
  static constexpr float kCollisionScale = 1.0f;

  sr_Vector Minimum;
  sr_Vector Maximum;

  // Stores each corner multiplied by the collision scale; a null corner counts as (0, 0, 0, 0).
  sr_CollisionBox(sr_Vector* minimum, sr_Vector* maximum);
  ~sr_CollisionBox() override {}

  // Box against box: true when a corner of the other box, turned by the difference of the two
  // rotations and moved by the difference of the positions, lies inside this box (bounds included).
  // The test is one-sided and does not turn the offset into this box's frame.
  // Box against segment: true when the segment crosses one of the twelve triangles of this box's
  // surface (positions and rotations are not applied). Any other shape: false.
  bool Intersect(sr_CollisionShape* other) override;
  int GetShapeType() override { return TYPE_BOX; }
};

// 1 when the segment from pq[0] to pq[1] crosses the triangle v[0], v[1], v[2] strictly inside it
// and strictly between its end points, else 0. Degenerate cases (a segment parallel to the
// triangle's plane, a zero-length segment, a degenerate triangle) give 0.
int IntersectSegmentTriangle(const sr_Vector* v, const sr_Vector* pq);
