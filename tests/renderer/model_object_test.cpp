// Objects made from a model description: one polygon object per mesh, a tree rooted at the first, each with all
// the model's materials and its own row of face counts.
#include <gtest/gtest.h>

#include "pf_d3d9_record.h"
#include "sr_DIB_D3D9.h"
#include "sr_Model.h"
#include "sr_Object3D.h"

namespace {

sr_Polygon* Mesh(const char* name, int faces) {
    sr_Polygon* p = new sr_Polygon(3, faces);
    p->SetVertex(1, 1, 0, 0);
    p->SetVertex(2, 0, 0, 1);
    for (int f = 0; f < faces; ++f) p->SetFace(f, 0, 2, 1);
    p->SetName(name);
    return p;
}

TEST(ModelObjects, TreeMaterialsAndRows) {
    pf::D3D9UseRecordingDevices(1);
    {
        sr_DIB_D3D9 r;
        ASSERT_EQ(r.Create3D(nullptr, 32, 32, 0), 1);
        sr_Model model(nullptr, 1.0f);
        model.Material.SetDiffuse(1, 0, 0);
        sr_Material* second = new sr_Material;
        second->SetDiffuse(0, 1, 0);
        second->SetBlendMode(2);
        model.Material.Append(second);
        model.MaterialCount = 2;
        // Meshes M1, (a node holding nothing), M3, M4.
        model.MeshList.AppendValue(reinterpret_cast<sr_ListValue>(Mesh("m1", 3)));
        model.MeshList.AppendValue(0);
        model.MeshList.AppendValue(reinterpret_cast<sr_ListValue>(Mesh("m3", 4)));
        model.MeshList.AppendValue(reinterpret_cast<sr_ListValue>(Mesh("m4", 2)));
        for (int row = 0; row < 4; ++row) {
            model.FaceCounts[row][0] = 10 * row + 1;
            model.FaceCounts[row][1] = 10 * row + 2;
        }
        sr_Object3D* root = r.CreateObject(&model);
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->Name, "m1");
        sr_Object3D* c1 = root->FirstChild;
        ASSERT_NE(c1, nullptr);
        sr_Object3D* c2 = static_cast<sr_Object3D*>(c1->GetNext());
        ASSERT_NE(c2, nullptr);
        EXPECT_EQ(c2->GetNext(), nullptr);
        EXPECT_STREQ(c1->Name, "m3");
        EXPECT_STREQ(c2->Name, "m4");
        EXPECT_EQ(c1->Parent, root);
        // The row index counts the empty node too: m3 takes row 2, m4 row 3.
        EXPECT_EQ(root->FaceCounts[0], 1);
        EXPECT_EQ(c1->FaceCounts[0], 21);
        EXPECT_EQ(c1->FaceCounts[1], 22);
        EXPECT_EQ(c2->FaceCounts[0], 31);
        EXPECT_EQ(c2->FaceCountNum, 2);
        for (sr_Object3D* o : {root, c1, c2}) {
            EXPECT_FLOAT_EQ(o->Material.Diffuse.x, 1);
            ASSERT_NE(o->Material.GetNext(), nullptr);
            EXPECT_EQ(static_cast<sr_Material*>(o->Material.GetNext())->BlendMode, 2);
            EXPECT_TRUE(o->IsTranslucent());
            EXPECT_EQ(o->Renderer, &r);
        }
        r.Render();
        EXPECT_EQ(r.GetObjectCount(), 4);
        root->Delete();
        r.Render();
        EXPECT_EQ(r.GetObjectCount(), 1);
        // A model without meshes makes nothing.
        sr_Model empty(nullptr, 1.0f);
        EXPECT_EQ(r.CreateObject(&empty), nullptr);
    }
    pf::D3D9UseRecordingDevices(0);
}

}  // namespace
