// The concrete 3-D objects of the renderer: the mesh base with its buffers and drawing, the group (no geometry),
// the polygon mesh built from an sr_Polygon, and the directional light.
#pragma once
#include "sr_Object3D.h"
#include "sr_Polygon.h"
#include "sr_ObjectDesc.h"
#include "pf_d3d9.h"

// One vertex of the renderer's vertex format (position, normal, one pair of texture coordinates).
struct sr_Vertex3D {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(sr_Vertex3D) == 32, "vertex format 0x112 is 32 bytes");

constexpr pf::DWORD kRendererFVF = pf::D3DFVF_XYZ | pf::D3DFVF_NORMAL | pf::D3DFVF_TEX1;   // 0x112

class sr_Mesh3D : public sr_Object3D {
public:
    sr_Mesh3D();
    ~sr_Mesh3D() override;

    int GetVertexCount() override { return m_VertexCount; }
    int GetTriangleCount() override { return m_TriangleCount; }
    int GetVertex(int index, sr_Vector* out) override;
    int GetTriangle(int index, int* out) override;
    int GetNormal(int index, sr_Vector* out) override;
    int GetUV(int index, sr_Vector* out) override;
    int GetBoundsMax(sr_Vector* out) override;
    int GetBoundsMin(sr_Vector* out) override;
    int SetVertex(int index, sr_Vector* v) override;
    int SetUVs(float* u, float* v, int start, int count) override;
    int SetUV(int index, float u, float v) override;

    // Draws the object with its materials: -1 without a device or buffers, else 1.
    virtual int Draw(pf::IDirect3DDevice9* device);

    // Creates the vertex buffer and then the index buffer; -1 as soon as one fails.
    int CreateBuffers(pf::IDirect3DDevice9* device, int indexCount, int vertexCount);
    // Applies a material to the device: colours, blend factors and texture (loaded on first use).
    // -1 for a null material or a texture that failed to load, else 1.
    int ApplyMaterial(pf::IDirect3DDevice9* device, sr_Material* material);

protected:
    pf::IDirect3DIndexBuffer9* m_IndexBuffer;
    pf::IDirect3DVertexBuffer9* m_VertexBuffer;
    int m_VertexCount;
    int m_IndexCount;
    int m_TriangleCount;

private:
    void ReleaseBuffers();
    // Locks the vertex buffer; null when there is none or the lock fails.
    sr_Vertex3D* LockVertices(pf::DWORD flags);
    int GetBounds(sr_Vector* out, bool largest);
};

class sr_Group3D : public sr_Mesh3D {
public:
    ~sr_Group3D() override {}
    // Only applies the first material; nothing is drawn.
    int Draw(pf::IDirect3DDevice9* device) override;
};

class sr_Polygon3D : public sr_Mesh3D {
public:
    ~sr_Polygon3D() override {}
    int GetObjectKind() override { return 1; }
    // Fills the buffers from the description, computing smooth normals when it asks for them. Returns 1.
    virtual int Build(pf::IDirect3DDevice9* device, sr_Polygon* polygon);
};

class sr_Light3D : public sr_Mesh3D {
public:
    explicit sr_Light3D(int lightIndex) : m_LightIndex(lightIndex) {}
    ~sr_Light3D() override {}
    int GetObjectKind() override { return 1000; }
    // Sets the device light from the description (normalising its direction in place) and switches it on.
    int Setup(pf::IDirect3DDevice9* device, sr_LightDesc* desc);
    int GetLightIndex() const { return m_LightIndex; }

private:
    int m_LightIndex;
};
