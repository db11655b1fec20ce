// Placement of 3-D objects through parent chains: world position and rotation, moves, scale, search, mapping.
#include <gtest/gtest.h>

#include <cmath>

#include "pf_d3d9_record.h"
#include "sr_DIB_D3D9.h"
#include "sr_Object3D.h"
#include "sr_Polygon.h"
#include "sr_Random.h"

namespace {

const float kHalfPi = 1.5707963f;

class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        pf::D3D9UseRecordingDevices(1);
        ASSERT_EQ(r.Create3D(nullptr, 32, 32, 0), 1);
    }
    void TearDown() override {
        for (sr_Object3D* o : made) o->Delete();
        pf::D3D9UseRecordingDevices(0);
    }
    sr_Object3D* Group(const char* name = "") {
        sr_GroupDesc g;
        sr_Object3D* o = r.CreateObject(&g);
        o->SetName(name);
        return o;
    }
    sr_Object3D* Root(sr_Object3D* o) {
        made.push_back(o);
        return o;
    }
    sr_DIB_D3D9 r;
    std::vector<sr_Object3D*> made;
};

void ExpectNear(const sr_Vector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5);
    EXPECT_NEAR(v.y, y, 1e-5);
    EXPECT_NEAR(v.z, z, 1e-5);
}

TEST_F(Placement, WorldPositionUnderRotatedParent) {
    sr_Object3D* parent = Root(Group());
    sr_Object3D* child = Group();
    parent->AddChild(child);
    parent->Move(10, 0, 0);
    parent->SetRotation(0, kHalfPi, 0);
    child->Move(1, 0, 0);
    child->RotateY(0.25f);
    sr_Vector w, rot;
    child->GetWorldPosition(&w);
    ExpectNear(w, 10, 0, -1);
    child->GetWorldRotation(&rot);
    EXPECT_NEAR(rot.y, kHalfPi + 0.25f, 1e-6);
    // The world difference is added unturned.
    child->SetWorldPosition(0, 0, 0);
    ExpectNear(child->Position, -9, 0, 1);
    child->GetWorldPosition(&w);
    ExpectNear(w, 11, 0, 9);
    // Under an unrotated parent it lands exactly.
    sr_Object3D* p2 = Root(Group());
    sr_Object3D* c2 = Group();
    p2->AddChild(c2);
    p2->Move(10, 0, 0);
    c2->SetWorldPosition(0, 0, 0);
    c2->GetWorldPosition(&w);
    ExpectNear(w, 0, 0, 0);
    EXPECT_EQ(child->GetWorldPosition(nullptr), 0);
}

TEST_F(Placement, ThreeLevelChain) {
    // grandparent rolls, parent pitches: rotations add up, offsets turn by the sum above them.
    sr_Object3D* g = Root(Group());
    sr_Object3D* p = Group();
    sr_Object3D* c = Group();
    g->AddChild(p);
    p->AddChild(c);
    g->Position.Set(1, 2, 3);
    g->Yaw = kHalfPi;
    p->Position.Set(0, 0, 2);   // turned by yaw π/2: (2, 0, 0)
    p->Yaw = kHalfPi;
    c->Position.Set(0, 0, 1);   // turned by yaw π: (0, 0, -1)
    sr_Vector w;
    c->GetWorldPosition(&w);
    ExpectNear(w, 3, 2, 2);
    sr_Vector in(5, 0, 5, 7);
    sr_Object3D* lone = Root(Group());
    lone->Position.Set4(1, 2, 3, 4);
    lone->SetWorldPositionVector(&in);
    ExpectNear(lone->Position, 5, 0, 5);
    EXPECT_EQ(lone->Position.w, 4);
    lone->SetWorldPositionVector(nullptr);
    lone->MoveVector(&in);
    ExpectNear(lone->Position, 10, 0, 10);
    EXPECT_EQ(lone->Position.w, 11);
    sr_Vector out;
    EXPECT_EQ(lone->GetPosition(&out), 1);
    EXPECT_EQ(out.w, 11);
    lone->SetRotationVector(&in);
    lone->GetRotation(&out);
    ExpectNear(out, 5, 0, 5);
    EXPECT_FLOAT_EQ(lone->RotateX(1), 6);
    EXPECT_FLOAT_EQ(lone->RotateZ(-1), 4);
    EXPECT_NEAR(lone->SetScale(2), 2 * std::sqrt(3.0), 1e-6);
    EXPECT_FLOAT_EQ(lone->Scale.y, 2);
}

TEST_F(Placement, FindInPreOrderAndFollowingSiblings) {
    sr_Object3D* a = Root(Group("a"));
    sr_Object3D* b = Group("b");
    sr_Object3D* c = Group("c");
    sr_Object3D* d = Group("x");
    sr_Object3D* d2 = Group("x");
    a->AddChild(b);
    a->AddChild(c);
    b->AddChild(d);
    c->AddChild(d2);
    EXPECT_EQ(a->Find("x"), d);
    EXPECT_EQ(a->Find("c"), c);
    EXPECT_EQ(a->Find("nobody"), nullptr);
    EXPECT_EQ(c->Find("b"), nullptr);   // siblings before it are not searched
    EXPECT_EQ(b->Find("c"), c);
}

TEST_F(Placement, MapTexture) {
    sr_Polygon_Sphere s(1, 8, 5);
    sr_Object3D* o = Root(r.CreateObject(&s));
    ASSERT_EQ(o->MapTexture(1), 1);
    for (int i = 0; i < o->GetVertexCount(); ++i) {
        sr_Vector p, uv;
        o->GetVertex(i, &p);
        o->GetUV(i, &uv);
        // On the equator (z = 0 for this sphere's rings, ring 2 of 5): v = 0.5 and +x gives u = 0.25.
        if (std::fabs(p.y) < 1e-6 && std::fabs(p.z) < 1e-6 && p.x > 0.5f) {
            EXPECT_NEAR(uv.x, 0.25, 1e-5);
            EXPECT_NEAR(uv.y, 0.5, 1e-5);
        }
    }
    sr_Polygon_Board b(2, 2);
    sr_Object3D* board = Root(r.CreateObject(&b));
    sr_Vector before;
    board->GetUV(2, &before);
    EXPECT_EQ(board->MapTexture(2), 1);
    sr_Vector after;
    board->GetUV(2, &after);
    EXPECT_EQ(before.x, after.x);
    // Random mapping draws exactly two numbers per vertex from the program's generator.
    sr_srand(77);
    board->MapTexture(3);
    sr_srand(77);
    for (int i = 0; i < 8; ++i) sr_rand();
    const unsigned expected = sr_randState();
    sr_srand(77);
    board->MapTexture(3);
    EXPECT_EQ(sr_randState(), expected);
    // Cylindrical mapping of a board without height stays finite.
    board->MapTexture(0);
    board->GetUV(0, &after);
    EXPECT_FALSE(std::isnan(after.y));
}

}  // namespace
