// The media control interface: media files (WMA, WAV, and whatever else the media libraries
// decode) opened as devices by name and played through the process's audio output.
//
// Commands follow mciSendCommand: open (by file element; the "cdaudio" device type has no device
// here and fails), set (time format), seek to start, play with notify, stop, close, close all.
// A play with MCI_NOTIFY posts MM_MCINOTIFY to the window in its callback field when it ends:
// wParam is the notification code, lParam the device id. The post goes through the function set
// by mciSetNotifyPoster and may come from the audio thread; it must only queue the message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pf_mmsystem.h"

namespace pf {

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;

constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_SEEK = 0x0807;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_SET = 0x080D;

constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
constexpr DWORD MCI_SEEK_TO_START = 0x00000100;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x00000400;

constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_FORMAT_TMSF = 10;

constexpr MCIDEVICEID MCI_ALL_DEVICE_ID = 0xFFFFFFFFu;

constexpr UINT MM_MCINOTIFY = 0x3B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 0x0002;
constexpr WPARAM MCI_NOTIFY_ABORTED = 0x0004;
constexpr WPARAM MCI_NOTIFY_FAILURE = 0x0008;

// Error results (0 is success).
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = 266;
constexpr MCIERROR MCIERR_OUT_OF_MEMORY = 264;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = 275;
constexpr MCIERROR MCIERR_INVALID_FILE = 296;
constexpr MCIERROR MCIERR_DEVICE_NOT_INSTALLED = 306;

struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};
struct MCI_OPEN_PARMS {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;
  const char* lpstrDeviceType;
  const char* lpstrElementName;
  const char* lpstrAlias;
};
struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};
struct MCI_SEEK_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTo;
};
struct MCI_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
};

// A track-minute-second-frame position (track in the lowest byte).
constexpr DWORD MCI_MAKE_TMSF(BYTE t, BYTE m, BYTE s, BYTE f) {
  return static_cast<DWORD>(t) | static_cast<DWORD>(m) << 8 | static_cast<DWORD>(s) << 16 |
         static_cast<DWORD>(f) << 24;
}

MCIERROR mciSendCommand(MCIDEVICEID device, UINT command, DWORD_PTR flags, DWORD_PTR params);

// Where completion notifications go. The program sets the main thread's message queue here
// (pf::PostMessage); without a poster notifications are dropped.
using MciNotifyPoster = BOOL (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void mciSetNotifyPoster(MciNotifyPoster poster);

// How element names are turned into paths. Without one, the platform's resolver (pf::ResolvePath:
// backslashes, case-insensitive components) is used.
using MciPathResolver = std::string (*)(const char* name);
void mciSetPathResolver(MciPathResolver resolver);

// Number of open media devices.
int mciOpenDeviceCount();

// Encodes interleaved 16-bit PCM as a WMA (version 2) file in an ASF container. Used by the data
// generators and by tests. False on any failure (the file may then be incomplete).
bool EncodeWmaFile(const char* path, const std::int16_t* pcm, std::size_t frames, int channels,
                   int rate, int bitRate);

// Decodes any media file the interface can open to interleaved 16-bit stereo at `rate`.
bool DecodeMediaFile(const char* path, int rate, std::vector<std::int16_t>* stereoOut);

}  // namespace pf
