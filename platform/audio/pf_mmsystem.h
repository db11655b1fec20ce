// Result codes and handles shared by the wave-out, MIDI-out and media-control interfaces.
#pragma once
#include "pf_time.h"  // MMSYSERR_INVALPARAM
#include "pf_types.h"

namespace pf {

using MMRESULT = UINT;
using DWORD_PTR = std::uintptr_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
// MMSYSERR_BADDEVICEID (2) is declared by the joystick interface (pf_window.h); a bad device id
// gives that value here too.
constexpr MMRESULT kMmBadDeviceId = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;
constexpr MMRESULT MIDIERR_UNPREPARED = 64;
constexpr MMRESULT MIDIERR_STILLPLAYING = 65;

// Callback kinds of the open calls; only "no callback" is supported.
constexpr DWORD CALLBACK_NULL = 0x00000000;

}  // namespace pf
