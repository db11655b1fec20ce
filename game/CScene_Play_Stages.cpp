// Stage set pieces of scenes 2 to 10 (there is none for scene 8): the tilting road
// at dusk, the elevator shaft under a red sky, the star field, the mid-boss, the
// earth swinging in and streaming by, and the white-out that ends the stage.
#include "CScene_Play.h"

#include <cmath>

#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene_Next.h"
#include "sr_Canvas3D.h"
#include "sr_Object3D.h"
#include "sr_ObjectDesc.h"
#include "sr_Polygon.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// Scenes 2 to 7 keep the ground rotation in pieceVectors[4] and the fog color in pieceVectors[5].
sr_Vector& GroundRotation(sr_Vector* pieceVectors) { return pieceVectors[4]; }
sr_Vector& FogColor(sr_Vector* pieceVectors) { return pieceVectors[5]; }

void ApplyGroundRotation(sr_Object3D* group, sr_Vector& rotation)
{
    if (group) group->SetRotationVector(&rotation);
}

// Steers the elevator shaft (or whatever rides along with it) to the middle of the field.
void SteerToMiddle(sr_Object3D* piece, sr_Vector& scroll)
{
    // Feeds the piece's z offset back into the scroll's z and damps it: with scroll.z at 0 and the
    // piece at z 10, scroll.z becomes (0 - 0.01) x 0.8 = -0.008.
    if (!piece) return;
    sr_Vector p;
    piece->GetPosition(&p);
    if (std::fabs(p.z) > 0.01f) scroll.z = static_cast<float>((scroll.z - 0.001 * p.z) * 0.8);
}

}  // namespace

// ---------------------------------------------------------------- scene 2: first caption, the ground tilts

int CScene_Play::StageScene2()
{
    const int c = sceneTicks;
    sr_Vector& rot = GroundRotation(pieceVectors);
    if (c == 0) {
        // A scene 1 cut short by the script never set its top view; every later scene
        // flies with the camera it left, so the view is set here as scene 1 ends it.
        sr_Vector& camPos = pieceVectors[2];
        sr_Vector& camDir = pieceVectors[3];
        if (!(camPos.x == 0 && camPos.y == 20 && camPos.z == 0)) {
            camPos.Set(0, 20, 0);
            camDir.Set(0, -20, 0.001f);
            if (sr_Canvas3D* r = s_pRenderer) r->SetCamera(&camPos, &camDir, 0);
        }
        // Caption strip 1 is drawn with z mode 2, unlike the later captions.
        MakeCaption(1, 2);
    }
    // The ground tips about x until it reaches 45 degrees, with a step argument that grows with
    // the tick count. Scene 2 never moves itself on; the script's next-scene command does.
    if (rot.x < 45 * kDeg) {
        rot.x = static_cast<float>(TurnToward(rot.x, 45 * kDeg, 1.5 + 0.001 * c));
        ApplyGroundRotation(backgroundGroup, rot);
    }
    ++sceneTicks;
    return 0;
}

// ---------------------------------------------------------------- scene 3: the road turns, evening

int CScene_Play::StageScene3()
{
    const int c = sceneTicks;
    sr_Vector& rot = GroundRotation(pieceVectors);
    sr_Vector& scroll = scrollVelocity();
    sr_Canvas3D* r = s_pRenderer;

    // Up to tick 1200, the ground turns to -90 degrees about y and -38 about z. The scroll follows
    // the turned road at speed 0.35 scaled by cos z: at y -90 and z -38, scroll.x = 0.35 x -1 x
    // 0.788 = -0.276 and scroll.z is about 0.
    if (c <= 1200) {
        const double p = c / 72.0;
        rot.x = static_cast<float>(TurnToward(rot.x, 0, p));
        rot.y = static_cast<float>(TurnToward(rot.y, -90 * kDeg, p));
        rot.z = static_cast<float>(TurnToward(rot.z, -38 * kDeg, p / 2));
        ApplyGroundRotation(backgroundGroup, rot);
        scroll.x = static_cast<float>(0.35 * std::sin(rot.y) * std::cos(rot.z));
        scroll.z = static_cast<float>(-0.35 * std::cos(rot.y) * std::cos(rot.z));
        // The vertical bump adds 0.2, takes away 0.45 and adds 0.285, leaving 0.035, which halves
        // every tick after tick 290.
        if (c < 50) scroll.y += 0.004f;
        else if (c < 200) scroll.y -= 0.003f;
        else if (c < 290) scroll.y += 0.0031666665f;
        else scroll.y *= 0.5f;
        if (c == 30) wrapZ = -60;
        if (c == 90) wrapX = -40;
    }

    // Tiles that are about to wrap come back as the turned pieces.
    if (c < 600) {
        for (sr_Object3D*& tile : tileGrid) {
            if (!tile) continue;
            sr_Vector p;
            tile->GetPosition(&p);
            // A tile is replaced when its next scroll step would pass wrapX. The turned model is
            // picked by row: |z| < 10 gives the road, z >= 10 the left side, and anything else the
            // right side. A failed load leaves the slot empty, and ScrollBackgroundWith skips it.
            if (!(p.x + scroll.x < wrapX)) continue;
            tile->Delete();
            const char* file = std::fabs(p.z) < 10 ? "Data\\Model\\Map\\stage1_01_y90.sto"
                             : p.z >= 10          ? "Data\\Model\\Map\\stage1_01l_y90.sto"
                                                  : "Data\\Model\\Map\\stage1_01r_y90.sto";
            tile = LoadModel(file);
            if (!tile) continue;
            tile->Move(p.x, p.y, p.z);
            if (backgroundGroup) backgroundGroup->AddChild(tile);
        }
    }

    // The clouds fade in.
    if (c >= 600 && c % 5 == 0) {
        sr_Material& cloud = pieceMaterials[0];
        float a = cloud.GetAlpha();
        // The boards are shown while the alpha is still 0. The alpha then climbs 0.001 every 5
        // ticks toward 0.65, which takes about 3250 ticks.
        if (a == 0) {
            for (sr_Object3D* o : overlayGrid)
                if (o) o->SetVisible(1);
        }
        if (a < 0.65f) cloud.SetAlpha(a + 0.001f);
    }

    // Fog and sky turn to evening orange.
    if (c > 200 && c < 1000) {
        sr_Vector& fog = FogColor(pieceVectors);
        const double k = (c - 200) / 799.0;
        fog.Set(static_cast<float>(0.75 * k), static_cast<float>(0.5647059 * k), static_cast<float>(0.25882354 * k));
        if (r) {
            r->SetFogColorVector(&fog);
            r->SetClearColor(fog.ToColor());
        }
    }

    if (c == 200) MakeCaption(2, 0);
    ++sceneTicks;
    return 0;
}

// ---------------------------------------------------------------- scene 4: the elevator shaft and the red sky

int CScene_Play::StageScene4()
{
    const int c = sceneTicks;
    sr_Vector& rot = GroundRotation(pieceVectors);
    sr_Vector& scroll = scrollVelocity();
    sr_Canvas3D* r = s_pRenderer;
    sr_Material& sky = pieceMaterials[2];
    sr_Material& ring = pieceMaterials[3];

    if (c == 0) {
        // Wait for a tile of the middle row to reach the wrap limit; the shaft rises from there.
        // When no tile can ever come (none is left, or the scroll does not carry them toward
        // the limit), the shaft rises at once where that tile would have been, so that the
        // scene still ends 400 ticks later.
        bool anyTile = false;
        for (sr_Object3D* tile : tileGrid) anyTile = anyTile || tile;
        const bool neverComes = !anyTile || !(scroll.x < 0);
        for (sr_Object3D* tile : tileGrid) {
            sr_Vector p(wrapX, 0, 0);
            if (!neverComes) {
                if (!tile) continue;
                tile->GetPosition(&p);
                if (!(std::fabs(p.z) < 10 && p.x + scroll.x < wrapX)) continue;
            }
            for (int j = 0; j < 5; ++j) {
                sideRow[j] = LoadModel("Data\\Model\\Map\\stage1_elevator2.sto");
                if (!sideRow[j]) continue;
                sideRow[j]->Move(p.x, p.y + 48.0f * j, p.z);
                if (backgroundGroup) backgroundGroup->AddChild(sideRow[j]);
            }
            // sceneTicks becomes 1 only once the shaft is built, so until then tick 0 repeats and
            // the timeline below waits.
            sceneTicks = 1;
            // The sky is a full-screen board with fog off. The ring material starts as a copy of
            // the sky's and swaps only its texture. Five rings start together at (-10, 0, 1),
            // turned 30 degrees.
            sky.SetBlendMode(2);
            sky.SetEmissive(1, 1, 1);
            sky.SetTexture("Data\\Texture\\Map\\red_sky.bmp");
            sky.SetAlpha(0);
            sr_Polygon_Board full(32, 24);
            pieceObject4 = r ? r->CreateObject(&full) : nullptr;
            if (pieceObject4) {
                pieceObject4->SetMaterial(&sky);
                pieceObject4->EnableObjectFog(0);
                pieceObject4->SetZMode(0);
            }
            ring = sky;
            ring.SetTexture("Data\\Texture\\Map\\sun_ring.bmp");
            sr_Polygon_Board ringBoard(3, 1.25);
            for (sr_Object3D*& o : pieceRow) {
                o = r ? r->CreateObject(&ringBoard) : nullptr;
                if (!o) continue;
                o->SetMaterial(&ring);
                o->Move(-10, 0, 1);
                o->EnableObjectFog(0);
                o->SetZMode(0);
                o->RotateY(static_cast<float>(30 * kDeg));
            }
            break;
        }
        return 0;
    }

    // From tick 81 to 234 the red sky rises to 0.9. From 235 it fades to 0 at tick 400, while the
    // rings rise to 0.6 by d 80 and fade to 0 by d 165. Ring j drifts 0.04j in x and -0.03j in z
    // each tick, so the rings spread out.
    if (c > 80) {
        if (c < 235) {
            sky.SetAlpha(static_cast<float>(0.9 * (c - 80) / 155.0));
        } else {
            const int d = c - 235;
            sky.SetAlpha(static_cast<float>(0.9 * (1 - d / 165.0)));
            ring.SetAlpha(static_cast<float>(d < 80 ? 0.6 * d / 80.0 : 0.6 * (1 - (d - 80) / 85.0)));
            for (int j = 1; j <= 5; ++j) {
                sr_Object3D* o = pieceRow[j - 1];
                if (!o) continue;
                o->Move(0.04f * j, 0, -0.03f * j);
                o->SetMaterial(&ring);
            }
        }
        if (pieceObject4) pieceObject4->SetMaterial(&sky);
    }

    // While the bottom shaft piece is between heights 0 and 24, the ground rolls toward -90
    // degrees about z and the scroll turns with it. At -90, scroll.y = 0.8 x -1 = -0.8, and x and
    // z fall to 0.
    if (sideRow[0]) {
        sr_Vector p0;
        sideRow[0]->GetPosition(&p0);
        if (p0.y > 0 && p0.y < 24) {
            rot.z = static_cast<float>(TurnToward(rot.z, -90 * kDeg, c / 120.0));
            ApplyGroundRotation(backgroundGroup, rot);
            scroll.x = static_cast<float>(0.35 * std::sin(rot.y) * std::cos(rot.z));
            scroll.z = static_cast<float>(-0.35 * std::cos(rot.y) * std::cos(rot.z));
            scroll.y = static_cast<float>(0.8 * std::sin(rot.z));
        }
        SteerToMiddle(sideRow[0], scroll);
    }
    if (std::fabs(rot.z - 270 * kDeg) <= 0.01) scroll.y -= 0.01f;

    // At tick 401 the scene moves itself on to 5 and removes the sky and rings; the shaft stays.
    if (++sceneTicks > 400) {
        sceneTicks = 0;
        ++stageScene;
        scroll.x = 0;
        if (pieceObject4) pieceObject4->Delete();
        pieceObject4 = nullptr;
        for (sr_Object3D*& o : pieceRow) {
            if (o) o->Delete();
            o = nullptr;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- scene 5: the star field

int CScene_Play::StageScene5()
{
    const int c = sceneTicks;
    sr_Vector& scroll = scrollVelocity();
    sr_Canvas3D* r = s_pRenderer;

    if (c == 0) {
        // A scene 4 cut short by the script leaves its sky and rings standing: they go now.
        if (pieceObject4) {
            pieceObject4->Delete();
            pieceObject4 = nullptr;
            scroll.x = 0;
        }
        for (sr_Object3D*& o : pieceRow) {
            if (o) o->Delete();
            o = nullptr;
        }
        // This shows caption strip 3. The star field is four 120-unit boards: the first at (60,
        // -70, 60), with three children moved by -120 in x, z or both.
        MakeCaption(3, 0);
        sr_Material& star = pieceMaterials[4];
        star.SetEmissive(1, 1, 1);
        star.SetTexture("Data\\Texture\\Map\\star.bmp");
        sr_Polygon_Board field(120, 120);
        pieceObject1 = r ? r->CreateObject(&field) : nullptr;
        if (pieceObject1) {
            pieceObject1->SetMaterial(&star);
            pieceObject1->Move(60, -70, 60);
            const float offsets[3][2] = {{0, -120}, {-120, 0}, {-120, -120}};
            for (const auto& off : offsets) {
                sr_Object3D* o = r->CreateObject(&field);
                if (!o) continue;
                o->SetMaterial(&star);
                o->Move(off[0], 0, off[1]);
                pieceObject1->AddChild(o);
            }
        }
        // The road tiles and cloud boards are deleted here; the shaft in sideRow stays and keeps
        // scrolling.
        for (int i = 0; i < 36; ++i) {
            if (tileGrid[i]) tileGrid[i]->Delete();
            tileGrid[i] = nullptr;
            if (overlayGrid[i]) overlayGrid[i]->Delete();
            overlayGrid[i] = nullptr;
        }
    }

    // From tick 601 to 1199, the fog range moves out by 1/3 a tick, from 30 to 80 up to about 230
    // to 280.
    if (c > 600 && c < 1200 && r) r->SetFogRange((c - 600) / 3.0 + 30, (c - 600) / 3.0 + 80);
    SteerToMiddle(sideRow[0], scroll);
    // The scroll sinks 0.005 a tick until y reaches -2.
    if (scroll.y > -2) scroll.y -= 0.005f;

    sr_Vector& fog = FogColor(pieceVectors);
    // The evening fog darkens by 0.99755 a tick, halving about every 283 ticks, until ToColor
    // gives 0.
    if (fog.ToColor() != 0) {
        fog.Set(fog.x * 0.99755f, fog.y * 0.99755f, fog.z * 0.99755f);
        if (r) {
            r->SetFogColorVector(&fog);
            r->SetClearColor(fog.ToColor());
        }
    }
    ++sceneTicks;
    return 0;
}

// ---------------------------------------------------------------- scene 6: the mid-boss

int CScene_Play::StageScene6()
{
    const int c = sceneTicks;
    // Scene 6 places the mid-boss at the origin on tick 0 and calls SetInvincible(450) on the
    // player at tick 80; the script decides when the scene ends.
    if (c == 0 && world) {
        sr_Vector at(0, 0, 0);
        if (CObject_Base* boss = CreateMidBoss(&at)) world->Append(boss);
    }
    if (c == 80 && CObject_Base::s_pPlayer) CObject_Base::s_pPlayer->SetInvincible(450);
    ++sceneTicks;
    return 0;
}

// ---------------------------------------------------------------- scene 7: the earth swings in

int CScene_Play::StageScene7()
{
    const int c = sceneTicks;
    sr_Vector& rot = GroundRotation(pieceVectors);
    sr_Vector& scroll = scrollVelocity();
    sr_Canvas3D* r = s_pRenderer;

    // Tick 0 turns the fog off and builds the earth group at (-60, 0, -60), turned -90 degrees
    // about y. It holds ten segments 50 apart along z, from -250 to 200, each with a surface
    // child, and the glow in the middle. These z values fit the 500-unit loop that
    // ScrollBackgroundWith gives the far objects from scene 8.
    if (c == 0) {
        if (r) r->EnableFog(0);
        sr_GroupDesc group;
        pieceObject2 = r ? r->CreateObject(&group) : nullptr;
        if (pieceObject2) {
            pieceObject2->SetRotation(0, static_cast<float>(-90 * kDeg), 0);
            pieceObject2->Move(-60, 0, -60);
        }
        sr_Material segment;
        segment.SetEmissive(1, 1, 1);
        segment.SetTexture("Data\\Texture\\Map\\earth_2.bmp");
        segment.SetBlendMode(1);
        segment.SetAlpha(0.65f);
        sr_Material surface;
        surface.SetEmissive(1, 1, 1);
        surface.SetTexture("Data\\Texture\\Map\\earth_1.bmp");
        surface.SetBlendMode(0);
        surface.SetAlpha(0.95f);
        sr_Material glow;
        glow.SetEmissive(1, 1, 1);
        glow.SetTexture("Data\\Texture\\Map\\earth_3.bmp");
        glow.SetBlendMode(2);
        glow.SetAlpha(0.95f);
        // The segments and the glow live as children of the group: without it none is made.
        for (int i = 0; i < 10 && pieceObject2; ++i) {
            farObjects[i] = LoadModel("Data\\Model\\Map\\earth_02.sto");
            sr_Object3D* f = farObjects[i];
            if (!f) continue;
            f->SetMaterial(&segment);
            if (sr_Object3D* child = LoadModel("Data\\Model\\Map\\earth_01.sto")) {
                child->SetMaterial(&surface);
                f->AddChild(child);
            }
            f->Move(-10, -25, 50.0f * (i - 5));
            pieceObject2->AddChild(f);
        }
        pieceObject3 = pieceObject2 ? LoadModel("Data\\Model\\Map\\earth_03.sto") : nullptr;
        if (pieceObject3) {
            pieceObject2->AddChild(pieceObject3);
            pieceObject3->Move(-10, -25, 0);
            pieceObject3->SetMaterial(&glow);
        }
    }

    // For 121 ticks, the group slides 0.49 and 0.5 a tick (about 59 and 60 in all) back toward the
    // origin, turning back about y and tipping to -30 degrees about z. Meanwhile the ground turns
    // back to 0 about y, and the scroll gains -0.005 in x and -0.009 in z a tick.
    if (c <= 120) {
        const double t = c / 120.0;
        if (pieceObject2) {
            pieceObject2->Move(0.49f, 0, 0.5f);
            pieceObject2->SetRotation(0, static_cast<float>(-90 * kDeg * (1 - t)), static_cast<float>(-30 * kDeg * t));
        }
        rot.y = static_cast<float>(TurnToward(rot.y, 0, c / 7.2));
        ApplyGroundRotation(backgroundGroup, rot);
        scroll.x -= 0.005f;
        scroll.z -= 0.009f;
        // Limits of -1200 keep whatever is still in the scrolling rows from wrapping back.
        wrapX = wrapZ = -1200;
    }

    // At tick 121 the scene moves itself on to 8, removes the shaft and shows caption strip 4.
    if (++sceneTicks > 120) {
        sceneTicks = 0;
        ++stageScene;
        for (sr_Object3D*& o : sideRow) {
            if (o) o->Delete();
            o = nullptr;
        }
        MakeCaption(4, 0);
    }
    return 0;
}

// ---------------------------------------------------------------- scene 9: faster, the last caption, the boss music

int CScene_Play::StageScene9()
{
    const int c = sceneTicks;
    sr_Vector& scroll = scrollVelocity();
    // The scroll's z climbs 0.005 a tick up to 2.5, which takes 500 ticks from 0; the script
    // decides when scene 9 ends.
    if (scroll.z < 2.5f) scroll.z += 0.005f;
    if (c == 0) {
        // A scene 7 cut short by the script leaves the elevator shaft standing: it goes now.
        for (sr_Object3D*& o : sideRow) {
            if (o) o->Delete();
            o = nullptr;
        }
        MakeCaption(5, 0);
        PlayBgm(3);
    }
    ++sceneTicks;
    return 0;
}

// ---------------------------------------------------------------- scene 10: the white-out

int CScene_Play::StageScene10()
{
    const int c = sceneTicks;
    sr_Canvas3D* r = s_pRenderer;
    sr_Material& sky = pieceMaterials[2];

    // Tick 0 puts a full-screen board with the white texture, at alpha 0, in place of any sky
    // board, and stops the music.
    if (c == 0) {
        sky.SetBlendMode(2);
        sky.SetEmissive(1, 1, 1);
        sky.SetTexture("Data\\Texture\\white.bmp");
        sky.SetAlpha(0);
        if (pieceObject4) pieceObject4->Delete();
        sr_Polygon_Board full(32, 24);
        pieceObject4 = r ? r->CreateObject(&full) : nullptr;
        if (pieceObject4) {
            pieceObject4->SetMaterial(&sky);
            pieceObject4->EnableObjectFog(0);
            pieceObject4->SetZMode(0);
        }
        PlayBgm(0);
    }

    // From tick 561 the white board's alpha rises 1/120 a tick and reaches 1 at tick 680. At tick
    // 575 the player explodes and the world stops reading input.
    if (c > 560) {
        sky.SetAlpha(static_cast<float>((c - 560) / 120.0));
        if (pieceObject4) pieceObject4->SetMaterial(&sky);
        if (c == 575 && world) {
            if (CObject_Base::s_pPlayer) CObject_Base::s_pPlayer->Explode();
            world->SetInputState(nullptr, nullptr);
        }
    }

    // At tick 1101 the scene number becomes 11, which Update's default case turns into the ending
    // or, in playback, the end of the scene.
    if (++sceneTicks > 1100) {
        sceneTicks = 0;
        ++stageScene;
        if (r) r->SetClearColor(0xFFFFFF);
    }
    return 0;
}
