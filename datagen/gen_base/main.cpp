// Writes the text and settings part of the Data folder: the stage script, the settings file and
// the folders the game writes into (the title's demo is recorded by dg_demo).
#include "dg_util.h"
#include "stage_script.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) { std::fprintf(stderr, "usage: %s <Data folder>\n", argv[0]); return 2; }
    std::string root = argv[1];
    bool ok = true;
    ok &= dg::WriteText(dg::DataPath(root, "Map\\Stage_01.psq"), dg::StageScript());
    ok &= dg::WriteText(dg::DataPath(root, "System\\config.dat"), dg::DefaultConfig());
    ok &= dg::MakeDirs(dg::DataPath(root, "BGM\\Dummy"));
    // Screenshots go to the folder ScreenShot beside Data (the game's working folder).
    ok &= dg::MakeDirs(root + "/../ScreenShot");
    return ok ? 0 : 1;
}
