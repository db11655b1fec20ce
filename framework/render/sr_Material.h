// Material description: colours, blend mode, specular power, alpha and an optional texture with a colour key.
// A material is a list node so that a model or a 3-D object keeps several of them in one list headed by its first.
// The game and the renderer plug-in share this layout.
#pragma once
#include "sr_List.h"
#include "sr_Vector.h"
#include "sr_TextureBase.h"

class sr_Material : public sr_List {
public:
    // Blend modes: how the renderer combines a surface with what is behind it.
    enum { BLEND_OPAQUE = 0, BLEND_ALPHA = 1, BLEND_ADD = 2, BLEND_PREMULTIPLIED = 4 };
    enum { TEXTURE_PATH_SIZE = 256 };

    sr_Vector Specular;            // r, g, b in x, y, z
    sr_Vector Diffuse;             // 1, 1, 1, 0 at first
    sr_Vector Ambient;
    sr_Vector Emissive;
    int BlendMode;
    float Power;                   // specular power, 0.5 at first
    float Alpha;                   // opacity, 1.0 at first
    sr_TextureBase* Texture;       // held only by the renderer's own copies, while a name is set
    char* TextureName;             // null, or TexturePath
    char TexturePath[TEXTURE_PATH_SIZE];
    int ColorKey;                  // -1: none; else a 24-bit RGB colour made transparent on load

    sr_Material();
    sr_Material(const sr_Material& src);
    sr_Material& operator=(const sr_Material& src);   // same as Assign
    ~sr_Material() override;

    // Materials are payload nodes, never value lists.
    int AddValue(sr_ListValue value) override;
    int AppendValue(sr_ListValue value) override;

    void SetSpecular(float r, float g, float b);
    void SetDiffuse(float r, float g, float b);
    void SetAmbient(float r, float g, float b);
    void SetEmissive(float r, float g, float b);
    void SetPower(float power);
    void SetAlpha(float alpha);
    void SetBlendMode(int mode);
    float GetAlpha() const;
    // -1 for a null or empty name, or one too long for the path field; else 1.
    int SetTexture(const char* name);
    int SetTextureEx(const char* name, int colorKey);
    sr_Material Assign(const sr_Material& src);

    // Used by the renderer when it applies a material.
    void GetSpecular(sr_Vector* out) const;
    void GetDiffuse(sr_Vector* out) const;     // w = alpha
    void GetAmbient(sr_Vector* out) const;
    void GetEmissive(sr_Vector* out) const;
    float GetPower() const;
    int GetBlendMode() const;
    int GetColorKey() const;
    // Releases the handle held, keeps the new one; a null handle also drops the texture name. Returns 1.
    int SetTextureObject(sr_TextureBase* texture);
};
