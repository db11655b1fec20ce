// Fixture models of the second group, the mid-boss and the boss (boxes, the boss body
// with its named parts "Gun1", "Ring" and "Ring2"), written into the enemy tests'
// temporary Data folder before the world loads its models.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CObject_Base.h"
#include "CObject_World.h"
#include "EnemyTestEnv.h"
#include "sr_List.h"
#include "sr_StoWriter.h"

namespace bosstest {

struct Part {
    const char* name;
    float cx, cz;        // centre
    float hx, hy, hz;    // half sizes
};

// One STOv3 file with a box mesh per part (the first part is the root of the model).
inline void WriteParts(const std::string& path, const std::vector<Part>& parts)
{
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    sr_StoFile file;
    file.materials.push_back(sr_StoMaterial{});
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const Part& part : parts) {
        sr_StoMesh mesh;
        mesh.name = part.name;
        for (int i = 0; i < 8; ++i) {
            sr_StoVertex v;
            v.x = (part.cx + ((i & 1) ? part.hx : -part.hx)) * 100;
            v.y = ((i & 2) ? part.hy : -part.hy) * 100;
            v.z = (part.cz + ((i & 4) ? part.hz : -part.hz)) * 100;
            mesh.vertices.push_back(v);
        }
        for (const auto& f : faces) mesh.faces.push_back({f[0], f[1], f[2]});
        mesh.palette.push_back(12);
        file.meshes.push_back(mesh);
    }
    std::string error;
    ASSERT_EQ(sr_StoWrite(path.c_str(), file, &error), 1) << error;
}

enum Omit { OMIT_NONE = 0, OMIT_WING2 = 1, OMIT_GUN = 2, OMIT_POD_RIGHT = 4, OMIT_D05 = 8 };

inline void WriteModels(int omit)
{
    using enemytest::WriteBox;
    WriteBox("Data/Model/Enemy_04.sto", 0.8f, 0.5f, 1.0f);
    WriteBox("Data/Model/Enemy_d04.sto", 0.9f, 0.5f, 1.1f);
    if (!(omit & OMIT_D05)) WriteBox("Data/Model/Enemy_d05.sto", 2.5f, 0.7f, 3.5f);
    WriteBox("Data/Model/Enemy_d06.sto", 2.5f, 0.7f, 2.5f);
    WriteBox("Data/Model/enemy_h01.sto", 1.2f, 0.7f, 1.5f);
    WriteBox("Data/Model/enemy_h01_podL.sto", 0.3f, 0.3f, 0.6f);
    if (!(omit & OMIT_POD_RIGHT)) WriteBox("Data/Model/enemy_h01_podR.sto", 0.3f, 0.3f, 0.6f);
    WriteParts("Data/Model/enemy_h02.sto", {{"hull", 0, 0, 1.0f, 0.7f, 1.5f}, {"Ring", 0, 0, 1.6f, 0.1f, 1.6f}});
    WriteBox("Data/Model/enemy_y01.sto", 2.0f, 0.7f, 2.4f);
    std::vector<Part> body = {{"hull", 0, 0, 1.5f, 0.8f, 2.0f}};
    if (!(omit & OMIT_GUN)) body.push_back({"Gun1", 0, 0, 0.4f, 0.4f, 0.8f});
    body.push_back({"Ring", 0, 0, 2.2f, 0.1f, 2.2f});
    body.push_back({"Ring2", 0, 0, 1.9f, 0.1f, 1.9f});
    WriteParts("Data/Model/Boss_01.sto", body);
    for (int i = 1; i <= 4; ++i) {
        if (i == 2 && (omit & OMIT_WING2)) continue;
        WriteBox("Data/Model/Boss_01_wing" + std::to_string(i) + ".sto", 1.0f, 0.1f, 0.6f);
    }
}

// The enemy tests' environment with this folder's models, a world and the player.
inline std::unique_ptr<enemytest::Env> MakeEnv(int omit = OMIT_NONE, bool withPlayer = true)
{
    auto env = std::make_unique<enemytest::Env>();
    WriteModels(omit);
    env->MakeWorld(withPlayer);
    return env;
}

template <class T>
int CountOf(sr_List* head)
{
    int n = 0;
    for (sr_List* p = head->GetNext(); p; p = p->GetNext())
        if (dynamic_cast<T*>(static_cast<CObject_Base*>(p))) ++n;
    return n;
}

}  // namespace bosstest
