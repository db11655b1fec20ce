// Texture handles of the Direct3D renderer and the cache that shares one device texture between every handle
// made for the same file and colour key.
#pragma once
#include <string>

#include "sr_TextureBase.h"
#include "sr_List.h"
#include "pf_d3d9.h"

class sr_D3D9_TEXTURE : public sr_TextureBase {
public:
    sr_D3D9_TEXTURE() : m_Texture(nullptr) {}
    ~sr_D3D9_TEXTURE() override {}

    // Takes back one load from the count, gives up the shared texture (freed with the last handle on it) and
    // destroys the handle. Returns 1.
    int Release() override;
    int GetType() override { return 2; }

    // Counts the request, then shares a cached texture or loads the file (size = image size x scale, truncated).
    // 1, or -1 when the file cannot be made into a texture.
    int Load(pf::IDirect3DDevice9* device, const char* fileName, int colorKey, float scale);
    // Puts the texture on stage 0 unless it is there already; -1 for a null device.
    int Bind(pf::IDirect3DDevice9* device);

    pf::IDirect3DTexture9* GetTexture() const { return m_Texture; }

private:
    pf::IDirect3DTexture9* m_Texture;
};

// One cached texture.
struct sr_TextureEntry {
    enum { KEY_SIZE = 1000 };
    char key[KEY_SIZE];
    pf::IDirect3DTexture9* texture;
    int count;   // live handles on the texture
};

// The cache key of a file and colour key: "<name>[<low 16 bits | 0x10000><high 16 bits | 0x10000>]", in lower
// case. Empty when it would not fit the key field.
std::string TextureCacheKey(const char* fileName, int colorKey);

// Requests minus releases over the life of the plug-in.
int GetTextureLoadCount();
// The head of the cache (entries follow it, each node's value an sr_TextureEntry*).
sr_List* GetTextureCache();
// Writes the two leak lines of the exit check to the plug-in's error log when the counts call for them.
void CheckTextureLeaks();
