// Descriptions from which the renderer makes its 3-D objects. The renderer reads them across the plug-in boundary
// through GetModelKind (always the first virtual operation) and their fields, so the layouts are shared.
#pragma once
#include "sr_Vector.h"
#include "sr_Material.h"

class sr_ObjectDesc {
public:
    enum { KIND_GROUP = 0, KIND_POLYGON = 1, KIND_MODEL = 3, KIND_LIGHT = 1000 };
    virtual int GetModelKind() { return KIND_GROUP; }
};

// A node without geometry; one description may serve for many groups.
class sr_GroupDesc : public sr_ObjectDesc {
public:
    int GetModelKind() override { return KIND_GROUP; }
};

// A directional light. The renderer normalises Direction in place when it makes the light.
class sr_LightDesc : public sr_ObjectDesc {
public:
    sr_Vector Position;      // not read: the light is directional
    sr_Vector Direction;     // the direction in which the light shines
    sr_Material Material;    // diffuse, specular and ambient become the light's colours
    int GetModelKind() override { return KIND_LIGHT; }
};
