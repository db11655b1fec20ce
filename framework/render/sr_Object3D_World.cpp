// Placement operations that both the game and the renderer plug-in carry: world rotation, world position and name.
#include "sr_Object3D.h"

#include <cstring>

#include "sr_Matrix.h"

// Computes world rotation by summing Pitch, Yaw and Roll up the parent chain to the root. World
// position is found by turning the local position by the parent's summed rotation and adding the
// parent's world position, recursing upward. SetName copies a name cut to NAME_SIZE - 1
// characters.
void sr_Object3D::GetWorldRotation(sr_Vector* out) {
    if (!out) return;
    if (!Parent) {
        out->x = Pitch;
        out->y = Yaw;
        out->z = Roll;
        return;
    }
    Parent->GetWorldRotation(out);
    out->x += Pitch;
    out->y += Yaw;
    out->z += Roll;
}

int sr_Object3D::GetWorldPosition(sr_Vector* out) {
    if (!out) return 0;
    out->Set4(Position.x, Position.y, Position.z, Position.w);
    if (!Parent) return 1;
    sr_Vector r;
    Parent->GetWorldRotation(&r);
    sr_Matrix m;
    // The summed angles go in yaw first, then pitch, then roll. The result's w is the turned w
    // plus the parent's w.
    m.Rotation(r.y, r.x, r.z);
    sr_Vector turned = m.Transform(*out);
    sr_Vector parentWorld;
    Parent->GetWorldPosition(&parentWorld);
    out->Set4(turned.x + parentWorld.x, turned.y + parentWorld.y, turned.z + parentWorld.z, turned.w + parentWorld.w);
    return 1;
}

void sr_Object3D::SetName(const char* name) {
    if (!name) return;
    std::size_t n = std::strlen(name);
    if (n > NAME_SIZE - 1) n = NAME_SIZE - 1;
    std::memmove(Name, name, n);
    Name[n] = 0;
}
