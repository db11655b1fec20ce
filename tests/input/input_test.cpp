// The input mapper over injected keys and SDL virtual joysticks.
#include <gtest/gtest.h>

#include <vector>

#include "pf_time.h"
#include "pf_vk.h"
#include "pf_window.h"
#include "sr_Input.h"

using namespace pf;

namespace {

// Codes from 0xFF01 upward name joystick inputs rather than keys: the four directions of joystick
// 0, then its buttons. Adding 16 moves to the next joystick, so kButton1 + 16 is 0xFF15, button 1
// of joystick 1.
constexpr std::uint32_t kRight = 0xFF01, kLeft = 0xFF02, kDown = 0xFF03, kUp = 0xFF04;
constexpr std::uint32_t kButton1 = 0xFF05;

// Drains the queue so injected key events are handled before the mapper reads key state.
void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// Injects a key event and pumps, so the next IsPressed sees the new state.
void Key(int vk, bool down) {
  InjectKey(vk, down);
  Pump();
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is fixed at 100000 ms, so the mapper's once-a-second joystick count runs only when
    // a test advances it.
    SetManualClock(100000);
    Pump();
  }
  // Every joystick still attached is detached, the real clock comes back and the window layer is
  // shut down, so the next test starts with no pads.
  void TearDown() override {
    for (int h : pads_) DetachVirtualJoystick(h);
    SetRealClock();
    ShutdownWindowLayer();
  }
  // The handle is recorded for TearDown even when it is negative; a negative handle has already
  // failed the test through EXPECT_GE.
  int Attach(int axes = 2, int buttons = 10) {
    int h = AttachVirtualJoystick(axes, buttons);
    EXPECT_GE(h, 0);
    pads_.push_back(h);
    return h;
  }
  // Lets the mapper's once-a-second count run on its next query.
  static void PassASecond() { AdvanceManualClock(1001); }
  std::vector<int> pads_;
};

// Each row gives a raw axis range and the thresholds NarrowRange leaves for a factor of 0.7. The
// full 0..65535 range becomes 9831..55704. A range of one value, including 0..0, stays where it
// is.
TEST(InputThresholds, NarrowRangeTable) {
  struct Case {
    UINT min, max, lower, upper;
  } cases[] = {
      {0, 65535, 9831, 55704},
      {0, 1023, 154, 869},
      {1000, 3000, 1301, 2699},  // 1000 * 0.699999988 truncates to 699
      {500, 500, 500, 500},
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    UINT lo = c.min, hi = c.max;
    sr_Input::NarrowRange(lo, hi, 0.7f);
    EXPECT_EQ(lo, c.lower) << c.min << ".." << c.max;
    EXPECT_EQ(hi, c.upper) << c.min << ".." << c.max;
  }
}

TEST_F(InputTest, BindingRules) {
  sr_Input in;
  EXPECT_EQ(in.Bind(4, 'Z'), 1);
  EXPECT_EQ(in.Bind(4, 'Z'), -1);  // duplicate
  EXPECT_EQ(in.Bind(4, kButton1), 1);
  EXPECT_EQ(in.GetBinding(4)->GetCount(), 2);
  EXPECT_EQ(in.Bind(256, 'Z'), -1);
  EXPECT_EQ(in.IsPressed(256), -1);
  EXPECT_EQ(in.IsPressed(0xFFFFFFFFu), -1);
  EXPECT_EQ(in.IsPressed(9), 0);  // nothing bound
  // A code 0 ends the list: Left, 0, Up reacts to Left alone; a second 0 is a duplicate.
  EXPECT_EQ(in.Bind(0, VK_LEFT), 1);
  EXPECT_EQ(in.Bind(0, 0), 1);
  EXPECT_EQ(in.Bind(0, 0), -1);
  EXPECT_EQ(in.Bind(0, VK_UP), 1);
  Key(VK_UP, true);
  EXPECT_EQ(in.IsPressed(0), 0);
  Key(VK_LEFT, true);
  EXPECT_EQ(in.IsPressed(0), 1);
  Key(VK_LEFT, false);
  Key(VK_UP, false);
  in.ClearAll();
  EXPECT_EQ(in.GetBinding(4), nullptr);
  EXPECT_EQ(in.IsPressed(4), 0);
}

TEST_F(InputTest, KeyboardCodes) {
  sr_Input in;
  in.Bind(7, VK_SHIFT);
  in.Bind(4, 'Z');
  in.Bind(8, VK_ESCAPE);
  struct Case {
    int vk;
    std::uint32_t button;
  } cases[] = {{VK_LSHIFT, 7}, {VK_RSHIFT, 7}, {'Z', 4}, {VK_ESCAPE, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    EXPECT_EQ(in.IsPressed(c.button), 0);
    Key(c.vk, true);
    EXPECT_EQ(in.IsPressed(c.button), 1);
    Key(c.vk, false);
    EXPECT_EQ(in.IsPressed(c.button), 0);
  }
}

// The mapper stores narrowed thresholds, not the raw 0..65535 range. A direction counts only
// strictly past its threshold, and a positive y reads as down.
TEST_F(InputTest, JoystickDirectionsAtTheSeventyPercentThresholds) {
  int pad = Attach();
  sr_Input in;
  ASSERT_EQ(in.GetJoysticksInUse(), 1);
  EXPECT_EQ(in.GetCaps(0).wXmin, 9831u);
  EXPECT_EQ(in.GetCaps(0).wXmax, 55704u);
  for (std::uint32_t b = 0; b < 4; ++b) in.Bind(b, kRight + b);
  // Positions are axis values + 32768: the upper threshold 55704 is axis 22936, the lower 9831 is -22937.
  struct Case {
    int x, y;
    bool right, left, down, up;
  } cases[] = {
      {0, 0, false, false, false, false},
      {22936, 0, false, false, false, false},   // on the threshold: not past it
      {22937, 0, true, false, false, false},
      {-22937, 0, false, false, false, false},
      {-22938, 0, false, true, false, false},
      {32767, 32767, true, false, true, false},
      {-32768, -32768, false, true, false, true},
      {0, 22937, false, false, true, false},
      {0, -22938, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    ASSERT_TRUE(SetVirtualJoystickAxis(pad, 0, c.x));
    ASSERT_TRUE(SetVirtualJoystickAxis(pad, 1, c.y));
    // Bindings 0 to 3 were given right, left, down and up in that order.
    EXPECT_EQ(in.IsPressed(0), c.right ? 1 : 0);
    EXPECT_EQ(in.IsPressed(1), c.left ? 1 : 0);
    EXPECT_EQ(in.IsPressed(2), c.down ? 1 : 0);
    EXPECT_EQ(in.IsPressed(3), c.up ? 1 : 0);
  }
}

// Twelve buttons are attached, but only sub-codes 4 to 13 (buttons 1 to 10) react, so buttons 11
// and 12 press nothing. Code 20 names a joystick that is not attached and reads 0 rather than -1.
TEST_F(InputTest, JoystickButtonsAndCodesOfMissingJoysticks) {
  int pad = Attach(2, 12);
  sr_Input in;
  for (std::uint32_t s = 4; s < 16; ++s) in.Bind(s, kRight + s);  // sub-codes 4..15
  in.Bind(20, kButton1 + 16);                                       // button 1 of a second joystick
  for (int b = 0; b < 12; ++b) {
    SCOPED_TRACE(b);
    ASSERT_TRUE(SetVirtualJoystickButton(pad, b, true));
    for (std::uint32_t s = 4; s < 16; ++s) {
      bool expected = s - 4 == static_cast<std::uint32_t>(b) && s <= 13;  // buttons 1..10 only
      EXPECT_EQ(in.IsPressed(s), expected ? 1 : 0) << "sub-code " << s;
    }
    EXPECT_EQ(in.IsPressed(20), 0);
    SetVirtualJoystickButton(pad, b, false);
  }
}

// Device ids follow attach order. After the first pad is pulled out and a second passes, the
// mapper recounts: the remaining pad becomes joystick 0 but keeps device id 1. So binding 0 now
// reads its button, and binding 1 names a joystick no longer in use.
TEST_F(InputTest, SecondJoystickAndDeviceIdsAfterUnplugging) {
  int first = Attach();
  int second = Attach();
  sr_Input in;
  ASSERT_EQ(in.GetJoysticksInUse(), 2);
  EXPECT_EQ(in.GetDeviceId(0), 0u);
  EXPECT_EQ(in.GetDeviceId(1), 1u);
  in.Bind(0, kButton1);        // joystick 0, button 1
  in.Bind(1, kButton1 + 16);   // 0xFF15: joystick 1, button 1
  SetVirtualJoystickButton(second, 0, true);
  EXPECT_EQ(in.IsPressed(0), 0);
  EXPECT_EQ(in.IsPressed(1), 1);

  // The first is pulled out: id 0 is free, the second keeps id 1 and becomes joystick 0.
  ASSERT_TRUE(DetachVirtualJoystick(first));
  // Dropped from the list so TearDown does not detach this handle a second time.
  pads_.erase(pads_.begin());
  PassASecond();
  EXPECT_EQ(in.IsPressed(0), 1);
  EXPECT_EQ(in.GetJoysticksInUse(), 1);
  EXPECT_EQ(in.GetDeviceId(0), 1u);
  EXPECT_EQ(in.GetCaps(0).wXmax, 55704u);
  EXPECT_EQ(in.IsPressed(1), 0);
  JOYINFO info{};
  EXPECT_EQ(joyGetPos(0, &info), JOYERR_UNPLUGGED);
  EXPECT_EQ(joyGetPos(1, &info), JOYERR_NOERROR);
  // joyGetNumDevs reports 16 ids, so id 16 is out of range and gets JOYERR_PARMS rather than
  // JOYERR_UNPLUGGED.
  EXPECT_EQ(joyGetPos(16, &info), JOYERR_PARMS);
}

// The count needs more than 1000 ms since it last ran: at exactly 1000 the new pad is not seen,
// and at 1001 it is.
TEST_F(InputTest, PluggedJoystickIsNoticedAfterMoreThanASecond) {
  sr_Input in;
  in.Bind(4, kButton1);
  EXPECT_EQ(in.IsPressed(4), 0);  // the first query starts the count's clock
  int pad = Attach();
  SetVirtualJoystickButton(pad, 0, true);
  AdvanceManualClock(1000);
  EXPECT_EQ(in.IsPressed(4), 0);  // 1,000 ms: not counted yet
  EXPECT_EQ(in.GetJoysticksInUse(), 0);
  AdvanceManualClock(1);
  EXPECT_EQ(in.IsPressed(4), 1);
  EXPECT_EQ(in.GetJoysticksInUse(), 1);
}

TEST_F(InputTest, JoystickWithoutRangesGivesNoPhantomDirections) {
  // Its record stays zeroed; with thresholds of 0 any position would read as right and down held.
  int pad = Attach();
  // The capability query fails only while this mapper is built, then works again. The joystick is
  // still counted, but its thresholds stay zero.
  SetJoystickCapsFailureForTest(0, true);
  sr_Input in;
  SetJoystickCapsFailureForTest(0, false);
  ASSERT_EQ(in.GetJoysticksInUse(), 1);
  EXPECT_EQ(in.GetCaps(0).wXmax, 0u);
  for (std::uint32_t b = 0; b < 4; ++b) in.Bind(b, kRight + b);
  in.Bind(4, kButton1);
  SetVirtualJoystickAxis(pad, 0, 32767);
  SetVirtualJoystickAxis(pad, 1, 32767);
  SetVirtualJoystickButton(pad, 0, true);
  for (std::uint32_t b = 0; b < 4; ++b) EXPECT_EQ(in.IsPressed(b), 0) << b;
  EXPECT_EQ(in.IsPressed(4), 1);  // its buttons still work
}

// joyGetDevCapsA reports the raw full range, not the mapper's narrowed one, along with the axes
// and buttons given to Attach. A size smaller than the structure is refused with JOYERR_PARMS.
TEST_F(InputTest, CapabilitiesReportTheFullRange) {
  Attach(3, 10);
  JOYCAPSA caps{};
  ASSERT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_NOERROR);
  EXPECT_EQ(caps.wXmin, 0u);
  EXPECT_EQ(caps.wXmax, 65535u);
  EXPECT_EQ(caps.wYmax, 65535u);
  EXPECT_EQ(caps.wNumButtons, 10u);
  EXPECT_EQ(caps.wNumAxes, 3u);
  EXPECT_EQ(joyGetDevCapsA(1, &caps, sizeof caps), JOYERR_UNPLUGGED);
  EXPECT_EQ(joyGetDevCapsA(0, &caps, 4), JOYERR_PARMS);
  EXPECT_EQ(joyGetNumDevs(), 16u);
}

}  // namespace
