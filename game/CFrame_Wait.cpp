// Waiting between the passes of the main loop.
#include "CFrame.h"

#include "pf_time.h"
#include "sr_Scene.h"

#include <ctime>

namespace {

void SleepMicroseconds(long us) {
  timespec t{us / 1000000, (us % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0) {
  }
}

}  // namespace

void CFrame::WaitForDueTick(sr_Scene& root) {
  if (!pf::IsRealClock()) return;
  sr_Scene* s = &root;
  while (s->GetNext()) s = s->GetNext();
  // The pass carries whole milliseconds of the fraction first; a tick is due once the backlog
  // reaches one tick length.
  std::int32_t simulated = s->GetSimulatedTime() + s->GetFraction() / 1000000;
  pf::DWORD due = s->GetBaseTime() + static_cast<pf::DWORD>(simulated) + static_cast<pf::DWORD>(sr_Scene::TickLength);
  std::int32_t left = static_cast<std::int32_t>(due - pf::timeGetTime());
  if (left <= 0) return;
  if (left > 100) left = 100;  // never sleep long: messages keep being pumped
  if (left > 1) SleepMicroseconds((left - 1) * 1000L);
  // The last millisecond in short steps, so that the tick starts close to its due time.
  for (int i = 0; i < 20 && static_cast<std::int32_t>(due - pf::timeGetTime()) > 0; ++i) SleepMicroseconds(100);
}
