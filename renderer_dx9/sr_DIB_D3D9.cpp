/*
 * Implements the Direct3D 9 renderer on top of the 32-bit software canvas. Create3D sizes the
 * canvas, builds a device with fallbacks, sets the projection, a default camera and the render
 * states. 3-D objects live in the m_Registry list: CreateObject builds and registers them,
 * AddObject and RemoveObject edit the list, and Render clears, reorders the list so opaque objects
 * come before translucent ones, then draws each visible mesh inside one scene. Present shows the
 * frame, and the two back-buffer copies move pixels between the device's back buffer and the
 * canvas through GDI.
 */
#include "sr_DIB_D3D9.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "pf_d3dx9.h"
#include "pf_file.h"
#include "sr_D3D9_TEXTURE.h"
#include "sr_ErrorLog.h"
#include "sr_Mesh3D.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"

using namespace pf;

namespace {

// Half the vertical field of view, and the near-plane factors of the projection.
const double kHalfFov = 0.4607668304443359;
const float kDepthScale = 1.001001f;

sr_Object3D* ObjectOf(sr_List* node) { return reinterpret_cast<sr_Object3D*>(node->GetValue()); }

}  // namespace

// Moves the node n places later (n > 0) or earlier (n < 0), stopping at the list's ends; in A B C
// D, moving A by 2 gives B C A D and moving D by -1 gives A B D C. -1 for a null node or one with
// no neighbours.
int sr_ListMoveBy(sr_List* node, int n) {
    if (!node) return -1;
    if (n == 0) return 1;
    if (!node->GetNext() && !node->GetPrev()) return -1;
    if (n > 0) {
        sr_List* target = node->GetNext();
        if (!target) return 1;   // the last node stays last
        // At most n-1 further steps are taken, so a large n places the node last.
        for (int i = 1; i < n && target->GetNext(); ++i) target = target->GetNext();
        node->Unlink();
        target->InsertAfter(node);
        return 1;
    }
    sr_List* prev = node->GetPrev();
    if (!prev) return 1;   // the first node stays first
    sr_List* target = prev;
    // Negating in long long keeps INT_MIN from overflowing; each step moves target one node
    // further back from prev.
    for (long long i = 0; i < -static_cast<long long>(n) && target; ++i) target = target->GetPrev();
    node->Unlink();
    if (target) {
        target->InsertAfter(node);
        return 1;
    }
    // Fewer nodes preceded it than it moves: it becomes the first node of the list.
    sr_List* head = prev->GetHead();
    // Putting the node after the head and then moving the head after the node leaves the node
    // ahead of it.
    head->InsertAfter(node);
    head->Unlink();
    node->InsertAfter(head);
    return 1;
}

sr_DIB_D3D9::sr_DIB_D3D9()
    : m_D3D(nullptr), m_Device(nullptr), m_Window(nullptr), m_ClearColor(0), m_ObjectCount(0), m_TextureScale(1.0f),
      m_Module(nullptr) {}

sr_DIB_D3D9::~sr_DIB_D3D9() {
    // The device is released before the Direct3D object that created it.
    if (m_Device) m_Device->Release();
    m_Device = nullptr;
    if (m_D3D) m_D3D->Release();
    m_D3D = nullptr;
    // Objects still registered lose their link and stay alive for their owners.
    for (sr_List* n = m_Registry.GetNext(); n;) {
        sr_List* next = n->GetNext();
        if (sr_Object3D* o = ObjectOf(n)) o->Renderer = nullptr;
        n->Delete();
        n = next;
    }
}

int sr_DIB_D3D9::Create3D(HWND window, int width, int height, std::uint32_t vsync) {
    // A device needs a back buffer of some size, and the projection's aspect divides by the height.
    if (width <= 0 || height <= 0) return -1;
    // The software canvas gets the same size, so the back-buffer copies cover the same area.
    Create(width, height);
    m_Window = window;
    // The Direct3D object is kept across calls; only the device is rebuilt.
    if (!m_D3D) m_D3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_D3D) return -1;

    D3DPRESENT_PARAMETERS pp;
    std::memset(&pp, 0, sizeof pp);
    pp.BackBufferWidth = static_cast<UINT>(width);
    pp.BackBufferHeight = static_cast<UINT>(height);
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.MultiSampleQuality = 0;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.FullScreen_RefreshRateInHz = 0;
    // Only the low byte of vsync counts: 0x100 presents immediately, 1 waits for the retrace.
    pp.PresentationInterval = (vsync & 0xFFu) == 0 ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_DEFAULT;

    if (m_Device) {
        m_Device->Release();
        m_Device = nullptr;
    }
    const struct {
        D3DDEVTYPE type;
        DWORD flags;
    } tries[] = {{D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
                 {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
                 {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING}};
    // Tried in order: hardware vertex processing, software vertex processing on the same hardware
    // device, then the reference rasterizer; each try gets a fresh copy of the parameters because
    // CreateDevice may write into them.
    for (const auto& t : tries) {
        D3DPRESENT_PARAMETERS p = pp;
        IDirect3DDevice9* dev = nullptr;
        if (SUCCEEDED(m_D3D->CreateDevice(D3DADAPTER_DEFAULT, t.type, window, t.flags, &p, &dev)) && dev) {
            m_Device = dev;
            break;
        }
    }
    if (!m_Device) return -1;

    // A left-handed perspective with every entry multiplied by sin of the half angle, which the
    // divide by w = sin·z cancels; depth comes out as k(z - 0.1)/z, zero at z = 0.1. At 640 x 480
    // the aspect is 1.333, so x scales by cos/1.333.
    const double s = std::sin(kHalfFov), c = std::cos(kHalfFov);
    const double aspect = static_cast<double>(width) / static_cast<double>(height);
    D3DMATRIX proj;
    std::memset(&proj, 0, sizeof proj);
    proj.m[0][0] = static_cast<float>(c / aspect);
    proj.m[1][1] = static_cast<float>(c);
    proj.m[2][2] = static_cast<float>(kDepthScale * s);
    proj.m[2][3] = static_cast<float>(s);
    proj.m[3][2] = static_cast<float>(-0.1 * kDepthScale * s);
    proj.m[3][3] = 1.0f;
    m_Device->SetTransform(D3DTS_PROJECTION, &proj);

    // The default camera sits at (0, -100, -100) and looks toward the origin.
    sr_Vector eye(0, -100, -100), dir(0, 100, 100);
    SetCamera(&eye, &dir, 0);

    m_Device->SetFVF(kRendererFVF);
    m_Device->SetRenderState(D3DRS_LIGHTING, 1);
    m_Device->SetRenderState(D3DRS_ZENABLE, 1);
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    m_Device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    m_Device->SetRenderState(D3DRS_SPECULARENABLE, 1);
    // Blending starts on with the same factors as material mode 1.
    m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Stage 0 takes texture colour and diffuse colour as its two arguments and multiplies their
    // alphas.
    m_Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    return 1;
}

pf::LONG sr_DIB_D3D9::SetCamera(sr_Vector* position, sr_Vector* direction, float roll) {
    if (!m_Device || !position || !direction) return D3DERR_INVALIDCALL;
    // A direction with no x and no z gets a tiny z so it is not along the up vector at roll 0; the
    // change is written back into the caller's vector.
    if (direction->x == 0.0f && direction->z == 0.0f) direction->z = 1e-5f;
    // Roll turns the up vector in the x-y plane: roll 0 gives (0, 1, 0).
    const double upX = std::sin(roll), upY = std::cos(roll);
    // A direction of no length, or one along the up vector, has no view: the previous view stays.
    const double dx = direction->x, dy = direction->y, dz = direction->z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(len > 0.0)) return D3DERR_INVALIDCALL;
    const double cx = upY * dz, cy = -upX * dz, cz = upX * dy - upY * dx;   // up x direction
    // The limit is relative to the direction's length, so a long direction nearly along the up
    // vector is refused too.
    if (!(std::sqrt(cx * cx + cy * cy + cz * cz) > len * 1e-12)) return D3DERR_INVALIDCALL;
    D3DXVECTOR3 eye(position->x, position->y, position->z);
    D3DXVECTOR3 at(position->x + direction->x, position->y + direction->y, position->z + direction->z);
    D3DXVECTOR3 up(static_cast<float>(upX), static_cast<float>(upY), 0.0f);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The target is position plus direction, so the direction's length does not matter once it is
    // nonzero.
    return m_Device->SetTransform(D3DTS_VIEW, &view);
}

void sr_DIB_D3D9::PartitionRegistry() {
    // One walk over the registry: a translucent object followed by an opaque one moves one place on; the walk
    // then steps back over the translucent run before the opaque one and goes on from the node ahead of it.
    // An ordered registry costs one walk without moves.
    sr_List* n = &m_Registry;
    while (sr_List* next = n->GetNext()) {
        // The head carries no object, so a comparison with it never moves anything.
        sr_Object3D* a = n == &m_Registry ? nullptr : ObjectOf(n);
        sr_Object3D* b = ObjectOf(next);
        if (a && b && a->IsTranslucent() && !b->IsTranslucent()) {
            sr_ListMoveBy(n, 1);
            sr_List* p = next->GetPrev();
            while (p != &m_Registry && ObjectOf(p) && ObjectOf(p)->IsTranslucent()) p = p->GetPrev();
            n = p;
        } else {
            n = next;
        }
    }
}

int sr_DIB_D3D9::Render() {
    if (!m_Device) return -1;
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, m_ClearColor, 1.0f, 0);
    m_Device->BeginScene();
    // Reordering each frame draws opaque meshes first, so translucent ones blend over them.
    PartitionRegistry();
    int count = 0;
    // The count includes the head node, so m_ObjectCount ends one above the number of registered
    // entries.
    for (sr_List* n = &m_Registry; n; n = n->GetNext()) {
        ++count;
        if (n == &m_Registry) continue;
        sr_Object3D* o = ObjectOf(n);
        // Kind 1000 is never drawn; every other visible object is treated as a mesh.
        if (o && o->IsVisible() && o->GetObjectKind() != 1000) static_cast<sr_Mesh3D*>(o)->Draw(m_Device);
    }
    m_ObjectCount = count;
    // Clearing stage 0 drops the device's reference to the last texture bound.
    m_Device->SetTexture(0, nullptr);
    m_Device->EndScene();
    return 1;
}

pf::LONG sr_DIB_D3D9::Present() {
    if (!m_Device) return D3DERR_INVALIDCALL;
    // Both rectangles span the canvas size, so that area of the back buffer is shown at the
    // window's top-left.
    RECT r = {0, 0, m_Width, m_Height};
    return m_Device->Present(&r, &r, nullptr, nullptr);
}

pf::LONG sr_DIB_D3D9::ClearScreen() {
    if (!m_Device) return D3DERR_INVALIDCALL;
    return m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, m_ClearColor, 1.0f, 0);
}

pf::LONG sr_DIB_D3D9::BltFromBackBuffer() {
    if (!m_Device || !m_Created) return D3DERR_INVALIDCALL;
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = m_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    // A null surface with a success code still returns an error.
    if (FAILED(hr) || !surface) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
    HDC dc = nullptr;
    hr = surface->GetDC(&dc);
    if (SUCCEEDED(hr) && dc) {
        // The canvas receives the back buffer through GDI; the result is that of ReleaseDC, or
        // GetDC's failure.
        BitBlt(m_DC, 0, 0, m_Width, m_Height, dc, 0, 0, SRCCOPY);
        hr = surface->ReleaseDC(dc);
    }
    surface->Release();
    return hr;
}

pf::LONG sr_DIB_D3D9::BltToBackBuffer() {
    if (!m_Device || !m_Created) return D3DERR_INVALIDCALL;
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = m_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    if (FAILED(hr) || !surface) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
    HDC dc = nullptr;
    hr = surface->GetDC(&dc);
    if (SUCCEEDED(hr) && dc) {
        // The same copy in the other direction, canvas onto back buffer.
        BitBlt(dc, 0, 0, m_Width, m_Height, m_DC, 0, 0, SRCCOPY);
        hr = surface->ReleaseDC(dc);
    }
    surface->Release();
    return hr;
}

void sr_DIB_D3D9::EnableFog(int flag) {
    if (!m_Device) return;
    // Only exactly 1 enables fog, linear per vertex over the range SetFogRange sets.
    if (flag == 1) {
        m_Device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        m_Device->SetRenderState(D3DRS_FOGENABLE, 1);
    } else {
        m_Device->SetRenderState(D3DRS_FOGENABLE, 0);
    }
}

void sr_DIB_D3D9::SetFogRange(double start, double end) {
    if (!m_Device) return;
    // These render states take the float's bits in a DWORD.
    m_Device->SetRenderState(D3DRS_FOGSTART, F2DW(static_cast<float>(start)));
    m_Device->SetRenderState(D3DRS_FOGEND, F2DW(static_cast<float>(end)));
}

void sr_DIB_D3D9::SetFogColor(float r, float g, float b) {
    sr_Vector c(r, g, b);
    SetFogColorVector(&c);
}

void sr_DIB_D3D9::SetFogColorVector(sr_Vector* color) {
    if (!color || !m_Device) return;
    m_Device->SetRenderState(D3DRS_FOGCOLOR, color->ToColor());
}

sr_TextureBase* sr_DIB_D3D9::LoadTextureEx(const char* fileName, int colorKey) {
    if (!fileName) return nullptr;
    std::string name(fileName);
    // A name not found as given is tried one directory up; the prefixed name is not checked again
    // and becomes the cache key.
    if (GetFileAttributesA(fileName) == INVALID_FILE_ATTRIBUTES) name = "..\\" + name;
    sr_D3D9_TEXTURE* t = new (std::nothrow) sr_D3D9_TEXTURE;
    if (!t) return nullptr;
    // On failure Release still balances the count Load raised and deletes the handle.
    if (t->Load(m_Device, name.c_str(), colorKey, m_TextureScale) == -1) {
        t->Release();
        return nullptr;
    }
    return t;
}

sr_TextureBase* sr_DIB_D3D9::LoadTexture(const char* fileName) { return LoadTextureEx(fileName, -1); }

void sr_DIB_D3D9::AddObject(sr_Object3D* object) {
    // An object already registered is not added twice.
    if (!object || m_Registry.Find(reinterpret_cast<sr_ListValue>(object))) return;
    m_Registry.AppendValue(reinterpret_cast<sr_ListValue>(object));
}

void sr_DIB_D3D9::RemoveObject(sr_Object3D* object) {
    if (!object) return;
    if (sr_List* n = m_Registry.Find(reinterpret_cast<sr_ListValue>(object))) {
        // The head node is never deleted, whatever Find returns.
        if (n != &m_Registry) n->Delete();
    }
}

void sr_DIB_D3D9::DeleteObject(sr_Object3D* object) {
    // The object is deleted even when it was not registered.
    RemoveObject(object);
    if (object) delete object;
}

sr_Object3D* sr_DIB_D3D9::CreateObject(sr_ObjectDesc* desc) {
    if (!desc) return nullptr;
    const int kind = desc->GetModelKind();
    if (kind == sr_ObjectDesc::KIND_MODEL) return CreateModelObject(desc);
    sr_Object3D* object = nullptr;
    if (kind == sr_ObjectDesc::KIND_GROUP) {
        object = new (std::nothrow) sr_Group3D;
    } else if (kind == sr_ObjectDesc::KIND_POLYGON) {
        sr_Polygon3D* p = new (std::nothrow) sr_Polygon3D;
        if (p) p->Build(m_Device, static_cast<sr_Polygon*>(desc));
        object = p;
    } else if (kind == sr_ObjectDesc::KIND_LIGHT) {
        sr_Light3D* l = new (std::nothrow) sr_Light3D(0);
        if (l) l->Setup(m_Device, static_cast<sr_LightDesc*>(desc));
        object = l;
    }
    // An unknown kind and a failed allocation both log and return null.
    if (!object) {
        WriteErrorLog("sr_DIB_D3D9", "3Dモデルの作成に失敗", "ErrorLog.txt");
        return nullptr;
    }
    // The object is linked back to this renderer before registration, so its materials can load
    // textures through it.
    object->Renderer = this;
    AddObject(object);
    return object;
}
