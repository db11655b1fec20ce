// Enemy base: life bar, damage, the death protocol, fire, steering.
#include "CObject_Enemy.h"
#include "CObject_EnemyBullet.h"
#include "CObject_Player.h"
#include "CStatus.h"
#include "GameCollision.h"
#include "sr_Canvas3D.h"
#include "sr_ErrorLog.h"
#include "sr_Matrix.h"
#include "sr_Object3D.h"
#include "sr_Polygon.h"
#include "sr_Random.h"

#include <cmath>
#include <new>

namespace {

// The bar's look: blend mode 1, 0.75 alpha and no diffuse colour, so its colour comes from the
// emissive value alone; Damage applies it again with a new colour on each hit.
void ApplyBarMaterial(sr_Object3D* bar, float r, float g, float b)
{
    sr_Material m;
    m.SetBlendMode(1);
    m.SetAlpha(0.75f);
    m.SetDiffuse(0, 0, 0);
    m.SetEmissive(r, g, b);
    bar->SetMaterial(&m);
}

}  // namespace

CObject_Enemy::CObject_Enemy()
{
    sr_Polygon_Board board(2.0, 0.1);
    sr_Canvas3D* r = s_pRenderer;
    lifeBar = r ? r->CreateObject(&board) : nullptr;
    if (lifeBar) {
        ApplyBarMaterial(lifeBar, 0.2f, 0.4f, 1.0f);
        lifeBar->SetZMode(0);
        // The same offset is stored in lifeBarOffset, which Update uses to keep the bar beside the
        // model.
        lifeBar->Move(1, 0, -2);
        // Damage shows the bar from the first hit on.
        lifeBar->SetVisible(0);
    } else {
        // The enemy still works without a bar; Update and Damage both check for it.
        WriteErrorLog("CObject_???", "モデル生成に失敗", "ErrorLog.txt");
    }
    counter = 0;
    phase = 0;
    life = 0;
    maxLife = 0;
    flag = 0;
    lifeBarOffset.Set(1, 0, -2);
}

CObject_Enemy::~CObject_Enemy()
{
    if (lifeBar) {
        lifeBar->Delete();
        lifeBar = nullptr;
    }
}

int CObject_Enemy::Update()
{
    // The highest life seen becomes the full value, so a life set in a constructor is the bar's
    // 100% from the first update on.
    if (maxLife < life) maxLife = life;
    if (life > 0) {
        int result = Act();
        // The bar follows the model's world position after Act has moved it this tick.
        if (model && lifeBar) {
            sr_Vector p;
            model->GetWorldPosition(&p);
            lifeBar->SetWorldPosition(p.x + lifeBarOffset.x, p.y + lifeBarOffset.y, p.z + lifeBarOffset.z);
        }
        return result;
    }
    // A dead enemy sinks 0.1 in y and z each tick; without a model it sinks but does not tumble.
    position.y -= 0.1f;
    position.z -= 0.1f;
    if (model) {
        // Each axis turns by 0 to 7 degrees, drawn in the order x, y, z.
        rotation.x += (sr_rand() % 8) * ENEMY_DEG;
        rotation.y += (sr_rand() % 8) * ENEMY_DEG;
        rotation.z += (sr_rand() % 8) * ENEMY_DEG;
    }
    return Die();
}

int CObject_Enemy::Damage(int n)
{
    // Always returns 0.
    life -= n;
    if (life <= 0) {
        // Resetting counter and phase here is what lets Die start from phase 0, counter 0.
        counter = 0;
        phase = 0;
        if (lifeBar) lifeBar->SetVisible(0);
        return 0;
    }
    if (!lifeBar) return 0;
    lifeBar->SetVisible(1);
    // A hit before the first update finds no maximum life yet: the bar shows full.
    float r = maxLife > 0 ? static_cast<float>(life) / static_cast<float>(maxLife) : 1.0f;
    // The colour runs from (0.2, 0.4, 1.0) at full life toward (1.0, 0.4, 0.2) as life falls; at r
    // = 0.5 it is (0.6, 0.4, 0.6).
    ApplyBarMaterial(lifeBar, 0.2f * r + 1.0f * (1 - r), 0.4f * r + 0.4f * (1 - r), 1.0f * r + 0.2f * (1 - r));
    // Vertices 2 and 3 are set to x = 2r - 1, so the bar's moving end sits at x = 1 at full life
    // and at x = 0 at half life.
    for (int i = 2; i <= 3; ++i) {
        sr_Vector v;
        lifeBar->GetVertex(i, &v);
        v.x = 2 * r - 1;
        lifeBar->SetVertex(i, &v);
    }
    return 0;
}

void CObject_Enemy::Fire(int type, float muzzleX, float muzzleZ, float angle, float speed, int cell)
{
    sr_Matrix m;
    m.RotationY(rotation.y);
    // The muzzle offset is turned by the yaw alone, then added to the position; w is zeroed so the
    // point carries no extra component.
    sr_Vector muzzle = m.Transform(sr_Vector(muzzleX, 0, muzzleZ));
    muzzle.x += position.x;
    muzzle.y += position.y;
    muzzle.z += position.z;
    muzzle.w = 0;
    // With angle 0 the shot flies along the heading (-sin h, 0, -cos h); a nonzero angle turns it
    // away by -angle.
    const float t = rotation.y - angle;
    sr_Vector dir(-std::sin(t), 0, -std::cos(t));
    CObject_Base* shot = nullptr;
    // Each shot is made with nothrow, and EnemySpawn ignores a failed allocation.
    switch (type) {
    case 1: shot = new (std::nothrow) CObject_Bullet(muzzle, dir, speed, cell); break;
    case 2: shot = new (std::nothrow) CObject_BigBullet(muzzle, dir, speed); break;
    case 3: shot = new (std::nothrow) CObject_Missile(muzzle, dir, speed); break;
    case 4: shot = new (std::nothrow) CObject_Laser(muzzle, dir, speed, cell, 1.0f); break;
    case 5: shot = new (std::nothrow) CObject_Laser(muzzle, dir, speed, cell, 2.0f); break;
    default: return;
    }
    EnemySpawn(this, shot);
}

void CObject_Enemy::TurnTowardPlayer(float percent)
{
    CObject_Player* player = s_pPlayer;
    // A player whose ship is gone (exploded, or never made) offers nothing to aim at.
    if (!player || !player->model) return;
    sr_Vector p;
    player->model->GetWorldPosition(&p);
    // Only x and z are used, so the player's height does not affect the aim.
    double d = GetDirection(position.x, position.z, p.x, p.z);
    double target = 1.5 * 3.14159265358979 - d;
    rotation.y = static_cast<float>(TurnToward(rotation.y, target, percent));
}

void CObject_Enemy::SetVelocityFromYaw(float speed)
{
    // Only x and z are set; velocity.y keeps whatever it held.
    velocity.x = -std::sin(rotation.y) * speed;
    velocity.z = -std::cos(rotation.y) * speed;
}

// ---------------------------------------------------------------- helpers

void EnemySpawn(CObject_Base* maker, CObject_Base* made)
{
    if (made) maker->Append(made);
}

sr_Vector EnemyScatterPoint(const sr_Vector& p)
{
    sr_Vector s(p);
    // The offset per axis runs from -500/300 = -1.667 (draw 0) to 499/300 = 1.663 (draw 999).
    s.x += static_cast<float>((sr_rand() % 1000 - 500) / 300.0);
    s.z += static_cast<float>((sr_rand() % 1000 - 500) / 300.0);
    return s;
}

sr_Vector EnemyRandomRotation()
{
    sr_Vector r;
    r.z = (sr_rand() % 360) * ENEMY_DEG;
    r.y = (sr_rand() % 360) * ENEMY_DEG;
    r.x = (sr_rand() % 360) * ENEMY_DEG;
    return r;
}

void EnemyDeleteShapes(CObject_Base* object)
{
#if GAME_HAS_COLLISION_SHAPES
    // Shapes are deleted only in builds with collision shapes; the pointer is cleared either way.
    if (object->shapes) object->shapes->DeleteFromHere();
#endif
    object->shapes = nullptr;
}

void EnemyDeleteModel(CObject_Base* object)
{
    if (object->model) object->model->Delete();
    object->model = nullptr;
}

int EnemyFinishDeath(CObject_Base* object, int score, int items)
{
    if (CObject_Base::s_pStatus) CObject_Base::s_pStatus->AddScore(score);
    // A failed item allocation is skipped by EnemySpawn; the remaining items are still made.
    for (int i = 0; i < items; ++i) EnemySpawn(object, new (std::nothrow) CObject_ScoreItem(&object->position));
    return 1;
}

sr_CollisionShape* EnemyBoxFromModel(sr_Object3D* model)
{
    if (!model) return nullptr;
#if GAME_HAS_COLLISION_SHAPES
    sr_Vector lo, hi;
    model->GetBoundsMin(&lo);
    model->GetBoundsMax(&hi);
    // Without collision shapes in the build the result is always null.
    return new (std::nothrow) sr_CollisionBox(&lo, &hi);
#else
    return nullptr;
#endif
}
