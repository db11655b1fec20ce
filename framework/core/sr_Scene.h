// Fixed-rate scene: advances in ticks of 1/60 s (16 ms plus 666,666 millionths of a millisecond)
// against the millisecond clock (pf::timeGetTime), however fast the main loop spins, and can run a
// nested next scene in its place. The main loop calls Run on the root scene once per pass.
// Holding Tab (read through pf::CoreKeyState, which the window layer feeds) runs ten times faster.
#pragma once
#include <cstdint>
#include "pf_types.h"

class sr_Scene {
 public:
  sr_Scene();
  // Destroys the next scene (and so the whole chain below this one).
  virtual ~sr_Scene();
  // One tick of logic: 0 go on, 1 finished, -1 end the program.
  virtual std::int32_t Update() = 0;
  // Once at the end of every pass that ran this scene's ticks.
  virtual void Draw() = 0;
  virtual void BeginTick() = 0;
  // After each Update except the one that reaches the pass's tick limit.
  virtual void EndTick() = 0;

  // One pass: the nested scene's pass, or this scene's due ticks and Draw. 0, 1 or -1. The ticks stop
  // after the first Update that does not return 0 (followed by its EndTick as any tick is), and that
  // result is returned.
  std::int32_t Run();
  // Makes the scene this one's next (null allowed) and restarts the clock. A next scene already set is
  // not destroyed.
  void SetNext(sr_Scene* next);
  // Restarts the clock: base = now, simulated time, fraction and lag 0.
  void Reset();

  sr_Scene* GetNext() const { return m_next; }
  std::int32_t GetSimulatedTime() const { return m_simulated; }
  std::int32_t GetLag() const { return m_lag; }
  std::int32_t GetFraction() const { return m_fraction; }
  pf::DWORD GetBaseTime() const { return m_base; }

  // Class-wide values, shared by every scene of the program.
  static std::int32_t TicksPerSecond;   // 60 once the first scene is built
  static std::int32_t TickLength;       // 16 ms
  static std::int32_t FractionStep;     // 666,666 millionths of a ms
  static std::int32_t SkipLimit;        // extra ticks one pass may run to catch up (10 until set)
  static std::int32_t TickCounter;      // ticks since ShownFps was last published (0..59)
  static std::int32_t DrawnCounter;     // Draw calls since then
  static std::int32_t ShownFps;         // frames drawn during the last 60 ticks

  sr_Scene(const sr_Scene&) = delete;
  sr_Scene& operator=(const sr_Scene&) = delete;

 private:
  sr_Scene* m_next;
  pf::DWORD m_base;
  std::int32_t m_simulated;
  std::int32_t m_lag;
  std::int32_t m_fraction;
};
