/*
 * Builds mesh descriptions whose five parallel arrays are allocated together in the constructor
 * and freed together by FreeArrays, so both counts stay 0 whenever any array is missing. Every
 * setter ignores an index outside its count, and SetNormal also clears ComputeNormals. The board
 * and sphere constructors size the base through its constructor, then fill it through the same
 * setters, so a failed allocation leaves them empty rather than broken.
 */
#include "sr_Polygon.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {
const float kPi = 3.1415927f;
const float kTwoPi = kPi + kPi;

// Example: 8 segments and 5 rings give 40 vertices, 8 per ring.
int SphereVertexCount(int segments, int rings) { return (rings < 2 || segments < 1) ? 0 : segments * rings; }
// Example: 8 segments and 5 rings give 2 x 8 x 4 = 64 faces. This is exactly what the face loop
// below writes: 8 on the first ring, 16 on each of the three middle rings, and 8 on the last.
int SphereFaceCount(int segments, int rings) { return (rings < 2 || segments < 1) ? 0 : 2 * segments * (rings - 1); }
}  // namespace

sr_Polygon::sr_Polygon(int vertexCount, int faceCount)
    : Vertices(nullptr), Normals(nullptr), Faces(nullptr), VertexCount(0), FaceCount(0), U(nullptr), V(nullptr),
      ComputeNormals(1) {
    Name[0] = 0;
    if (vertexCount < 0) vertexCount = 0;
    if (faceCount < 0) faceCount = 0;
    Vertices = new (std::nothrow) sr_Vector[vertexCount];
    Normals = new (std::nothrow) sr_Vector[vertexCount];
    Faces = new (std::nothrow) int[faceCount][3];
    U = new (std::nothrow) float[vertexCount];
    V = new (std::nothrow) float[vertexCount];
    // One failure frees every array, including the ones that succeeded. FreeArrays then nulls the
    // pointers and zeroes the counts, so the later destructor call deletes nothing twice.
    if (!Vertices || !Normals || !Faces || !U || !V) {
        FreeArrays();
        return;
    }
    // The counts are set only after every array exists and U, V and Faces are zeroed. Until then,
    // the setters' range checks reject all indices.
    for (int i = 0; i < vertexCount; ++i) U[i] = V[i] = 0.0f;
    for (int i = 0; i < faceCount; ++i) Faces[i][0] = Faces[i][1] = Faces[i][2] = 0;
    VertexCount = vertexCount;
    FaceCount = faceCount;
}

sr_Polygon::~sr_Polygon() { FreeArrays(); }

void sr_Polygon::FreeArrays() {
    delete[] Vertices;
    delete[] Normals;
    delete[] Faces;
    delete[] U;
    delete[] V;
    // The pointers are nulled because FreeArrays can run twice: once after a failed allocation,
    // and again from the destructor.
    Vertices = Normals = nullptr;
    Faces = nullptr;
    U = V = nullptr;
    VertexCount = FaceCount = 0;
}

void sr_Polygon::SetVertex(int index, float x, float y, float z) {
    if (index >= 0 && index < VertexCount && Vertices) Vertices[index].Set(x, y, z);
}

void sr_Polygon::SetFace(int index, int a, int b, int c) {
    if (index >= 0 && index < FaceCount && Faces) {
        Faces[index][0] = a;
        Faces[index][1] = b;
        Faces[index][2] = c;
    }
}

void sr_Polygon::SetUV(int index, float u, float v) {
    if (index >= 0 && index < VertexCount && U && V) {
        U[index] = u;
        V[index] = v;
    }
}

void sr_Polygon::SetNormal(int index, float x, float y, float z) {
    if (index >= 0 && index < VertexCount && Normals) {
        Normals[index].Set(x, y, z);
        // Setting any single normal turns off the renderer's smooth-normal computation for the
        // whole mesh.
        ComputeNormals = 0;
    }
}

void sr_Polygon::SetName(const char* name) {
    if (!name) return;
    std::size_t n = std::strlen(name);
    if (n > NAME_SIZE - 1) n = NAME_SIZE - 1;
    std::memmove(Name, name, n);
    Name[n] = 0;
}

// Example: width 4 and depth 2 give corners at x = +-2 and z = +-1. Vertex 0 is at (-2, 0, 1) with
// UV (0, 0), and the two triangles share the diagonal from vertex 0 to vertex 2.
sr_Polygon_Board::sr_Polygon_Board(double width, double depth) : sr_Polygon(4, 2) {
    const float w = static_cast<float>(width / 2);
    const float d = static_cast<float>(depth / 2);
    SetVertex(0, -w, 0, d);
    SetVertex(1, -w, 0, -d);
    SetVertex(2, w, 0, -d);
    SetVertex(3, w, 0, d);
    SetUV(0, 0, 0);
    SetUV(1, 0, 1);
    SetUV(2, 1, 1);
    SetUV(3, 1, 0);
    // Going through SetNormal clears ComputeNormals, so the renderer keeps these up-facing
    // normals.
    for (int i = 0; i < 4; ++i) SetNormal(i, 0, 1, 0);
    SetFace(0, 0, 2, 1);
    SetFace(1, 0, 3, 2);
}

int sr_Polygon_Board::SetUVRect(int left, int top, int right, int bottom, int textureWidth, int textureHeight) {
    // The corners follow the constructor's UV order. Example: left 0, top 0, right 64, bottom 32
    // on a 128 x 64 texture give u from 0 to 0.5 and v from 0 to 0.5.
    if (textureWidth == 0 || textureHeight == 0) return -1;
    const float w = static_cast<float>(textureWidth);
    const float h = static_cast<float>(textureHeight);
    SetUV(0, left / w, top / h);
    SetUV(1, left / w, bottom / h);
    SetUV(2, right / w, bottom / h);
    SetUV(3, right / w, top / h);
    return 1;
}

sr_Polygon_Sphere::sr_Polygon_Sphere(double radius, int segments, int rings)
    : sr_Polygon(SphereVertexCount(segments, rings), SphereFaceCount(segments, rings)) {
    // Both counts are 0 either when there are too few rings or segments, or when allocation
    // failed.
    if (VertexCount == 0 || FaceCount == 0) return;
    const int S = segments, R = rings;
    for (int l = 0; l < R; ++l) {
        // Theta runs from 0 to pi across the rings. Ring 0 has c = 1 and s = 0, so all its
        // vertices sit at z = -radius; the last ring sits at z = +radius. Rounding can make s2
        // slightly negative, hence the guard before sqrt.
        const float theta = static_cast<float>(l) * kPi / static_cast<float>(R - 1);
        const double c = std::cos(theta);
        double s2 = 1.0 - c * c;
        const double s = s2 > 0 ? std::sqrt(s2) : 0.0;
        for (int m = 0; m < S; ++m) {
            // Phi steps by 2 pi / S around the z axis, so vertex k = l * S + m is the m-th point
            // of ring l.
            const float phi = kTwoPi * static_cast<float>(m) / static_cast<float>(S);
            const int k = l * S + m;
            SetVertex(k, static_cast<float>(radius * s * std::cos(phi)), static_cast<float>(radius * s * std::sin(phi)),
                      static_cast<float>(-radius * c));
        }
    }
    int f = 0;
    for (int i = 0; i < R; ++i) {
        for (int m = 0; m < S; ++m) {
            const int b = i * S + m;
            // e is the next vertex on the same ring, wrapping at the seam. Example: with S = 8 and
            // m = 7, b = i * 8 + 7 and e = i * 8.
            const int e = (m == S - 1) ? b + 1 - S : b + 1;
            if (i == 0) {
                // Ring 0 collapses to one point, so each segment makes one triangle from vertex 0
                // to two neighbours on ring 1.
                SetFace(f++, 0, e + S, b + S);
            } else if (i < R - 1) {
                // Each segment between ring i and ring i + 1 becomes two triangles sharing the
                // edge from b to e + S.
                SetFace(f++, b, e + S, b + S);
                SetFace(f++, b, e, e + S);
            } else {
                SetFace(f++, b, e, S * R - 1);
            }
        }
    }
}
