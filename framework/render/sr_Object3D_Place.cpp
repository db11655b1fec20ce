// Placement operations of 3-D objects used by the game: moving, turning, scaling, finding and texture mapping.
#include "sr_Object3D.h"

#include <cmath>
#include <cstring>

#include "sr_Random.h"

namespace {
const float kPi = 3.1415927f;
const float kTwoPi = kPi + kPi;
}  // namespace

float sr_Object3D::RotateX(float angle) { return Pitch += angle; }
float sr_Object3D::RotateY(float angle) { return Yaw += angle; }
float sr_Object3D::RotateZ(float angle) { return Roll += angle; }

void sr_Object3D::SetRotation(float x, float y, float z) {
    Pitch = x;
    Yaw = y;
    Roll = z;
}

void sr_Object3D::SetRotationVector(sr_Vector* v) {
    if (v) SetRotation(v->x, v->y, v->z);
}

void sr_Object3D::Move(float x, float y, float z) {
    Position.x += x;
    Position.y += y;
    Position.z += z;
}

void sr_Object3D::MoveVector(sr_Vector* v) {
    if (!v) return;
    Position.x += v->x;
    Position.y += v->y;
    Position.z += v->z;
    Position.w += v->w;
}

void sr_Object3D::SetWorldPosition(float x, float y, float z) {
    sr_Vector world;
    GetWorldPosition(&world);
    // The world difference goes onto the local position unturned: exact only without a rotated parent.
    Position.x += x - world.x;
    Position.y += y - world.y;
    Position.z += z - world.z;
}

void sr_Object3D::SetWorldPositionVector(sr_Vector* v) {
    if (v) SetWorldPosition(v->x, v->y, v->z);
}

double sr_Object3D::SetScale(float s) {
    Scale.Set(s, s, s);
    return Scale.Length();
}

int sr_Object3D::GetPosition(sr_Vector* out) {
    if (!out) return 0;
    out->Set4(Position.x, Position.y, Position.z, Position.w);
    return 1;
}

void sr_Object3D::GetRotation(sr_Vector* out) {
    if (out) out->Set(Pitch, Yaw, Roll);
}

sr_Object3D* sr_Object3D::Find(const char* name) {
    if (!name) return nullptr;
    // Pre-order over this object's subtree and then the siblings that follow it, without recursion along
    // the sibling chain.
    for (sr_Object3D* o = this; o; o = static_cast<sr_Object3D*>(o->GetNext())) {
        if (std::strcmp(o->Name, name) == 0) return o;
        if (o->FirstChild) {
            if (sr_Object3D* hit = o->FirstChild->Find(name)) return hit;
        }
    }
    return nullptr;
}

void sr_Object3D::SetZMode(int mode) { ZMode = mode; }
void sr_Object3D::SetVisible(unsigned char visible) { Visible = visible; }

int sr_Object3D::MapTexture(int mode) {
    if (mode != 0 && mode != 1 && mode != 3) return 1;
    sr_Vector mx, mn;
    GetBoundsMax(&mx);
    GetBoundsMin(&mn);
    for (int i = 0; i < GetVertexCount(); ++i) {
        if (mode == 3) {
            const float v = static_cast<float>(sr_rand()) * (1.0f / 32767.0f);
            const float u = static_cast<float>(sr_rand()) * (1.0f / 32767.0f);
            SetUV(i, u, v);
            continue;
        }
        sr_Vector p;
        if (GetVertex(i, &p) != 1) continue;
        float u, v;
        if (mode == 0) {
            const float height = mx.y - mn.y;
            u = GetDirection(0, 0, p.z, p.x) / kTwoPi;
            // A box without height maps every vertex to the top of the texture instead of dividing by zero.
            v = height != 0.0f ? 1.0f - (p.y - mn.y) / height : 0.0f;
        } else {
            const float cx = mn.x + (mx.x - mn.x) / 2, cy = mn.y + (mx.y - mn.y) / 2, cz = mn.z + (mx.z - mn.z) / 2;
            const float dx = p.x - cx, dy = p.y - cy;
            const float dz = p.z - cz;
            const double r = std::sqrt(static_cast<double>(dz) * dz + static_cast<double>(dx) * dx);
            u = GetDirection(0, 0, dz, dx) / kTwoPi;
            v = r != 0.0 ? static_cast<float>(1.0 - (std::atan(dy / r) / kPi + 0.5)) : 0.5f;
        }
        SetUV(i, u, v);
    }
    return 1;
}
