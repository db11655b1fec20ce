// Module loading over dlopen.
#include "pf_module.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "pf_file.h"

namespace pf {
namespace {
// Per thread, so each thread sees only its own last failure, and LastModuleError's pointer lasts
// until that thread loads again.
thread_local std::string t_lastError;

void* TryOpen(const std::string& path) {
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* e = ::dlerror();
    t_lastError = e != nullptr ? e : "dlopen failed";
  }
  return h;
}
}  // namespace

HMODULE LoadLibraryA(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  t_lastError.clear();
  std::string n(name);
  std::size_t len = n.size();
  // Only ".dll" or ".DLL" is mapped: "sound.DLL" becomes "sound.so", "sound.Dll" stays.
  if (len > 4 && (n.compare(len - 4, 4, ".dll") == 0 || n.compare(len - 4, 4, ".DLL") == 0)) n = n.substr(0, len - 4) + ".so";
  bool bare = n.find('/') == std::string::npos && n.find('\\') == std::string::npos;
  void* h = nullptr;
  if (bare) {
    h = TryOpen(ProgramFolder() + "/" + n);
    // "./" is needed because dlopen runs a name without a slash through the library search instead
    // of the working directory.
    if (h == nullptr) h = TryOpen(ResolvePath(n.c_str()).insert(0, "./"));
    if (h == nullptr) h = TryOpen(n);
  } else {
    std::string resolved = ResolvePath(n.c_str());
    // Same reason: a resolved name without a slash would go through the library search.
    if (resolved.find('/') == std::string::npos) resolved.insert(0, "./");
    h = TryOpen(resolved);
  }
  if (h != nullptr) t_lastError.clear();
  return reinterpret_cast<HMODULE>(h);
}

void* GetProcAddress(HMODULE module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  ::dlerror();
  return ::dlsym(reinterpret_cast<void*>(module), name);
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) return FALSE_;
  return ::dlclose(reinterpret_cast<void*>(module)) == 0 ? TRUE_ : FALSE_;
}

const char* LastModuleError() { return t_lastError.c_str(); }

}  // namespace pf
