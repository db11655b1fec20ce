// For sanitizer builds of the programs that draw through GL: Mesa's software driver keeps allocations until
// the process ends and is unloaded with the context, so the leak checker would report them from an unknown
// module. The driver is kept loaded and its own allocations are not reported; everything else still is.
#include <dlfcn.h>

#include <initializer_list>

namespace {

struct KeepDriverLoaded {
    KeepDriverLoaded() {
        for (const char* lib : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libEGL_mesa.so.0", "libGLX_mesa.so.0"})
            dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    }
} keep;

}  // namespace

extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libEGL_mesa\nleak:libGLX_mesa\nleak:libglapi\nleak:libLLVM\n";
}
