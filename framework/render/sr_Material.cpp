/*
 * Holds a render material: four colour vectors, power, alpha, blend mode, colour key, and a
 * texture given by name and by object. TextureName is either null or points into the material's
 * own TexturePath buffer, never into another material's. The texture object is released only while
 * a name is also set, and copies start without the object, taking only the name. SetTexture and
 * SetTextureObject are the two ways in, one by path and one by a ready object.
 */
#include "sr_Material.h"

#include <cstring>

// Diffuse w starts at 0; GetDiffuse reports Alpha in its place.
sr_Material::sr_Material()
    : Specular(0, 0, 0, 0), Diffuse(1, 1, 1, 0), Ambient(0, 0, 0, 0), Emissive(0, 0, 0, 0),
      BlendMode(0), Power(0.5f), Alpha(1.0f), Texture(nullptr), TextureName(nullptr), ColorKey(-1) {
    TexturePath[0] = 0;
}

// The texture object is not shared; the name is re-pointed at this copy's own buffer.
sr_Material::sr_Material(const sr_Material& src)
    : sr_List(src), Specular(src.Specular), Diffuse(src.Diffuse), Ambient(src.Ambient), Emissive(src.Emissive),
      BlendMode(src.BlendMode), Power(src.Power), Alpha(src.Alpha), Texture(nullptr), TextureName(nullptr),
      ColorKey(src.ColorKey) {
    std::memcpy(TexturePath, src.TexturePath, sizeof TexturePath);
    // The terminator is forced, so the buffer always holds a string.
    TexturePath[TEXTURE_PATH_SIZE - 1] = 0;
    if (src.TextureName) TextureName = TexturePath;
}

sr_Material& sr_Material::operator=(const sr_Material& src) {
    if (this != &src) Assign(src);
    return *this;
}

sr_Material::~sr_Material() {
    if (Texture && TextureName) Texture->Release();
    Texture = nullptr;
    TextureName = nullptr;
}

// List values are not taken by a material: both return -1.
int sr_Material::AddValue(sr_ListValue) { return -1; }
int sr_Material::AppendValue(sr_ListValue) { return -1; }

void sr_Material::SetSpecular(float r, float g, float b) { Specular.Set(r, g, b); }
void sr_Material::SetDiffuse(float r, float g, float b) { Diffuse.Set(r, g, b); }
void sr_Material::SetAmbient(float r, float g, float b) { Ambient.Set(r, g, b); }
void sr_Material::SetEmissive(float r, float g, float b) { Emissive.Set(r, g, b); }
void sr_Material::SetPower(float power) { Power = power; }
void sr_Material::SetAlpha(float alpha) { Alpha = alpha; }
void sr_Material::SetBlendMode(int mode) { BlendMode = mode; }
float sr_Material::GetAlpha() const { return Alpha; }

int sr_Material::SetTexture(const char* name) {
    if (!name || !name[0]) return -1;
    // The path field holds 255 characters and the terminating zero; a longer name is refused, not cut,
    // so that a texture is never loaded from a name other than the one given.
    if (std::strlen(name) >= TEXTURE_PATH_SIZE) return -1;
    if (Texture) {
        // The same name keeps the texture that is already loaded.
        if (std::strcmp(name, TexturePath) == 0) return 1;   // the loaded texture stays
        Texture->Release();
        Texture = nullptr;
    }
    // name may be TexturePath itself, so nothing is copied then; memmove is used because the two
    // may overlap.
    if (name != TexturePath) std::memmove(TexturePath, name, std::strlen(name) + 1);
    TextureName = TexturePath;
    return 1;
}

int sr_Material::SetTextureEx(const char* name, int colorKey) {
    ColorKey = colorKey;
    return SetTexture(name);
}

sr_Material sr_Material::Assign(const sr_Material& src) {
    if (this != &src) {
        Specular.Set4(src.Specular.x, src.Specular.y, src.Specular.z, src.Specular.w);
        Diffuse.Set4(src.Diffuse.x, src.Diffuse.y, src.Diffuse.z, src.Diffuse.w);
        Ambient.Set4(src.Ambient.x, src.Ambient.y, src.Ambient.z, src.Ambient.w);
        Emissive.Set4(src.Emissive.x, src.Emissive.y, src.Emissive.z, src.Emissive.w);
        Power = src.Power;
        Alpha = src.Alpha;
        BlendMode = src.BlendMode;
        ColorKey = src.ColorKey;
        SetTexture(src.TextureName);
    }
    return sr_Material(*this);
}

void sr_Material::GetSpecular(sr_Vector* out) const {
    if (out) out->Set4(Specular.x, Specular.y, Specular.z, Specular.w);
}
void sr_Material::GetDiffuse(sr_Vector* out) const {
    // The fourth component comes from Alpha, not from Diffuse.w.
    if (out) out->Set4(Diffuse.x, Diffuse.y, Diffuse.z, Alpha);
}
void sr_Material::GetAmbient(sr_Vector* out) const {
    if (out) out->Set4(Ambient.x, Ambient.y, Ambient.z, Ambient.w);
}
void sr_Material::GetEmissive(sr_Vector* out) const {
    if (out) out->Set4(Emissive.x, Emissive.y, Emissive.z, Emissive.w);
}
float sr_Material::GetPower() const { return Power; }
int sr_Material::GetBlendMode() const { return BlendMode; }
int sr_Material::GetColorKey() const { return ColorKey; }

int sr_Material::SetTextureObject(sr_TextureBase* texture) {
    if (Texture && Texture != texture) Texture->Release();
    Texture = texture;
    // A null object also clears the name, so the destructor then releases nothing.
    if (!texture) TextureName = nullptr;
    return 1;
}
