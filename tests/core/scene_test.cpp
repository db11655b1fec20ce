// The fixed-rate scene loop against the controllable clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pf_keyhook.h"
#include "pf_time.h"
#include "sr_Scene.h"

namespace {

bool g_tabDown = false;
short TabQuery(int vk) { return (vk == 0x09 && g_tabDown) ? static_cast<short>(0x8000) : 0; }

std::vector<std::string>* g_events = nullptr;

class Probe : public sr_Scene {
 public:
  explicit Probe(std::string name = "s") : name_(std::move(name)) {}
  ~Probe() override {
    if (g_events != nullptr) g_events->push_back(name_ + ".destroyed");
  }
  std::int32_t Update() override {
    ++updates;
    std::int32_t r = results.empty() ? 0 : results[std::min<std::size_t>(updates - 1, results.size() - 1)];
    if (onUpdate) onUpdate(*this);
    return r;
  }
  void Draw() override { ++draws; }
  void BeginTick() override { ++begins; }
  void EndTick() override { ++ends; }
  std::int32_t Backlog() const { return static_cast<std::int32_t>(pf::timeGetTime() - GetBaseTime() - GetSimulatedTime()); }

  std::string name_;
  int updates = 0, draws = 0, begins = 0, ends = 0;
  std::vector<std::int32_t> results;  // the result of each Update in turn (the last repeats)
  std::function<void(Probe&)> onUpdate;
};

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pf::SetManualClock(100000);
    pf::SetKeyStateQuery(TabQuery);
    g_tabDown = false;
    sr_Scene::SkipLimit = 6;
    sr_Scene::TickCounter = 0;
    sr_Scene::DrawnCounter = 0;
    sr_Scene::ShownFps = 0;
    g_events = &events;
  }
  void TearDown() override {
    g_events = nullptr;
    pf::SetKeyStateQuery(nullptr);
    pf::SetRealClock();
  }
  // Moves the clock by n ticks of 16 ms + 666,666 millionths.
  void AdvanceTicks(int n) {
    for (int i = 0; i < n; ++i) {
      fraction_ += 666666;
      pf::DWORD step = 16;
      if (fraction_ >= 1000000) {
        fraction_ -= 1000000;
        ++step;
      }
      pf::AdvanceManualClock(step);
    }
  }
  std::vector<std::string> events;
  int fraction_ = 0;
};

TEST_F(SceneTest, PassTable) {
  struct Case {
    const char* what;
    int limit;
    pf::DWORD backlog;
    bool tab;
    int ticks, endTicks, draws;
    std::int32_t backlogAfter;
  } cases[] = {
      {"under one tick: nothing runs", 6, 15, false, 0, 0, 0, 15},
      {"one tick", 6, 16, false, 1, 1, 1, 0},
      {"catching up within the limit", 6, 100, false, 6, 6, 1, 4},
      {"over the limit: half the limit's ticks stay", 6, 200, false, 7, 6, 1, 48},
      {"just under the stall threshold", 6, 28799, false, 7, 6, 1, 48},
      {"long stall: restart with the limit's ticks", 6, 30000, false, 6, 6, 1, -96},
      {"limit 0: one tick, the clock catches up", 0, 500, false, 1, 0, 1, 0},
      {"Tab multiplies the backlog by ten", 20, 20, true, 12, 12, 1, -172},
      {"the same without Tab", 20, 20, false, 1, 1, 1, 4},
      {"negative limit: one tick, then 8 ms ahead per unit", -1, 100, false, 1, 0, 1, -8},
      {"negative limit never restarts", -2, 90000, false, 1, 0, 1, -16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sr_Scene::SkipLimit = c.limit;
    g_tabDown = c.tab;
    Probe s;
    pf::AdvanceManualClock(c.backlog);
    EXPECT_EQ(s.Run(), 0);
    EXPECT_EQ(s.updates, c.ticks);
    EXPECT_EQ(s.begins, c.ticks);
    EXPECT_EQ(s.ends, c.endTicks);
    EXPECT_EQ(s.draws, c.draws);
    EXPECT_EQ(s.Backlog(), c.backlogAfter);
  }
}

TEST_F(SceneTest, TabFastForwardsOnlyWithFramesToSkip) {
  // One second of passes, one every millisecond, with Tab up and then held. With no frames
  // to skip every pass runs at most one tick and Tab changes nothing.
  struct Case {
    int limit;
    bool tab;
    int ticks;        // ticks in the second
    int mostPerPass;  // the most ticks one pass ran
  } cases[] = {
      {0, false, 60, 1}, {0, true, 60, 1},   //
      {1, false, 60, 1}, {1, true, 212, 2},  //
      {6, false, 60, 1}, {6, true, 6895, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << (c.tab ? ", Tab held" : ", Tab up"));
    sr_Scene::SkipLimit = c.limit;
    g_tabDown = c.tab;
    Probe s;
    int most = 0;
    for (int ms = 0; ms < 1000; ++ms) {
      pf::AdvanceManualClock(1);
      int before = s.updates;
      s.Run();
      most = std::max(most, s.updates - before);
    }
    EXPECT_EQ(s.updates, c.ticks);
    EXPECT_EQ(most, c.mostPerPass);
  }
}

TEST_F(SceneTest, SixThousandTicksCoverNinetyNineThousandNineHundredNinetyNineMilliseconds) {
  Probe s;
  for (int pass = 0; pass < 6000; ++pass) {
    AdvanceTicks(1);  // one tick per pass, as the deterministic clock moves
    s.Run();
  }
  EXPECT_EQ(s.updates, 6000);
  EXPECT_EQ(s.draws, 6000);
  s.Run();  // carries the fraction; no tick is due
  EXPECT_EQ(s.updates, 6000);
  EXPECT_EQ(s.GetSimulatedTime(), 99999);
  EXPECT_EQ(s.GetFraction(), 996000);
  EXPECT_EQ(sr_Scene::ShownFps, 60);
}

TEST_F(SceneTest, DeterministicClockStepGivesOneTickPerPass) {
  pf::EnableDeterministicClock();
  EXPECT_TRUE(pf::IsDeterministicClock());
  EXPECT_EQ(pf::timeGetTime(), 0u);
  Probe s;
  for (int pass = 0; pass < 3000; ++pass) {
    pf::DeterministicClockStep();
    ASSERT_EQ(s.Run(), 0);
    ASSERT_EQ(s.updates, pass + 1);
  }
  EXPECT_EQ(pf::timeGetTime(), 49999u);  // 3000 × 16.666666 ms
}

TEST_F(SceneTest, TheClockWrappingAroundChangesNothing) {
  pf::SetManualClock(0xFFFFFFF8u);
  Probe s;
  pf::AdvanceManualClock(40);  // the clock reads 32 now
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.updates, 2);
  EXPECT_EQ(s.Backlog(), 8);
}

TEST_F(SceneTest, AFinishOrQuitEndsThePassAtItsTick) {
  struct Case {
    const char* what;
    int limit;
    int ticksDue;
    std::vector<std::int32_t> results;
    std::int32_t expected;
    int ticks, endTicks;
  } cases[] = {
      {"finished, one tick due", 6, 1, {1}, 1, 1, 1},
      {"quit, one tick due", 6, 1, {-1}, -1, 1, 1},
      {"finished on the first of three", 6, 3, {1, 0}, 1, 1, 1},
      {"quit on the first of three", 6, 3, {-1, 0}, -1, 1, 1},
      {"finished on the second of three", 6, 3, {0, 1, 0}, 1, 2, 2},
      {"finished on the last of three", 6, 3, {0, 0, 1}, 1, 3, 3},
      {"nothing finishes: every due tick runs", 6, 3, {0}, 0, 3, 3},
      {"finished on the tick that reaches the limit", 2, 5, {0, 0, 1, 0}, 1, 3, 2},
      {"no frames to skip: three due, one runs", 0, 3, {1, 0}, 1, 1, 0},
      {"no frames to skip: quit", 0, 3, {-1, 0}, -1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sr_Scene::SkipLimit = c.limit;
    Probe s;
    s.results = c.results;
    AdvanceTicks(c.ticksDue);
    EXPECT_EQ(s.Run(), c.expected);
    EXPECT_EQ(s.updates, c.ticks);
    EXPECT_EQ(s.begins, c.ticks);
    EXPECT_EQ(s.ends, c.endTicks);
    EXPECT_EQ(s.draws, 1);
  }
}

// A nested scene's finish in a late pass is not lost either: the parent adopts its successor.
TEST_F(SceneTest, ANestedSceneFinishingOnAnEarlyTickIsDestroyed) {
  Probe root("root");
  Probe* child = new Probe("child");
  child->results = {1, 0};
  root.SetNext(child);
  AdvanceTicks(3);
  EXPECT_EQ(root.Run(), 0);
  EXPECT_EQ(root.GetNext(), nullptr);
  EXPECT_EQ(events, std::vector<std::string>{"child.destroyed"});
  EXPECT_EQ(root.updates, 0);
}

TEST_F(SceneTest, SetNextInsideUpdateEndsThePassAfterThatTick) {
  Probe s("parent");
  Probe* child = nullptr;
  s.onUpdate = [&](Probe& self) {
    if (self.updates == 2) self.SetNext(child = new Probe("child"));
  };
  pf::AdvanceManualClock(80);  // five ticks due
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.updates, 2);
  EXPECT_EQ(s.ends, 2);
  EXPECT_EQ(s.draws, 1);
  EXPECT_EQ(s.GetNext(), child);
  EXPECT_EQ(s.GetBaseTime(), pf::timeGetTime());
  // From the next pass the child runs in the parent's place.
  pf::AdvanceManualClock(16);
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(child->updates, 1);
  EXPECT_EQ(s.updates, 2);
}

TEST_F(SceneTest, NestedSceneFinishingHandsOverToItsSuccessor) {
  Probe root("root");
  Probe* first = new Probe("first");
  Probe* second = nullptr;
  root.SetNext(first);
  first->results = {1};
  first->onUpdate = [&](Probe& self) { self.SetNext(second = new Probe("second")); };
  pf::AdvanceManualClock(16);
  EXPECT_EQ(root.Run(), 0);  // first ticks, sets its successor and finishes: adoption
  EXPECT_EQ(root.GetNext(), second);
  EXPECT_EQ(events, (std::vector<std::string>{"first.destroyed"}));
  EXPECT_EQ(root.updates, 0);  // the parent's own ticks did not run in the pass of the adoption
  EXPECT_EQ(root.draws, 0);
  EXPECT_EQ(root.GetBaseTime(), pf::timeGetTime());  // the parent's clock restarted
  pf::AdvanceManualClock(16);
  EXPECT_EQ(root.Run(), 0);
  EXPECT_EQ(second->updates, 1);
}

TEST_F(SceneTest, NestedResultsTwoAndMinusOne) {
  Probe root("root");
  Probe* child = new Probe("child");
  root.SetNext(child);
  child->results = {2};
  pf::AdvanceManualClock(16);
  EXPECT_EQ(root.Run(), 0);  // 2 counts as 0
  EXPECT_EQ(root.GetNext(), child);
  child->results = {-1};
  pf::AdvanceManualClock(16);
  EXPECT_EQ(root.Run(), -1);
  EXPECT_EQ(root.GetNext(), nullptr);  // detached, not destroyed
  EXPECT_TRUE(events.empty());
  delete child;
  // A finished innermost scene with no successor leaves its parent running its own ticks again.
  Probe* last = new Probe("last");
  root.SetNext(last);
  last->results = {1};
  pf::AdvanceManualClock(16);
  EXPECT_EQ(root.Run(), 0);
  EXPECT_EQ(root.GetNext(), nullptr);
  pf::AdvanceManualClock(16);
  EXPECT_EQ(root.Run(), 0);
  EXPECT_EQ(root.updates, 1);
}

TEST_F(SceneTest, DestroyingASceneDestroysTheChainBelow) {
  Probe* a = new Probe("a");
  Probe* b = new Probe("b");
  Probe* c = new Probe("c");
  a->SetNext(b);
  b->SetNext(c);
  delete a;
  EXPECT_EQ(events, (std::vector<std::string>{"a.destroyed", "b.destroyed", "c.destroyed"}));
}

TEST_F(SceneTest, ShownFpsIsTheFramesOfTheLastSixtyTicks) {
  sr_Scene::SkipLimit = 10;
  Probe s;
  for (int i = 0; i < 29; ++i) {  // 29 passes of two ticks each: 58 ticks, 29 frames
    AdvanceTicks(2);
    s.Run();
  }
  EXPECT_EQ(s.updates, 58);
  EXPECT_EQ(sr_Scene::ShownFps, 0);
  AdvanceTicks(2);
  s.Run();  // ticks 59 and 60
  EXPECT_EQ(sr_Scene::ShownFps, 29);  // the 30th frame is drawn after the 60th tick
}

}  // namespace
