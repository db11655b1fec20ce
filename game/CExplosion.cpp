// Explosion, smoke, spark, shard and flash effects.
#include "CExplosion.h"
#include "sr_Canvas3D.h"
#include "sr_Object3D.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"
#include "sr_ErrorLog.h"
#include "sr_Random.h"

#include <cmath>

namespace {

// Null when no renderer has been set or the renderer fails to make the object; callers then log
// and carry on without a model.
sr_Object3D* MakeObject(sr_ObjectDesc* desc)
{
    sr_Canvas3D* r = CObject_Base::s_pRenderer;
    return r ? r->CreateObject(desc) : nullptr;
}

void LogNoModel(const char* name)
{
    WriteErrorLog(name, "モデル生成に失敗", "ErrorLog.txt");
}

// Velocity of sparks and shards: three draws, each component in [-0.5, 0.499] x speed.
void DrawVelocity(sr_Vector& v, float speed)
{
    // Drawn into separate variables so the three draws happen in a fixed order (x, y, z); inside
    // one call the argument order would be unspecified. Example: a draw of 1250 gives 250, that is
    // 0.25 x speed.
    int r1 = sr_rand();
    int r2 = sr_rand();
    int r3 = sr_rand();
    v.Set(static_cast<float>((r1 % 1000 - 500) * speed / 1000.0),
          static_cast<float>((r2 % 1000 - 500) * speed / 1000.0),
          static_cast<float>((r3 % 1000 - 500) * speed / 1000.0));
}

}  // namespace

// ---------------------------------------------------------------- fire

CExplosion_Fire::CExplosion_Fire(const sr_Vector& pos)
{
    // A flat 5x5 square in the x-z plane, made of two triangles.
    sr_Polygon quad(4, 2);
    quad.SetVertex(0, -2.5f, 0, -2.5f);
    quad.SetVertex(1, -2.5f, 0, 2.5f);
    quad.SetVertex(2, 2.5f, 0, 2.5f);
    quad.SetVertex(3, 2.5f, 0, -2.5f);
    quad.SetFace(0, 0, 1, 2);
    quad.SetFace(1, 0, 2, 3);
    model = MakeObject(&quad);
    if (model) {
        sr_Material m;
        m.SetDiffuse(1, 1, 1);
        m.SetAmbient(0.2f, 0.2f, 0.2f);
        m.SetAlpha(0.75f);
        m.SetBlendMode(2);
        m.SetTextureEx("Data\\Texture\\exfire_1.bmp", 0);
        model->SetMaterial(&m);
        model->SetZMode(0);
        // Starts on the top-left third of the sheet; Update replaces these UVs each tick.
        float u[4] = {0, 0, 1.0f / 3, 1.0f / 3};
        float v[4] = {0, 1.0f / 3, 1.0f / 3, 0};
        model->SetUVs(u, v, 0, 4);
    } else {
        LogNoModel("CObject_???");
    }
    position.Assign(pos);
    if (model) model->SetWorldPosition(position.x, position.y, position.z);
    counter = 0;
    PlaySound("Data\\Se\\Explosion_001d.wav", 1);
}

int CExplosion_Fire::Update()
{
    int n = counter;
    // The sheet is 3x3 cells of 64 pixels within 192 pixels, and each cell shows for 5 ticks,
    // column c in row r. Example: n = 17 gives c = 0, r = 1, u from 0 to 63/192. After 45 ticks
    // all nine cells have shown and the effect ends.
    int c = (n / 5) % 3;
    int r = n / 15;
    if (model) {
        float u[4] = {64.0f * c / 192, 64.0f * c / 192, (64.0f * c + 63) / 192, (64.0f * c + 63) / 192};
        float v[4] = {64.0f * r / 192, (64.0f * r + 63) / 192, (64.0f * r + 63) / 192, 64.0f * r / 192};
        model->SetUVs(u, v, 0, 4);
    }
    counter = n + 1;
    return counter >= 45 ? 1 : 0;
}

// ---------------------------------------------------------------- ring

CExplosion_Ring::CExplosion_Ring(const sr_Vector& pos, const sr_Vector& rot, float size_, int ticks_)
{
    sr_Polygon_Board board(2, 2);
    model = MakeObject(&board);
    material.SetDiffuse(1, 1, 1);
    material.SetAmbient(1, 1, 1);
    material.SetEmissive(1, 1, 1);
    material.SetAlpha(0.3f);
    material.SetBlendMode(2);
    material.SetTextureEx("Data\\Texture\\shockwave_1.bmp", 0);
    position.Assign(pos);
    rotation.Assign(rot);
    if (model) {
        model->SetMaterial(&material);
        model->SetZMode(0);
        model->SetWorldPosition(position.x, position.y, position.z);
        model->SetRotation(rotation.x, rotation.y, rotation.z);
        // Starts at scale zero; Update grows it toward size.
        model->SetScale(0);
    } else {
        LogNoModel("CObject_???");
    }
    counter = 0;
    size = size_;
    // A ring needs at least one tick; fewer would divide by zero.
    ticks = ticks_ < 1 ? 1 : ticks_;
}

int CExplosion_Ring::Update()
{
    int n = counter;
    // Scale grows linearly and reaches size x (ticks - 1) / ticks on the last update.
    if (model) model->SetScale(static_cast<float>(n * size / ticks));
    int h = ticks / 2;
    // Fades only in the second half. Example: ticks = 10, n = 9 gives 0.3 - 4/15, about 0.033.
    if (n > h) {
        material.SetAlpha(static_cast<float>(0.3 - (n - h) / (1.5 * ticks)));
        if (model) model->SetMaterial(&material);
    }
    counter = n + 1;
    return counter >= ticks ? 1 : 0;
}

// ---------------------------------------------------------------- smoke

CExplosion_Smoke::CExplosion_Smoke(const sr_Vector& pos, float size)
{
    sr_Polygon_Sphere sphere(size, 6, 6);
    model = MakeObject(&sphere);
    material.SetBlendMode(1);
    material.SetAlpha(1.0f);
    material.SetTextureEx("Data\\Texture\\fog.bmp", 0);
    if (model) {
        model->SetMaterial(&material);
        // Starts at a near-zero scale, which Update grows.
        model->SetScale(0.00001f);
        model->SetZMode(0);
        model->MapTexture(1);
    }
    position.Assign(pos);
    SyncModel();
    counter = 0;
}

int CExplosion_Smoke::Update()
{
    int n = counter;
    // Over 30 ticks, alpha falls from 0.5 to about 0.017 and scale rises to 29/30; the effect ends
    // when counter reaches 30.
    if (n < 30) {
        material.SetAlpha(static_cast<float>(0.5 - n / 60.0));
        if (model) {
            model->SetMaterial(&material);
            model->SetScale(static_cast<float>(n / 30.0));
        }
    }
    counter = n + 1;
    return counter >= 30 ? 1 : 0;
}

// ---------------------------------------------------------------- line burst

CExplosion_06::CExplosion_06(const sr_Vector& pos, float length, int count_, int ticks_)
{
    material.SetEmissive(1, 0.8f, 0.6f);
    material.SetAmbient(1, 0.8f, 0.6f);
    material.SetAlpha(0.3f);
    material.SetTexture("Data\\Texture\\Effect\\red_line.bmp");
    material.SetBlendMode(2);
    position.Assign(pos);
    counter = 0;
    // At most 256 strips; a negative count gives none.
    count = count_ < 0 ? 0 : (count_ > 256 ? 256 : count_);
    // At least one tick, so that the burst always ends.
    ticks = ticks_ < 1 ? 1 : ticks_;

    sr_Polygon strip(4, 4);
    strip.SetVertex(0, 0, 0, 0.15f);
    strip.SetVertex(1, 0, 0, -0.15f);
    strip.SetVertex(2, length, 0, 0.15f);
    strip.SetVertex(3, length, 0, -0.15f);
    strip.SetUV(0, 0, 0);
    strip.SetUV(1, 0, 1);
    strip.SetUV(2, 1, 0);
    strip.SetUV(3, 1, 1);
    strip.SetFace(0, 0, 1, 2);
    // Each triangle appears in both windings, so the strip shows from either side.
    strip.SetFace(1, 1, 3, 2);
    strip.SetFace(2, 0, 2, 1);
    strip.SetFace(3, 1, 2, 3);
    for (int i = 0; i < 4; ++i) strip.SetNormal(i, 0, 1, 0);

    sr_GroupDesc group;
    model = MakeObject(&group);
    if (!model) {
        LogNoModel("CExplosion_06");
        return;
    }
    // Strips that fail to be made are skipped, so stripCount may end below count.
    for (int i = 0; i < count; ++i) {
        sr_Object3D* s = MakeObject(&strip);
        if (!s) continue;
        model->AddChild(s);
        s->SetZMode(0);
        s->SetMaterial(&material);
        int r1 = sr_rand() % 360;
        int r2 = sr_rand() % 360;
        int r3 = sr_rand() % 360;
        // Draws are taken as r1, r2, r3 but applied as r3, r2, r1 to x, y, z.
        s->SetRotation(static_cast<float>(r3 * GAME_DEG), static_cast<float>(r2 * GAME_DEG),
                       static_cast<float>(r1 * GAME_DEG));
        strips[stripCount++] = s;
    }
}

int CExplosion_06::Update()
{
    int n = counter + 1;
    counter = n;
    // counter is raised before the check, so ticks = 1 ends on the first update with no fade
    // applied.
    if (n == ticks) return 1;
    // Example: ticks = 10, n = 5 gives alpha 0.15 and scale 1.5.
    material.SetAlpha(static_cast<float>(0.3 * (1.0 - static_cast<double>(n) / ticks)));
    float scale = static_cast<float>(1.0 + 0.1 * n);
    for (int i = 0; i < stripCount; ++i) {
        sr_Object3D* s = strips[i];
        // Each tick, every strip turns a random 0 to 4 steps of GAME_DEG about each axis.
        s->RotateX(static_cast<float>((sr_rand() % 5) * GAME_DEG));
        s->RotateY(static_cast<float>((sr_rand() % 5) * GAME_DEG));
        s->RotateZ(static_cast<float>((sr_rand() % 5) * GAME_DEG));
        s->SetMaterial(&material);
        s->SetScale(scale);
    }
    return 0;
}

// ---------------------------------------------------------------- spark

CExplosion_Spark::CExplosion_Spark(const sr_Vector& pos, float speed)
{
    // All ten trail points start at zero.
    for (sr_Vector& p : trail) p.Set4(0, 0, 0, 0);
    DrawVelocity(velocity, speed);
    position.Assign(pos);
    counter = 0;

    sr_Polygon ribbon(20, 36);
    for (int k = 0; k < 10; ++k) {
        // The half-width follows a sine over the ten pairs and is zero at both ends; the pairs
        // step 0.01 back along z.
        float w = static_cast<float>(0.02 * std::sin(k * GAME_PI / 9));
        ribbon.SetVertex(2 * k, w, 0, -0.01f * k);
        ribbon.SetVertex(2 * k + 1, -w, 0, -0.01f * k);
        ribbon.SetUV(2 * k, k / 9.0f, 0);
        ribbon.SetUV(2 * k + 1, k / 9.0f, 1);
    }
    // Nine segments, each with two triangles in both windings, give 36 faces.
    for (int k = 0; k < 9; ++k) {
        ribbon.SetFace(4 * k, 2 * k, 2 * k + 2, 2 * k + 1);
        ribbon.SetFace(4 * k + 1, 2 * k + 1, 2 * k + 2, 2 * k + 3);
        ribbon.SetFace(4 * k + 2, 2 * k, 2 * k + 1, 2 * k + 2);
        ribbon.SetFace(4 * k + 3, 2 * k + 1, 2 * k + 3, 2 * k + 2);
    }
    model = MakeObject(&ribbon);
    material.SetEmissive(1, 0.8f, 0.6f);
    material.SetAmbient(1, 0.8f, 0.6f);
    material.SetAlpha(0.6f);
    material.SetTexture("Data\\Texture\\Effect\\red_line.bmp");
    material.SetBlendMode(2);
    if (!model) {
        LogNoModel("CObject_???");
        return;
    }
    model->SetZMode(0);
    // A small board attached as a child, moved with the head of the trail in Update.
    sr_Polygon_Board board(1.5, 1.5);
    glow = MakeObject(&board);
    if (glow) {
        sr_Material g;
        g.SetBlendMode(2);
        g.SetEmissive(1, 1, 1);
        g.SetAlpha(0.6f);
        g.SetTexture("Data\\Texture\\Effect\\point_light.bmp");
        glow->SetMaterial(&g);
        glow->SetZMode(0);
        model->AddChild(glow);
    }
    model->SetMaterial(&material);
}

int CExplosion_Spark::Update()
{
    int n = counter + 1;
    counter = n;
    // Lifetime is 180 updates; alpha fades linearly from 0.6.
    if (n == 180) return 1;
    material.SetAlpha(static_cast<float>(0.6 * (1.0 - n / 180.0)));
    if (model) model->SetMaterial(&material);
    velocity.x *= 0.987654f;
    velocity.y *= 0.987654f;
    // Velocity loses about 1.2% per tick, and z also drops 0.01 per tick.
    velocity.z = velocity.z * 0.987654f - 0.01f;
    // Every third tick the trail shifts back one slot, so the tail lags the head by up to 27
    // ticks.
    if (n % 3 == 0) {
        for (int k = 9; k >= 1; --k) trail[k].Assign(trail[k - 1]);
    }
    trail[0].x += velocity.x;
    trail[0].y += velocity.y;
    trail[0].z += velocity.z;
    if (glow) glow->Move(velocity.x, velocity.y, velocity.z);
    if (model) {
        for (int k = 0; k < 10; ++k) {
            // The half-width tapers from 0.081 at the head to 0 at the tail (k = 9).
            float h = static_cast<float>(0.09 * (1.0 - (k + 1) / 10.0));
            sr_Vector a(trail[k].x + h, trail[k].y, trail[k].z);
            sr_Vector b(trail[k].x - h, trail[k].y, trail[k].z);
            model->SetVertex(2 * k, &a);
            model->SetVertex(2 * k + 1, &b);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- shard

CExplosion_Shard::CExplosion_Shard(const sr_Vector& pos, float speed)
{
    DrawVelocity(velocity, speed);
    position.Assign(pos);
    counter = 0;
    // The triangle's size scales with speed.
    float s = speed;
    sr_Polygon tri(3, 2);
    tri.SetVertex(0, 0, 0, 0.5f * s);
    tri.SetVertex(1, -0.5f * s, 0, -0.5f * s);
    tri.SetVertex(2, 0.5f * s, 0, -0.5f * s);
    tri.SetFace(0, 0, 1, 2);
    // The same triangle in both windings, so it shows from either side.
    tri.SetFace(1, 0, 2, 1);
    tri.SetNormal(0, 0.5f, 1, 0);
    tri.SetNormal(1, -0.5f, 1, 0);
    tri.SetNormal(2, 0, 1, 0.5f);
    model = MakeObject(&tri);
    material.SetEmissive(0.8f, 0.8f, 0.8f);
    material.SetDiffuse(1, 1, 1);
    material.SetSpecular(1, 1, 1);
    material.SetPower(20);
    material.SetAlpha(0.4f);
    material.SetBlendMode(2);
    if (!model) {
        LogNoModel("CObject_???");
        return;
    }
    model->SetMaterial(&material);
    model->SetZMode(0);
}

int CExplosion_Shard::Update()
{
    int n = counter + 1;
    counter = n;
    if (n == 180) return 1;
    material.SetAlpha(static_cast<float>(0.4 * (1.0 - n / 180.0)));
    if (model) model->SetMaterial(&material);
    // Damping is ten times weaker than the spark's, about 0.12% per tick.
    velocity.x *= 0.9987654f;
    velocity.y *= 0.9987654f;
    velocity.z = velocity.z * 0.9987654f - 0.01f;
    position.x += velocity.x;
    position.y += velocity.y;
    position.z += velocity.z;
    // Each draw gives (0..999 - 200) x 0.01 steps of GAME_DEG, from -2 to 7.99, so a shard tumbles
    // mostly one way.
    rotation.y += static_cast<float>((sr_rand() % 1000 - 200) * 0.01 * GAME_DEG);
    rotation.z += static_cast<float>((sr_rand() % 1000 - 200) * 0.01 * GAME_DEG);
    rotation.x += static_cast<float>((sr_rand() % 1000 - 200) * 0.01 * GAME_DEG);
    return 0;
}

// ---------------------------------------------------------------- shot spark

CEffect_ShotSpark::CEffect_ShotSpark(const sr_Vector& pos)
{
    sr_Polygon_Board board(0.06, 0.8);
    model = MakeObject(&board);
    material.SetDiffuse(1, 1, 1);
    material.SetAmbient(0.2f, 0.2f, 0.2f);
    material.SetAlpha(1.0f);
    material.SetBlendMode(2);
    material.SetTextureEx("Data\\Texture\\bullet.bmp", 0);
    if (model) {
        model->SetMaterial(&material);
        model->SetZMode(0);
        // All four u values are equal, so the board samples a single column of the texture, from v
        // 0 to 13/128.
        float u[4] = {26.0f / 128, 26.0f / 128, 26.0f / 128, 26.0f / 128};
        float v[4] = {0, 13.0f / 128, 13.0f / 128, 0};
        model->SetUVs(u, v, 0, 4);
    } else {
        LogNoModel("CObject_???");
    }
    position.Assign(pos);
    rotation.y = static_cast<float>((sr_rand() % 360) * GAME_DEG);
    SyncModel();
    counter = 0;
}

int CEffect_ShotSpark::Update()
{
    int n = counter;
    // Moves 0.25 per tick along the heading drawn into rotation.y.
    position.x += static_cast<float>(0.25 * std::sin(rotation.y));
    position.z += static_cast<float>(0.25 * std::cos(rotation.y));
    // Alpha goes from 1 at n = 0 down to 0.05 at n = 19; the effect ends after 20 updates.
    material.SetAlpha(static_cast<float>(1.0 - 0.05 * n));
    if (model) model->SetMaterial(&material);
    counter = n + 1;
    return counter >= 20 ? 1 : 0;
}

// ---------------------------------------------------------------- muzzle flash

CEffect_02::CEffect_02(const sr_Vector& pos, float shrink_, int ticks_)
{
    sr_Polygon_Board board(3, 3);
    board.SetUVRect(17, 32, 32, 47, 128, 128);
    model = MakeObject(&board);
    material.SetEmissive(0.2f, 0.2f, 0.2f);
    // Starts transparent; Update raises the alpha.
    material.SetAlpha(0);
    material.SetBlendMode(2);
    material.SetTextureEx("Data\\Texture\\Bullet.bmp", 0);
    position.Assign(pos);
    if (model) {
        model->SetMaterial(&material);
        model->SetZMode(0);
        model->SetScale(1);
        model->SetWorldPosition(position.x, position.y, position.z);
    } else {
        LogNoModel("CEffect_02");
    }
    counter = 0;
    shrink = shrink_;
    // A zero tick count becomes 1, so Update never divides by zero.
    ticks = ticks_ == 0 ? 1 : ticks_;
}

int CEffect_02::Update()
{
    int n = counter;
    // Alpha rises over the first half and falls over the second. Example: ticks 10, h 5, n 2 gives
    // 0.4 and n 7 gives 0.6.
    int h = ticks / 2;
    // Scale shrinks linearly by shrink over ticks. Example: shrink 0.5, ticks 10, n 4 gives 0.8.
    if (model) model->SetScale(static_cast<float>(1.0 - static_cast<double>(n) * shrink / ticks));
    float a;
    if (h == 0) a = 1.0f;   // a one-tick flash shows at full strength
    else if (n < h) a = static_cast<float>(n) / h;
    else a = 1.0f - static_cast<float>(n - h) / h;
    material.SetAlpha(a);
    if (model) model->SetMaterial(&material);
    counter = n + 1;
    return counter >= ticks ? 1 : 0;
}
