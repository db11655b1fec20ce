// Media files (and, in name, audio-CD tracks) played through the media control interface.
//
// Repeats are driven by the interface's completion notifications, which arrive as window messages
// at one hidden window shared by every object of the class, on the main thread through the
// program's message pump. CD tracks are named "cdtrack::N" or "cdaudio::N" (any case).
#pragma once
#include <cstdint>

#include "pf_mci.h"
#include "sr_List.h"
#include "sr_SoundOut.h"

class sr_SoundOut_MCI : public sr_SoundOut {
 public:
  explicit sr_SoundOut_MCI(const char* name);

  bool IsValid() override;
  const char* GetClassName() override { return "sr_SoundOut_MCI"; }
  virtual ~sr_SoundOut_MCI();
  std::int32_t Open(const char* name) override;
  std::int32_t Release() override;
  std::int32_t Play(std::int32_t count) override;
  std::int32_t PlayAndRelease(std::int32_t count) override;

  // The hidden window's procedure.
  static pf::LRESULT NotifyProc(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wParam, pf::LPARAM lParam);
  static pf::HWND NotifyWindow();

  // Read access for tests and tools.
  pf::MCIDEVICEID GetDevice() const { return m_device; }
  std::int32_t GetCount() const { return m_count; }
  std::int32_t GetTrack() const { return m_track; }
  pf::DWORD GetPlayFlags() const { return m_playFlags; }
  const pf::MCI_PLAY_PARMS& GetPlayParams() const { return m_play; }

 private:
  void Restart();

  std::uint8_t m_open;
  pf::MCIDEVICEID m_device;
  pf::MCI_PLAY_PARMS m_play;
  pf::DWORD m_playFlags;
  std::int32_t m_track;
  std::int32_t m_count;
  std::uint8_t m_release;
  char m_errorText[320];  // the logged message, kept as the object's last error
};

// Replaces the command interface for tests (null: the platform's mciSendCommand).
using sr_MciSendCommandFn = pf::MCIERROR (*)(pf::MCIDEVICEID, pf::UINT, pf::DWORD_PTR, pf::DWORD_PTR);
void sr_SetMciSendCommand(sr_MciSendCommandFn fn);
