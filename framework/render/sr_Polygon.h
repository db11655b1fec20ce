// Mesh description: vertices, per-vertex normals and texture coordinates, and triangles; plus two generators,
// a flat board and a sphere. The renderer may write computed normals back into a description (see ComputeNormals).
#pragma once
#include "sr_ObjectDesc.h"

class sr_Polygon : public sr_ObjectDesc {
public:
    enum { NAME_SIZE = 256 };

    sr_Vector* Vertices;     // VertexCount positions
    sr_Vector* Normals;      // VertexCount normals
    int (*Faces)[3];         // FaceCount triangles, three vertex indices each
    int VertexCount;
    int FaceCount;
    char Name[NAME_SIZE];
    float* U;                // VertexCount texture coordinates
    float* V;
    // 1 until a normal is set: the renderer then computes smooth normals, stores them here and clears the flag.
    unsigned char ComputeNormals;

    int GetModelKind() override { return KIND_POLYGON; }
    virtual ~sr_Polygon();

    // Negative counts count as 0. When an array cannot be allocated the description is left empty
    // (both counts 0, no arrays), so nothing ever reads past what exists.
    sr_Polygon(int vertexCount, int faceCount);

    void SetVertex(int index, float x, float y, float z);
    void SetFace(int index, int a, int b, int c);
    void SetUV(int index, float u, float v);
    void SetNormal(int index, float x, float y, float z);
    // Copies at most 255 characters and the terminating zero.
    void SetName(const char* name);

    sr_Polygon(const sr_Polygon&) = delete;
    sr_Polygon& operator=(const sr_Polygon&) = delete;

private:
    void FreeArrays();
};

// A width x depth board in the plane y = 0, centred on the origin and facing up.
class sr_Polygon_Board : public sr_Polygon {
public:
    sr_Polygon_Board(double width, double depth);
    ~sr_Polygon_Board() override {}
    // Maps the pixel rectangle of a texture of the given size onto the board; -1 for a size of 0.
    int SetUVRect(int left, int top, int right, int bottom, int textureWidth, int textureHeight);
};

// A sphere of the given radius about the z axis: segments x rings vertices, 2 x segments x (rings - 1) faces.
// With fewer than 2 rings or no segment the sphere is empty (no vertex, no face).
class sr_Polygon_Sphere : public sr_Polygon {
public:
    sr_Polygon_Sphere(double radius, int segments, int rings);
    ~sr_Polygon_Sphere() override {}
};
