#include "sr_RendererBinding.h"

#include <unistd.h>

#include <string>

#include "pf_file.h"
#include "pf_module.h"
#include "pf_startfolder.h"
#include "sr_ErrorLog.h"

const char* const kRendererPluginFile = "sr_Canvas3D_DX9.so";

namespace {

const char* const kFunction = "CreateCanvas3D_DX9";

// By bare name (the program's folder, then the working folder, then the system's search), else from the
// folder Plug-in below the working folder.
pf::HMODULE LoadPlugin() {
    pf::HMODULE lib = pf::LoadLibraryA("sr_Canvas3D_DX9.dll");
    if (!lib) lib = pf::LoadLibraryA("Plug-in\\sr_Canvas3D_DX9.dll");
    return lib;
}

void Log(const std::string& message) { WriteErrorLog(kFunction, message.c_str(), "ErrorLog.txt"); }

// The terminal's line on a plug-in that was not found: the places looked in, and the loader's word.
void TellNotFound() {
    char cwd[4096];
    std::string here = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
    std::string line = std::string("cannot load the renderer plug-in ") + kRendererPluginFile + ": looked beside the program in " +
                       pf::ProgramFolder() + ", in the working folder " + here + ", in the system's library path and in " +
                       here + "/Plug-in (" + pf::LastModuleError() + ")";
    pf::TerminalLine(line.c_str());
}

}  // namespace

sr_Canvas3D* CreateCanvas3D_DX9(pf::HWND window, int width, int height, std::uint32_t vsync) {
    pf::HMODULE lib = LoadPlugin();
    if (!lib) {
        TellNotFound();
        Log(std::string("DLLが利用できません -> ") + kRendererPluginFile);
        return nullptr;
    }
    using Factory = sr_Canvas3D* (*)();
    Factory factory = reinterpret_cast<Factory>(pf::GetProcAddress(lib, "new_instance"));
    if (!factory) {
        // The library stays loaded.
        Log(std::string("DLLの構造が不正です -> ") + kRendererPluginFile);
        return nullptr;
    }
    sr_Canvas3D* renderer = factory();
    if (!renderer) {
        pf::FreeLibrary(lib);
        Log("D3Dのインスタンス作成に失敗");
        return nullptr;
    }
    if (renderer->Create3D(window, width, height, vsync) != 1) {
        delete renderer;
        pf::FreeLibrary(lib);
        Log("D3Dのインスタンス初期化に失敗");
        return nullptr;
    }
    renderer->SetPluginModule(lib);
    return renderer;
}
