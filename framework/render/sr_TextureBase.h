// Texture handle as the renderer hands it out. Materials hold one while their texture is loaded and give it back
// through Release; only the renderer that made a handle frees it.
#pragma once

class sr_TextureBase {
public:
    virtual ~sr_TextureBase() {}
    // Gives the handle back to its maker; the handle is gone afterwards. The base has nothing to give back.
    virtual int Release() { return -1; }
    // 2 for a Direct3D texture, the only kind a material application binds.
    virtual int GetType() { return 0; }
};
