/*
 * Implements the Direct3D 9 side of the renderer's 3-D objects. sr_Mesh3D owns a vertex buffer of
 * 32-byte vertices (position, normal, texture coordinates) and a 16-bit index buffer. It reads and
 * writes single vertices and triangles by locking those buffers, and draws them with its world
 * transform and materials. sr_Polygon3D::Build creates the buffers through CreateBuffers and fills
 * them from an sr_Polygon, optionally averaging face normals into smooth vertex normals.
 * sr_Group3D draws nothing but applies its material, and sr_Light3D turns a light description into
 * an enabled directional device light.
 */
#include "sr_Mesh3D.h"

#include <cstring>
#include <new>
#include <vector>

#include "pf_d3dx9.h"

using namespace pf;

sr_Mesh3D::sr_Mesh3D()
    : m_IndexBuffer(nullptr), m_VertexBuffer(nullptr), m_VertexCount(0), m_IndexCount(0), m_TriangleCount(0) {}

sr_Mesh3D::~sr_Mesh3D() { ReleaseBuffers(); }

void sr_Mesh3D::ReleaseBuffers() {
    if (m_VertexBuffer) m_VertexBuffer->Release();
    if (m_IndexBuffer) m_IndexBuffer->Release();
    m_VertexBuffer = nullptr;
    m_IndexBuffer = nullptr;
}

// Returns -1 on a null device or negative counts. Buffers take 32 bytes per vertex and 2 bytes per
// index, in the default pool. The old buffers are released only after both new ones exist, so a
// failure keeps the previous buffers and counts; a vertex buffer made before a failing index
// buffer is released. The triangle count is the index count divided by 3, so 10 indices give 3
// triangles.
int sr_Mesh3D::CreateBuffers(IDirect3DDevice9* device, int indexCount, int vertexCount) {
    if (!device || indexCount < 0 || vertexCount < 0) return -1;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    if (FAILED(device->CreateVertexBuffer(static_cast<UINT>(vertexCount) * 32u, 0, kRendererFVF, D3DPOOL_DEFAULT, &vb,
                                          nullptr)) ||
        !vb)
        return -1;
    if (FAILED(device->CreateIndexBuffer(static_cast<UINT>(indexCount) * 2u, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib,
                                         nullptr)) ||
        !ib) {
        vb->Release();
        return -1;
    }
    ReleaseBuffers();
    m_VertexBuffer = vb;
    m_IndexBuffer = ib;
    m_VertexCount = vertexCount;
    m_IndexCount = indexCount;
    m_TriangleCount = indexCount / 3;
    return 1;
}

// Locks the whole buffer (offset and size 0); after a non-null result the caller must call Unlock
// on m_VertexBuffer.
sr_Vertex3D* sr_Mesh3D::LockVertices(DWORD flags) {
    if (!m_VertexBuffer) return nullptr;
    void* p = nullptr;
    if (FAILED(m_VertexBuffer->Lock(0, 0, &p, flags)) || !p) return nullptr;
    return static_cast<sr_Vertex3D*>(p);
}

// Each single-vertex read locks the whole buffer read-only for one element and unlocks it again.
// It returns -1 for an index outside 0 to vertex count - 1, a null output or a failed lock.
int sr_Mesh3D::GetVertex(int index, sr_Vector* out) {
    if (index < 0 || index >= m_VertexCount || !out) return -1;
    sr_Vertex3D* v = LockVertices(D3DLOCK_READONLY);
    if (!v) return -1;
    out->Set(v[index].x, v[index].y, v[index].z);
    m_VertexBuffer->Unlock();
    return 1;
}

int sr_Mesh3D::GetNormal(int index, sr_Vector* out) {
    if (index < 0 || index >= m_VertexCount || !out) return -1;
    sr_Vertex3D* v = LockVertices(D3DLOCK_READONLY);
    if (!v) return -1;
    out->Set(v[index].nx, v[index].ny, v[index].nz);
    m_VertexBuffer->Unlock();
    return 1;
}

// The texture coordinates go to x and y of the output, with z set to 0.
int sr_Mesh3D::GetUV(int index, sr_Vector* out) {
    if (index < 0 || index >= m_VertexCount || !out) return -1;
    sr_Vertex3D* v = LockVertices(D3DLOCK_READONLY);
    if (!v) return -1;
    out->Set(v[index].u, v[index].v, 0);
    m_VertexBuffer->Unlock();
    return 1;
}

// Triangle index reads the three 16-bit entries at 3*index to 3*index+2; triangle 2 reads entries
// 6, 7 and 8.
int sr_Mesh3D::GetTriangle(int index, int* out) {
    if (index < 0 || index >= m_TriangleCount || !out || !m_IndexBuffer) return -1;
    void* p = nullptr;
    if (FAILED(m_IndexBuffer->Lock(0, 0, &p, D3DLOCK_READONLY)) || !p) return -1;
    const WORD* idx = static_cast<const WORD*>(p);
    for (int k = 0; k < 3; ++k) out[k] = idx[3 * index + k];
    m_IndexBuffer->Unlock();
    return 1;
}

// Starts from vertex 0 and keeps the per-axis maximum (largest) or minimum, so the result need not
// be a vertex of the mesh. With no vertices the output is left untouched but 1 is still returned.
int sr_Mesh3D::GetBounds(sr_Vector* out, bool largest) {
    if (!out) return -1;
    sr_Vertex3D* v = LockVertices(D3DLOCK_READONLY);
    if (!v) return -1;
    if (m_VertexCount > 0) {
        out->Set(v[0].x, v[0].y, v[0].z);
        for (int i = 1; i < m_VertexCount; ++i) {
            if (largest) {
                if (v[i].x > out->x) out->x = v[i].x;
                if (v[i].y > out->y) out->y = v[i].y;
                if (v[i].z > out->z) out->z = v[i].z;
            } else {
                if (v[i].x < out->x) out->x = v[i].x;
                if (v[i].y < out->y) out->y = v[i].y;
                if (v[i].z < out->z) out->z = v[i].z;
            }
        }
    }
    m_VertexBuffer->Unlock();
    return 1;
}

int sr_Mesh3D::GetBoundsMax(sr_Vector* out) { return GetBounds(out, true); }
int sr_Mesh3D::GetBoundsMin(sr_Vector* out) { return GetBounds(out, false); }

int sr_Mesh3D::SetVertex(int index, sr_Vector* vec) {
    if (index < 0 || index >= m_VertexCount || !vec || !m_VertexBuffer) return -1;
    sr_Vertex3D* v = LockVertices(0);
    if (!v) return 1;   // a failed lock writes nothing
    v[index].x = vec->x;
    v[index].y = vec->y;
    v[index].z = vec->z;
    m_VertexBuffer->Unlock();
    return 1;
}

// The range is clamped to the buffer: with 10 vertices, start 8 and count 5 writes only vertices 8
// and 9, from u[0..1] and v[0..1]. A negative start becomes 0 and a start past the end leaves
// nothing to write. An empty range or a failed lock still returns 1.
int sr_Mesh3D::SetUVs(float* u, float* v, int start, int count) {
    if (!u || !v || !m_VertexBuffer) return -1;
    if (start < 0) start = 0;
    if (start > m_VertexCount) start = m_VertexCount;
    if (count > m_VertexCount - start) count = m_VertexCount - start;
    if (count <= 0) return 1;
    sr_Vertex3D* p = LockVertices(0);
    if (!p) return 1;
    for (int k = 0; k < count; ++k) {
        p[start + k].u = u[k];
        p[start + k].v = v[k];
    }
    m_VertexBuffer->Unlock();
    return 1;
}

// Passes the addresses of its own parameters as one-element arrays.
int sr_Mesh3D::SetUV(int index, float u, float v) { return SetUVs(&u, &v, index, 1); }

int sr_Mesh3D::Draw(IDirect3DDevice9* device) {
    if (!device || !m_VertexBuffer || !m_IndexBuffer) return -1;
    sr_Vector rot, pos, scale;
    GetWorldRotation(&rot);
    GetWorldPosition(&pos);
    GetWorldScale(&scale);
    // The world matrix is scale, then rotation, then translation (S*R*T in row-vector order). The
    // rotation takes the world rotation's y as yaw, x as pitch and z as roll.
    D3DXMATRIX S, R, T, SR, world;
    D3DXMatrixScaling(&S, scale.x, scale.y, scale.z);
    D3DXMatrixRotationYawPitchRoll(&R, rot.y, rot.x, rot.z);
    D3DXMatrixTranslation(&T, pos.x, pos.y, pos.z);
    D3DXMatrixMultiply(&SR, &S, &R);
    D3DXMatrixMultiply(&world, &SR, &T);
    device->SetTransform(D3DTS_WORLD, &world);

    // A ZMode other than 0, 1 or 2 leaves the depth states as an earlier draw set them.
    switch (ZMode) {
        case 0:
            device->SetRenderState(D3DRS_ZENABLE, 0);
            device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
            break;
        case 1:
            device->SetRenderState(D3DRS_ZENABLE, 1);
            device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
            break;
        case 2:
            device->SetRenderState(D3DRS_ZENABLE, 1);
            device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
            break;
        default:
            break;
    }
    device->SetStreamSource(0, m_VertexBuffer, 0, 32);
    device->SetIndices(m_IndexBuffer);

    // The device's fog state is read first and restored after drawing, so an object with Fog 0
    // turns fog off for itself only.
    DWORD fog = 0;
    device->GetRenderState(D3DRS_FOGENABLE, &fog);
    if (!Fog) device->SetRenderState(D3DRS_FOGENABLE, 0);

    const UINT vertices = static_cast<UINT>(m_VertexCount);
    // Without face counts the whole mesh is drawn with the head material.
    if (!FaceCounts) {
        ApplyMaterial(device, &Material);
        if (m_TriangleCount > 0)
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, static_cast<UINT>(m_TriangleCount));
    } else {
        // b counts the triangles already drawn. Each material, in list order, draws its count of
        // triangles from index 3*b, clamped to what is left, and a clamped count is written back
        // into FaceCounts. With 10 triangles and counts {4, 8}, the first material draws triangles
        // 0-3 and the second's 8 is cut to 6, drawing 4-9. Materials past FaceCountNum are applied
        // but draw nothing.
        int b = 0;
        int i = 0;
        for (sr_List* node = &Material; node && b < m_TriangleCount; node = node->GetNext(), ++i) {
            ApplyMaterial(device, static_cast<sr_Material*>(node));
            int n = i < FaceCountNum ? FaceCounts[i] : 0;
            if (b + n > m_TriangleCount) {
                n = m_TriangleCount - b;
                if (i < FaceCountNum) FaceCounts[i] = n;
            }
            if (n > 0)
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, static_cast<UINT>(3 * b),
                                             static_cast<UINT>(n));
            if (n > 0) b += n;
        }
        // Triangles the counts did not cover, such as 3 of 10 when the counts add up to 7, are
        // drawn in one call with the material applied last.
        if (b < m_TriangleCount)
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, static_cast<UINT>(3 * b),
                                         static_cast<UINT>(m_TriangleCount - b));
    }
    device->SetRenderState(D3DRS_FOGENABLE, fog);
    return 1;
}

int sr_Group3D::Draw(IDirect3DDevice9* device) {
    ApplyMaterial(device, &Material);
    return 1;
}

int sr_Polygon3D::Build(IDirect3DDevice9* device, sr_Polygon* polygon) {
    if (!polygon) return 1;
    const int V = polygon->VertexCount;
    const int F = polygon->FaceCount;
    // Indices are 16 bits wide: a mesh with more vertices than they can address gets no geometry.
    if (V < 0 || F < 0 || V > 65536 || !polygon->Vertices || (F > 0 && !polygon->Faces)) return 1;
    // The result is not checked. The count comparisons before each fill below keep the fill out of
    // leftover buffers of another size when creation fails.
    CreateBuffers(device, 3 * F, V);

    // Normals are computed only when ComputeNormals is exactly 1.
    const bool compute = polygon->ComputeNormals == 1;
    std::vector<sr_Vector> temp;
    sr_Vector* target = polygon->Normals;
    if (compute) {
        std::vector<sr_Vector> faceNormals(static_cast<std::size_t>(F));
        // Each face normal is the normalised cross product of the edges p1-p0 and p2-p0, so its
        // direction follows the winding of the face's indices. A face with an out-of-range index
        // stops this loop, and the faces after it keep a zero normal.
        for (int f = 0; f < F; ++f) {
            const int* t = polygon->Faces[f];
            if (t[0] < 0 || t[0] >= V || t[1] < 0 || t[1] >= V || t[2] < 0 || t[2] >= V) break;
            const sr_Vector& p0 = polygon->Vertices[t[0]];
            const sr_Vector& p1 = polygon->Vertices[t[1]];
            const sr_Vector& p2 = polygon->Vertices[t[2]];
            const float e1x = p1.x - p0.x, e1y = p1.y - p0.y, e1z = p1.z - p0.z;
            const float e2x = p2.x - p0.x, e2y = p2.y - p0.y, e2z = p2.z - p0.z;
            faceNormals[f].Set(e1y * e2z - e1z * e2y, e1z * e2x - e1x * e2z, e1x * e2y - e1y * e2x);
            faceNormals[f].Normalize();
        }
        // When the description has a normal array, the results go into it and ComputeNormals is
        // cleared, so a later Build of the same description reuses them. Otherwise the results
        // live only for this call.
        if (target) {
            polygon->ComputeNormals = 0;
        } else {
            temp.resize(static_cast<std::size_t>(V));
            target = temp.data();
        }
        // Each vertex sums the normals of the faces that use it and counts them.
        std::vector<int> uses(static_cast<std::size_t>(V), 0);
        for (int f = 0; f < F; ++f) {
            for (int k = 0; k < 3; ++k) {
                const int i = polygon->Faces[f][k];
                if (i < 0 || i >= V) break;
                target[i].Set(target[i].x + faceNormals[f].x, target[i].y + faceNormals[f].y,
                              target[i].z + faceNormals[f].z);
                ++uses[i];
            }
        }
        // A vertex used by two or more faces gets the mean of their normals, renormalised: three
        // faces give the sum divided by 3, then scaled to unit length. A vertex used by one face
        // keeps its accumulated value as it stands.
        for (int i = 0; i < V; ++i) {
            if (uses[i] >= 2) {
                sr_Vector n = target[i].Div(uses[i]);
                target[i].Set4(n.x, n.y, n.z, n.w);
                target[i].Normalize();
            }
        }
    }

    // The fill runs only if the buffer holds exactly V vertices. The buffer is zeroed first, so
    // normals and texture coordinates the description lacks come out as 0; texture coordinates
    // need both U and V.
    if (m_VertexBuffer && m_VertexCount == V) {
        void* p = nullptr;
        if (SUCCEEDED(m_VertexBuffer->Lock(0, 0, &p, 0)) && p) {
            sr_Vertex3D* out = static_cast<sr_Vertex3D*>(p);
            std::memset(out, 0, static_cast<std::size_t>(V) * sizeof(sr_Vertex3D));
            const bool uv = polygon->U && polygon->V;
            for (int i = 0; i < V; ++i) {
                out[i].x = polygon->Vertices[i].x;
                out[i].y = polygon->Vertices[i].y;
                out[i].z = polygon->Vertices[i].z;
                const sr_Vector* n = target ? &target[i] : nullptr;
                if (n) {
                    out[i].nx = n->x;
                    out[i].ny = n->y;
                    out[i].nz = n->z;
                }
                if (uv) {
                    out[i].u = polygon->U[i];
                    out[i].v = polygon->V[i];
                }
            }
            m_VertexBuffer->Unlock();
        }
    }
    // Indices are written three per face, in face order.
    if (m_IndexBuffer && m_IndexCount == 3 * F) {
        void* p = nullptr;
        if (SUCCEEDED(m_IndexBuffer->Lock(0, 0, &p, 0)) && p) {
            WORD* out = static_cast<WORD*>(p);
            std::memset(out, 0, static_cast<std::size_t>(F) * 3 * sizeof(WORD));
            for (int f = 0; f < F; ++f)
                for (int k = 0; k < 3; ++k) {
                    const int i = polygon->Faces[f][k];
                    // An index outside the mesh would make the draw read past the vertices: it is drawn as vertex 0.
                    out[3 * f + k] = static_cast<WORD>((i >= 0 && i < V) ? i : 0);
                }
            m_IndexBuffer->Unlock();
        }
    }
    SetName(polygon->Name);
    return 1;
}

// Returns 1 even when the device or description is null, in which case nothing is set.
int sr_Light3D::Setup(IDirect3DDevice9* device, sr_LightDesc* desc) {
    if (!device || !desc) return 1;
    D3DLIGHT9 light;
    std::memset(&light, 0, sizeof light);
    light.Type = D3DLIGHT_DIRECTIONAL;
    // The position is taken 10000 units along the direction before the direction is normalised in
    // place below, so it scales with the direction's original length.
    light.Position = {desc->Direction.x * 10000.0f, desc->Direction.y * 10000.0f, desc->Direction.z * 10000.0f};
    sr_Vector c;
    desc->Material.GetAmbient(&c);
    light.Ambient = {c.x, c.y, c.z, c.w};
    desc->Material.GetDiffuse(&c);
    light.Diffuse = {c.x, c.y, c.z, c.w};
    desc->Material.GetSpecular(&c);
    light.Specular = {c.x, c.y, c.z, c.w};
    desc->Direction.Normalize();
    light.Direction = {desc->Direction.x, desc->Direction.y, desc->Direction.z};
    light.Range = 10000.0f;
    // The light occupies the device slot given at construction; calling Setup again overwrites
    // that slot.
    device->SetLight(static_cast<DWORD>(m_LightIndex), &light);
    device->LightEnable(static_cast<DWORD>(m_LightIndex), TRUE_);
    return 1;
}
