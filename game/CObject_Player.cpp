// The player's ship.
#include "CObject_Player.h"
#include "CExplosion.h"
#include "CStatus.h"
#include "sr_Canvas3D.h"
#include "sr_Object3D.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"
#include "sr_CollisionShape.h"
#include "sr_ErrorLog.h"
#include "sr_Random.h"

#include <cmath>
#include <new>

namespace {

// Used only to clamp the ship's roll to plus or minus a quarter of pi.
constexpr float kPi = 3.14159265358979323846f;

// Gauge cell images in texture units of the 256 x 256 HUD texture.
const float kMode1Inner = 84.5f / 255, kMode1Outer = 123.0f / 255;
// The second shot pattern's gauge image, a column 0.5 to 39 of the texture; the charged image lies
// 1/6 to the right of either column.
const float kMode2Inner = 0.5f / 255, kMode2Outer = 39.0f / 255;
// The charged image stops half a texel higher than the plain one.
const float kStartV = 0.5f / 255, kEndV = 10.0f / 255, kChargedEndV = 9.5f / 255;

// The u order inner, outer, outer, inner matches the cell quad, whose vertices 0 and 3 lie on
// radius 0.5 and 1 and 2 on radius 1.
void SetCellImage(float u[4], float v[4], float inner, float outer, float endV)
{
    u[0] = inner; u[1] = outer; u[2] = outer; u[3] = inner;
    v[0] = kStartV; v[1] = kStartV; v[2] = endV; v[3] = endV;
}

// A box centred on the object with half-extents x, y and z.
sr_CollisionShape* MakeBox(float x, float y, float z)
{
    sr_Vector lo(-x, -y, -z), hi(x, y, z);
    return new (std::nothrow) sr_CollisionBox(&lo, &hi);
}

// Nulling the pointer is what makes the later shapes checks skip collision until a new box is
// made.
void DeleteShapes(sr_CollisionShape*& shapes)
{
    if (shapes) shapes->DeleteFromHere();
    shapes = nullptr;
}

// Both the nothrow allocations and the shot makers can return null, so only real objects are
// appended.
void Spawn(CObject_Base* maker, CObject_Base* made)
{
    if (made) maker->Append(made);
}

}  // namespace

CObject_Player::CObject_Player()
{
    // Without a model the constructor stops before life, position, the collision box and the HUD
    // are set up.
    model = GetModel("Data\\Model\\player_001.sto");
    if (!model) {
        WriteErrorLog("CObject_Player", "モデル生成に失敗", "ErrorLog.txt");
        return;
    }
    shieldMaterial.SetEmissive(1, 1, 1);
    shieldMaterial.SetBlendMode(2);
    shieldMaterial.SetAlpha(0);
    // Each of the three shields gets a random orientation from three draws of 0 to 359, starts
    // hidden and shares shieldMaterial, whose alpha Update drives.
    for (sr_Object3D*& shield : shields) {
        shield = GetModel("Data\\Model\\player_shield.sto");
        if (!shield) continue;
        int r1 = sr_rand() % 360;
        int r2 = sr_rand() % 360;
        int r3 = sr_rand() % 360;
        shield->SetRotation(static_cast<float>(r3 * GAME_DEG), static_cast<float>(r2 * GAME_DEG),
                            static_cast<float>(r1 * GAME_DEG));
        shield->SetMaterial(&shieldMaterial);
        shield->SetZMode(0);
        shield->SetVisible(0);
        model->AddChild(shield);
    }
    model->SetRotation(rotation.x, rotation.y, rotation.z);
    life = 3;
    // The gauge starts at 3 and refills one a tick up to 200.
    gauge = 3;
    charge = 0;
    tickCount = 0;
    entry = 0;
    invulnerable = 0;
    shotMode = 0;
    position.Set(0, 0, -7);
    if (s_pStatus) s_pStatus->ClearScore();
    {
        // The body box is 0.46 by 0.5 by 0.4; after invulnerability ends it is replaced by a 0.5
        // cube.
        sr_Vector lo(-0.23f, -0.25f, -0.2f), hi(0.23f, 0.25f, 0.2f);
        shapes = new (std::nothrow) sr_CollisionBox(&lo, &hi);
    }

    sr_Canvas3D* r = s_pRenderer;
    sr_GroupDesc group;
    // Without a renderer or a HUD group the ship has no cells, label or icons, and every later use
    // checks them for null.
    hud = r ? r->CreateObject(&group) : nullptr;
    if (!hud) return;
    sr_Material m;
    m.SetTextureEx(".\\Data\\Texture\\system.bmp", 0);
    m.SetBlendMode(2);
    m.SetAmbient(1, 1, 1);
    m.SetEmissive(1, 1, 1);
    m.SetAlpha(1);
    SetCellImage(cellU, cellV, kMode1Inner, kMode1Outer, kEndV);

    sr_Polygon cell(4, 2);
    cell.SetFace(0, 0, 1, 2);
    cell.SetFace(1, 0, 2, 3);
    // Cell i covers the arc from 28*i to 28*i + 20 GAME_DEG between radius 0.5 and 1, so cell 3
    // spans 84 to 104 and neighbouring cells leave a gap of 8.
    for (int i = 0; i < 10; ++i) {
        double a = 28.0 * i * GAME_DEG;
        double b = a + 20.0 * GAME_DEG;
        cell.SetVertex(0, static_cast<float>(0.5 * std::sin(a)), 0, static_cast<float>(0.5 * std::cos(a)));
        cell.SetVertex(1, static_cast<float>(std::sin(a)), 0, static_cast<float>(std::cos(a)));
        cell.SetVertex(2, static_cast<float>(std::sin(b)), 0, static_cast<float>(std::cos(b)));
        cell.SetVertex(3, static_cast<float>(0.5 * std::sin(b)), 0, static_cast<float>(0.5 * std::cos(b)));
        cells[i] = r->CreateObject(&cell);
        if (!cells[i]) continue;
        cells[i]->SetMaterial(&m);
        cells[i]->SetUVs(cellU, cellV, 0, 4);
        cells[i]->SetZMode(0);
        hud->AddChild(cells[i]);
    }
    // The label starts on the rows 28 to 45 of the texture, the same rows SetModeImage gives mode
    // 1.
    sr_Polygon_Board labelBoard(1.8, 0.45);
    labelBoard.SetUVRect(0, 28, 50, 45, 256, 256);
    label = r->CreateObject(&labelBoard);
    if (label) {
        label->SetZMode(0);
        label->SetMaterial(&m);
        label->Move(-0.6f, 0, 0.2f);
        hud->AddChild(label);
    }
    hud->SetWorldPosition(-6.5f, 10, -4.8f);
    hud->SetRotation(0.5f, 0, 0);
    sr_Polygon_Board iconBoard(0.5, 0.5);
    iconBoard.SetUVRect(76, 16, 105, 35, 256, 256);
    // Icons sit 0.8 apart from x 19; those at an index of life or above start hidden, so with
    // three lives icons 3 and 4 are off.
    for (int i = 0; i < 5; ++i) {
        lifeIcons[i] = r->CreateObject(&iconBoard);
        if (!lifeIcons[i]) continue;
        lifeIcons[i]->SetZMode(0);
        lifeIcons[i]->SetMaterial(&m);
        lifeIcons[i]->Move(19 - 0.8f * i, 0, 16.2f);
        lifeIcons[i]->SetRotation(-0.5f, 0, 0);
        hud->AddChild(lifeIcons[i]);
        if (i >= life) lifeIcons[i]->SetVisible(0);
    }
}

CObject_Player::~CObject_Player()
{
    // Clearing the shared pointer stops other objects from reaching a deleted player.
    if (s_pPlayer == this) s_pPlayer = nullptr;
    if (model) {
        model->Delete();   // with the shields
        model = nullptr;
    }
    if (hud) {
        hud->Delete();     // with the cells, the label and the icons
        hud = nullptr;
    }
}

// Mode 1 picks the first image column and label rows 28 to 45; any other mode picks the second
// column and rows 45 to 62. The cells take the new cellU on the next Update.
void CObject_Player::SetModeImage(int mode)
{
    if (mode == 1) SetCellImage(cellU, cellV, kMode1Inner, kMode1Outer, kEndV);
    else SetCellImage(cellU, cellV, kMode2Inner, kMode2Outer, kEndV);
    if (label) {
        float top = mode == 1 ? 28.0f / 256 : 45.0f / 256;
        float bottom = mode == 1 ? 45.0f / 256 : 62.0f / 256;
        float u[4] = {0, 0, 50.0f / 256, 50.0f / 256};
        float v[4] = {top, bottom, bottom, top};
        label->SetUVs(u, v, 0, 4);
    }
}

int CObject_Player::Update()
{
    // Like CEffect_03 at its end, the player returns 1 once its lives run out.
    if (life < 1) return 1;

    // Entry ticks 1 to 60 park the ship at y -100; ticks 61 to 119 drop y from 5.8 to 0 while the
    // z swing shrinks to nothing as t nears 60.
    if (entry > 0) {
        if (entry <= 60) {
            position.x = 0;
            position.y = -100;
        } else {
            int t = entry - 60;
            position.x = 0;
            position.y = static_cast<float>((59 - t) * 0.1);
            position.z = static_cast<float>(-6 - 10 * (1 - t / 60.0) * std::cos(4.5 * t * GAME_DEG));
        }
        if (++entry >= 120) entry = 0;
        // Zeroing all 16 current and previous inputs keeps the ship from steering or firing during
        // the entry.
        for (int i = 0; i < 16; ++i) {
            s_pInput[i] = 0;
            s_pInputPrev[i] = 0;
        }
    }

    if (invulnerable > 0) {
        // After Damage sets 300, the shields appear 60 ticks later, when the parked part of the
        // entry ends; alpha then fades from 0.8 toward 0.
        if (invulnerable == 240) {
            for (sr_Object3D* s : shields) if (s) s->SetVisible(1);
        }
        shieldMaterial.SetAlpha(static_cast<float>(invulnerable / 300.0));
        if (model) {
            sr_Vector p;
            model->GetWorldPosition(&p);
            // Each shield spins one GAME_DEG a tick on all three axes and is kept at the model's
            // world position.
            for (sr_Object3D* s : shields) {
                if (!s) continue;
                s->RotateX(static_cast<float>(GAME_DEG));
                s->RotateY(static_cast<float>(GAME_DEG));
                s->RotateZ(static_cast<float>(GAME_DEG));
                s->SetMaterial(&shieldMaterial);
                s->SetWorldPositionVector(&p);
            }
        }
        // The collision box is only rebuilt here, so the ship cannot be hit for the whole
        // invulnerable span.
        if (--invulnerable == 0) {
            for (sr_Object3D* s : shields) if (s) s->SetVisible(0);
            DeleteShapes(shapes);
            // A ship blown up while still invulnerable stays without shapes.
            if (model) shapes = MakeBox(0.25f, 0.25f, 0.25f);
        }
    }

    const unsigned char* in = s_pInput;
    // Buttons 0 and 1 steer x, 2 and 3 steer z, 0.25 a tick each.
    float dx = (in[1] - in[0]) * 0.25f;
    float dz = (in[2] - in[3]) * 0.25f;
    // The edge test uses the unscaled step; a step that would cross snaps the ship to the edge and
    // drops that axis's motion.
    if (position.x + dx > 14) { position.x = 14; dx = 0; }
    else if (position.x + dx < -14) { position.x = -14; dx = 0; }
    if (position.z + dz > 9.1f) { position.z = 9.1f; dz = 0; }
    else if (position.z + dz < -9.4f) { position.z = -9.4f; dz = 0; }
    // Diagonal steps are scaled by about 1/sqrt(2) so the speed stays 0.25; button 7 then halves
    // it.
    if (dx * dz != 0) {
        dx *= 0.707107f;
        dz *= 0.707107f;
    }
    if (in[7]) {
        dx *= 0.5f;
        dz *= 0.5f;
    }
    position.x += dx;
    position.z += dz;

    // Roll loses 10% a tick and leans by half of dx; at a steady 0.25 step it would settle at
    // -1.25, so the clamp to minus a quarter pi holds it.
    float roll = rotation.z - 0.1f * rotation.z - 0.5f * dx;
    if (roll < -kPi / 4) roll = -kPi / 4;
    if (roll > kPi / 4) roll = kPi / 4;
    rotation.z = roll;

    // Button 4 alone gives 1, button 5 alone 16, both 17; no shot button leaves mode 0.
    const int s = in[4] + 16 * in[5];
    const int c = tickCount;
    int newMode = 0;
    if (s == 1) {
        newMode = 1;
        if (c % 3 == 0) PlaySound("Data\\Se\\Shot_019.wav", 1);
        if (c % 5 == 0) {
            float h = static_cast<float>(0.5 * std::cos(rotation.z));
            Spawn(this, CreatePlayerShot(sr_Vector(position.x - h, position.y, position.z - 0.5f), 0, 3));
            Spawn(this, CreatePlayerShot(sr_Vector(position.x + h, position.y, position.z - 0.5f), 0, 3));
        }
        // Side shots fire when counter mod 40 is 5, 10, 15 or 20, so k runs 1 to 4 and each pair
        // angles k GAME_DEG outward, set 2*a ahead.
        if (c % 40 >= 5 && c % 40 <= 20 && c % 5 == 0) {
            int k = (c % 40) / 5;
            float a = static_cast<float>(k * GAME_DEG);
            float h = static_cast<float>(0.6 * std::cos(rotation.z));
            Spawn(this, CreatePlayerShot(sr_Vector(position.x + h, position.y, position.z + 2 * a), a, 2));
            Spawn(this, CreatePlayerShot(sr_Vector(position.x - h, position.y, position.z + 2 * a), -a, 2));
        }
    } else if (s == 16) {
        newMode = 2;
        if (c % 3 == 0) PlaySound("Data\\Se\\Shot_019.wav", 1);
        if (c % 10 == 0) {
            float h = static_cast<float>(0.5 * std::cos(rotation.z));
            float a = static_cast<float>(5 * GAME_DEG);
            Spawn(this, CreatePlayerShot(sr_Vector(position.x - h, position.y, position.z - 0.5f), -a, 3));
            Spawn(this, CreatePlayerShot(sr_Vector(position.x + h, position.y, position.z - 0.5f), a, 3));
        }
        // Fan pairs fire when counter mod 40 is 0 to 30 in steps of 5; k = (c % 20) / 5 gives
        // angles 0, 10, 20, 30, 0, 10, 20.
        if (c % 40 <= 30 && c % 5 == 0) {
            int k = (c % 20) / 5;
            float a = static_cast<float>(10 * k * GAME_DEG);
            float h = static_cast<float>(0.6 * std::cos(rotation.z));
            Spawn(this, CreatePlayerShot(sr_Vector(position.x + h, position.y, position.z + 0.2f), a, 2));
            Spawn(this, CreatePlayerShot(sr_Vector(position.x - h, position.y, position.z + 0.2f), -a, 2));
        }
    } else if (s == 17) {
        newMode = 0;
        // shotMode still holds last tick's mode, so lasers only go out on the tick both buttons
        // join a single held one; after that shotMode is 0.
        if (charge > 0 && (shotMode == 1 || shotMode == 2)) {
            // n is charge/20 rounded up, giving 2n-1 lasers: charge 45 makes n 3, one at 270 and
            // pairs at 255/285 and 240/300.
            int n = (charge + 19) / 20;
            for (int i = 0; i < n; ++i) {
                Spawn(this, CreateHomingLaser(position, static_cast<float>((270 - 15 * i) * GAME_DEG)));
                if (i >= 1) Spawn(this, CreateHomingLaser(position, static_cast<float>((270 + 15 * i) * GAME_DEG)));
            }
            PlaySound("Data\\Se\\Shot_023.wav", 1);
        }
        // Pressing both buttons always spends the whole charge from the gauge.
        gauge -= charge;
        charge = 0;
    }

    ++tickCount;
    // Charge leaks one point every 15 ticks.
    if (tickCount % 15 == 0 && charge > 0) --charge;
    if (gauge < 200) ++gauge;

    // Going back to mode 0 keeps the last pattern's image on the gauge.
    if (newMode != shotMode) {
        shotMode = newMode;
        if (newMode == 1 || newMode == 2) SetModeImage(newMode);
    }

    // While invulnerable, shapes is null and no enemy contact is checked.
    if (shapes && CollideWith(OBJKIND_ENEMY)) Damage(1);

    // cellU holds the image of the last shot pattern; the charged image lies 1/6 to its right.
    const float inner = cellU[0];
    const float outer = cellU[1];
    for (int i = 0; i < 10; ++i) {
        if (!cells[i]) continue;
        // Cells shown are gauge/20 rounded up: 200 shows all ten, 3 shows one, 0 none; the first
        // charge/20 rounded-up cells take the charged image.
        cells[i]->SetVisible(i < (gauge + 19) / 20 ? 1 : 0);
        if (i < (charge + 19) / 20) {
            float u[4], v[4];
            SetCellImage(u, v, inner + 1.0f / 6, outer + 1.0f / 6, kChargedEndV);
            cells[i]->SetUVs(u, v, 0, 4);
        } else {
            cells[i]->SetUVs(cellU, cellV, 0, 4);
        }
    }
    return 0;
}

void CObject_Player::Burst()
{
    // Twelve fire bursts on a circle of radius 1, 30 apart, plus 32 sparks at the ship.
    for (int a = 0; a < 360; a += 30) {
        double r = a * GAME_DEG;
        sr_Vector p(static_cast<float>(position.x + std::cos(r)), position.y,
                    static_cast<float>(position.z + std::sin(r)));
        Spawn(this, new (std::nothrow) CExplosion_Fire(p));
    }
    for (int i = 0; i < 32; ++i) Spawn(this, new (std::nothrow) CExplosion_Spark(position, 0.5f));
}

int CObject_Player::Damage(int n)
{
    // Damage(0) keeps the life but still restarts the entry, invulnerability and loss of charge.
    if (n != 0) {
        --life;
        Burst();
    }
    entry = 1;
    for (int i = 0; i < 5; ++i) {
        if (lifeIcons[i] && i >= life) lifeIcons[i]->SetVisible(0);
    }
    invulnerable = 300;
    charge = 0;
    DeleteShapes(shapes);
    return 1;
}

int CObject_Player::Graze()
{
    // Each graze adds 20 charge, capped at the gauge: gauge 50 with charge 40 gives 50, not 60.
    charge += 20;
    if (charge > gauge) charge = gauge;
    if (s_pStatus) s_pStatus->AddScore(25);
    return 1;
}

int CObject_Player::Explode()
{
    Burst();
    // Deleting the model also removes its child shields, so their pointers are cleared, and the
    // invulnerability countdown then rebuilds no box.
    if (model) {
        model->Delete();
        model = nullptr;
        for (sr_Object3D*& s : shields) s = nullptr;
    }
    // With the ship gone there is nothing left to hit: bullets still in flight during the
    // white-out must not take a life and turn the cleared stage into a continue screen.
    DeleteShapes(shapes);
    return 1;
}

int CObject_Player::SetInvincible(int ticks)
{
    // With ticks of 0 or less, Update never counts down, so the shields stay shown and no
    // collision box comes back.
    invulnerable = ticks;
    for (sr_Object3D* s : shields) if (s) s->SetVisible(1);
    DeleteShapes(shapes);
    return 1;
}

// ---------------------------------------------------------------- boost flame

CEffect_03::CEffect_03(const sr_Vector* pos, float yaw)
{
    sr_Canvas3D* r = s_pRenderer;
    // A 0.13 by 0.84 board carrying the boost texture.
    sr_Polygon_Board board(0.13, 0.84);
    model = r ? r->CreateObject(&board) : nullptr;
    if (!model) {
        WriteErrorLog("CEffect_03", "モデル生成に失敗", "ErrorLog.txt");
        return;
    }
    material.SetEmissive(1, 1, 1);
    material.SetBlendMode(2);
    material.SetTextureEx("Data\\Texture\\Effect\\boost.bmp", 0);
    model->SetMaterial(&material);
    model->SetZMode(0);
    model->SetScale(1);
    position.Assign(*pos);
    rotation.y = yaw;
    SyncModel();
    tickCount = 0;
    duration = 120;
}

CEffect_03::~CEffect_03() {}

int CEffect_03::Update()
{
    if (model) {
        // Scale grows from 1 to 71 over the 120 ticks (36 at tick 60) while alpha falls 0.05 a
        // tick.
        model->SetScale(static_cast<float>(tickCount * 70.0 / duration + 1));
        material.SetAlpha(static_cast<float>(1 - 0.05 * tickCount));
        model->SetMaterial(&material);
    }
    // The flame moves along plus sine and cosine of its yaw, opposite to the mid-boss's death
    // flight, which moves along minus those with the same yaw.
    position.x += static_cast<float>(0.5 * std::sin(rotation.y));
    position.z += static_cast<float>(0.5 * std::cos(rotation.y));
    ++tickCount;
    // Finished on tick 120.
    return tickCount >= duration ? 1 : 0;
}
