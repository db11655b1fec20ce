/*
 * Loads Direct3D textures for the renderer through a process-wide cache keyed by the lower-cased
 * file name plus the colour key, so every handle made for the same pair shares one device texture
 * whose entry counts the live handles. Load either takes a cached texture or creates one and
 * appends its entry. Release undoes one Load, frees the device texture with its last handle and
 * deletes the handle itself. A global count of loads minus releases feeds the leak check run when
 * the cache holder is destroyed at unload, and ApplyMaterial uses these handles to set a mesh
 * material's blend factors and stage-0 texture.
 */
#include "sr_D3D9_TEXTURE.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "pf_d3dx9.h"
#include "sr_ErrorLog.h"
#include "sr_Canvas3D.h"
#include "sr_Mesh3D.h"

using namespace pf;

namespace {

// Raised by every Load call, even one that fails, and lowered by every Release, so a failed Load
// followed by its Release leaves it unchanged.
int TextureLoadCount = 0;

// The cache head lives as long as the library; at unload the exit check runs first.
struct TextureCacheHolder {
    sr_List head;
    ~TextureCacheHolder() {
        CheckTextureLeaks();
        // Entries still cached belong to handles never released: their records are freed, their device
        // textures are left alone (no device may be current at unload).
        for (sr_List* n = head.GetNext(); n;) {
            // The next node is read first because Delete unlinks the current one.
            sr_List* next = n->GetNext();
            delete reinterpret_cast<sr_TextureEntry*>(n->GetValue());
            n->Delete();
            n = next;
        }
    }
};
TextureCacheHolder TextureCache;

}  // namespace

int GetTextureLoadCount() { return TextureLoadCount; }
sr_List* GetTextureCache() { return &TextureCache.head; }

void CheckTextureLeaks() {
    // Above zero means more loads than releases, below zero more releases than loads; zero writes
    // nothing.
    if (TextureLoadCount > 0) WriteErrorLog("sr_D3D9_TEXTURE", "テクスチャの開放忘れの可能性があります。", "ErrorLog.txt");
    if (TextureLoadCount < 0) WriteErrorLog("sr_D3D9_TEXTURE", "テクスチャの開放数が読み込み数を超えています。", "ErrorLog.txt");
}

std::string TextureCacheKey(const char* fileName, int colorKey) {
    if (!fileName) return std::string();
    const unsigned key = static_cast<unsigned>(colorKey);
    char suffix[32];
    // Each 16-bit half is ORed with 0x10000 before printing; colour key -1 gives "[131071131071]"
    // and colour key 0 gives "[6553665536]".
    std::snprintf(suffix, sizeof suffix, "[%d%d]", static_cast<int>((key & 0xFFFFu) | 0x10000u),
                  static_cast<int>((key >> 16) | 0x10000u));
    std::string s = std::string(fileName) + suffix;
    // The key needs room for its terminating zero inside KEY_SIZE bytes, so 999 characters is the
    // longest accepted.
    if (s.size() >= sr_TextureEntry::KEY_SIZE) return std::string();
    // The whole key is lower-cased, name included, so names differing only in ASCII case share one
    // entry.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

int sr_D3D9_TEXTURE::Load(IDirect3DDevice9* device, const char* fileName, int colorKey, float scale) {
    ++TextureLoadCount;
    if (!fileName) return -1;
    const std::string key = TextureCacheKey(fileName, colorKey);
    // A name too long for the key field is refused rather than cut, so two names never share a key by accident.
    if (key.empty()) return -1;
    // A cache hit needs no device: the handle takes the shared texture and the entry gains one
    // live handle.
    for (sr_List* n = TextureCache.head.GetNext(); n; n = n->GetNext()) {
        sr_TextureEntry* e = reinterpret_cast<sr_TextureEntry*>(n->GetValue());
        if (e && std::strcmp(e->key, key.c_str()) == 0) {
            m_Texture = e->texture;
            ++e->count;
            return 1;
        }
    }
    if (!device) return -1;
    UINT width = 0, height = 0;
    D3DXIMAGE_INFO info;
    // If the image information cannot be read, width and height stay 0, which D3DX takes as the
    // file's own size; otherwise they are scaled, e.g. 256 x 128 at scale 0.5 gives 128 x 64.
    if (SUCCEEDED(D3DXGetImageInfoFromFileA(fileName, &info))) {
        width = static_cast<UINT>(static_cast<float>(info.Width) * scale);
        height = static_cast<UINT>(static_cast<float>(info.Height) * scale);
    }
    // -1 turns colour keying off, since a key of 0 disables it in D3DX; any other key gets an
    // opaque alpha byte, e.g. 0xFF00FF becomes 0xFFFF00FF.
    const D3DCOLOR d3dKey = colorKey == -1 ? 0 : (static_cast<D3DCOLOR>(colorKey) | 0xFF000000u);
    IDirect3DTexture9* tex = nullptr;
    // The first attempt keeps the file's format in the default pool; the retry forces A8R8G8B8 in
    // the managed pool.
    HRESULT hr = D3DXCreateTextureFromFileExA(device, fileName, width, height, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                              D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR, D3DX_FILTER_NONE, d3dKey, nullptr,
                                              nullptr, &tex);
    if (FAILED(hr) || !tex) {
        tex = nullptr;
        hr = D3DXCreateTextureFromFileExA(device, fileName, width, height, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8,
                                          D3DPOOL_MANAGED, D3DX_FILTER_LINEAR, D3DX_FILTER_NONE, d3dKey, nullptr,
                                          nullptr, &tex);
        if (FAILED(hr) || !tex) return -1;
    }
    // From here every failure releases the new device texture, so no texture is left without an
    // entry.
    sr_TextureEntry* e = new (std::nothrow) sr_TextureEntry;
    if (!e) {
        tex->Release();
        return -1;
    }
    std::memcpy(e->key, key.c_str(), key.size() + 1);
    e->texture = tex;
    e->count = 1;
    if (TextureCache.head.AppendValue(reinterpret_cast<sr_ListValue>(e)) != 1) {
        delete e;
        tex->Release();
        return -1;
    }
    m_Texture = tex;
    return 1;
}

int sr_D3D9_TEXTURE::Bind(IDirect3DDevice9* device) {
    if (!device) return -1;
    IDirect3DBaseTexture9* current = nullptr;
    // GetTexture adds a reference, dropped at once; only the pointer is compared, so an unchanged
    // stage costs no SetTexture.
    device->GetTexture(0, &current);
    if (current) current->Release();
    if (current != m_Texture) device->SetTexture(0, m_Texture);
    return 1;
}

int sr_D3D9_TEXTURE::Release() {
    // Decremented whether or not Load succeeded, matching the increment at the start of every
    // Load.
    --TextureLoadCount;
    if (m_Texture) {
        // The entry is found by texture pointer, which differs between entries because each cache
        // miss creates its own texture.
        for (sr_List* n = TextureCache.head.GetNext(); n; n = n->GetNext()) {
            sr_TextureEntry* e = reinterpret_cast<sr_TextureEntry*>(n->GetValue());
            if (e && e->texture == m_Texture) {
                if (--e->count <= 0) {
                    e->texture->Release();
                    n->Delete();
                    delete e;
                }
                break;
            }
        }
        m_Texture = nullptr;
    }
    // The handle is destroyed here, so callers must not touch it after Release.
    delete this;
    return 1;
}

int sr_Mesh3D::ApplyMaterial(IDirect3DDevice9* device, sr_Material* material) {
    if (!material) return -1;
    if (!device) return -1;
    D3DMATERIAL9 m;
    m.Diffuse = {material->Diffuse.x, material->Diffuse.y, material->Diffuse.z, material->Alpha};
    m.Ambient = {material->Ambient.x, material->Ambient.y, material->Ambient.z, 1.0f};
    m.Specular = {material->Specular.x, material->Specular.y, material->Specular.z, 1.0f};
    m.Emissive = {material->Emissive.x, material->Emissive.y, material->Emissive.z, 1.0f};
    m.Power = material->Power;
    device->SetMaterial(&m);

    // Mode 0 writes the source as is, 1 blends by source alpha, 2 adds the source weighted by its
    // alpha, 4 adds the source over the destination scaled by inverse source alpha.
    switch (material->BlendMode) {
        case 0:
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
            break;
        case 1:
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            break;
        case 2:
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            break;
        case 4:
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            break;
        default:
            break;   // the factors of the previous material stay
    }

    // Stage 0 is cleared only when something is bound, after dropping the reference GetTexture
    // added.
    auto unbind = [device]() {
        IDirect3DBaseTexture9* current = nullptr;
        device->GetTexture(0, &current);
        if (current) {
            current->Release();
            device->SetTexture(0, nullptr);
        }
    };
    if (!material->TextureName) {
        unbind();
        return 1;
    }
    // The texture is loaded on first use through the owning renderer with the material's colour
    // key; with no renderer the load counts as failed.
    if (!material->Texture) {
        sr_TextureBase* t = Renderer ? Renderer->LoadTextureEx(material->TextureName, material->ColorKey) : nullptr;
        material->SetTextureObject(t);
        if (!t) {
            // Drawn untextured from now on; what stage 0 held from the previous object is not shown instead.
            unbind();
            return -1;
        }
    }
    // Only type-2 handles are bound; a texture of any other type leaves stage 0 as it was.
    if (material->Texture && material->Texture->GetType() == 2) static_cast<sr_D3D9_TEXTURE*>(material->Texture)->Bind(device);
    return 1;
}
