// The size an X window really has, asked of the X server. Kept apart from the device's sources:
// Xlib's headers define names (None, Status, Bool ...) that would clash with ours.
#include <SDL.h>
#include <SDL_syswm.h>

namespace pf::d3d9impl {

// Declared for the device in pf_d3d9_impl.h, which is not included here.
bool XWindowSize(SDL_Window* window, int* width, int* height);

bool XWindowSize(SDL_Window* window, int* width, int* height) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth)) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
#else
  (void)window;
  (void)width;
  (void)height;
  return false;
#endif
}

}  // namespace pf::d3d9impl
