// The root scene: turns the settings file into the running configuration (display mode, window
// size, frame skipping, renderer, camera, light, key bindings, sound kinds), starts the first
// scene, and once per pass of the main loop pumps the messages, draws, presents and takes
// screenshots (Present). With no next scene it finishes on its first tick.
#pragma once
#include <cstdint>

#include "CScene.h"

class CScene_Begin : public CScene {
 public:
  // commandLine: the trimmed command line; not empty, it names a replay file to play back.
  // The text must outlive the scene (the frame keeps it for the whole run).
  explicit CScene_Begin(const char* commandLine);
  // Destroys the renderer first, then the scenes still chained below.
  ~CScene_Begin() override;

  // One pass's message pump, drawing, presentation and screenshot: 1 once a quit message was
  // taken from the queue, else 0.
  int Present();
};
