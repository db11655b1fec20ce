// Enemy bullets, big bullets, missiles and lasers.
#include "CObject_EnemyBullet.h"
#include "CExplosion.h"
#include "CObject_Player.h"
#include "GameCollision.h"
#include "sr_Canvas3D.h"
#include "sr_ErrorLog.h"
#include "sr_Object3D.h"
#include "sr_Polygon.h"

#include <cmath>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979;

sr_Object3D* MakeObject(sr_ObjectDesc* desc)
{
    // Without a renderer the object gets no model; each constructor then logs and returns early,
    // leaving position, velocity and shapes unset.
    sr_Canvas3D* r = CObject_Base::s_pRenderer;
    return r ? r->CreateObject(desc) : nullptr;
}

void LogNoModel()
{
    WriteErrorLog("CObject_???", "モデル生成に失敗", "ErrorLog.txt");
}

// The box is given in the projectile's own frame; builds without collision shapes get null.
sr_CollisionShape* MakeBox(float x0, float y0, float z0, float x1, float y1, float z1)
{
#if GAME_HAS_COLLISION_SHAPES
    sr_Vector lo(x0, y0, z0), hi(x1, y1, z1);
    return new (std::nothrow) sr_CollisionBox(&lo, &hi);
#else
    (void)x0; (void)y0; (void)z0; (void)x1; (void)y1; (void)z1;
    return nullptr;
#endif
}

void Spawn(CObject_Base* maker, CObject_Base* made)
{
    if (made) maker->Append(made);
}

// The direction is normalized and then scaled by the speed in all four components, so speed alone
// sets how far the shot moves each tick.
sr_Vector InitialVelocity(const sr_Vector& direction, float speed)
{
    sr_Vector v(direction);
    v.Normalize();
    v.x *= speed;
    v.y *= speed;
    v.z *= speed;
    v.w *= speed;
    return v;
}

// Only x and z are checked: the field reaches |x| < 20 and |z| < 15, and height is never tested
// here.
bool OutOfField(const sr_Vector& p)
{
    return std::fabs(p.z) >= 15 || std::fabs(p.x) >= 20;
}

// Hit, player out of play and graze: steps 4 to 6 of the common update.  Returns 1
// when the projectile is to be removed, 0 when it goes on, 2 when it has just grazed.
int HitAndGraze(CObject_Base* self, unsigned char& grazed, float distance, const char* sound)
{
    // A hit does 1 damage, and the projectile is removed whatever Damage returns.
    CObject_Base* hit = self->CollideWith(OBJKIND_PLAYER);
    if (hit) {
        hit->Damage(1);
        return 1;
    }
    sr_Object3D* playerModel = CObject_Base::GetPlayerModel();
    // Once the player has no model, every projectile that reaches this step is removed.
    if (!playerModel) return 1;
    // Each projectile grazes at most once, since the grazed flag stays set.
    if (grazed || !CObject_Base::s_pPlayer) return 0;
    sr_Vector p;
    playerModel->GetWorldPosition(&p);
    sr_Vector d(p.x - self->position.x, p.y - self->position.y, p.z - self->position.z);
    // The full 3D distance is compared: with the bullet's 2.0, a ship 1.5 away grazes and one 2.0
    // away does not.
    if (d.Length() >= distance) return 0;
    CObject_Base::PlaySound(sound, 1);
    grazed = 1;
    Spawn(self, new (std::nothrow) CEffect_02(self->position, 2.0f, 3));
    CObject_Base::s_pPlayer->Graze();
    // 2 is kept apart from 0 so that the laser can react on the tick of its graze.
    return 2;
}

}  // namespace

// ---------------------------------------------------------------- bullet

CObject_Bullet::CObject_Bullet(const sr_Vector& start, const sr_Vector& direction, float speed, int cell)
{
    sr_Polygon_Board board(1.2, 1.2);
    // The cell picks a 16-pixel row of the 128-pixel texture: cell 0 uses u 0 to 16, v 16 to 32.
    board.SetUVRect(0, 16 * (cell + 1), 16, 16 * (cell + 2), 128, 128);
    model = MakeObject(&board);
    if (!model) {
        LogNoModel();
        return;
    }
    sr_Material m;
    m.SetEmissive(1, 1, 1);
    m.SetAmbient(1, 1, 1);
    m.SetAlpha(0.8f);
    m.SetBlendMode(4);
    m.SetTextureEx("Data\\Texture\\Bullet.bmp", 0);
    model->SetMaterial(&m);
    model->SetZMode(0);
    position.Assign(start);
    velocity.Assign(InitialVelocity(direction, speed));
    rotation.y = static_cast<float>(GetDirection(0, 0, velocity.z, velocity.x));
    SyncModel();
    shapes = MakeBox(-0.15f, -0.25f, -0.6f, 0.15f, 0.25f, 0.6f);
    updates = 0;
    grazed = 0;
    // The sound plays once each time a bullet is made.
    PlaySound("Data\\Se\\Camera02.wav", 1);
}

int CObject_Bullet::Update()
{
    // The launch flash appears on the first update, at the position before the first move.
    if (updates++ == 0) Spawn(this, new (std::nothrow) CEffect_02(position, 2.0f, 3));
    position.x += velocity.x;
    position.y += velocity.y;
    position.z += velocity.z;
    if (OutOfField(position)) return 1;
    // A graze (2) counts as going on, like 0.
    return HitAndGraze(this, grazed, 2.0f, "Data\\Se\\atack1b2.wav") == 1 ? 1 : 0;
}

// ---------------------------------------------------------------- big bullet

CObject_BigBullet::CObject_BigBullet(const sr_Vector& start, const sr_Vector& direction, float speed)
{
    // A flat square from -1 to 1 in x and z at y = 0, made from two triangles.
    sr_Polygon quad(4, 2);
    quad.SetVertex(0, -1, 0, -1);
    quad.SetVertex(1, -1, 0, 1);
    quad.SetVertex(2, 1, 0, 1);
    quad.SetVertex(3, 1, 0, -1);
    quad.SetFace(0, 0, 1, 2);
    quad.SetFace(1, 0, 2, 3);
    model = MakeObject(&quad);
    if (!model) {
        LogNoModel();
        return;
    }
    // The UVs map the 32-pixel square from u 0 to 31 and v 96 to 127 of the 128-pixel texture.
    float u[4] = {0, 0, 31.0f / 128, 31.0f / 128};
    float v[4] = {96.0f / 128, 127.0f / 128, 127.0f / 128, 96.0f / 128};
    model->SetUVs(u, v, 0, 4);
    sr_Material m;
    m.SetEmissive(1, 1, 1);
    m.SetAmbient(1, 1, 1);
    m.SetAlpha(1.0f);
    m.SetBlendMode(2);
    m.SetTextureEx("Data\\Texture\\Bullet.bmp", 0);
    model->SetMaterial(&m);
    model->SetZMode(0);
    position.Assign(start);
    velocity.Assign(InitialVelocity(direction, speed));
    rotation.y = static_cast<float>(GetDirection(velocity.z, velocity.x, 0, 0));
    model->SetRotationVector(&rotation);
    model->SetWorldPositionVector(&position);
    shapes = MakeBox(-0.25f, -0.25f, -0.6f, 0.25f, 0.25f, 0.6f);
    grazed = 0;
}

int CObject_BigBullet::Update()
{
    position.x += velocity.x;
    position.y += velocity.y;
    position.z += velocity.z;
    if (OutOfField(position)) return 1;
    // A wider graze radius than the bullet's 2.0, and no launch flash.
    return HitAndGraze(this, grazed, 2.5f, "Data\\Se\\atack1b2.wav") == 1 ? 1 : 0;
}

// ---------------------------------------------------------------- missile

CObject_Missile::CObject_Missile(const sr_Vector& start, const sr_Vector& direction, float speed)
{
    sr_Polygon_Board board(0.3, 1.3);
    board.SetUVRect(40, 18, 44, 40, 128, 128);
    model = MakeObject(&board);
    if (!model) {
        LogNoModel();
        return;
    }
    sr_Material m;
    m.SetEmissive(1, 1, 1);
    m.SetAlpha(1.0f);
    m.SetBlendMode(1);
    m.SetTextureEx("Data\\Texture\\Bullet.bmp", 0);
    model->SetMaterial(&m);
    position.Assign(start);
    velocity.Assign(InitialVelocity(direction, speed));
    rotation.y = static_cast<float>(GetDirection(velocity.z, velocity.x, 0, 0));
    model->SetRotationVector(&rotation);
    model->SetWorldPositionVector(&position);
    shapes = MakeBox(-0.5f, -1.5f, -1.0f, 0.5f, 1.5f, 1.0f);
    updates = 0;
    flag = 0;
    // One point of life: a single Damage brings it to 0, and the next Update removes the missile.
    life = 1;
    PlaySound("Data\\Se\\bakuhatu2.wav", 1);
}

int CObject_Missile::Update()
{
    ++updates;
    // A puff of smoke on every second update.
    if (updates % 2 == 0) Spawn(this, new (std::nothrow) CExplosion_Smoke(position, 1.5f));
    CObject_Player* player = s_pPlayer;
    // It homes only for updates 1 to 89, aiming at a point 1.5 past the player in z and turning 5
    // per cent of the arc per tick.
    if (updates < 90 && player && player->model) {
        sr_Vector p;
        player->model->GetWorldPosition(&p);
        double target = 1.5 * kPi - GetDirection(position.x, position.z, p.x, p.z + 1.5);
        rotation.y = static_cast<float>(TurnToward(rotation.y, target, 5));
    }
    // The launch speed is replaced here: x and z speed grows by 0.2/30 per update and reaches the
    // 0.3 cap at update 45 (update 15 gives 0.1); velocity.y keeps its launch value.
    float s = updates * 0.2f / 30;
    if (s > 0.3f) s = 0.3f;
    velocity.x = -std::sin(rotation.y) * s;
    velocity.z = -std::cos(rotation.y) * s;
    position.x += velocity.x;
    position.y += velocity.y;
    position.z += velocity.z;
    if (OutOfField(position)) return 1;
    // The missile is removed only by leaving the field or by damage; this update does no hit or
    // graze test.
    return life <= 0 ? 1 : 0;
}

int CObject_Missile::Damage(int)
{
    // Always returns 1, and each hit spawns a fire explosion at the missile.
    --life;
    Spawn(this, new (std::nothrow) CExplosion_Fire(position));
    return 1;
}

// ---------------------------------------------------------------- laser

CObject_Laser::CObject_Laser(const sr_Vector& start, const sr_Vector& direction, float speed, int cell, float width)
{
    // The texture cell is chosen as for the bullet, from u 52 to 69.
    sr_Polygon_Board board(width, 20);
    board.SetUVRect(52, 16 * (cell + 1), 69, 16 * (cell + 2), 128, 128);
    model = MakeObject(&board);
    if (!model) {
        LogNoModel();
        return;
    }
    const int n = model->GetVertexCount();
    for (int i = 0; i < n; ++i) {
        sr_Vector v;
        model->GetVertex(i, &v);
        // Every vertex moves 10 along +z in the model's own frame.
        v.z += 10;
        model->SetVertex(i, &v);
    }
    // The material is a member so that its alpha can be raised after a graze and applied again.
    material.SetEmissive(1, 1, 1);
    material.SetBlendMode(2);
    material.SetAlpha(0.3f);
    material.SetTextureEx("Data\\Texture\\Bullet.bmp", 0);
    model->SetMaterial(&material);
    model->SetZMode(0);
    position.Assign(start);
    velocity.Assign(InitialVelocity(direction, speed));
    rotation.y = static_cast<float>(GetDirection(0, 0, velocity.z, velocity.x));
    SyncModel();
    shapes = MakeBox(-0.1f, -2.25f, -1.6f, 0.1f, 0.25f, 1.6f);
    updates = 0;
    grazed = 0;
}

int CObject_Laser::Update()
{
    // The first update spawns a larger flash that lasts longer than the bullet's.
    if (updates++ == 0) Spawn(this, new (std::nothrow) CEffect_02(position, 3.0f, 60));
    // The flag is read before this tick's graze test, so the turn toward yaw 0 begins on the tick
    // after the graze.
    const bool bentBefore = grazed != 0;
    position.x += velocity.x;
    position.y += velocity.y;
    position.z += velocity.z;
    if (bentBefore) {
        rotation.y = static_cast<float>(TurnToward(rotation.y, 0, 1));
        // After a graze the velocity uses +sin and +cos of the yaw, the opposite of the enemies'
        // heading rule, at a fixed 0.6 per tick.
        velocity.x = 0.6f * std::sin(rotation.y);
        velocity.z = 0.6f * std::cos(rotation.y);
    }
    // The height limit matters only for a grazed laser, which climbs 0.2 per tick after its graze.
    if (OutOfField(position) || position.y > 30) return 1;
    int r = HitAndGraze(this, grazed, 2.2f, "Data\\Se\\bakuhatu2.wav");
    if (r == 1) return 1;
    if (r == 2) {
        if (model) {
            // The end whose z is past 10 is lifted by 20 and widened by 1.34, and the other end is
            // narrowed by 0.64; every z is scaled by 0.3, so z 20 becomes 6.
            for (int i = 0; i < 4; ++i) {
                sr_Vector v;
                model->GetVertex(i, &v);
                if (v.z > 10) {
                    v.y += 20;
                    v.x *= 1.34f;
                } else {
                    v.x *= 0.64f;
                }
                v.z *= 0.3f;
                model->SetVertex(i, &v);
            }
        }
        // Added once, at the graze, and kept from then on.
        velocity.y += 0.2f;
        // The beam is deflected away from the ship that grazed it.
        sr_Vector p;
        // HitAndGraze returns 2 only when a player model exists, so p is always filled here.
        if (GetPlayerModel()) GetPlayerModel()->GetWorldPosition(&p);
        // The heading runs from the player toward the beam, in 0 to 2π; a beam straight ahead of
        // the player in +z gets h = 0 and velocity (0, 0.2, 0.6).
        double h = std::atan2(position.x - p.x, position.z - p.z);
        if (h < 0) h += 2 * kPi;
        rotation.y = static_cast<float>(h);
        velocity.x = 0.6f * std::sin(rotation.y);
        velocity.z = 0.6f * std::cos(rotation.y);
        // The beam's alpha goes from 0.3 to 0.5 after the graze.
        material.SetAlpha(0.5f);
        if (model) model->SetMaterial(&material);
    }
    return 0;
}
