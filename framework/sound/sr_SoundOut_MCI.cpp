/*
 * Plays media files through the media control interface and repeats them on its completion
 * notifications. The first object registers a window class and creates one hidden window whose
 * procedure, NotifyProc, receives every object's notifications; each object appends itself to a
 * registry list so a notification's device id can be mapped back to its object. Play and
 * PlayAndRelease store a repeat count and start playback with notify; each successful notification
 * lowers the count and either restarts or, at zero with the release flag, releases the object. The
 * last object destroyed closes all devices and removes the window.
 */
#include "sr_SoundOut_MCI.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pf_window.h"

namespace {

constexpr const char* kClassName = "SORREL_MCI_WINDOW";

int s_instances = 0;
pf::HWND s_window = nullptr;
sr_List s_registry;  // value nodes after the head: every live object
// sr_SetMciSendCommand replaces this; every Send goes through it.
sr_MciSendCommandFn s_send = pf::mciSendCommand;

pf::MCIERROR Send(pf::MCIDEVICEID id, pf::UINT cmd, pf::DWORD_PTR flags, void* params) {
  return s_send(id, cmd, flags, reinterpret_cast<pf::DWORD_PTR>(params));
}

}  // namespace

void sr_SetMciSendCommand(sr_MciSendCommandFn fn) { s_send = fn ? fn : pf::mciSendCommand; }

sr_SoundOut_MCI::sr_SoundOut_MCI(const char* name)
    : m_open(0), m_device(0), m_play{}, m_playFlags(0), m_track(-1), m_count(0), m_release(0), m_errorText{} {
  if (s_instances++ == 0 && !s_window) {
    pf::WNDCLASSEXA cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = NotifyProc;
    cls.lpszClassName = kClassName;
    pf::RegisterClassExA(&cls);
    s_window = pf::CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // The interface's notifications go to the main thread's queue, for this window.
    pf::mciSetNotifyPoster(pf::PostMessageA);
  }
  // The registry is how NotifyProc finds this object; the destructor removes the entry.
  s_registry.AppendValue(reinterpret_cast<sr_ListValue>(this));
  m_open = 0;
  Open(name);
}

sr_SoundOut_MCI::~sr_SoundOut_MCI() {
  if (--s_instances == 0) {
    pf::MCI_GENERIC_PARMS p{};
    // Only when the last object goes are all devices closed and the window destroyed.
    Send(pf::MCI_ALL_DEVICE_ID, pf::MCI_CLOSE, pf::MCI_WAIT, &p);
    if (s_window) pf::DestroyWindow(s_window);
    pf::UnregisterClassA(kClassName, nullptr);
    s_window = nullptr;
  }
  sr_List* node = s_registry.Find(reinterpret_cast<sr_ListValue>(this));
  // The list head itself is never deleted.
  if (node && node != &s_registry) node->Delete();
}

pf::HWND sr_SoundOut_MCI::NotifyWindow() { return s_window; }

std::int32_t sr_SoundOut_MCI::Open(const char* name) {
  if (!name) name = "";
  // Notifications for this play go to the shared window.
  m_play.dwCallback = reinterpret_cast<pf::DWORD_PTR>(s_window);
  m_play.dwFrom = 0;
  m_play.dwTo = 0;
  char head[10] = {};
  // Only the first nine characters, lower-cased, are compared, so "CDTrack::5" matches while a
  // shorter name never does.
  for (int i = 0; i < 9 && name[i]; ++i) head[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  pf::MCI_OPEN_PARMS open{};
  pf::MCIERROR err;
  if (std::strcmp(head, "cdtrack::") == 0 || std::strcmp(head, "cdaudio::") == 0) {
    open.lpstrDeviceType = "cdaudio";
    err = Send(0, pf::MCI_OPEN, pf::MCI_OPEN_TYPE, &open);
    // "cdtrack::5" plays from track 5 to the start of track 6; track 255 wraps its end to track 0.
    m_track = std::atoi(name + 9);
    if (!err) {
      pf::MCI_SET_PARMS set{};
      set.dwTimeFormat = pf::MCI_FORMAT_TMSF;
      Send(open.wDeviceID, pf::MCI_SET, pf::MCI_SET_TIME_FORMAT, &set);
    }
    m_playFlags = pf::MCI_NOTIFY | pf::MCI_FROM | pf::MCI_TO;
    m_play.dwFrom = pf::MCI_MAKE_TMSF(static_cast<pf::BYTE>(m_track), 0, 0, 0);
    m_play.dwTo = pf::MCI_MAKE_TMSF(static_cast<pf::BYTE>((m_track + 1) % 256), 0, 0, 0);
  } else {
    open.lpstrElementName = name;
    err = Send(0, pf::MCI_OPEN, pf::MCI_OPEN_ELEMENT, &open);
    m_track = -1;
    m_playFlags = pf::MCI_NOTIFY;
  }
  // A device id of 0 on failure keeps IsValid false.
  m_device = err ? 0 : open.wDeviceID;
  if (err) {
    std::snprintf(m_errorText, sizeof m_errorText, "MCIデバイスのオープンに失敗 -> %s", name);
    return Error(m_errorText, 0);
  }
  m_open = 1;
  return 1;
}

bool sr_SoundOut_MCI::IsValid() { return m_device != 0 && m_open && s_window && pf::IsWindow(s_window); }

std::int32_t sr_SoundOut_MCI::Release() {
  if (m_device) {
    pf::MCI_GENERIC_PARMS p{};
    Send(m_device, pf::MCI_CLOSE, 0, &p);
  }
  // The destructor removes the registry entry; the pointer must not be used afterwards.
  delete this;
  return 1;
}

void sr_SoundOut_MCI::Restart() {
  pf::MCI_GENERIC_PARMS seek{};
  // Each play asks for one notification, which drives the next repeat.
  Send(m_device, pf::MCI_SEEK, pf::MCI_SEEK_TO_START, &seek);
  Send(m_device, pf::MCI_PLAY, m_playFlags, &m_play);
}

std::int32_t sr_SoundOut_MCI::Play(std::int32_t count) {
  // A nonzero count means a playback is still counting down, so a new one is refused.
  if (!IsValid() || m_count != 0) return -1;
  m_count = count;
  m_release = 0;
  Restart();
  return 1;
}

std::int32_t sr_SoundOut_MCI::PlayAndRelease(std::int32_t count) {
  if (!IsValid() || m_count != 0) return -1;
  m_count = count;
  m_release = 1;
  Restart();
  return 1;
}

pf::LRESULT sr_SoundOut_MCI::NotifyProc(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wParam, pf::LPARAM lParam) {
  if (msg != pf::MM_MCINOTIFY) return pf::DefWindowProcA(hwnd, msg, wParam, lParam);
  if (wParam != pf::MCI_NOTIFY_SUCCESSFUL) return 0;  // aborted, superseded or failed
  sr_SoundOut_MCI* s = nullptr;
  for (sr_List* n = s_registry.GetNext(); n; n = n->GetNext()) {
    auto* o = reinterpret_cast<sr_SoundOut_MCI*>(n->GetValue());
    if (o && o->m_device == static_cast<pf::MCIDEVICEID>(lParam)) {
      s = o;
      break;
    }
  }
  if (!s) return 0;
  // A count of 0 or less becomes -1 here and never reaches zero, so it repeats endlessly; with
  // count 2 the first notification restarts and the second stops.
  if (s->m_count < 0) s->m_count = 0;
  s->m_count -= 1;
  if (s->m_count != 0) {
    s->Restart();
  } else if (s->m_release) {
    // Release deletes s; nothing touches it afterwards.
    s->Release();
  }
  return 0;
}
