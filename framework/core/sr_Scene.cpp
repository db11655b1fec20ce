#include "sr_Scene.h"

#include "pf_keyhook.h"
#include "pf_time.h"

namespace {
constexpr int kVirtualKeyTab = 0x09;
// 32-bit arithmetic that wraps like the millisecond clock it is measured against.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
}  // namespace

std::int32_t sr_Scene::TicksPerSecond = 0;
std::int32_t sr_Scene::TickLength = 0;
std::int32_t sr_Scene::FractionStep = 0;
std::int32_t sr_Scene::SkipLimit = 10;
std::int32_t sr_Scene::TickCounter = 0;
std::int32_t sr_Scene::DrawnCounter = 0;
std::int32_t sr_Scene::ShownFps = 0;

sr_Scene::sr_Scene() : m_next(nullptr), m_base(0), m_simulated(0), m_lag(0), m_fraction(0) {
  if (TicksPerSecond == 0) {
    TicksPerSecond = 60;
    TickLength = 16;
    FractionStep = 666666;
  }
  Reset();
}

sr_Scene::~sr_Scene() {
  sr_Scene* next = m_next;
  m_next = nullptr;
  delete next;
}

void sr_Scene::Reset() {
  m_base = pf::timeGetTime();
  m_simulated = 0;
  m_fraction = 0;
  m_lag = 0;
}

void sr_Scene::SetNext(sr_Scene* next) {
  m_next = next;
  Reset();
}

std::int32_t sr_Scene::Run() {
  // 1. A nested scene runs in this one's place.
  if (m_next != nullptr) {
    std::int32_t r = m_next->Run();
    if (r == 1) {
      sr_Scene* finished = m_next;
      sr_Scene* successor = finished->m_next;
      finished->m_next = nullptr;
      delete finished;
      m_next = successor;
      Reset();
      return 0;
    }
    if (r == -1) {
      m_next = nullptr;  // the chain below is left as it is: the program is ending
      return -1;
    }
    return 0;
  }
  // 2. Carry the whole milliseconds of the fraction.
  m_simulated = WrapAdd(m_simulated, m_fraction / 1000000);
  m_fraction %= 1000000;
  // 3. Backlog.
  m_lag = static_cast<std::int32_t>(pf::timeGetTime() - m_base - static_cast<pf::DWORD>(m_simulated));
  if (m_lag < TickLength) return 0;
  // 4. Restart after a long stall.
  if (SkipLimit > 0 && static_cast<std::int64_t>(m_lag) >= static_cast<std::int64_t>(TicksPerSecond) * SkipLimit * TickLength * 5) {
    Reset();
    m_lag = SkipLimit * TickLength;
  }
  // 5. Fast forward while Tab is held. With no frames to skip a pass runs one tick whatever
  // the backlog, so Tab has nothing to speed up; a tenfold backlog would only be dropped into
  // the simulated time below and hold back the passes that follow.
  if (SkipLimit > 0 && (pf::CoreKeyState(kVirtualKeyTab) & 0x8000) != 0)
    m_lag = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_lag) * 10u);
  // 6. The due ticks, at most SkipLimit + 1, up to the first that does not return 0.
  std::int32_t count = 0;
  std::int32_t result = 0;
  while (m_lag >= TickLength) {
    BeginTick();
    result = Update();
    m_fraction += FractionStep;
    if (++TickCounter >= TicksPerSecond) {
      ShownFps = DrawnCounter;
      DrawnCounter = 0;
      TickCounter = 0;
    }
    m_lag -= TickLength;
    m_simulated = WrapAdd(m_simulated, TickLength);
    ++count;
    if (count > SkipLimit) {
      if (SkipLimit == 0) {
        m_simulated = WrapAdd(m_simulated, m_lag);
      } else {
        m_simulated = static_cast<std::int32_t>(pf::timeGetTime() - static_cast<pf::DWORD>((SkipLimit * TickLength) >> 1) - m_base);
      }
      break;
    }
    EndTick();
    // A scene that has finished (or asks the program to end) runs no further tick: its result is the
    // pass's, and the backlog left no longer matters to it.
    if (result != 0) break;
  }
  // 7. Draw once.
  Draw();
  ++DrawnCounter;
  return result;
}
