// Collision shapes: the one-sided box test with rotations and offsets, the box-segment test through
// the box's surface triangles, and degenerate input.
#include "sr_CollisionShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Box : sr_CollisionBox {
  Box(float x0, float y0, float z0, float x1, float y1, float z1) : sr_CollisionBox(nullptr, nullptr) {
    Minimum.Set(x0, y0, z0);
    Maximum.Set(x1, y1, z1);
  }
  Box& At(float x, float y, float z) {
    sr_Vector p(x, y, z);
    SetPosition(&p);
    return *this;
  }
  Box& Turned(float pitch, float yaw, float roll) {
    sr_Vector r(pitch, yaw, roll);
    SetRotation(&r);
    return *this;
  }
};

// A shape of another type, holding its points where a box holds its corners.
struct Typed : sr_CollisionBox {
  int type;
  Typed(int t, sr_Vector p, sr_Vector q) : sr_CollisionBox(&p, &q), type(t) {}
  int GetShapeType() override { return type; }
};

TEST(Collision, BoxConstructionAndNulls) {
  sr_Vector lo(-1, -2, -3, 4), hi(1, 2, 3, 5);
  sr_CollisionBox b(&lo, &hi);
  EXPECT_EQ(b.GetShapeType(), 1);
  EXPECT_FLOAT_EQ(b.Minimum.y, -2);
  EXPECT_FLOAT_EQ(b.Maximum.w, 5);
  EXPECT_EQ(b.Data, nullptr);
  EXPECT_FALSE(b.Intersect(nullptr));
  b.SetPosition(nullptr);
  b.SetRotation(nullptr);
  EXPECT_FLOAT_EQ(b.Position.x, 0);
  sr_CollisionBox z(nullptr, nullptr);
  EXPECT_FLOAT_EQ(z.Maximum.x, 0);
  EXPECT_TRUE(z.Intersect(&z));  // a point box at the origin touches itself
}

// A box as a table row: corners, then position and rotation (pitch, yaw, roll).
struct Spec {
  float lo[3], hi[3];
  float pos[3] = {0, 0, 0};
  float rot[3] = {0, 0, 0};
};

Spec At(Spec s, float x, float y, float z) {
  s.pos[0] = x, s.pos[1] = y, s.pos[2] = z;
  return s;
}

Spec Yaw(Spec s, float yaw) {
  s.rot[1] = yaw;
  return s;
}

TEST(Collision, BoxAgainstBox) {
  const float half = 1.5707964f;
  const Spec unit{{-1, -1, -1}, {1, 1, 1}};
  const Spec cube{{0, 0, 0}, {1, 1, 1}};
  const Spec rod{{-0.5f, -0.5f, -3}, {0.5f, 0.5f, 0}};
  const Spec dot{{2, 0, 0}, {2, 0, 0}};
  struct Case {
    const char* what;
    Spec a, b;
    bool ab, ba;
  };
  const Case cases[] = {
      {"equal boxes", unit, unit, true, true},
      {"containment is one-sided", {{-5, -5, -5}, {5, 5, 5}}, unit, true, false},
      {"plus-sign crossing", {{-5, -1, -1}, {5, 1, 1}}, {{-1, -5, -1}, {1, 5, 1}}, false, false},
      {"shared face", cube, {{1, 0, 0}, {2, 1, 1}}, true, true},
      {"shared edge only", cube, {{1, 1, 0}, {2, 2, 1}}, true, true},
      {"apart", cube, {{1.01f, 0, 0}, {2, 1, 1}}, false, false},
      {"moved apart", unit, At(unit, 2.5f, 0, 0), false, false},
      {"moved touching", At(unit, 10, 0, 0), At(unit, 11.5f, 0, 0), true, true},
      // B's corner (2, 0, 0) turned by a yaw of 90 degrees lands at (0, 0, -2): inside a long box on z.
      {"rotated into", rod, Yaw(dot, half), true, false},
      {"rotated away", rod, dot, false, false},
      // Only the difference of the rotations counts: both turned alike is the unrotated case.
      {"same rotation", Yaw(rod, half), Yaw(dot, half), false, false},
      // The offset is not turned into A's frame: B at +x relative to a turned A still counts at +x.
      {"offset unturned", Yaw({{1, -1, -1}, {3, 1, 1}}, half), At({{0, 0, 0}, {0, 0, 0}}, 2, 0, 0), true, false},
      {"inverted box holds nothing", {{1, 1, 1}, {-1, -1, -1}}, {{0, 0, 0}, {0, 0, 0}}, false, false},
  };
  for (const Case& c : cases) {
    Box a(c.a.lo[0], c.a.lo[1], c.a.lo[2], c.a.hi[0], c.a.hi[1], c.a.hi[2]);
    Box b(c.b.lo[0], c.b.lo[1], c.b.lo[2], c.b.hi[0], c.b.hi[1], c.b.hi[2]);
    a.At(c.a.pos[0], c.a.pos[1], c.a.pos[2]).Turned(c.a.rot[0], c.a.rot[1], c.a.rot[2]);
    b.At(c.b.pos[0], c.b.pos[1], c.b.pos[2]).Turned(c.b.rot[0], c.b.rot[1], c.b.rot[2]);
    EXPECT_EQ(a.Intersect(&b), c.ab) << c.what << " (a tests b)";
    EXPECT_EQ(b.Intersect(&a), c.ba) << c.what << " (b tests a)";
  }
}

TEST(Collision, BoxAgainstOtherShapes) {
  Box box(-1, -1, -1, 1, 1, 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    int type;
    sr_Vector p, q;
    bool hit;
  };
  const Case cases[] = {
      {"through z faces", 3, {0.3f, 0.2f, -2}, {0.3f, 0.2f, 2}, true},
      {"outside beyond z", 3, {0.3f, 0.2f, 2}, {0.3f, 0.2f, 3}, false},
      {"through face centres on the diagonals", 3, {0, 0, -2}, {0, 0, 2}, false},
      {"through x faces", 3, {-3, 0.1f, 0.4f}, {3, 0.1f, 0.4f}, true},
      {"entering one face", 3, {0.2f, 0.3f, 0}, {0.2f, 5, 0.1f}, true},
      {"inside, touching nothing", 3, {-0.5f, 0.1f, 0.2f}, {0.5f, 0.1f, 0.2f}, false},
      {"parallel to a face, outside", 3, {-3, 2, 0.1f}, {3, 2, 0.1f}, false},
      {"zero length", 3, {0.3f, 0.2f, 1}, {0.3f, 0.2f, 1}, false},
      {"not a number", 3, {nan, 0, 0}, {0, 0, 2}, false},
      {"type 0", 0, {-5, -5, -5}, {5, 5, 5}, false},
      {"type 2", 2, {-5, -5, -5}, {5, 5, 5}, false},
  };
  for (const Case& c : cases) {
    Typed s(c.type, c.p, c.q);
    EXPECT_EQ(box.Intersect(&s), c.hit) << c.what;
  }
  // The segment test ignores positions: moving the box does not move its surface.
  Typed seg(3, sr_Vector(0.3f, 0.2f, -2), sr_Vector(0.3f, 0.2f, 2));
  box.At(100, 0, 0);
  EXPECT_TRUE(box.Intersect(&seg));
  // A flat (degenerate) box still has triangles a segment can cross; a point box has none.
  Box flat(-1, -1, 0, 1, 1, 0);
  EXPECT_TRUE(flat.Intersect(&seg));
  Box point(0, 0, 0, 0, 0, 0);
  EXPECT_FALSE(point.Intersect(&seg));
}

TEST(Collision, SegmentTriangle) {
  const sr_Vector tri[3] = {sr_Vector(0, 0, 0), sr_Vector(4, 0, 0), sr_Vector(0, 4, 0)};
  struct Case {
    sr_Vector p, q;
    int hit;
  };
  const Case cases[] = {
      {{1, 1, -1}, {1, 1, 1}, 1},      // through the inside
      {{1, 1, 1}, {1, 1, -1}, 1},      // the other way
      {{1, 1, 0.5f}, {1, 1, 2}, 0},    // stops short of the plane
      {{3, 3, -1}, {3, 3, 1}, 0},      // outside the triangle
      {{2, 2, -1}, {2, 2, 1}, 0},      // on the edge: one weight is 0
      {{1, 1, 0}, {1, 1, 1}, 0},       // starts in the plane
      {{-1, 1, 0}, {5, 1, 0}, 0},      // in the plane (singular)
  };
  for (const Case& c : cases) {
    const sr_Vector pq[2] = {c.p, c.q};
    EXPECT_EQ(IntersectSegmentTriangle(tri, pq), c.hit) << c.p.x << "," << c.p.y << "," << c.p.z;
  }
  const sr_Vector same[3] = {sr_Vector(1, 1, 1), sr_Vector(1, 1, 1), sr_Vector(1, 1, 1)};
  const sr_Vector pq[2] = {sr_Vector(1, 1, 0), sr_Vector(1, 1, 2)};
  EXPECT_EQ(IntersectSegmentTriangle(same, pq), 0);
  EXPECT_EQ(IntersectSegmentTriangle(nullptr, pq), 0);
}

TEST(Collision, ChainOfShapes) {
  sr_CollisionShape* head = new Box(0, 0, 0, 1, 1, 1);
  head->Append(new Box(5, 5, 5, 6, 6, 6));
  int n = 0;
  for (sr_CollisionShape* s = head; s; s = s->GetNext()) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(head->GetClassName(), "sr_List");
  head->DeleteFromHere();
}

}  // namespace
