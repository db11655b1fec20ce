// Materials and the renderer descriptions: defaults, texture handles, copies, mesh data and its generators.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sr_Material.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"

namespace {

// A texture handle that counts how often it is given back.
struct CountingTexture : sr_TextureBase {
    // Points at the test's own counter, because the handle destroys itself on Release and the
    // count is the only trace left of it.
    int* releases;
    explicit CountingTexture(int* r) : releases(r) {}
    // Counts, then deletes itself, so the handle must not be touched after this returns. Each test
    // expects exactly one Release for each handle it gave a material.
    int Release() override {
        ++*releases;
        delete this;
        return 1;
    }
    int GetType() override { return 2; }
};

// Compares all four components, w included, so a vector whose w is left unset or nonzero fails
// too.
void ExpectVec(const sr_Vector& v, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

// Pins down every field a new material starts with: white diffuse with w 0, power 0.5, alpha 1,
// colour key -1 and no texture. A lone material also refuses AddValue and AppendValue with -1 and
// has no next node.
TEST(Material, Defaults) {
    sr_Material m;
    ExpectVec(m.Diffuse, 1, 1, 1, 0);
    ExpectVec(m.Specular, 0, 0, 0, 0);
    ExpectVec(m.Ambient, 0, 0, 0, 0);
    ExpectVec(m.Emissive, 0, 0, 0, 0);
    EXPECT_EQ(m.BlendMode, 0);
    EXPECT_FLOAT_EQ(m.Power, 0.5f);
    EXPECT_FLOAT_EQ(m.GetAlpha(), 1.0f);
    EXPECT_EQ(m.TextureName, nullptr);
    EXPECT_EQ(m.Texture, nullptr);
    EXPECT_EQ(m.ColorKey, -1);
    EXPECT_EQ(m.AddValue(5), -1);
    EXPECT_EQ(m.AppendValue(5), -1);
    EXPECT_EQ(m.GetNext(), nullptr);
}

TEST(Material, SetTextureNamesAndHandles) {
    int releases = 0;
    sr_Material m;
    // A null name fails with -1, yet the colour key is stored all the same, as the next line
    // shows.
    EXPECT_EQ(m.SetTextureEx(nullptr, 5), -1);
    EXPECT_EQ(m.ColorKey, 5);
    // An empty name is refused as well and leaves no name set.
    EXPECT_EQ(m.SetTexture(""), -1);
    EXPECT_EQ(m.TextureName, nullptr);

    // The name is copied into the material's own TexturePath buffer, and TextureName points there
    // rather than at the caller's string.
    ASSERT_EQ(m.SetTexture("Data\\Texture\\a.bmp"), 1);
    EXPECT_EQ(m.TextureName, m.TexturePath);
    m.SetTextureObject(new CountingTexture(&releases));
    // The same name keeps the loaded texture; a name in other letter case is another name.
    EXPECT_EQ(m.SetTexture("Data\\Texture\\a.bmp"), 1);
    EXPECT_EQ(releases, 0);
    // This name differs only in case, so it counts as a change. The held handle is released once,
    // Texture is cleared, and the new name replaces the old one in the same buffer.
    EXPECT_EQ(m.SetTexture("Data\\Texture\\A.bmp"), 1);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(m.Texture, nullptr);
    EXPECT_STREQ(m.TextureName, "Data\\Texture\\A.bmp");

    // Names that do not fit the 256-byte path field are refused and change nothing.
    const std::string longest(255, 'x'), tooLong(256, 'y');
    // 256 characters plus the terminator need 257 bytes, one more than the field holds, so the
    // call gives -1 and the old name survives. 255 characters plus the terminator fill the field
    // exactly.
    EXPECT_EQ(m.SetTexture(tooLong.c_str()), -1);
    EXPECT_STREQ(m.TextureName, "Data\\Texture\\A.bmp");
    EXPECT_EQ(m.SetTexture(longest.c_str()), 1);
    EXPECT_EQ(std::string(m.TextureName), longest);

    // Dropping the handle with a null one also drops the name.
    m.SetTextureObject(new CountingTexture(&releases));
    // Null releases the held handle, which moves the count from 1 to 2, and it clears the name.
    m.SetTextureObject(nullptr);
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(m.TextureName, nullptr);
}

// Leaving the scope runs the destructor, which gives back the handle the material still holds, so
// the count goes from 0 to 1.
TEST(Material, DestructorReleasesHeldHandle) {
    int releases = 0;
    {
        sr_Material m;
        m.SetTexture("t.bmp");
        m.SetTextureObject(new CountingTexture(&releases));
    }
    EXPECT_EQ(releases, 1);
}

// Assign copies the colours, alpha, power, blend mode and colour key. A source with no texture
// name leaves the target's name and loaded handle as they were, so nothing is released.
TEST(Material, AssignKeepsTextureOfUntexturedSource) {
    int releases = 0;
    sr_Material target;
    target.SetTexture("keep.bmp");
    target.SetTextureObject(new CountingTexture(&releases));
    sr_Material src;
    src.SetDiffuse(0.1f, 0.2f, 0.3f);
    src.SetAlpha(0.5f);
    src.SetPower(7);
    src.SetBlendMode(2);
    src.ColorKey = 0x123456;
    target.Assign(src);
    EXPECT_FLOAT_EQ(target.Diffuse.y, 0.2f);
    EXPECT_FLOAT_EQ(target.Alpha, 0.5f);
    EXPECT_FLOAT_EQ(target.Power, 7);
    EXPECT_EQ(target.BlendMode, 2);
    EXPECT_EQ(target.ColorKey, 0x123456);
    EXPECT_STREQ(target.TextureName, "keep.bmp");
    EXPECT_NE(target.Texture, nullptr);
    EXPECT_EQ(releases, 0);
    // A source with another name releases the loaded texture.
    src.SetTexture("other.bmp");
    target.Assign(src);
    EXPECT_EQ(releases, 1);
    EXPECT_STREQ(target.TextureName, "other.bmp");
}

// A copy of a node in a list starts unlinked and without the handle. Only the name is duplicated,
// into the copy's own buffer, so destroying the copy releases nothing and leaves a, b and c
// linked.
TEST(Material, CopyOfListNodeLeavesListAndHandle) {
    int releases = 0;
    sr_Material a, *b = new sr_Material, *c = new sr_Material;
    a.Append(b);
    a.Append(c);
    b->SetTexture("b.bmp");
    b->SetTextureObject(new CountingTexture(&releases));
    {
        sr_Material copy(*b);
        EXPECT_EQ(copy.GetNext(), nullptr);
        EXPECT_EQ(copy.GetPrev(), nullptr);
        EXPECT_EQ(copy.Texture, nullptr);
        EXPECT_EQ(copy.TextureName, copy.TexturePath);
        EXPECT_STREQ(copy.TextureName, "b.bmp");
    }
    EXPECT_EQ(releases, 0);
    EXPECT_EQ(a.GetNext(), b);
    EXPECT_EQ(b->GetNext(), c);
    EXPECT_EQ(c->GetPrev(), b);
    // Clean-up starts at b, the first heap node, because a lives on the stack. b's handle is
    // released exactly once.
    a.GetNext()->DeleteFromHere();
    EXPECT_EQ(releases, 1);
}

// The kinds are 0 for plain and group descriptions, 1000 for a light and 1 for every polygon type.
// The renderer's CreateObject chooses what to build by this value.
TEST(Descriptions, Kinds) {
    sr_ObjectDesc base;
    sr_GroupDesc group;
    sr_LightDesc light;
    sr_Polygon poly(3, 1);
    sr_Polygon_Board board(1, 1);
    sr_Polygon_Sphere sphere(1, 6, 6);
    sr_ObjectDesc* all[] = {&base, &group, &light, &poly, &board, &sphere};
    const int kinds[] = {0, 0, 1000, 1, 1, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(all[i]->GetModelKind(), kinds[i]) << i;
}

// A fresh mesh has zeroed vertex, normal and UV arrays, an empty name, and ComputeNormals set.
TEST(Polygon, NewMeshAndIndexBounds) {
    sr_Polygon p(3, 1);
    EXPECT_EQ(p.VertexCount, 3);
    EXPECT_EQ(p.FaceCount, 1);
    EXPECT_EQ(p.ComputeNormals, 1);
    EXPECT_STREQ(p.Name, "");
    for (int i = 0; i < 3; ++i) {
        ExpectVec(p.Vertices[i], 0, 0, 0, 0);
        ExpectVec(p.Normals[i], 0, 0, 0, 0);
        EXPECT_EQ(p.U[i], 0);
        EXPECT_EQ(p.V[i], 0);
    }
    // -1 and 3 lie just outside 0..2, and every setter must ignore them without writing anything.
    for (int bad : {-1, 3}) {
        p.SetVertex(bad, 1, 1, 1);
        p.SetUV(bad, 1, 1);
        p.SetNormal(bad, 1, 1, 1);
    }
    p.SetFace(-1, 1, 1, 1);
    // Face 1 is past a one-face mesh, so face 0 stays zero and ComputeNormals is untouched.
    p.SetFace(1, 1, 1, 1);
    EXPECT_EQ(p.ComputeNormals, 1);
    EXPECT_EQ(p.Faces[0][0], 0);
    // Supplying any normal explicitly turns ComputeNormals off.
    p.SetNormal(2, 0, 1, 0);
    EXPECT_EQ(p.ComputeNormals, 0);
    ExpectVec(p.Normals[2], 0, 1, 0, 0);

    std::string longName(300, 'n');
    // 300 characters are cut to 255, which leaves room for the terminator.
    p.SetName(longName.c_str());
    EXPECT_EQ(std::string(p.Name), std::string(255, 'n'));

    // Negative counts give an empty mesh.
    sr_Polygon empty(-4, -1);
    EXPECT_EQ(empty.VertexCount, 0);
    EXPECT_EQ(empty.FaceCount, 0);
}

// A w x d board lies in the y = 0 plane and is centred, so 2 x 4 spans x ±1 and z ±2. All four
// normals point up and are supplied, so ComputeNormals is 0.
TEST(Polygon, Board) {
    sr_Polygon_Board b(2, 4);
    const float pos[4][3] = {{-1, 0, 2}, {-1, 0, -2}, {1, 0, -2}, {1, 0, 2}};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        ExpectVec(b.Vertices[i], pos[i][0], pos[i][1], pos[i][2], 0);
        ExpectVec(b.Normals[i], 0, 1, 0, 0);
        EXPECT_FLOAT_EQ(b.U[i], uv[i][0]);
        EXPECT_FLOAT_EQ(b.V[i], uv[i][1]);
    }
    EXPECT_EQ(b.ComputeNormals, 0);
    EXPECT_EQ(b.Faces[0][0], 0);
    EXPECT_EQ(b.Faces[0][1], 2);
    EXPECT_EQ(b.Faces[0][2], 1);
    EXPECT_EQ(b.Faces[1][1], 3);

    // The pixel rectangle 64 x 32 at the origin of a 128 x 64 texture gives 64/128 = 0.5 across
    // and 32/64 = 0.5 down, so the UVs span 0..0.5.
    EXPECT_EQ(b.SetUVRect(0, 0, 64, 32, 128, 64), 1);
    const float rect[4][2] = {{0, 0}, {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(b.U[i], rect[i][0]);
        EXPECT_FLOAT_EQ(b.V[i], rect[i][1]);
    }
    // A zero texture height or width is refused with -1, and the earlier UVs are kept, as U[2]
    // still being 0.5 shows.
    EXPECT_EQ(b.SetUVRect(0, 0, 10, 10, 128, 0), -1);
    EXPECT_EQ(b.SetUVRect(0, 0, 10, 10, 0, 64), -1);
    EXPECT_FLOAT_EQ(b.U[2], 0.5f);
}

// 6 rings of 6 vertices give 36 vertices. 5 bands between rings × 6 segments × 2 triangles give 60
// faces.
TEST(Polygon, Sphere) {
    sr_Polygon_Sphere s(1, 6, 6);
    ASSERT_EQ(s.VertexCount, 36);
    ASSERT_EQ(s.FaceCount, 60);
    // The first ring sits at the pole z = -1 and the last ring at z = +1, each collapsed to a
    // point with x and y near 0.
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(s.Vertices[i].x, 0, 1e-6);
        EXPECT_NEAR(s.Vertices[i].y, 0, 1e-6);
        EXPECT_FLOAT_EQ(s.Vertices[i].z, -1);
        EXPECT_NEAR(s.Vertices[30 + i].x, 0, 1e-3);
        EXPECT_NEAR(s.Vertices[30 + i].z, 1, 1e-6);
    }
    // Face 0 joins vertex 0 to vertex 7 (the next ring, next segment) and vertex 6 (the next ring,
    // same segment), 6 being the vertices per ring.
    EXPECT_EQ(s.Faces[0][0], 0);
    EXPECT_EQ(s.Faces[0][1], 7);
    EXPECT_EQ(s.Faces[0][2], 6);
    // Every vertex lies on the sphere and every face names vertices of the mesh.
    for (int i = 0; i < 36; ++i) EXPECT_NEAR(s.Vertices[i].Length(), 1.0, 1e-5);
    for (int f = 0; f < 60; ++f)
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(s.Faces[f][k], 0);
            EXPECT_LT(s.Faces[f][k], 36);
        }
    EXPECT_EQ(s.ComputeNormals, 1);
    // Too few rings for the ring angle: an empty mesh.
    sr_Polygon_Sphere flat(1, 6, 1);
    EXPECT_EQ(flat.VertexCount, 0);
    EXPECT_EQ(flat.FaceCount, 0);
}

}  // namespace
