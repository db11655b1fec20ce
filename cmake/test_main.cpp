// main() of every test program: the headless defaults of the test environment, then GoogleTest.
// A variable already set in the environment is kept (so a test can be run on a real display).
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Set before any static object of the test program is built: the game's main window, built before
// main, opens on the offscreen driver too (without a driver or a display no window is made).
[[gnu::constructor(101)]] void HeadlessEnvironmentFirst() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TALVIK_SOURCE_DIR", TALVIK_SOURCE_DIR_DEFAULT, 0);
  setenv("TALVIK_RUN_DIR", TALVIK_RUN_DIR_DEFAULT, 0);
}
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
