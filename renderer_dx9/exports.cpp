// The plug-in's exports: three texts about the plug-in, its type, three entry points that do nothing, and the
// factory of the renderer.
#include <cstring>
#include <new>

#include "sr_DIB_D3D9.h"
#include "sr_Exception.h"

#define SR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The plug-in's own guard keeps its exception filter installed.
sr_Exception g_Guard;

// Copies the text only when its length is below size - 1 (one byte more than the text and its zero is asked).
int CopyText(const char* text, char* buffer, unsigned size) {
    if (!buffer) return -1;
    const std::size_t n = std::strlen(text);
    if (size == 0 || !(n < static_cast<std::size_t>(size) - 1)) return -1;
    std::memcpy(buffer, text, n + 1);
    return 1;
}

}  // namespace

// The framework's guard, built after the plug-in's own.
sr_Exception g_FrameworkGuard;

SR_EXPORT int get_explain(char* buffer, unsigned size) { return CopyText("DirectX9 Plug-in", buffer, size); }

SR_EXPORT int get_type() { return 0; }

SR_EXPORT int plug_in(std::uint32_t) { return 1; }

SR_EXPORT int get_copy(char* buffer, unsigned size) {
    return CopyText("sr_Canvas3D_DX9 renderer plug-in\nTalvik for Linux developers", buffer, size);
}

SR_EXPORT int get_version(char* buffer, unsigned size) { return CopyText("1.0", buffer, size); }

SR_EXPORT int initialize(std::uint32_t value) { return plug_in(value); }

SR_EXPORT int release(std::uint32_t value) { return plug_in(value); }

SR_EXPORT sr_Canvas3D* new_instance() { return new (std::nothrow) sr_DIB_D3D9; }
