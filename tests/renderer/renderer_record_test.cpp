// The renderer on the recording device: exports' defaults, registry, 3-D objects and their trees, meshes,
// the light, materials and the texture cache, camera and fog.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "DIB32.h"
#include "pf_d3d9_record.h"
#include "sr_ErrorLog.h"
#include "sr_D3D9_TEXTURE.h"
#include "sr_DIB_D3D9.h"
#include "sr_Mesh3D.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"

using namespace pf;

namespace {

// A renderer on a recording device of 64 x 48.
class Rec : public ::testing::Test {
protected:
    // From here until TearDown, every renderer gets a recording device. Clearing the record drops
    // the lines and draws that Create3D produced, but the device states it set stay readable.
    void SetUp() override {
        D3D9UseRecordingDevices(1);
        r = new sr_DIB_D3D9;
        ASSERT_EQ(r->Create3D(nullptr, 64, 48, 0), 1);
        dev = LastRecordingDevice();
        ASSERT_NE(dev, nullptr);
        dev->ClearRecord();
    }
    void TearDown() override {
        // Objects a case left registered are deleted by their roots (deleting a root takes its children).
        std::vector<sr_Object3D*> roots;
        // r is null if a case deleted the renderer itself. Roots are collected before any Delete
        // because deleting changes the registry being walked.
        if (r)
            for (sr_Object3D* o : Registry())
                if (!o->Parent) roots.push_back(o);
        for (sr_Object3D* o : roots) o->Delete();
        delete r;
        D3D9UseRecordingDevices(0);
    }
    sr_Object3D* Board(float w = 2, float d = 2) {
        sr_Polygon_Board b(w, d);
        return r->CreateObject(&b);
    }
    // The registry starts with a head node that holds no object, so the walk begins after it. Each
    // value is an object pointer stored as a list value.
    std::vector<sr_Object3D*> Registry() {
        std::vector<sr_Object3D*> out;
        for (sr_List* n = r->GetRegistry()->GetNext(); n; n = n->GetNext())
            out.push_back(reinterpret_cast<sr_Object3D*>(n->GetValue()));
        return out;
    }
    // compare returns 0 on a prefix match, and the bool adds 1 to the count.
    int CountLines(const std::string& prefix) {
        int n = 0;
        for (const std::string& l : dev->Lines()) n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    sr_DIB_D3D9* r = nullptr;
    RecordingDevice* dev = nullptr;
};

// A renderer that was never given a device answers its queries with neutral values. The plain
// DIB32 canvas refuses the 3-D calls: Create3D and Render give -1, while CreateObject and both
// texture loaders give null.
TEST(Factory, FreshInstanceAndBareCanvasDefaults) {
    sr_DIB_D3D9 fresh;
    EXPECT_EQ(fresh.GetType(), 2000);
    EXPECT_EQ(fresh.GetObjectCount(), 0);
    EXPECT_EQ(fresh.GetPluginModule(), nullptr);
    EXPECT_EQ(fresh.GetDevice(), nullptr);
    EXPECT_EQ(fresh.GetClearColor(), 0u);
    EXPECT_FLOAT_EQ(fresh.GetTextureScale(), 1.0f);
    sr_Vector v = fresh.Reserved35(7);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.w, 0);
    // Without a device nothing is drawn and the fog calls do nothing.
    EXPECT_EQ(fresh.Render(), -1);
    fresh.EnableFog(1);
    fresh.SetFogRange(1, 2);
    sr_GroupDesc g;
    sr_Object3D* o = fresh.CreateObject(&g);   // an object can still be made; it has no geometry
    ASSERT_NE(o, nullptr);
    o->Delete();

    DIB32 bare;
    EXPECT_EQ(bare.GetType(), 32);
    EXPECT_EQ(bare.Create3D(nullptr, 64, 48, 0), -1);
    EXPECT_EQ(bare.Render(), -1);
    EXPECT_EQ(bare.CreateObject(&g), nullptr);
    EXPECT_EQ(bare.LoadTexture("x.bmp"), nullptr);
    EXPECT_EQ(bare.LoadTextureEx("x.bmp", 0), nullptr);
    EXPECT_EQ(bare.GetObjectCount(), 0);
    EXPECT_EQ(bare.GetPluginModule(), nullptr);
    EXPECT_EQ(bare.Reserved6(1), 1);
    EXPECT_EQ(bare.Reserved17(1), 0);
}

TEST_F(Rec, CreateSetsUpDevice) {
    // Fixed states and the projection of a 64 x 48 window.
    DWORD v = 0;
    dev->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CCW));
    dev->GetRenderState(D3DRS_SPECULARENABLE, &v);
    EXPECT_EQ(v, 1u);
    dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 1u);
    dev->GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
    dev->GetFVF(&v);
    EXPECT_EQ(v, 0x112u);
    D3DMATRIX p;
    dev->GetTransform(D3DTS_PROJECTION, &p);
    // All the projection terms follow from this one angle. x is scaled by cos(a) × height / width,
    // which is 48/64 = 0.75 here, and y by cos(a) alone.
    const double a = 0.4607668304443359;
    EXPECT_FLOAT_EQ(p._11, static_cast<float>(std::cos(a) * 48 / 64));
    EXPECT_FLOAT_EQ(p._22, static_cast<float>(std::cos(a)));
    EXPECT_FLOAT_EQ(p._34, static_cast<float>(std::sin(a)));
    EXPECT_FLOAT_EQ(p._44, 1.0f);
    EXPECT_FLOAT_EQ(p._43, static_cast<float>(-0.1 * 1.001001f * std::sin(a)));
    EXPECT_EQ(dev->PresentationInterval(), D3DPRESENT_INTERVAL_IMMEDIATE);
    // Only the low byte of the vertical-sync flag counts.
    for (std::uint32_t vsync : {1u, 0x100u, 0x1FFu}) {
        sr_DIB_D3D9 other;
        ASSERT_EQ(other.Create3D(nullptr, 32, 32, vsync), 1);
        EXPECT_EQ(LastRecordingDevice()->PresentationInterval(),
                  (vsync & 0xFF) ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE);
    }
    // A zero height is refused with -1.
    sr_DIB_D3D9 zero;
    EXPECT_EQ(zero.Create3D(nullptr, 64, 0, 0), -1);
}

TEST_F(Rec, CameraAndFog) {
    sr_Vector eye(0, 20, 0), down(0, -20, 0), tilted(0, -20, 1);
    // SetCamera writes through the direction pointer. A straight-down direction gets z = 1e-5,
    // while the tilted one, which already has z = 1, is left alone.
    EXPECT_EQ(r->SetCamera(&eye, &down, 0), 0);
    EXPECT_FLOAT_EQ(down.z, 1e-5f);
    EXPECT_EQ(r->SetCamera(&eye, &tilted, 0), 0);
    EXPECT_FLOAT_EQ(tilted.z, 1.0f);
    D3DMATRIX view;
    dev->GetTransform(D3DTS_VIEW, &view);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan(view.m[i / 4][i % 4]));
    // A zero direction is turned into a valid view as well.
    sr_Vector none(0, 0, 0);
    EXPECT_EQ(r->SetCamera(&eye, &none, 0), 0);
    dev->GetTransform(D3DTS_VIEW, &view);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan(view.m[i / 4][i % 4]));

    DWORD v = 0;
    // EnableFog(1) switches on linear vertex fog, and the value 2 below reads as off.
    r->EnableFog(1);
    dev->GetRenderState(D3DRS_FOGENABLE, &v);
    EXPECT_EQ(v, 1u);
    dev->GetRenderState(D3DRS_FOGVERTEXMODE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DFOG_LINEAR));
    r->EnableFog(2);
    dev->GetRenderState(D3DRS_FOGENABLE, &v);
    EXPECT_EQ(v, 0u);
    // Each component is clamped to 0..1, scaled by 255 and truncated: 1.5 → 0xFF, 0.5 → 127.5 →
    // 0x7F, -1 → 0. The result is packed as 0x00RRGGBB.
    sr_Vector col(1.5f, 0.5f, -1);
    r->SetFogColorVector(&col);
    dev->GetRenderState(D3DRS_FOGCOLOR, &v);
    EXPECT_EQ(v, 0x00FF7F00u);
    r->SetFogColor(0, 0, 1);
    dev->GetRenderState(D3DRS_FOGCOLOR, &v);
    EXPECT_EQ(v, 0x000000FFu);
    // FOGSTART and FOGEND hold the float's bits in a DWORD, and DW2F reads them back.
    r->SetFogRange(10.5, 30);
    dev->GetRenderState(D3DRS_FOGSTART, &v);
    EXPECT_FLOAT_EQ(DW2F(v), 10.5f);
    dev->GetRenderState(D3DRS_FOGEND, &v);
    EXPECT_FLOAT_EQ(DW2F(v), 30.0f);
}

// Every kind of object starts with unit scale (w 0), zero position and angles, depth mode 1, an
// empty name, visible and fogged, with no parent or children. Each one is linked to its renderer
// and registered.
TEST_F(Rec, ObjectKindsAndDefaults) {
    sr_GroupDesc g;
    sr_Polygon_Board b(2, 4);
    sr_LightDesc l;
    sr_ObjectDesc* descs[] = {&g, &b, &l};
    const int kinds[] = {0, 1, 1000};
    for (int i = 0; i < 3; ++i) {
        sr_Object3D* o = r->CreateObject(descs[i]);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetObjectKind(), kinds[i]);
        EXPECT_EQ(o->Renderer, r);
        EXPECT_FLOAT_EQ(o->Scale.x, 1);
        EXPECT_FLOAT_EQ(o->Scale.z, 1);
        EXPECT_EQ(o->Scale.w, 0);
        EXPECT_EQ(o->Position.x, 0);
        EXPECT_EQ(o->Yaw + o->Pitch + o->Roll, 0);
        EXPECT_EQ(o->ZMode, 1);
        EXPECT_STREQ(o->Name, "");
        EXPECT_EQ(o->Visible, 1);
        EXPECT_EQ(o->Fog, 1);
        EXPECT_EQ(o->Parent, nullptr);
        EXPECT_EQ(o->FirstChild, nullptr);
    }
    EXPECT_EQ(Registry().size(), 3u);
    // Unknown kinds and null descriptions make nothing.
    struct Kind2 : sr_ObjectDesc {
        int GetModelKind() override { return 2; }
    } k2;
    EXPECT_EQ(r->CreateObject(&k2), nullptr);
    EXPECT_EQ(r->CreateObject(nullptr), nullptr);
    EXPECT_EQ(Registry().size(), 3u);
    // Delete also takes each object out of the registry.
    for (sr_Object3D* o : Registry()) o->Delete();
    EXPECT_TRUE(Registry().empty());
}

// Translucency is judged over the whole material chain: blend mode 1 on the first material, or
// mode 2 on a later one, is enough.
TEST_F(Rec, RegistryPartitionAddRemove) {
    sr_Object3D* t1 = Board();
    sr_Object3D* p1 = Board();
    sr_Object3D* t2 = Board();
    sr_Object3D* p2 = Board();
    t1->Material.BlendMode = 1;
    sr_Material add;
    add.BlendMode = 2;
    t2->AddMaterial(&add);   // a later material makes it translucent too
    EXPECT_TRUE(t1->IsTranslucent());
    EXPECT_TRUE(t2->IsTranslucent());
    EXPECT_FALSE(p1->IsTranslucent());
    // The count is set only by Render, so it is 0 before the first frame. After a frame it is the
    // registered objects plus one, which is 5 for four boards.
    EXPECT_EQ(r->GetObjectCount(), 0);
    ASSERT_EQ(r->Render(), 1);
    // Render reorders the registry so that the opaque objects come first, each group in
    // registration order.
    EXPECT_EQ(Registry(), (std::vector<sr_Object3D*>{p1, p2, t1, t2}));
    EXPECT_EQ(r->GetObjectCount(), 5);
    // Drawn in that order: P1, P2, T1, T2 (one draw each; the translucent ones blend).
    ASSERT_EQ(dev->Draws().size(), 4u);
    // The third draw is t1, which blends with inverse source alpha. The opaque p1 uses ZERO and so
    // overwrites.
    EXPECT_EQ(dev->Draws()[2].destBlend, static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(dev->Draws()[0].destBlend, static_cast<DWORD>(D3DBLEND_ZERO));

    // Adding an object that is already registered is ignored, and the size stays 4.
    r->AddObject(p1);   // already registered
    EXPECT_EQ(Registry().size(), 4u);
    r->RemoveObject(t1);
    EXPECT_EQ(Registry(), (std::vector<sr_Object3D*>{p1, p2, t2}));
    EXPECT_EQ(t1->Renderer, r);   // keeps its link, is no longer drawn
    dev->ClearRecord();
    r->Render();
    EXPECT_EQ(dev->Draws().size(), 3u);
    // Re-adding appends at the end. The next Render partitions again.
    r->AddObject(t1);
    EXPECT_EQ(Registry().back(), t1);
    // Invisible objects and lights are counted, not drawn.
    p2->SetVisible(0);
    sr_LightDesc ld;
    ld.Direction.Set(0, -1, 0);
    // The light is not kept here, and TearDown deletes it as a root.
    r->CreateObject(&ld);
    dev->ClearRecord();
    r->Render();
    // 5 registered objects give 6, yet only p1, t2 and t1 are drawn: p2 is hidden and the light
    // makes no draw.
    EXPECT_EQ(r->GetObjectCount(), 6);
    EXPECT_EQ(dev->Draws().size(), 3u);
    // DeleteObject both unregisters t1 and destroys it, which leaves p1, p2, t2 and the light.
    r->DeleteObject(t1);
    EXPECT_EQ(Registry().size(), 4u);
}

TEST_F(Rec, RegistryPartitionIsStable) {
    // Each letter an object in registration order: O opaque, T translucent. After Render every opaque object
    // stands before every translucent one, each group in its former order, and a second Render keeps it.
    const char* cases[] = {"", "O", "T", "TO", "OT", "TTO", "TOT", "OTTO", "TTTOOO", "TOTOTO", "OOTT", "TOOTTOT"};
    for (const char* pattern : cases) {
        std::vector<sr_Object3D*> made;
        for (const char* c = pattern; *c; ++c) {
            made.push_back(Board());
            if (*c == 'T') made.back()->Material.BlendMode = 2;
        }
        std::vector<sr_Object3D*> want;
        // Expected order: the opaque pass, then the translucent one, each in creation order. For
        // "TOT" that is the middle board, then the first, then the last.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 0; i < made.size(); ++i)
                if ((pattern[i] == 'T') == (pass == 1)) want.push_back(made[i]);
        // Rendering twice checks that a registry already partitioned comes back unchanged.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(r->Render(), 1);
            EXPECT_EQ(Registry(), want) << pattern << ", render " << round + 1;
            EXPECT_EQ(r->GetObjectCount(), static_cast<int>(made.size()) + 1);
        }
        // Deleted for each pattern, so the next pattern starts from an empty registry.
        for (sr_Object3D* o : made) o->Delete();
    }
}

TEST_F(Rec, DeleteWithChildrenAndRendererFirst) {
    sr_Object3D* parent = Board();
    sr_Object3D* a = Board();
    sr_Object3D* b = Board();
    sr_Object3D* grand = Board();
    parent->AddChild(a);
    parent->AddChild(b);
    a->AddChild(grand);
    r->Render();
    EXPECT_EQ(r->GetObjectCount(), 5);
    // Deleting the parent takes its whole subtree, so the count falls from 5 (four boards plus
    // one) to 1.
    parent->Delete();
    r->Render();
    EXPECT_EQ(r->GetObjectCount(), 1);   // the whole tree left the registry and is gone

    // The renderer goes first: its objects lose the link and are still deleted by their owners.
    sr_Object3D* keep = Board();
    sr_Object3D* child = Board();
    keep->AddChild(child);
    sr_Material m;
    m.SetTexture("none.bmp");
    keep->SetMaterial(&m);
    const int live = dev->LiveResources();
    EXPECT_GT(live, 0);
    // The renderer is deleted while its objects live, and each object's Renderer link must be
    // cleared, so the later Delete never reaches the freed renderer.
    delete r;
    r = nullptr;
    EXPECT_EQ(keep->Renderer, nullptr);
    EXPECT_EQ(child->Renderer, nullptr);
    keep->Delete();
    r = new sr_DIB_D3D9;   // for TearDown
}

TEST_F(Rec, ChildrenChainAndDefences) {
    sr_Object3D* p = Board();
    sr_Object3D* q = Board();
    sr_Object3D* c[3] = {Board(), Board(), Board()};
    for (sr_Object3D* o : c) EXPECT_EQ(p->AddChild(o), 1);
    EXPECT_EQ(p->AddChild(nullptr), -1);
    EXPECT_EQ(p->AddChild(p), -1);       // itself
    EXPECT_EQ(c[0]->AddChild(p), -1);    // an ancestor
    EXPECT_EQ(q->RemoveChild(c[1]), -1); // not its child
    // Removing the first of three: the second becomes first, the order stays.
    EXPECT_EQ(p->RemoveChild(c[0]), 1);
    EXPECT_EQ(p->FirstChild, c[1]);
    EXPECT_EQ(c[1]->GetNext(), c[2]);
    EXPECT_EQ(c[0]->GetNext(), nullptr);
    EXPECT_EQ(c[0]->Parent, nullptr);
    // Re-parenting moves a child to the end of the new parent's chain.
    EXPECT_EQ(q->AddChild(c[0]), 1);
    EXPECT_EQ(q->AddChild(c[1]), 1);
    EXPECT_EQ(p->FirstChild, c[2]);
    EXPECT_EQ(c[2]->GetPrev(), nullptr);
    EXPECT_EQ(q->FirstChild, c[0]);
    EXPECT_EQ(c[0]->GetNext(), c[1]);
    EXPECT_EQ(c[1]->Parent, q);
    // A child destroyed on its own leaves its parent's chain and the registry.
    delete c[0];
    EXPECT_EQ(q->FirstChild, c[1]);
    // p, q, c[1] and c[2] remain.
    EXPECT_EQ(Registry().size(), 4u);
    // Deleting p and q takes c[2] and c[1] with them, which empties the registry.
    p->Delete();
    q->Delete();
    EXPECT_TRUE(Registry().empty());
}

TEST_F(Rec, WorldScaleFaceCountsAndFog) {
    sr_Object3D* g = Board();
    sr_Object3D* p = Board();
    sr_Object3D* c = Board();
    g->AddChild(p);
    p->AddChild(c);
    g->Scale.Set(2, 2, 2);
    p->Scale.Set(1, 3, 1);
    c->Scale.Set(1, 1, 0.5f);
    sr_Vector s;
    // World scale multiplies component by component down the chain: x is 2·1·1 = 2, y is 2·3·1 = 6
    // and z is 2·1·0.5 = 1.
    c->GetWorldScale(&s);
    EXPECT_FLOAT_EQ(s.x, 2);
    EXPECT_FLOAT_EQ(s.y, 6);
    EXPECT_FLOAT_EQ(s.z, 1);
    int counts[3] = {1, 2, 3};
    EXPECT_EQ(c->SetFaceCounts(counts, 3), 1);
    // SetFaceCounts copied the array, so changing the caller's copy leaves the stored 1.
    counts[0] = 9;
    EXPECT_EQ(c->FaceCounts[0], 1);
    EXPECT_EQ(c->FaceCountNum, 3);
    c->EnableObjectFog(0);
    EXPECT_EQ(c->Fog, 0);
    // g's Delete takes p and c with it.
    g->Delete();
}

// Moves a node of the chain 1-2-3 by n places, clamped at the ends: node 1 by 5 goes to the end
// (231) and node 3 by -5 to the front (312). A move of 0, or one toward an end the node already
// holds, keeps the order and still returns 1.
TEST(ListMove, Table) {
    struct Case {
        int node, n, result;
        const char* order;
    } cases[] = {
        {0, 1, 1, "213"}, {0, 5, 1, "231"}, {2, -1, 1, "132"}, {2, -5, 1, "312"}, {1, -1, 1, "213"},
        {2, 1, 1, "123"}, {0, -1, 1, "123"}, {1, 0, 1, "123"}, {1, 1, 1, "132"},
    };
    for (const Case& k : cases) {
        sr_List* n[3] = {new sr_List(1), new sr_List(2), new sr_List(3)};
        n[0]->InsertAfter(n[1]);
        n[1]->InsertAfter(n[2]);
        EXPECT_EQ(sr_ListMoveBy(n[k.node], k.n), k.result);
        std::string order;
        for (sr_List* p = n[0]->GetHead(); p; p = p->GetNext()) order += static_cast<char>('0' + p->GetValue());
        EXPECT_EQ(order, k.order) << "node " << k.node + 1 << " by " << k.n;
        // After each move the head has no predecessor and every back link matches its forward
        // link.
        EXPECT_EQ(n[0]->GetHead()->GetPrev(), nullptr);
        for (sr_List* p = n[0]->GetHead(); p->GetNext(); p = p->GetNext()) EXPECT_EQ(p->GetNext()->GetPrev(), p);
        n[0]->Clear();
    }
    // A node without neighbours cannot move and gives -1.
    sr_List alone(1);
    EXPECT_EQ(sr_ListMoveBy(&alone, 1), -1);
}

TEST_F(Rec, BoardBuildAndGeometry) {
    sr_Polygon_Board desc(2, 4);
    desc.SetName("board");
    sr_Object3D* o = r->CreateObject(&desc);
    // A 2 x 4 board yields 4 vertices and 2 triangles, triangle 1 being 0-3-2. Its bounds are x ±1
    // and z ±2.
    EXPECT_EQ(o->GetVertexCount(), 4);
    EXPECT_EQ(o->GetTriangleCount(), 2);
    EXPECT_STREQ(o->Name, "board");
    sr_Vector v;
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(o->GetNormal(i, &v), 1);
        EXPECT_FLOAT_EQ(v.y, 1);
        ASSERT_EQ(o->GetUV(i, &v), 1);
        EXPECT_FLOAT_EQ(v.x, uv[i][0]);
        EXPECT_FLOAT_EQ(v.y, uv[i][1]);
    }
    int tri[3];
    ASSERT_EQ(o->GetTriangle(1, tri), 1);
    EXPECT_EQ(tri[0], 0);
    EXPECT_EQ(tri[1], 3);
    EXPECT_EQ(tri[2], 2);
    // Triangle 2 and vertex 4 equal the counts, so they are out of range, as are -1 and a null
    // output.
    EXPECT_EQ(o->GetTriangle(2, tri), -1);
    EXPECT_EQ(o->GetVertex(4, &v), -1);
    EXPECT_EQ(o->GetVertex(-1, &v), -1);
    EXPECT_EQ(o->GetVertex(0, nullptr), -1);
    sr_Vector mx, mn;
    ASSERT_EQ(o->GetBoundsMax(&mx), 1);
    ASSERT_EQ(o->GetBoundsMin(&mn), 1);
    EXPECT_FLOAT_EQ(mx.x, 1);
    EXPECT_FLOAT_EQ(mx.z, 2);
    EXPECT_FLOAT_EQ(mn.x, -1);
    EXPECT_FLOAT_EQ(mn.z, -2);
    // SetUVs: start clamped, count cut to what is left.
    float u[4] = {5, 6, 7, 8}, w[4] = {9, 10, 11, 12};
    // Starting at 2 of 4 vertices leaves 2, so only u[0..1] and w[0..1] land, on vertices 2 and 3.
    // Vertex 1 keeps U = 0.
    EXPECT_EQ(o->SetUVs(u, w, 2, 4), 1);
    o->GetUV(1, &v);
    EXPECT_FLOAT_EQ(v.x, 0);
    o->GetUV(2, &v);
    EXPECT_FLOAT_EQ(v.x, 5);
    o->GetUV(3, &v);
    EXPECT_FLOAT_EQ(v.y, 10);
    EXPECT_EQ(o->SetUV(-3, 0.25f, 0.75f), 1);   // below 0: vertex 0
    o->GetUV(0, &v);
    EXPECT_FLOAT_EQ(v.x, 0.25f);
    // A null U array is refused with -1.
    EXPECT_EQ(o->SetUVs(nullptr, w, 0, 1), -1);
    sr_Vector moved(3, 4, 5);
    // Moving a vertex leaves its normal unchanged.
    EXPECT_EQ(o->SetVertex(1, &moved), 1);
    o->GetVertex(1, &v);
    EXPECT_FLOAT_EQ(v.z, 5);
    o->GetNormal(1, &v);
    EXPECT_FLOAT_EQ(v.y, 1);   // the normal stays
    EXPECT_EQ(o->SetVertex(4, &moved), -1);
    // A group has no geometry.
    sr_GroupDesc g;
    sr_Object3D* grp = r->CreateObject(&g);
    EXPECT_EQ(grp->GetVertexCount(), 0);
    EXPECT_EQ(grp->GetBoundsMax(&mx), -1);
    EXPECT_EQ(grp->SetUV(0, 1, 1), -1);
}

TEST_F(Rec, SmoothNormals) {
    // Two triangles at a right angle sharing the edge (0,1): floor (normal +y) and wall (normal +x).
    sr_Polygon p(4, 2);
    p.SetVertex(0, 0, 0, 0);
    p.SetVertex(1, 0, 0, 1);
    p.SetVertex(2, -1, 0, 0);
    p.SetVertex(3, 0, -1, 0);
    p.SetFace(0, 0, 2, 1);
    p.SetFace(1, 0, 1, 3);
    ASSERT_EQ(p.ComputeNormals, 1);
    // Creating the object computes the normals into the description itself and clears
    // ComputeNormals. The shared vertices 0 and 1 average the floor (0,1,0) and the wall (1,0,0)
    // to (1,1,0)/√2 ≈ 0.7071. Vertices 2 and 3 each belong to one face only.
    sr_Object3D* o = r->CreateObject(&p);
    EXPECT_EQ(p.ComputeNormals, 0);
    const float k = 0.70710678f;
    const float expect[4][3] = {{k, k, 0}, {k, k, 0}, {0, 1, 0}, {1, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        sr_Vector n;
        o->GetNormal(i, &n);
        EXPECT_NEAR(n.x, expect[i][0], 1e-5) << i;
        EXPECT_NEAR(n.y, expect[i][1], 1e-5) << i;
        EXPECT_NEAR(n.z, expect[i][2], 1e-5) << i;
        EXPECT_NEAR(p.Normals[i].x, expect[i][0], 1e-5);
    }
    // A second object from the same description reuses the stored normals.
    p.Normals[2].Set(0, 0, 1);
    // ComputeNormals is now 0, so the edited stored normal is used as it stands.
    sr_Object3D* o2 = r->CreateObject(&p);
    sr_Vector n;
    o2->GetNormal(2, &n);
    EXPECT_FLOAT_EQ(n.z, 1);
    // Faces naming vertices outside the mesh: normals stop there, and the draw never indexes past the vertices.
    sr_Polygon bad(3, 2);
    bad.SetVertex(1, 1, 0, 0);
    bad.SetVertex(2, 0, 0, 1);
    bad.SetFace(0, 0, 7, 1);
    bad.SetFace(1, 0, 2, 1);
    sr_Object3D* ob = r->CreateObject(&bad);
    int tri[3];
    ob->GetTriangle(0, tri);
    // The out-of-range index 7 reads back as 0.
    EXPECT_EQ(tri[1], 0);
    ob->GetNormal(0, &n);
    EXPECT_EQ(n.y, 0);   // the walk stopped at the first face
}

TEST_F(Rec, MaterialRunsFollowFaceCounts) {
    // 10 triangles, three materials.
    sr_Polygon p(12, 10);
    for (int f = 0; f < 10; ++f) p.SetFace(f, 0, 1, 2);
    struct Case {
        std::vector<int> counts;
        int materials;
        std::vector<std::pair<int, int>> draws;   // (start index, count)
        int lastStored;
    } cases[] = {
        {{4, 4, 4}, 3, {{0, 4}, {12, 4}, {24, 2}}, 2},
        {{3, 3, 3}, 3, {{0, 3}, {9, 3}, {18, 3}, {27, 1}}, 3},
        {{4}, 1, {{0, 4}, {12, 6}}, 4},
        {{}, 3, {{0, 10}}, 0},
    };
    // Each draw is a (start index, triangle count) pair at 3 indices per triangle. With {4,4,4}
    // the runs are 4, 4 and the 2 left, and the last count is stored as 2. With {3,3,3}, 9
    // triangles are covered and the 1 left is drawn as a fourth run. {4} gives 4 and then the
    // other 6. No counts gives one run of 10.
    for (const Case& k : cases) {
        sr_Object3D* o = r->CreateObject(&p);
        for (int m = 1; m < k.materials; ++m) {
            sr_Material mat;
            mat.SetDiffuse(0.1f * m, 0, 0);
            o->AddMaterial(&mat);
        }
        if (!k.counts.empty()) o->SetFaceCounts(const_cast<int*>(k.counts.data()), static_cast<int>(k.counts.size()));
        dev->ClearRecord();
        static_cast<sr_Mesh3D*>(o)->Draw(dev);
        ASSERT_EQ(dev->Draws().size(), k.draws.size());
        for (std::size_t i = 0; i < k.draws.size(); ++i) {
            EXPECT_EQ(dev->Draws()[i].startIndex, static_cast<UINT>(k.draws[i].first));
            EXPECT_EQ(dev->Draws()[i].primCount, static_cast<UINT>(k.draws[i].second));
            EXPECT_EQ(dev->Draws()[i].numVertices, 12u);
        }
        if (!k.counts.empty()) {
            EXPECT_EQ(o->FaceCounts[k.counts.size() - 1], k.lastStored);
        }
        // The last run is drawn with the material applied last.
        const int lastMaterial = k.counts.empty() ? 0 : std::min<int>(k.materials, static_cast<int>(k.counts.size())) - 1;
        EXPECT_FLOAT_EQ(dev->Draws().back().material.Diffuse.r, lastMaterial == 0 ? 1.0f : 0.1f * lastMaterial);
        o->Delete();
    }
}

TEST_F(Rec, DrawStatesAndWorldTransform) {
    sr_Object3D* parent = Board();
    sr_Object3D* child = Board();
    parent->AddChild(child);
    parent->Position.Set(10, 0, 0);
    parent->Yaw = 3.14159265f / 2;
    child->Position.Set(1, 0, 0);
    child->ZMode = 2;
    child->Fog = 0;
    r->EnableFog(1);
    dev->ClearRecord();
    static_cast<sr_Mesh3D*>(child)->Draw(dev);
    ASSERT_EQ(dev->Draws().size(), 1u);
    const RecordedDraw& d = dev->Draws()[0];
    // The child at (1,0,0) under the parent at (10,0,0) with yaw π/2 lands at (10,0,-1), and _11 =
    // cos(π/2) = 0.
    EXPECT_NEAR(d.world._41, 10, 1e-5);
    EXPECT_NEAR(d.world._43, -1, 1e-5);
    EXPECT_NEAR(d.world._11, 0, 1e-6);   // turned by the parent's yaw
    // Depth mode 2 tests depth without writing it. Fog 0 on the object turns fog off for this draw
    // only.
    EXPECT_EQ(d.zEnable, 1u);
    EXPECT_EQ(d.zWriteEnable, 0u);
    EXPECT_EQ(d.fogEnable, 0u);
    DWORD fog = 0;
    dev->GetRenderState(D3DRS_FOGENABLE, &fog);
    EXPECT_EQ(fog, 1u);   // restored after the draw
    // Depth mode 0, and an unknown one keeping the previous states.
    child->ZMode = 0;
    static_cast<sr_Mesh3D*>(child)->Draw(dev);
    child->ZMode = 7;
    static_cast<sr_Mesh3D*>(child)->Draw(dev);
    EXPECT_EQ(dev->Draws()[1].zEnable, 0u);
    EXPECT_EQ(dev->Draws()[2].zEnable, 0u);
    EXPECT_EQ(dev->Draws()[2].zWriteEnable, 0u);
    parent->Delete();
}

TEST_F(Rec, LightSetup) {
    sr_LightDesc ld;
    ld.Direction.Set(1, -2, 1);
    ld.Material.SetDiffuse(1, 1, 1);
    ld.Material.SetAmbient(0.3f, 0.3f, 0.3f);
    ld.Material.Ambient.w = 0.25f;
    ld.Material.SetSpecular(1, 1, 1);
    sr_Object3D* o = r->CreateObject(&ld);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetObjectKind(), 1000);
    // (1,-2,1) has length √6 ≈ 2.449, so the normalised direction (0.408, -0.816, 0.408) is
    // written back into the description.
    EXPECT_NEAR(ld.Direction.x, 0.408248, 1e-5);
    EXPECT_NEAR(ld.Direction.y, -0.816497, 1e-5);
    D3DLIGHT9 l;
    ASSERT_EQ(dev->GetLight(0, &l), 0);
    EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
    // The light's position is the raw direction × 10000, so (1,-2,1) gives (10000, -20000, 10000).
    // The range is 10000.
    EXPECT_FLOAT_EQ(l.Position.x, 10000);
    EXPECT_FLOAT_EQ(l.Position.y, -20000);
    EXPECT_NEAR(l.Direction.z, 0.408248, 1e-5);
    EXPECT_FLOAT_EQ(l.Range, 10000);
    EXPECT_FLOAT_EQ(l.Diffuse.a, 1);
    EXPECT_FLOAT_EQ(l.Ambient.r, 0.3f);
    // The ambient alpha comes from Material.Ambient.w.
    EXPECT_FLOAT_EQ(l.Ambient.a, 0.25f);
    EXPECT_FLOAT_EQ(l.Specular.a, 0);
    BOOL on = 0;
    dev->GetLightEnable(0, &on);
    EXPECT_TRUE(on);
    // A second light replaces the first; deleting the object leaves the light on.
    sr_LightDesc second;
    second.Direction.Set(0, -1, 0);
    second.Material.SetDiffuse(0.5f, 0, 0);
    r->CreateObject(&second)->Delete();
    dev->GetLight(0, &l);
    EXPECT_FLOAT_EQ(l.Diffuse.r, 0.5f);
    dev->GetLightEnable(0, &on);
    EXPECT_TRUE(on);
    o->Delete();
}

// Factors by mode: 0 is one/zero, 1 is srcalpha/invsrcalpha, 2 and 3 are srcalpha/one, and 4 and
// 99 are one/invsrcalpha. Diffuse alpha carries the material's Alpha while ambient alpha stays 1.
TEST_F(Rec, BlendFactorsByMode) {
    sr_Object3D* o = Board();
    const struct {
        int mode;
        DWORD src, dst;
    } cases[] = {{2, D3DBLEND_SRCALPHA, D3DBLEND_ONE}, {3, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                 {0, D3DBLEND_ONE, D3DBLEND_ZERO},     {1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                 {4, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA}, {99, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA}};
    for (const auto& k : cases) {
        o->Material.BlendMode = k.mode;
        o->Material.Alpha = 0.5f;
        dev->ClearRecord();
        static_cast<sr_Mesh3D*>(o)->Draw(dev);
        ASSERT_EQ(dev->Draws().size(), 1u);
        EXPECT_EQ(dev->Draws()[0].srcBlend, k.src) << k.mode;
        EXPECT_EQ(dev->Draws()[0].destBlend, k.dst) << k.mode;
        EXPECT_FLOAT_EQ(dev->Draws()[0].material.Diffuse.a, 0.5f);
        EXPECT_FLOAT_EQ(dev->Draws()[0].material.Ambient.a, 1.0f);
    }
    o->Delete();
}

// Writes a w x h 24-bit bitmap of one colour.
void WriteBmp(const std::string& path, int w, int h, std::uint32_t rgb) {
    // Rows are padded to 4 bytes: 256 px × 3 bytes = 768 is already aligned, and 8 px gives 24.
    const int row = ((w * 3 + 3) / 4) * 4;
    std::vector<unsigned char> b(54 + row * h, 0);
    auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // Little-endian header fields: file size at 2, pixel offset 54 at 10, header size 40 at 14,
    // width and height at 18 and 22, 1 plane at 26, 24 bits at 28.
    put(2, static_cast<std::uint32_t>(b.size()));
    put(10, 54);
    put(14, 40);
    put(18, static_cast<std::uint32_t>(w));
    put(22, static_cast<std::uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &b[54 + y * row + x * 3];
            // Pixels are stored blue, green, red.
            p[0] = rgb & 0xFF;
            p[1] = (rgb >> 8) & 0xFF;
            p[2] = (rgb >> 16) & 0xFF;
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Each case runs in a fresh temporary folder holding Data/Texture, because the texture names are
// relative to the working folder. The old folder is restored before the temporary one is removed.
class Textures : public Rec {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/talvik-tex-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_ = cwd;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        mkdir("Data", 0755);
        mkdir("Data/Texture", 0755);
        WriteBmp("Data/Texture/catch.bmp", 256, 128, 0x00FF00);
        WriteBmp("Data/Texture/other.bmp", 8, 8, 0x0000FF);
        // The base setup runs only after the bitmaps exist and the folder has changed.
        Rec::SetUp();
    }
    void TearDown() override {
        Rec::TearDown();
        (void)chdir(old_.c_str());
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Counts the cache entries after the head node.
    int Entries() {
        int n = 0;
        for (sr_List* e = GetTextureCache()->GetNext(); e; e = e->GetNext()) ++n;
        return n;
    }
    std::string dir_, old_;
};

TEST(TextureKey, Format) {
    // The key is the lower-cased name followed by a bracketed suffix that depends on the colour
    // key. A name too long for the key field yields an empty key.
    EXPECT_EQ(TextureCacheKey("Data\\Texture\\Catch.BMP", -1), "data\\texture\\catch.bmp[131071131071]");
    EXPECT_EQ(TextureCacheKey("a.bmp", 0), "a.bmp[6553665536]");
    EXPECT_EQ(TextureCacheKey("a.bmp", 0x00FF00FF), "a.bmp[6579165791]");
    EXPECT_EQ(TextureCacheKey(std::string(990, 'x').c_str(), -1), "");   // would not fit the key field
}

TEST_F(Textures, SharingKeysAndRelease) {
    // Textures load when first drawn and are shared through the cache by key. The load counter
    // rises once for each object handed a texture, giving 4 for four boards, not once for each
    // file.
    const int base = GetTextureLoadCount();
    sr_Material m;
    m.SetTexture("Data\\Texture\\catch.bmp");
    sr_Object3D* a = Board();
    sr_Object3D* b = Board();
    a->SetMaterial(&m);
    b->SetMaterial(&m);
    EXPECT_EQ(a->Material.Texture, nullptr);   // loaded when first drawn, not when set
    r->Render();
    EXPECT_EQ(Entries(), 1);
    auto* e = reinterpret_cast<sr_TextureEntry*>(GetTextureCache()->GetNext()->GetValue());
    EXPECT_EQ(e->count, 2);
    EXPECT_STREQ(e->key, "data\\texture\\catch.bmp[131071131071]");
    // The first draw of each object already showed the texture.
    ASSERT_EQ(dev->Draws().size(), 2u);
    EXPECT_NE(dev->Draws()[0].texture, 0);
    EXPECT_EQ(dev->Draws()[0].texture, dev->Draws()[1].texture);
    // Another colour key is another texture; a name in other letter case is the same one.
    sr_Material keyed;
    // Colour key 0 makes a new entry. upper differs only in case, so it joins the first entry,
    // raising its count to 3.
    keyed.SetTextureEx("Data\\Texture\\CATCH.bmp", 0);
    sr_Object3D* c = Board();
    c->SetMaterial(&keyed);
    sr_Material upper;
    upper.SetTexture("DATA\\texture\\catch.bmp");
    sr_Object3D* d = Board();
    d->SetMaterial(&upper);
    r->Render();
    EXPECT_EQ(Entries(), 2);
    EXPECT_EQ(e->count, 3);
    EXPECT_EQ(GetTextureLoadCount() - base, 4);
    a->Delete();
    d->Delete();
    // Deleting a and d gave back two references. b's Delete removes the entry, and c's removes the
    // last one.
    EXPECT_EQ(e->count, 1);
    b->Delete();
    EXPECT_EQ(Entries(), 1);
    c->Delete();
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(GetTextureLoadCount(), base);
}

TEST_F(Textures, ScaleAndMissingFiles) {
    r->SetTextureScale(0.5f);
    sr_TextureBase* t = r->LoadTexture("Data\\Texture\\catch.bmp");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetType(), 2);
    D3DSURFACE_DESC desc;
    static_cast<sr_D3D9_TEXTURE*>(t)->GetTexture()->GetLevelDesc(0, &desc);
    // A scale of 0.5 halves the loaded size: 256 x 128 becomes 128 x 64.
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 64u);
    t->Release();
    // A missing file: null, the count taken back.
    const int base = GetTextureLoadCount();
    // A missing file gives null and leaves the counter at base.
    EXPECT_EQ(r->LoadTexture("Data\\Texture\\missing.bmp"), nullptr);
    EXPECT_EQ(GetTextureLoadCount(), base);
    // Applied: -1 once and drawn untextured (stage 0 unbound, not the previous object's texture), then 1.
    sr_Object3D* textured = Board();
    sr_Material good;
    good.SetTexture("Data\\Texture\\other.bmp");
    textured->SetMaterial(&good);
    sr_Object3D* o = Board();
    sr_Material m;
    m.SetTexture("Data\\Texture\\missing.bmp");
    o->SetMaterial(&m);
    auto* mesh = static_cast<sr_Mesh3D*>(o);
    static_cast<sr_Mesh3D*>(textured)->Draw(dev);
    dev->ClearRecord();
    // The first apply fails with -1 and drops the name, so later applies skip loading and succeed.
    // A null material gives -1.
    EXPECT_EQ(mesh->ApplyMaterial(dev, &o->Material), -1);
    EXPECT_EQ(o->Material.TextureName, nullptr);
    static_cast<sr_Mesh3D*>(o)->Draw(dev);
    EXPECT_EQ(dev->Draws().back().texture, 0);
    EXPECT_EQ(mesh->ApplyMaterial(dev, &o->Material), 1);
    EXPECT_EQ(mesh->ApplyMaterial(dev, nullptr), -1);
    // Bad files: not an image, truncated, a header claiming a huge size.
    std::ofstream("Data/Texture/text.bmp") << "not an image at all";
    std::vector<unsigned char> head(60, 0);
    head[0] = 'B', head[1] = 'M', head[14] = 40, head[18] = 0xFF, head[19] = 0xFF, head[20] = 0xFF, head[22] = 0xFF,
    head[23] = 0xFF, head[24] = 0xFF, head[26] = 1, head[28] = 24;
    std::ofstream("Data/Texture/huge.bmp", std::ios::binary).write(reinterpret_cast<const char*>(head.data()), 60);
    for (const char* bad : {"Data\\Texture\\text.bmp", "Data\\Texture\\huge.bmp"}) EXPECT_EQ(r->LoadTexture(bad), nullptr) << bad;
    // Names too long for a material's path or the cache key are refused without writing past a buffer.
    const std::string longName = "Data\\Texture\\" + std::string(300, 'a') + ".bmp";
    EXPECT_EQ(m.SetTexture(longName.c_str()), -1);
    const std::string longer(2000, 'b');
    EXPECT_EQ(r->LoadTexture(longer.c_str()), nullptr);
    o->Delete();
    textured->Delete();
    // Every handle taken in this case has been given back.
    EXPECT_EQ(GetTextureLoadCount(), base);
}

TEST_F(Textures, LeakCheckLines) {
    EnableErrorLog();
    const int base = GetTextureLoadCount();
    sr_TextureBase* t[3] = {r->LoadTexture("Data\\Texture\\catch.bmp"), r->LoadTexture("Data\\Texture\\other.bmp"),
                            r->LoadTexture("Data\\Texture\\catch.bmp")};
    t[0]->Release();
    t[1]->Release();
    // catch.bmp was loaded twice, sharing one entry, so one load is still outstanding after two
    // releases.
    EXPECT_EQ(GetTextureLoadCount() - base, 1);
    // Only checked when no earlier case left loads behind, since leftovers would change what the
    // leak check reports. It must log the first line and not the second.
    if (base == 0) {
        CheckTextureLeaks();
        std::ifstream in("ErrorLog.txt");
        std::string log((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(log.find("sr_D3D9_TEXTURE::テクスチャの開放忘れの可能性があります。"), std::string::npos);
        EXPECT_EQ(log.find("開放数が読み込み数を超えています"), std::string::npos);
    }
    // Released only after the check, so the check still sees it outstanding.
    t[2]->Release();
}

}  // namespace
