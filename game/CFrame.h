// The frame: trims the command line, owns the root scene for the whole run and runs the main loop.
#pragma once
#include <cstddef>
#include <cstdint>

class sr_Scene;

class CFrame {
 public:
  CFrame() = default;
  virtual ~CFrame() = default;

  // Trims the command line, builds the root scene, runs the main loop until a quit message
  // arrives, destroys the root scene. Returns 0.
  int Run(const char* commandLine);

  // Size of the command-line copy: 999 characters and the terminator.
  static constexpr std::size_t kCommandLineBuffer = 1000;
  // Skips leading blanks and quotes (' and "), copies what is left (cut to size - 1 bytes, never
  // inside a UTF-8 character) and removes trailing blanks and quotes. Tabs and the characters in
  // the middle stay. size must be at least 1.
  static void TrimCommandLine(const char* commandLine, char* out, std::size_t size);
  // The command line of the original system from the program's arguments: the arguments after
  // the program's name joined by blanks, cut at the buffer size.
  static void JoinArguments(int argc, char** argv, char* out, std::size_t size);

  // The main loop: present (pump, draw, present; nonzero once the quit message was taken), then one
  // pass of the scene chain, until present reports the quit message. A chain result of 1 posts a
  // quit message with code 0, -1 one with code -1, so the pass after it still presents once more.
  // In the deterministic clock mode every pass moves the clock by one tick.
  static void MainLoop(sr_Scene& root, int (*present)(void*), void* context);

  // Sleeps until the innermost scene of the chain has a tick due (at once when one is due, or
  // when the clock is not the real one). The main loop calls it after every pass, so an idle loop
  // makes one pass per tick instead of spinning.
  static void WaitForDueTick(sr_Scene& root);
};
