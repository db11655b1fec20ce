/*
 * Trims the command line into a stack buffer, then runs the main loop on a root scene built from
 * it until quit.
 */
#include "CFrame.h"

#include "CScene_Begin.h"

int CFrame::Run(const char* commandLine) {
  char text[kCommandLineBuffer];
  TrimCommandLine(commandLine, text, sizeof text);
  CScene_Begin root(text);
  MainLoop(root, [](void* scene) { return static_cast<CScene_Begin*>(scene)->Present(); }, &root);
  return 0;
}

