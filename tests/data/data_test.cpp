// Checks the generated Data folder as the game uses it: every path the game names resolves, the
// models load within the limits with the meshes, bounds and winding the game relies on, the
// textures have their sizes and keys, every wave file shares one format, every MIDI file parses
// as the player plays it, every WMA decodes, the stage script parses and keeps the stage's rules,
// and generating the folder again gives the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <complex>
#include <cstring>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "CObject_Boss.h"
#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene_Play.h"
#include "GameTestEnv.h"
#include "data_generators.h"
#include "dg_image.h"
#include "dg_midi.h"
#include "dg_util.h"
#include "effect_stacks.h"
#include "pf_file.h"
#include "sr_Model.h"
#include "sr_Script.h"
#include "pf_midiout.h"
#include "sr_SoundOut.h"
#include "sr_SoundOut_MIDI.h"
#include "sr_SoundOut_PCM.h"
#include "sr_SoundTimer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

std::string RunDir() {
    const char* d = std::getenv("TALVIK_RUN_DIR");
    return d ? d : ".";
}
std::string Host(const std::string& winPath) { return pf::ResolvePath(winPath.c_str()); }

void ListFiles(const std::string& dir, const std::string& ext, std::vector<std::string>& out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (auto& n : names) {
        std::string p = dir + "/" + n;
        struct stat st;
        if (stat(p.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) ListFiles(p, ext, out);
        else if (ext.empty() || (n.size() > ext.size() && strcasecmp(n.c_str() + n.size() - ext.size(), ext.c_str()) == 0))
            out.push_back(p);
    }
}

class DataTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, chdir(RunDir().c_str())); }
};

// ---------------------------------------------------------------- paths
TEST_F(DataTest, EveryPathTheGameNamesResolves) {
    // Written as the game writes them (mixed case, both separators' spellings of the folders).
    const char* paths[] = {
        "Data\\System\\config.dat", "Data\\Map\\Stage_01.psq", "Data\\BGM\\Talvik_Ranking.wav",
        "Data\\Se\\Bell.wav", "Data\\SE\\Shot_019.wav", "Data\\Se\\Shot_023.wav", "Data\\Se\\Camera02.wav",
        "Data\\Se\\atack1b2.wav", "Data\\Se\\bakuhatu2.wav", "Data\\Se\\Explosion_001d.wav", "Data\\Se\\Fe4.wav",
        "Data\\Se\\Boost.wav", "Data\\SE\\Bom05.wav",
        "Data\\Texture\\catch.bmp", "Data\\Texture\\continue.bmp", "Data\\Texture\\replay_board.bmp",
        "Data\\Texture\\Title\\title_00.bmp", "Data\\Texture\\Title\\title_01.bmp", "Data\\Texture\\Title\\title_02.bmp",
        "Data\\Texture\\Title\\rank_bg.bmp", "Data\\Texture\\Title\\rank_bg2.bmp", "Data\\Texture\\font.bmp",
        "Data\\Texture\\Ending\\bar.bmp", "Data\\Texture\\Ending\\ss_01.bmp", "Data\\Texture\\Ending\\ss_02.bmp",
        "Data\\Texture\\Ending\\ss_03.bmp", "Data\\Texture\\Ending\\ss_04.bmp", "Data\\Texture\\Ending\\ss_05.bmp",
        "Data\\Texture\\Ending\\string1.bmp", "Data\\Texture\\Ending\\string2.bmp", "Data\\Texture\\Ending\\string3.bmp",
        "Data\\Texture\\Ending\\string4.bmp", "Data\\Texture\\Ending\\string5.bmp",
        "Data\\Texture\\Ending\\string_copy.bmp", "Data\\Texture\\Ending\\string_sp.bmp",
        "Data\\Texture\\Map\\stage1_cloud.bmp", "Data\\Texture\\Map\\stg1_load3.bmp", "Data\\Texture\\Map\\red_sky.bmp",
        "Data\\Texture\\Map\\star.bmp", "Data\\Texture\\Map\\sun_ring.bmp", "Data\\Texture\\Map\\earth_1.bmp",
        "Data\\Texture\\Map\\earth_2.bmp", "Data\\Texture\\Map\\earth_3.bmp", "Data\\Texture\\white.bmp",
        "Data\\Texture\\Effect\\red_line.bmp", "Data\\Texture\\effect\\red_line.bmp",
        "Data\\Texture\\Effect\\point_light.bmp", "Data\\Texture\\effect\\point_light.bmp",
        "Data\\Texture\\Effect\\boost.bmp", "Data\\Texture\\exfire_1.bmp", "Data\\Texture\\fog.bmp",
        "Data\\Texture\\shockwave_1.bmp", "Data\\Texture\\Bullet.bmp", "Data\\Texture\\bullet.bmp", "Data\\System\\LastPlay.rep",
        "Data\\Texture\\shield.bmp", "Data\\Texture\\system.bmp", ".\\Data\\Texture\\system.bmp",
        "Data\\Model\\Map\\stage1_01l.sto", "Data\\Model\\Map\\stage1_01r.sto", "Data\\Model\\Map\\stage1_road.sto",
        "Data\\Model\\Map\\stage1_road2.sto", "Data\\Model\\Map\\stage1_01_y90.sto",
        "Data\\Model\\Map\\stage1_01l_y90.sto", "Data\\Model\\Map\\stage1_01r_y90.sto",
        "Data\\Model\\Map\\stage1_elevator2.sto", "Data\\Model\\Map\\earth_01.sto", "Data\\Model\\Map\\earth_02.sto",
        "Data\\Model\\Map\\earth_03.sto", "Data\\Model\\player_001.sto", "Data\\Model\\player_shield.sto",
        "Data\\Model\\Enemy_01.sto", "Data\\Model\\Enemy_02.sto", "Data\\Model\\Enemy_d01.sto",
        "Data\\Model\\Enemy_d02.sto", "Data\\Model\\enemy_03.sto", "Data\\Model\\Enemy_04.sto",
        "Data\\Model\\Enemy_d04.sto", "Data\\Model\\Enemy_d05.sto", "Data\\Model\\Enemy_d06.sto",
        "Data\\Model\\enemy_h01.sto", "Data\\Model\\enemy_h01_podL.sto", "Data\\Model\\enemy_h01_podR.sto",
        "Data\\Model\\enemy_h02.sto", "Data\\Model\\enemy_y01.sto", "Data\\Model\\Boss_01.sto",
        "Data\\Model\\Boss_01_wing1.sto", "Data\\Model\\Boss_01_wing2.sto", "Data\\Model\\Boss_01_wing3.sto",
        "Data\\Model\\Boss_01_wing4.sto"};
    for (const char* p : paths) EXPECT_TRUE(pf::FileExists(p)) << p;
    // music: every track in every music folder
    const char* tracks[] = {"Talvik_end of Pellin", "TalviK_Let be action begin", "Talvik_attack satellite of tulip",
                            "morva_clear", "Talvik_end"};
    for (const char* t : tracks) {
        EXPECT_TRUE(pf::FileExists((std::string("Data\\BGM\\midi\\") + t + ".mid").c_str())) << t;
        EXPECT_TRUE(pf::FileExists((std::string("Data\\BGM\\wma\\") + t + ".wma").c_str())) << t;
        EXPECT_TRUE(pf::FileExists((std::string("Data\\BGM\\pcm\\") + t + ".wav").c_str())) << t;
    }
    EXPECT_EQ(pf::FILE_ATTRIBUTE_DIRECTORY, pf::GetFileAttributesA("ScreenShot"));
}

TEST_F(DataTest, ModelFolderHoldsOnlyModels) {
    // every file below Data\Model is parsed as a model at each play-scene start
    std::vector<std::string> files;
    ListFiles("Data/Model", "", files);
    ASSERT_FALSE(files.empty());
    for (auto& f : files) {
        std::vector<uint8_t> b = dg::ReadFile(f);
        std::string head(b.begin(), b.begin() + std::min<size_t>(b.size(), 11));
        EXPECT_TRUE(head.rfind("STOv3", 0) == 0 || head == "Metasequoia") << f;
    }
}

TEST_F(DataTest, SettingsFileHoldsDesktopDefaults) {
    std::vector<uint8_t> c = dg::ReadFile(Host("Data\\System\\config.dat"));
    ASSERT_EQ(49u, c.size());
    EXPECT_EQ(4, c[2]);   // window 640 x 480
    EXPECT_EQ(1, c[5]);   // effects through the own mixer
    EXPECT_EQ(3, c[6]);   // music through the own mixer
    EXPECT_EQ(2, c[8]);   // texture scale 1.0
    EXPECT_EQ(0xFF05, c[39] | c[40] << 8);
    EXPECT_EQ(0xFF08, c[45] | c[46] << 8);
}

TEST_F(DataTest, DemoReplayFitsTheReplayBuffer) {
    std::vector<uint8_t> r = dg::ReadFile(Host("Data\\System\\LastPlay.rep"));
    ASSERT_GT(r.size(), 2u + 511u) << "the demo outlasts the opening flight";
    EXPECT_LE(r.size(), 25600u);
    EXPECT_LE(r[1], 1) << "difficulty";
    // inputs only reach the game after the opening flight; the pilot fires once it is over
    int firing = 0;
    for (size_t i = 2 + 520; i < r.size(); ++i) firing += ((r[i] ^ r[0]) & 0x30) != 0;
    EXPECT_GT(firing, (int)(r.size() - 522) / 2);
}

// The demo played back by the game's own play scene (the recording device, the generated Data):
// it runs the whole stage, destroys the boss and ends where the stage ends, with a life left.
TEST(DemoReplay, PlaysTheWholeStageToItsEndAndDestroysTheBossWithALifeLeft) {
    const std::vector<uint8_t> demo = dg::ReadFile(RunDir() + "/Data/System/LastPlay.rep");
    ASSERT_GT(demo.size(), 2u);
    gametest::Env env(false, true);
    ASSERT_NE(nullptr, env.Renderer());
    auto* play = new CScene_Play("Data\\System\\LastPlay.rep", 1);
    ASSERT_EQ(0, play->recording);
    ASSERT_EQ(demo.size(), play->replaySize);
    int ticks = 0, bossDestroyed = 0, lowestLives = 99, result = 0;
    while (ticks < CScene_Play::REPLAY_SIZE) {
        play->BeginTick();
        result = play->Update();
        play->EndTick();
        if (result != 0) break;
        ++ticks;
        const CObject_Player* p = CObject_Base::s_pPlayer;
        ASSERT_NE(nullptr, p) << "the ship is lost on tick " << ticks;
        lowestLives = std::min(lowestLives, p->life);
        for (sr_List* n = play->world ? play->world->GetNext() : nullptr; n && !bossDestroyed; n = n->GetNext()) {
            auto* boss = dynamic_cast<CObject_Boss_01*>(n);
            if (boss && boss->life <= 0) bossDestroyed = ticks;
        }
    }
    const int lives = CObject_Base::s_pPlayer ? CObject_Base::s_pPlayer->life : 0;
    // The tick that finds the stage over ends the playback; it is the demo's last.
    std::printf("demo: %d of its %zu ticks played, boss destroyed on tick %d, stage scene %d at the end, %d lives left "
                "(fewest %d)\n", ticks + 1, demo.size() - 2, bossDestroyed, play->stageScene, lives, lowestLives);
    EXPECT_EQ(1, result) << "the playback ends";
    EXPECT_GT(play->stageScene, 10) << "where the stage is over";
    EXPECT_EQ(demo.size(), play->replayPos) << "on the demo's last tick";
    EXPECT_GT(bossDestroyed, 0) << "the boss is destroyed";
    EXPECT_GE(lowestLives, 1) << "the last life is never lost";
    EXPECT_GE(lives, 1);
    delete play;
}

// ---------------------------------------------------------------- models
struct Box { float mn[3], mx[3]; };
Box Bounds(sr_Polygon* p) {
    Box b{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    for (int i = 0; i < p->VertexCount; ++i) {
        float v[3] = {p->Vertices[i].x, p->Vertices[i].y, p->Vertices[i].z};
        for (int k = 0; k < 3; ++k) { b.mn[k] = std::min(b.mn[k], v[k]); b.mx[k] = std::max(b.mx[k], v[k]); }
    }
    return b;
}

TEST_F(DataTest, EveryModelLoadsWithinLimitsAndFacesOutward) {
    std::vector<std::string> files;
    ListFiles("Data/Model", "", files);
    for (auto& f : files) {
        sr_Model m(f.c_str(), 0.01f);
        ASSERT_EQ(1, m.Loaded) << f;
        ASSERT_GE(m.GetMeshCount(), 1) << f;
        EXPECT_LE(m.GetMeshCount(), 50) << f;
        EXPECT_LE(m.MaterialCount, 50) << f;
        // each block overwrites material 0 and appends its others: one table repeated in every block
        // leaves the table's materials first in the list
        EXPECT_EQ(1 + m.GetMeshCount() * (m.MaterialCount - 1), m.GetMaterialListCount()) << f;
        for (int i = 0; i < m.GetMeshCount(); ++i) {
            sr_Polygon* p = m.GetMesh(i);
            int sum = 0;
            for (int k = 0; k < m.MaterialCount; ++k) sum += m.FaceCounts[i][k];
            EXPECT_EQ(p->FaceCount, sum) << f << " mesh " << i;
            // the renderer culls counter-clockwise triangles: every triangle's winding must agree with
            // the normal stored for it (the side that faces out)
            int wrong = 0;
            for (int t = 0; t < p->FaceCount; ++t) {
                int* ix = p->Faces[t];
                ASSERT_TRUE(ix[0] >= 0 && ix[0] < p->VertexCount && ix[1] >= 0 && ix[1] < p->VertexCount &&
                            ix[2] >= 0 && ix[2] < p->VertexCount) << f;
                const sr_Vector &a = p->Vertices[ix[0]], &b = p->Vertices[ix[1]], &c = p->Vertices[ix[2]];
                float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
                float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
                const sr_Vector& n = p->Normals[ix[0]];
                if (nx * n.x + ny * n.y + nz * n.z <= 0) ++wrong;
            }
            EXPECT_EQ(0, wrong) << f << " mesh " << p->Name;
        }
    }
}

// The earth's layers are laid end to end (ten segments 50 apart, and the glow once): the texture
// must run on across every edge, inside a layer and from one end of it to the other end of the next.
TEST_F(DataTest, EarthLayersJoinWithoutSeams) {
    for (const char* name : {"earth_01", "earth_02", "earth_03"}) {
        sr_Model m((std::string("Data/Model/Map/") + name + ".sto").c_str(), 1.0f);
        ASSERT_EQ(1, m.Loaded) << name;
        ASSERT_EQ(1, m.GetMeshCount()) << name;
        sr_Polygon* p = m.GetMesh(0);
        ASSERT_GT(p->VertexCount, 0) << name;
        Box b = Bounds(p);
        // every corner where triangles meet carries one texture coordinate
        std::map<std::tuple<long, long, long>, std::pair<float, float>> at;
        // at the two ends, the coordinate by place across the layer
        std::map<std::pair<long, long>, float> nearEnd, farEnd;
        int breaks = 0;
        for (int i = 0; i < p->VertexCount; ++i) {
            const sr_Vector& v = p->Vertices[i];
            const auto key = std::make_tuple(std::lround(v.x * 100), std::lround(v.y * 100), std::lround(v.z * 100));
            auto it = at.find(key);
            if (it == at.end()) at[key] = {p->U[i], p->V[i]};
            else if (std::fabs(it->second.first - p->U[i]) > 1e-4f || std::fabs(it->second.second - p->V[i]) > 1e-4f)
                ++breaks;
            const auto across = std::make_pair(std::lround(v.x * 100), std::lround(v.y * 100));
            if (std::fabs(v.z - b.mn[2]) < 1e-3f) nearEnd[across] = p->V[i];
            if (std::fabs(v.z - b.mx[2]) < 1e-3f) farEnd[across] = p->V[i];
        }
        EXPECT_EQ(0, breaks) << name << ": corners with two texture coordinates";
        ASSERT_EQ(nearEnd.size(), farEnd.size()) << name;
        ASSERT_FALSE(nearEnd.empty()) << name;
        int endsApart = 0;
        for (const auto& e : nearEnd) {
            ASSERT_TRUE(farEnd.count(e.first)) << name;
            const float d = farEnd[e.first] - e.second;
            endsApart += std::fabs(d - std::round(d)) > 1e-4f || std::round(d) == 0.0f;
        }
        EXPECT_EQ(0, endsApart) << name << ": places where the ends do not meet on the repeating texture";
    }
    // the surface and the clouds repeat from top to bottom, so that the segments' ends meet
    for (const char* tex : {"Data\\Texture\\Map\\earth_1.bmp", "Data\\Texture\\Map\\earth_2.bmp"}) {
        dg::Image img;
        ASSERT_TRUE(dg::ReadBMP(Host(tex), img)) << tex;
        // the step from the last row to the first is no larger than the steps between the rows
        auto step = [&](int y0, int y1) {
            double sum = 0;
            for (int x = 0; x < img.W(); ++x) {
                dg::Color a = img.Get(x, y0), c = img.Get(x, y1);
                sum += std::fabs(a.r - c.r) + std::fabs(a.g - c.g) + std::fabs(a.b - c.b);
            }
            return sum;
        };
        double inner = 0;
        for (int y = 1; y < img.H(); ++y) inner = std::max(inner, step(y - 1, y));
        const double rows = step(img.H() - 1, 0);
        EXPECT_LE(rows, inner) << tex << ": its last row does not lead into its first";
    }
}

TEST_F(DataTest, ModelsHaveTheSizesAndMeshesTheGameUses) {
    struct Case { const char* file; float minDepth; float minZScale; std::vector<const char*> meshes; };
    // enemies whose hit box is the first mesh's bounds (with the game's min-z scaling): the player's
    // shots (y +-0.25, 0.8 per tick) must find it, so y spans +-0.3 and the depth is at least 1.
    const Case enemies[] = {
        {"Data\\Model\\Enemy_01.sto", 1.0f, 1.0f, {}}, {"Data\\Model\\Enemy_02.sto", 1.0f, 1.0f, {}},
        {"Data\\Model\\Enemy_d01.sto", 1.0f, 1.0f, {}}, {"Data\\Model\\enemy_03.sto", 1.0f, 1.0f, {}},
        {"Data\\Model\\Enemy_d02.sto", 1.0f, 1.0f, {}}, {"Data\\Model\\Enemy_04.sto", 1.0f, 1.0f, {}},
        {"Data\\Model\\Enemy_d04.sto", 1.0f, 1.0f, {}}, {"Data\\Model\\Enemy_d05.sto", 1.0f, 0.5f, {}},
        {"Data\\Model\\Enemy_d06.sto", 1.0f, 0.75f, {}}, {"Data\\Model\\enemy_h01.sto", 1.0f, 0.75f, {}},
        {"Data\\Model\\enemy_h02.sto", 1.0f, 0.75f, {"Ring"}}, {"Data\\Model\\enemy_y01.sto", 1.0f, 0.75f, {}},
        {"Data\\Model\\Boss_01.sto", 1.0f, 1.0f, {"Gun1", "Ring", "Ring2"}},
    };
    for (const Case& c : enemies) {
        sr_Model m(Host(c.file).c_str(), 0.01f);
        ASSERT_EQ(1, m.Loaded) << c.file;
        Box b = Bounds(m.GetMesh(0));
        EXPECT_LE(b.mn[1], -0.3f) << c.file;
        EXPECT_GE(b.mx[1], 0.3f) << c.file;
        EXPECT_GE(b.mx[2] - b.mn[2] * c.minZScale, c.minDepth) << c.file;
        std::set<std::string> names;
        for (int i = 0; i < m.GetMeshCount(); ++i) names.insert(m.GetMesh(i)->Name);
        for (const char* n : c.meshes) {
            EXPECT_TRUE(names.count(n)) << c.file << " lacks " << n;
            EXPECT_STRNE(n, m.GetMesh(0)->Name) << c.file;
        }
    }
    // rings and the turret turn about the model's origin: they must be centred on it
    {
        sr_Model boss(Host("Data\\Model\\Boss_01.sto").c_str(), 0.01f);
        for (int i = 1; i < boss.GetMeshCount(); ++i) {
            sr_Polygon* p = boss.GetMesh(i);
            if (std::strcmp(p->Name, "Ring") && std::strcmp(p->Name, "Ring2")) continue;
            Box b = Bounds(p);
            EXPECT_NEAR(0.0f, b.mn[0] + b.mx[0], 0.02f) << p->Name;
            EXPECT_NEAR(0.0f, b.mn[2] + b.mx[2], 0.02f) << p->Name;
        }
    }
    // models whose material the game replaces: one mesh, one material
    for (const char* f : {"Data\\Model\\Map\\stage1_road2.sto", "Data\\Model\\Map\\earth_01.sto",
                          "Data\\Model\\Map\\earth_02.sto", "Data\\Model\\Map\\earth_03.sto",
                          "Data\\Model\\player_shield.sto"}) {
        sr_Model m(Host(f).c_str(), 0.01f);
        EXPECT_EQ(1, m.GetMeshCount()) << f;
        EXPECT_EQ(1, m.MaterialCount) << f;
    }
    // ground tiles are 20 x 20 and join: their footprint is exactly -10 .. 10
    for (const char* f : {"Data\\Model\\Map\\stage1_road.sto", "Data\\Model\\Map\\stage1_01l.sto",
                          "Data\\Model\\Map\\stage1_01r.sto", "Data\\Model\\Map\\stage1_road2.sto",
                          "Data\\Model\\Map\\stage1_01_y90.sto", "Data\\Model\\Map\\stage1_01l_y90.sto",
                          "Data\\Model\\Map\\stage1_01r_y90.sto"}) {
        sr_Model m(Host(f).c_str(), 0.01f);
        ASSERT_EQ(1, m.Loaded) << f;
        Box b = Bounds(m.GetMesh(0));
        for (int k : {0, 2}) {
            EXPECT_NEAR(-10.0f, b.mn[k], 0.01f) << f;
            EXPECT_NEAR(10.0f, b.mx[k], 0.01f) << f;
        }
    }
    {
        sr_Model shaft(Host("Data\\Model\\Map\\stage1_elevator2.sto").c_str(), 0.01f);
        Box b = Bounds(shaft.GetMesh(0));
        EXPECT_NEAR(0.0f, b.mn[1], 0.01f);
        EXPECT_NEAR(48.0f, b.mx[1], 0.01f);
        sr_Model seg(Host("Data\\Model\\Map\\earth_02.sto").c_str(), 0.01f);
        Box e = Bounds(seg.GetMesh(0));
        EXPECT_NEAR(50.0f, e.mx[2] - e.mn[2], 0.01f);
    }
    // the wing guns sit where the game fires the wing lasers from: twice the pivot
    const float pivots[4][2] = {{2.025f, -1.51875f}, {-2.025f, -1.51875f}, {-2.025f, 1.51875f}, {2.025f, 1.51875f}};
    for (int i = 0; i < 4; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Data\\Model\\Boss_01_wing%d.sto", i + 1);
        sr_Model w(Host(name).c_str(), 0.01f);
        ASSERT_EQ(1, w.Loaded) << name;
        Box b = Bounds(w.GetMesh(0));
        float gx = pivots[i][0], gz = pivots[i][1];  // gun in the wing's own frame
        EXPECT_TRUE(b.mn[0] <= gx && gx <= b.mx[0] && b.mn[2] <= gz && gz <= b.mx[2]) << name;
        EXPECT_TRUE(pivots[i][0] > 0 ? b.mn[0] >= -0.01f : b.mx[0] <= 0.01f) << name << " extends away from the body";
    }
}

// ---------------------------------------------------------------- textures
TEST_F(DataTest, TexturesHaveTheSizesAndKeysTheGameSamples) {
    struct Case { const char* file; int w, h; };
    const Case fixed[] = {
        {"Data\\Texture\\Bullet.bmp", 128, 128}, {"Data\\Texture\\exfire_1.bmp", 192, 192},
        {"Data\\Texture\\system.bmp", 256, 256}, {"Data\\Texture\\font.bmp", 256, 256},
        {"Data\\Texture\\Title\\title_00.bmp", 320, 240}, {"Data\\Texture\\Title\\title_01.bmp", 120, 240},
        {"Data\\Texture\\Title\\title_02.bmp", 320, 240}, {"Data\\Texture\\Title\\rank_bg.bmp", 320, 240},
        {"Data\\Texture\\Title\\rank_bg2.bmp", 128, 320},
        {"Data\\Texture\\Ending\\string1.bmp", 256, 64}, {"Data\\Texture\\Ending\\string2.bmp", 256, 64},
        {"Data\\Texture\\Ending\\string3.bmp", 256, 64}, {"Data\\Texture\\Ending\\string4.bmp", 256, 192},
        {"Data\\Texture\\Ending\\string5.bmp", 256, 64}, {"Data\\Texture\\Ending\\string_sp.bmp", 256, 256},
        {"Data\\Texture\\Ending\\string_copy.bmp", 256, 64},
    };
    for (const Case& c : fixed) {
        dg::Image img;
        ASSERT_TRUE(dg::ReadBMP(Host(c.file), img)) << c.file;
        EXPECT_EQ(c.w, img.W()) << c.file;
        EXPECT_EQ(c.h, img.H()) << c.file;
    }
    auto black = [](const dg::Color& c) { return c.r == 0 && c.g == 0 && c.b == 0; };
    // the font: empty cells sample UV 0, so texel (0,0) is the key; every glyph 33..126 has ink,
    // drawn only in the 8 sampled columns of its cell
    dg::Image font;
    ASSERT_TRUE(dg::ReadBMP(Host("Data\\Texture\\font.bmp"), font));
    EXPECT_TRUE(black(font.Get(0, 0)));
    for (int ch = 33; ch <= 126; ++ch) {
        int g = ch - 32, cx = (g % 14) * 9, cy = (g / 14) * 16, ink = 0;
        for (int y = cy; y < cy + 16; ++y) {
            for (int x = cx; x < cx + 8; ++x) ink += !black(font.Get(x, y));
            EXPECT_TRUE(black(font.Get(cx + 8, y))) << "glyph " << ch << " bleeds into the unsampled column";
        }
        EXPECT_GT(ink, 3) << "glyph " << ch;
    }
    // keyed sprites keep pure black around them; the credits are dark on their key, pure white
    dg::Image bullet, credit, white;
    ASSERT_TRUE(dg::ReadBMP(Host("Data\\Texture\\Bullet.bmp"), bullet));
    EXPECT_TRUE(black(bullet.Get(0, 16)));
    EXPECT_FALSE(black(bullet.Get(8, 24)));       // enemy bullet cell 0
    EXPECT_FALSE(black(bullet.Get(8, 72)));       // player main shot, cell 3
    EXPECT_FALSE(black(bullet.Get(25, 5)));       // shot spark column
    ASSERT_TRUE(dg::ReadBMP(Host("Data\\Texture\\Ending\\string1.bmp"), credit));
    dg::Color corner = credit.Get(0, 0);
    EXPECT_TRUE(corner.r == 1 && corner.g == 1 && corner.b == 1);
    ASSERT_TRUE(dg::ReadBMP(Host("Data\\Texture\\white.bmp"), white));
    EXPECT_EQ(1.0f, white.Get(3, 3).g);
}

// ---------------------------------------------------------------- sound
TEST_F(DataTest, EveryWaveFileSharesOneFormatAndLoadsInTheMixer) {
    std::vector<std::string> files;
    ListFiles("Data", ".wav", files);
    ASSERT_GE(files.size(), 16u);
    for (auto& f : files) {
        auto* s = new sr_SoundOut_PCM(f.c_str());
        EXPECT_TRUE(s->IsLoaded()) << f;
        // the format record is packed: read its fields by value
        const pf::WAVEFORMATEX& fmt = s->GetFormat();
        const unsigned tag = fmt.wFormatTag, channels = fmt.nChannels, rate = fmt.nSamplesPerSec,
                       bits = fmt.wBitsPerSample;
        EXPECT_EQ(1u, tag) << f;
        EXPECT_EQ(2u, channels) << f;
        EXPECT_EQ(44100u, rate) << f;
        EXPECT_EQ(16u, bits) << f;
        EXPECT_GT(s->GetDataSize(), 0u) << f;
        EXPECT_EQ(0u, s->GetDataSize() % 4) << f;
        s->Release();
    }
}

TEST_F(DataTest, EffectsAreShortAndDoNotClip) {
    struct Case { const char* name; double maxSeconds; };
    const Case cases[] = {{"Shot_019", 0.1}, {"Camera02", 0.1}, {"atack1b2", 0.15}, {"bakuhatu2", 0.25},
                          {"Explosion_001d", 0.6}, {"Fe4", 0.2}, {"Shot_023", 0.6}, {"Boost", 1.2},
                          {"Bom05", 2.5}, {"Bell", 0.8}};
    for (const Case& c : cases) {
        std::vector<uint8_t> b = dg::ReadFile(Host(std::string("Data\\SE\\") + c.name + ".wav"));
        ASSERT_GT(b.size(), 44u) << c.name;
        size_t samples = (b.size() - 44) / 2;
        EXPECT_LE(samples / 2.0 / 44100.0, c.maxSeconds) << c.name;
        int peak = 0;
        for (size_t i = 0; i < samples; ++i) peak = std::max(peak, std::abs((int)(int16_t)(b[44 + 2 * i] | b[45 + 2 * i] << 8)));
        EXPECT_LT(peak, 32000) << c.name;
        EXPECT_GT(peak, 500) << c.name;
    }
}

// The samples of one of the generated wave files (a 16-byte fmt chunk, then the data).
std::vector<int16_t> WaveSamples(const std::string& winPath) {
    std::vector<uint8_t> b = dg::ReadFile(Host(winPath));
    std::vector<int16_t> s(b.size() > 44 ? (b.size() - 44) / 2 : 0);
    for (size_t i = 0; i < s.size(); ++i) s[i] = (int16_t)(b[44 + 2 * i] | b[45 + 2 * i] << 8);
    return s;
}

// The loudness of `copies` in-phase copies: the RMS of their loudest `ms` milliseconds, of full
// scale; `from`, when given, gets the first sample of that stretch.
double Loudness(const std::vector<int16_t>& s, int copies, int ms = 50, size_t* from = nullptr) {
    const size_t w = 2 * 44100 * ms / 1000;
    double best = 0, acc = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        acc += (double)s[i] * s[i];
        if (i >= w) acc -= (double)s[i - w] * s[i - w];
        if (acc > best && from) *from = i + 1 >= w ? i + 1 - w : 0;
        best = std::max(best, acc);
    }
    return copies * std::sqrt(best / (double)std::min(w, std::max<size_t>(s.size(), 1))) / 32768;
}

// Every effect can be heard on its own: its peak is at -30 dBFS or more, a small explosion's at
// -20 dBFS or more. The small explosion is short but full: its loudest 100 ms stay within 1 dB of
// -31.6 dBFS, and its peak lies in them (not in a spike over a quieter body). As the game plays
// them (each at its median stack), the explosions, the missile launches and the ship's death
// (twelve small explosions at once) are louder than any other effect of the game.
TEST_F(DataTest, EveryEffectIsHeardAndTheExplosionsAreTheLoudest) {
    std::map<std::string, double> loud;
    for (const EffectStack& e : kEffectStacks) {
        const std::vector<int16_t> s = WaveSamples(std::string("Data\\SE\\") + e.name + ".wav");
        ASSERT_FALSE(s.empty()) << e.name;
        int peak = 0;
        size_t peakAt = 0;
        for (size_t i = 0; i < s.size(); ++i)
            if (std::abs((int)s[i]) > peak) peak = std::abs((int)s[i]), peakAt = i;
        const std::string name = e.name;
        const double floor = name == "Explosion_001d" ? -20.0 : -30.0;
        EXPECT_GE(20 * std::log10(peak / 32768.0), floor) << e.name;
        loud[name] = Loudness(s, e.median);
        if (name == "Explosion_001d") {
            loud["the ship's death"] = Loudness(s, 12);
            size_t from = 0;
            const double body = 20 * std::log10(Loudness(s, 1, 100, &from));
            std::printf("Explosion_001d: peak %.2f dBFS, loudest 100 ms %.2f dBFS (from %.1f ms)\n",
                        20 * std::log10(peak / 32768.0), body, from / 2 / 44.1);
            EXPECT_NEAR(body, -31.6, 1.0);
            EXPECT_GE(peakAt, from);
            EXPECT_LT(peakAt, from + 2 * 4410);
        }
    }
    for (const char* big : {"Explosion_001d", "bakuhatu2", "Bom05", "the ship's death"})
        for (const char* other : {"Shot_019", "Shot_023", "Camera02", "atack1b2", "Fe4", "Boost"})
            EXPECT_GT(loud[big], loud[other]) << big << " against " << other;
}

// The samples of the stage and the boss music.
std::vector<std::vector<int16_t>> StageMusic() {
    return {WaveSamples("Data\\BGM\\pcm\\TalviK_Let be action begin.wav"),
            WaveSamples("Data\\BGM\\pcm\\Talvik_attack satellite of tulip.wav")};
}

// Copies of an effect started together in one mixer buffer, `buffer` buffers after the first.
struct StackPart {
    std::string name;
    int copies;
    int buffer = 0;
};

// The most samples at full scale within any one second when the stack `parts`, each `gain` times
// as loud as it is, is laid over the music at any buffer of its loops, as a share of the second.
double WorstClampedShare(const std::vector<StackPart>& parts, double gain, const std::vector<std::vector<int16_t>>& music) {
    const size_t second = 2 * 44100, buffer = 2 * 5292;
    std::vector<double> stack;
    for (const StackPart& p : parts) {
        const std::vector<int16_t> x = WaveSamples("Data\\SE\\" + p.name + ".wav");
        const size_t at = p.buffer * buffer;
        if (stack.size() < at + x.size()) stack.resize(at + x.size(), 0.0);
        for (size_t i = 0; i < x.size(); ++i) stack[at + i] += gain * p.copies * x[i];
    }
    size_t worst = 0;
    std::vector<char> clamped(stack.size());
    for (const auto& m : music)
        for (size_t o = 0; o < m.size(); o += buffer) {
            size_t inSecond = 0;
            for (size_t i = 0; i < stack.size(); ++i) {
                const double v = stack[i] + m[(o + i) % m.size()];
                clamped[i] = v > 32767 || v < -32768;
                inSecond += clamped[i];
                if (i >= second) inSecond -= clamped[i - second];
                worst = std::max(worst, inSecond);
            }
        }
    return (double)worst / (double)second;
}

// The stacks the game starts over the music, with the effects 1 dB louder than they are: a median
// stack stays within 0.1 % of a second at full scale, a ship's burst or death (twelve small
// explosions at once) within 0.2 %, and the mid-boss's missile salvos (as many launches in each of
// two buffers in a row as ever start in one) within 0.5 %. The 99th percentile and the maximum
// stacks may clamp, but no more than 10 % of a second. The boss's last blast fills the mixer's voices
// with small explosions within two or three buffers, with Bom05: as the demo plays it (24, 48 and
// 24 copies in three buffers in a row) within 8 %, and in the worst way the buffers can fall (48
// and 47 in two) within 10 %.
TEST_F(DataTest, StacksOverTheMusicClampOnlyAtTheBiggestMoments) {
    const std::vector<std::vector<int16_t>> music = StageMusic();
    for (const auto& m : music) ASSERT_GT(m.size(), 2u * 44100);
    const double margin = std::pow(10.0, 1.0 / 20);
    struct Moment { std::string what; std::vector<StackPart> parts; double allowed; };
    std::vector<Moment> moments;
    for (const EffectStack& e : kEffectStacks) {
        moments.push_back({std::string(e.name) + " median", {{e.name, e.median}}, 0.001});
        moments.push_back({std::string(e.name) + " 99th percentile", {{e.name, e.p99}}, 0.10});
        moments.push_back({std::string(e.name) + " maximum", {{e.name, e.max}}, 0.10});
    }
    int salvo = 0;
    for (const EffectStack& e : kEffectStacks)
        if (std::string(e.name) == "bakuhatu2") salvo = e.max;
    moments.push_back({"a ship's burst", {{"Explosion_001d", 12}}, 0.002});
    moments.push_back({"a missile salvo", {{"bakuhatu2", salvo}, {"bakuhatu2", salvo, 1}}, 0.005});
    moments.push_back({"the boss's last blast",
                       {{"Bom05", 1}, {"Explosion_001d", 24}, {"Explosion_001d", 48, 1}, {"Explosion_001d", 24, 2}},
                       0.08});
    moments.push_back({"the last blast, worst buffers", {{"Bom05", 1}, {"Explosion_001d", 48}, {"Explosion_001d", 47, 1}}, 0.10});
    for (const Moment& mo : moments) {
        const double share = WorstClampedShare(mo.parts, margin, music);
        std::printf("%-30s worst over the music %7.3f %% clamped (allowed %.1f %%)\n", mo.what.c_str(), 100 * share,
                    100 * mo.allowed);
        EXPECT_LE(share, mo.allowed) << mo.what;
    }
}

void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> u = 1;
            for (size_t k = 0; k < len / 2; ++k, u *= w) {
                const std::complex<double> x = a[i + k], y = a[i + k + len / 2] * u;
                a[i + k] = x + y;
                a[i + k + len / 2] = x - y;
            }
        }
    }
}

// The tones of the homing volley (a sawtooth), the player's shot (a pulse wave) and the mid-boss's
// jet (a sawtooth over noise) are band-limited: a plain ramp or pulse folds its harmonics back from
// above half the sample rate and leaves energy all over the top of the band.
TEST_F(DataTest, TonesHaveNoFoldedHarmonics) {
    for (const char* name : {"Shot_023", "Shot_019", "Boost"}) {
        std::vector<int16_t> s = WaveSamples(std::string("Data\\SE\\") + name + ".wav");
        const size_t n = 2048;
        ASSERT_GE(s.size(), 2 * n) << name;
        double top = 0, all = 0;
        for (size_t at = 0; at + 2 * n <= s.size(); at += n) {  // left channel, half-overlapping frames
            std::vector<std::complex<double>> a(n);
            for (size_t i = 0; i < n; ++i) a[i] = s[at + 2 * i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / n));
            Fft(a);
            for (size_t k = 1; k < n / 2; ++k) {
                all += std::norm(a[k]);
                if (k * 44100.0 / n > 19500) top += std::norm(a[k]);
            }
        }
        ASSERT_GT(all, 0) << name;
        const double db = 10 * std::log10(std::max(top, 1e-300) / all);
        std::printf("%-10s energy above 19.5 kHz: %.1f dB\n", name, db);
        EXPECT_LT(db, -60.0) << name;
    }
}

TEST_F(DataTest, EveryMidiFileParsesAndLoopsFromItsSecondBar) {
    std::vector<std::string> files;
    ListFiles("Data/BGM/midi", ".mid", files);
    ASSERT_EQ(5u, files.size());
    for (auto& f : files) {
        dg::ParsedMidi pm;
        ASSERT_TRUE(dg::ParseMidi(dg::ReadFile(f), pm)) << f;
        EXPECT_EQ(1, pm.format) << f;
        EXPECT_LE(pm.tracks, 16) << f;
        EXPECT_GT(pm.division, 0) << f;
        // the player keeps whole beats per minute and whole milliseconds per beat
        EXPECT_EQ(0, 60000 % pm.tempoBpm) << f;
        const uint32_t bar = 4u * (uint32_t)pm.division;
        EXPECT_EQ(0u, pm.endTick % bar) << f;
        EXPECT_GE(pm.endTick / bar, 5u) << f;
        // notes on the drum channel and others; every note ends by the end of the song
        std::map<int, int> sounding;
        bool drums = false, others = false;
        for (const dg::MidiEvent& e : pm.events) {
            int kind = e.status & 0xF0, key = (e.status & 0x0F) * 128 + e.d1;
            if (kind == 0x90 && e.d2 > 0) { ++sounding[key]; ((e.status & 0x0F) == 9 ? drums : others) = true; }
            if (kind == 0x80 || (kind == 0x90 && e.d2 == 0)) --sounding[key];
        }
        for (auto& kv : sounding) EXPECT_EQ(0, kv.second) << f << " note " << kv.first;
        EXPECT_TRUE(drums) << f;
        EXPECT_TRUE(others) << f;
    }
}

// The game's MIDI player on a recording sink, driven by hand in 10 ms steps: each song plays to
// its end, and a second play starts one bar in, as the game's repeats do.
TEST_F(DataTest, EveryMidiFilePlaysThroughTheGamesPlayerAndRepeatsFromBarTwo) {
    struct NoTimer {
        static pf::UINT Start(pf::UINT, pf::LPTIMECALLBACK, std::uintptr_t) { return 1; }
        static void Stop(pf::UINT) {}
    };
    static const sr_SoundTimerHooks hooks = {NoTimer::Start, NoTimer::Stop};
    sr_SetSoundTimerHooks(&hooks);
    pf::MidiRecordSink sink;
    pf::midiOutSetSink(&sink);
    std::vector<std::string> files;
    ListFiles("Data/BGM/midi", ".mid", files);
    for (auto& f : files) {
        dg::ParsedMidi pm;
        ASSERT_TRUE(dg::ParseMidi(dg::ReadFile(f), pm)) << f;
        int notes = 0, firstBarNotes = 0;
        for (const dg::MidiEvent& e : pm.events)
            if ((e.status & 0xF0) == 0x90 && e.d2 > 0) {
                ++notes;
                if (e.tick < 4u * (uint32_t)pm.division) ++firstBarNotes;
            }
        sink.Clear();
        auto* s = static_cast<sr_SoundOut_MIDI*>(CreateSoundOut(0, f.c_str()));
        ASSERT_NE(nullptr, s) << f;
        EXPECT_EQ(pm.tracks, s->GetTrackCount()) << f;
        s->Play(2);
        const double songMs = pm.endTick * 60000.0 / ((double)pm.tempoBpm * pm.division);
        int steps = 0;
        while (sr_SoundOut_MIDI::CurrentSong() == s && steps < 100000) { s->Tick(10); ++steps; }
        EXPECT_EQ(nullptr, sr_SoundOut_MIDI::CurrentSong()) << f;
        int played = 0;
        for (pf::DWORD m : sink.ShortMessages())
            if ((m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) > 0) ++played;
        EXPECT_EQ(2 * notes - firstBarNotes, played) << f;
        const double barMs = 240000.0 / pm.tempoBpm;
        EXPECT_NEAR(2 * songMs - barMs, steps * 10.0, 40.0) << f;
        s->Release();
    }
    pf::midiOutSetSink(nullptr);
    sr_SetSoundTimerHooks(nullptr);
}

double DecodeSeconds(const std::string& path, int& rate, int& channels) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
    double seconds = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        int si = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (si >= 0) {
            const AVCodec* codec = avcodec_find_decoder(fmt->streams[si]->codecpar->codec_id);
            AVCodecContext* cc = codec ? avcodec_alloc_context3(codec) : nullptr;
            if (cc && avcodec_parameters_to_context(cc, fmt->streams[si]->codecpar) >= 0 && avcodec_open2(cc, codec, nullptr) >= 0) {
                AVPacket* pkt = av_packet_alloc();
                AVFrame* fr = av_frame_alloc();
                int64_t samples = 0;
                bool bad = false;
                while (av_read_frame(fmt, pkt) >= 0) {
                    if (pkt->stream_index == si) {
                        if (avcodec_send_packet(cc, pkt) < 0) bad = true;
                        while (avcodec_receive_frame(cc, fr) == 0) samples += fr->nb_samples;
                    }
                    av_packet_unref(pkt);
                }
                avcodec_send_packet(cc, nullptr);
                while (avcodec_receive_frame(cc, fr) == 0) samples += fr->nb_samples;
                rate = cc->sample_rate;
                channels = cc->ch_layout.nb_channels;
                if (!bad && rate > 0) seconds = (double)samples / rate;
                av_frame_free(&fr);
                av_packet_free(&pkt);
            }
            avcodec_free_context(&cc);
        }
    }
    avformat_close_input(&fmt);
    return seconds;
}

TEST_F(DataTest, EveryWmaDecodesToTheLengthOfItsWave) {
    const char* tracks[] = {"Talvik_end of Pellin", "TalviK_Let be action begin", "Talvik_attack satellite of tulip",
                            "morva_clear", "Talvik_end"};
    for (const char* t : tracks) {
        int rate = 0, ch = 0;
        double s = DecodeSeconds(Host(std::string("Data\\BGM\\wma\\") + t + ".wma"), rate, ch);
        long long wavBytes = pf::GetFileSize((std::string("Data\\BGM\\pcm\\") + t + ".wav").c_str());
        double wavSeconds = (wavBytes - 44) / 4.0 / 44100.0;
        EXPECT_EQ(44100, rate) << t;
        EXPECT_EQ(2, ch) << t;
        EXPECT_NEAR(wavSeconds, s, 0.2) << t;
    }
}

// ---------------------------------------------------------------- stage script
TEST_F(DataTest, StageScriptKeepsTheStageRules) {
    std::vector<uint8_t> raw = dg::ReadFile(Host("Data\\Map\\Stage_01.psq"));
    ASSERT_FALSE(raw.empty());
    ASSERT_LE(raw.size(), 65536u);
    std::string text(raw.begin(), raw.end());
    // CR LF line ends; a colon only at the start of a label line (any other colon makes a label)
    size_t start = 0;
    std::set<int> initialised;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        ASSERT_NE(std::string::npos, nl);
        ASSERT_GT(nl, start);
        EXPECT_EQ('\r', text[nl - 1]);
        std::string line = text.substr(start, nl - 1 - start);
        size_t colon = line.find(':');
        EXPECT_TRUE(colon == std::string::npos || colon == 0) << line;
        // registers are set before they are read (they keep their values between games)
        if (line.rfind("reg", 0) == 0) {
            int r = std::atoi(line.c_str() + 3);
            if (line.find('=') != std::string::npos) {
                initialised.insert(r);
            } else {
                EXPECT_TRUE(initialised.count(r)) << line;
            }
        }
        if (line.rfind("if reg", 0) == 0) {
            EXPECT_TRUE(initialised.count(std::atoi(line.c_str() + 6))) << line;
        }
        start = nl + 1;
    }

    // Run the script against a model of the stage's timeline: one command a tick, waits, the
    // self-ending scenes 1 (511 ticks), 4 (trigger up to 75 ticks, then 401), 7 (121), 10 (1101),
    // and stg_waitenemyzero taken as a fight of assumed length.
    for (int trigger : {0, 75}) {
        sr_Script script(Host("Data\\Map\\Stage_01.psq").c_str());
        ASSERT_TRUE(script.IsValid());
        sr_ScriptCommand cmd;
        long tick = 1;           // the script's first command comes on play tick 1
        int scene = 1;           // scene 1 is entered on tick 1 and runs from tick 2
        long sceneStart = 2;
        int nextScenes = 0, waitZero = 0, enemiesInScene1 = 0;
        std::map<int, long> sceneLength;
        const long selfLength[11] = {0, 511, 0, 0, 401 + trigger, 0, 0, 121, 0, 0, 1101};
        auto advanceSelf = [&](long now) {
            while (selfLength[scene] && now >= sceneStart + selfLength[scene] && scene < 10) {
                sceneLength[scene] = selfLength[scene];
                sceneStart += selfLength[scene];
                ++scene;
            }
        };
        bool idle = false;
        for (int guard = 0; guard < 5000 && !idle; ++guard) {
            advanceSelf(tick);
            int r = script.GetCommand(&cmd);
            ASSERT_EQ(0, r) << "the script must neither fail nor end (tick " << tick << ")";
            switch (cmd.code) {
                case SR_CMD_WAIT:
                    if (scene == 10) idle = true;
                    tick += cmd.ints[0] + 1;
                    break;
                case SR_CMD_STG_NEXTSCENE:
                    EXPECT_TRUE(scene == 2 || scene == 3 || scene == 5 || scene == 6 || scene == 8 || scene == 9)
                        << "stg_nextscene in scene " << scene << " at tick " << tick << " (trigger " << trigger << ")";
                    sceneLength[scene] = tick - sceneStart;
                    ++scene; ++nextScenes;
                    sceneStart = tick + 1;
                    tick += 1;
                    break;
                case SR_CMD_STG_WAITENEMYZERO:
                    ++waitZero;
                    EXPECT_TRUE(scene == 6 || scene == 9) << "waiting for zero enemies in scene " << scene;
                    tick += scene == 6 ? 1500 : 5000;
                    break;
                case SR_CMD_STG_ADDENEMY:
                case SR_CMD_STG_ADDENEMYRAND:
                    if (scene == 1) ++enemiesInScene1;
                    if (cmd.code == SR_CMD_STG_ADDENEMY) {
                        const std::set<int> types = {1, 2, 3, 4, 101, 102, 104, 105, 106, 201, 202, 900, 901};
                        EXPECT_TRUE(types.count(cmd.ints[0])) << cmd.ints[0];
                        if (cmd.ints[0] < 900) {
                            EXPECT_LE(std::fabs(cmd.reals[0]), 12.0);
                            EXPECT_LE(std::fabs(cmd.reals[1]), 9.0);
                        }
                    }
                    tick += 1;
                    break;
                default:
                    ADD_FAILURE() << "command 0x" << std::hex << cmd.code << " is taken and dropped";
                    tick += 1;
            }
        }
        EXPECT_TRUE(idle) << "the script ends in its idle loop";
        std::printf("trigger %d: scenes 2 %ld, 3 %ld, 5 %ld, 8 %ld ticks; idle from tick %ld\n", trigger, sceneLength[2],
                    sceneLength[3], sceneLength[5], sceneLength[8], tick);
        EXPECT_EQ(6, nextScenes);
        EXPECT_EQ(2, waitZero);
        EXPECT_EQ(0, enemiesInScene1);
        EXPECT_GE(sceneLength[2], 390) << "caption 1 plays 390 ticks";
        EXPECT_GE(sceneLength[3], 1200) << "the road has turned and settled";
        EXPECT_GE(sceneLength[5], 1200) << "the fog has opened";
        EXPECT_GE(sceneLength[8], 390) << "caption 4 plays 390 ticks";
        EXPECT_LE(tick, 21000) << "a replay with a continue still fits";
    }
}

// ---------------------------------------------------------------- determinism
// The digest of a run folder's Data, as scripts/data-digest.sh prints it for any build.
std::string DataDigest(const std::string& runDir) {
    FILE* p = popen(("bash '" DATA_DIGEST_SCRIPT "' '" + runDir + "'").c_str(), "r");
    if (!p) return "";
    char buf[128] = {};
    std::string digest = std::fgets(buf, sizeof buf, p) ? std::string(buf, strcspn(buf, " \n")) : "";
    pclose(p);
    return digest;
}

TEST_F(DataTest, GeneratingAgainGivesTheSameBytes) {
    // Two more generations side by side, each in processes of its own, on a machine as loaded as a
    // build makes it: both must give the build's own bytes, file for file.
    char tmpl[] = "/tmp/talvik-data-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    const std::string runs[2] = {std::string(tmpl) + "/a", std::string(tmpl) + "/b"};
    // the generators write separate parts of the folder, so they run side by side; the late ones
    // read what the others wrote and run after them
    int count = 0;
    std::string failures;
    for (std::string list : {std::string(DATA_GENERATORS), std::string(DATA_LATE_GENERATORS)}) {
        std::string cmd = "export ASAN_OPTIONS=detect_leaks=0; ";
        size_t pos = 0;
        while (pos < list.size()) {
            size_t sep = list.find('|', pos);
            std::string exe = list.substr(pos, sep - pos);
            pos = sep == std::string::npos ? list.size() : sep + 1;
            if (exe.empty()) continue;
            for (const std::string& run : runs)
                cmd += "('" + exe + "' '" + run + "/Data' >/dev/null || echo failed " + exe + ") & ";
            ++count;
        }
        cmd += "wait";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(nullptr, p);
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) failures += buf;
        pclose(p);
    }
    EXPECT_EQ("", failures);
    EXPECT_GE(count, 5);
    std::vector<std::string> a;
    ListFiles("Data", "", a);
    for (const std::string& run : runs) {
        std::vector<std::string> b;
        ListFiles(run + "/Data", "", b);
        ASSERT_EQ(a.size(), b.size()) << run;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].substr(a[i].find("Data/")), b[i].substr(b[i].find("Data/")));
            EXPECT_TRUE(dg::ReadFile(a[i]) == dg::ReadFile(b[i])) << a[i] << " differs in " << run;
        }
    }
    const std::string digest = DataDigest(".");
    EXPECT_EQ(64u, digest.size());
    EXPECT_EQ(digest, DataDigest(runs[0]));
    EXPECT_EQ(digest, DataDigest(runs[1]));
    std::printf("Data digest: %s (%zu files)\n", digest.c_str(), a.size());
    RecordProperty("DataDigest", digest);
    std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
}

} // namespace
