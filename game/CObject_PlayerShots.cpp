// The player's shots and homing lasers.
#include "CObject_PlayerShots.h"
#include "CExplosion.h"
#include "CStatus.h"
#include "GameCollision.h"
#include "sr_Canvas3D.h"
#include "sr_ErrorLog.h"
#include "sr_Matrix.h"
#include "sr_Object3D.h"
#include "sr_Polygon.h"

#include <cmath>
#include <new>

namespace {

// Used in BuildRibbon to taper the ribbon along its length.
constexpr double kPi = 3.14159265358979;

// Returns null both when no renderer has been set and when creation fails; callers handle the two
// cases the same way.
sr_Object3D* MakeObject(sr_ObjectDesc* desc)
{
    sr_Canvas3D* r = CObject_Base::s_pRenderer;
    return r ? r->CreateObject(desc) : nullptr;
}

void LogNoModel()
{
    // Shared by both constructors when the model is null.
    WriteErrorLog("CObject_???", "モデル生成に失敗", "ErrorLog.txt");
}

// A box centred on the object with half-extents x, y and z. It is null when collision shapes are
// compiled out or when allocation fails, and the object then has no box.
sr_CollisionShape* MakeBox(float x, float y, float z)
{
#if GAME_HAS_COLLISION_SHAPES
    sr_Vector lo(-x, -y, -z), hi(x, y, z);
    return new (std::nothrow) sr_CollisionBox(&lo, &hi);
#else
    (void)x; (void)y; (void)z;
    return nullptr;
#endif
}

void Spawn(CObject_Base* maker, CObject_Base* made)
{
    // A null effect from a failed allocation is dropped, so Append only ever receives a real
    // object.
    if (made) maker->Append(made);
}

}  // namespace

// ---------------------------------------------------------------- shot

CObject_PlayerShot::CObject_PlayerShot(const sr_Vector* pos, float angle, int cell)
{
    sr_Polygon_Board board(1.2, 1.2);
    // The cell selects a 16-pixel row on a 128x128 texture, counted from the second row: cell 0
    // gives (0,16)-(16,32).
    board.SetUVRect(0, 16 * (cell + 1), 16, 16 * (cell + 2), 128, 128);
    model = MakeObject(&board);
    // Returning here leaves position, velocity and box unset; Update ends such a shot at once.
    if (!model) {
        LogNoModel();
        return;
    }
    sr_Material m;
    m.SetEmissive(1, 1, 1);
    m.SetAlpha(0.6f);
    m.SetBlendMode(4);
    m.SetTextureEx("Data\\Texture\\Bullet.bmp", 0);
    model->SetMaterial(&m);
    model->SetZMode(0);
    position.Assign(*pos);
    model->SetWorldPosition(position.x, position.y, position.z);
    // Moves 0.8 per update; at angle 0 the velocity is (0, 0, 0.8).
    velocity.Set(0.8f * std::sin(angle), 0, 0.8f * std::cos(angle));
    rotation.Set(0, angle, 0);
    model->SetRotation(0, angle, 0);
    shapes = MakeBox(0.3f, 0.25f, 0.6f);
}

int CObject_PlayerShot::Update()
{
    // A shot whose model could not be made has no box and no motion: it would sit at
    // the origin for the rest of the stage, so it ends on its first update.
    if (!model) return 1;
    position.x += velocity.x;
    position.y += velocity.y;
    position.z += velocity.z;
    if (model) model->SetWorldPosition(position.x, position.y, position.z);
    // Starting from the origin and flying straight up the field, a shot passes z = 15 on its 19th
    // update (15.2).
    if (std::fabs(position.z) >= 15 || std::fabs(position.x) >= 20) return 1;
    // A shot whose model was never made has no box and hits nothing.
    CObject_Base* target = CollideWith(OBJKIND_ENEMY);
    if (!target) return 0;
    // A hit deals 1 damage, makes three sparks, adds 1 to the score and ends the shot.
    target->Damage(1);
    for (int i = 0; i < 3; ++i) Spawn(this, new (std::nothrow) CEffect_ShotSpark(position));
    if (s_pStatus) s_pStatus->AddScore(1);
    return 1;
}

// ---------------------------------------------------------------- homing laser

void CObject_HomingLaser::BuildRibbon(sr_Vector* out, float halfWidth, float offset) const
{
    sr_Vector q;
    // q accumulates the trail steps, so after step k it is point k's offset from the head at point
    // 0, which is why the vertices are relative to the model.
    for (int k = 0; k < TRAIL; ++k) {
        q.x += trail[k].x;
        q.y += trail[k].y;
        q.z += trail[k].z;
        // 0.03448276 is 1/29, so s = sin(pi * k / 29): 0 at the head and at the last point (k =
        // 29) and 1 in the middle, tapering the ribbon to a point at both ends.
        const double s = std::sin(kPi * k * 0.03448276f);
        const double h = headings[k] + offset;
        // The pair is spread along (sin h, 0, cos h) by plus and minus halfWidth * s around point
        // k.
        const float dx = static_cast<float>(halfWidth * s * std::sin(h));
        const float dz = static_cast<float>(halfWidth * s * std::cos(h));
        out[2 * k].Set(q.x + dx, q.y, q.z + dz);
        out[2 * k + 1].Set(q.x - dx, q.y, q.z - dz);
    }
}

CObject_HomingLaser::CObject_HomingLaser(const sr_Vector* pos, const sr_Vector* dir)
{
    for (float& h : headings) h = dir->y;
    // 2 * TRAIL = 60 vertices and 58 triangles, two for each of the 29 segments.
    sr_Polygon ribbon(2 * TRAIL, 2 * (TRAIL - 1));
    sr_Vector v[2 * TRAIL];
    // This shape only lasts until the first update, which rebuilds the vertices with half-width
    // -0.1 and no offset.
    BuildRibbon(v, 0.25f, 1.5f);
    for (int i = 0; i < 2 * TRAIL; ++i) ribbon.SetVertex(i, v[i].x, v[i].y, v[i].z);
    for (int k = 0; k < TRAIL - 1; ++k) {
        // Together the two triangles cover the quad between the vertex pairs of points k and k +
        // 1.
        ribbon.SetFace(2 * k, 2 * k, 2 * k + 2, 2 * k + 1);
        ribbon.SetFace(2 * k + 1, 2 * k + 1, 2 * k + 2, 2 * k + 3);
    }
    model = MakeObject(&ribbon);
    if (!model) {
        LogNoModel();
        return;
    }
    sr_Material m;
    m.SetEmissive(1, 1, 1);
    m.SetAmbient(1, 1, 1);
    m.SetAlpha(0.25f);
    m.SetBlendMode(2);
    model->SetMaterial(&m);
    position.Assign(*pos);
    direction.Assign(*dir);
    SyncModel();
    shapes = MakeBox(0.25f, 0.25f, 0.25f);
    // With one life the laser ends on its first hit.
    life = 1;
    tickCount = 0;
}

int CObject_HomingLaser::Update()
{
    // A laser whose model could not be made has nothing to steer, draw or hit with:
    // it ends on its first update.
    if (!model) return 1;
    // The laser ends on its 300th update even if it has hit nothing.
    if (++tickCount == 300) return 1;

    sr_Vector p;
    model->GetWorldPosition(&p);
    // Starts large so the first eligible enemy always wins. It then holds the nearest distance,
    // which the turn step reuses.
    double best = 1e15;
    CObject_Base* nearest = nullptr;
    sr_Vector nearestPos;
    for (sr_List* node = GetHead(); node; node = node->GetNext()) {
        CObject_Base* t = static_cast<CObject_Base*>(node);
        // Only enemies that have collision and a model are candidates.
        if (t->GetKind() != OBJKIND_ENEMY || !t->HasCollision() || !t->model) continue;
        sr_Vector tp;
        t->model->GetWorldPosition(&tp);
        sr_Vector d(tp.x - p.x, tp.y - p.y, tp.z - p.z);
        double len = d.Length();
        if (len < best) {
            best = len;
            nearest = t;
            nearestPos = tp;
        }
    }
    // For the first 15 updates the laser keeps its launch yaw.
    if (nearest && tickCount > 15) {
        const double dx = nearestPos.x - p.x;
        const double dz = nearestPos.z - p.z;
        // dz is negated because the yaw convention moves along -sin(yaw) in z. The last argument
        // to TurnToward grows with distance: an enemy 50 away gives 15.
        const double target = GetDirection(0, 0, dx, -dz);
        direction.y = static_cast<float>(TurnToward(direction.y, target, best * 0.1 + 10));
    }

    // Moves 0.5 per update along the current yaw.
    sr_Vector v(0.5f * std::cos(direction.y), 0, -0.5f * std::sin(direction.y));
    position.x += v.x;
    position.y += v.y;
    position.z += v.z;

    // Shifts the history by one and drops the oldest step. trail[1] then holds the backward step
    // to the head's previous position, and trail[0] stays zero so the head remains at the ribbon's
    // origin.
    for (int k = TRAIL - 1; k >= 1; --k) {
        trail[k] = trail[k - 1];
        headings[k] = headings[k - 1];
    }
    trail[1].Set(-v.x, -v.y, -v.z);
    trail[1].w = 0;
    trail[0].Set(0, 0, 0);
    headings[0] = direction.y;

    sr_Vector verts[2 * TRAIL];
    BuildRibbon(verts, -0.1f, 0);
    // The model's vertices are overwritten in place on every update; the face layout from
    // construction is kept.
    for (int i = 0; i < 2 * TRAIL; ++i) model->SetVertex(i, &verts[i]);

    CObject_Base* target = CollideWith(OBJKIND_ENEMY);
    if (target) {
        // A hit deals 3 damage, makes two sparks and adds 10 to the score.
        target->Damage(3);
        for (int i = 0; i < 2; ++i) Spawn(this, new (std::nothrow) CEffect_ShotSpark(position));
        if (s_pStatus) s_pStatus->AddScore(10);
        if (--life == 0) return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- makers used by the player

CObject_Base* CreatePlayerShot(const sr_Vector& position, float angle, int cell)
{
    // Returns null only when allocation fails; a shot whose model could not be made is still
    // returned.
    return new (std::nothrow) CObject_PlayerShot(&position, angle, cell);
}

CObject_Base* CreateHomingLaser(const sr_Vector& position, float heading)
{
    // The heading travels in the y component because the laser reads direction.y as its yaw.
    sr_Vector dir(0, heading, 0);
    return new (std::nothrow) CObject_HomingLaser(&position, &dir);
}
