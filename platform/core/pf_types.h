// Basic types shared by the whole platform layer.
// The layer stands in for the system interfaces the game was written against; its
// operations keep the names and the result conventions of the calls they replace.
#pragma once
#include <cstdint>
#include <cstddef>

namespace pf {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = int;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct WindowObject;              // a top-level window (defined by the window backend)
using HWND = WindowObject*;

struct ModuleObject;              // a loaded shared library
using HMODULE = ModuleObject*;

struct DeviceContextObject;       // a device context (a window's or a memory bitmap's)
using HDC = DeviceContextObject*;
using HINSTANCE = HMODULE;        // the module a window class belongs to
struct MenuObject;
using HMENU = MenuObject*;
struct IconObject;
using HICON = IconObject*;
struct BrushObject;
using HBRUSH = BrushObject*;
using SHORT = std::int16_t;
using ATOM = std::uint16_t;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
struct POINT {
  LONG x;
  LONG y;
};

constexpr BOOL TRUE_ = 1;
constexpr BOOL FALSE_ = 0;

}  // namespace pf
