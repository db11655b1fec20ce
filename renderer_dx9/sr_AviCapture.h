// Uncompressed AVI capture of a software canvas: one capture at a time for the whole plug-in,
// 24-bit frames at 30 frames per second. The canvas's BeginAVI / AddAVIFrame / EndAVI call these.
#pragma once

class sr_DIB;

// Begins a capture into the file (created or emptied): 1, or -1 when the canvas is below 32 bits
// or the file cannot be opened. A running capture is finished first.
int AviCaptureBegin(sr_DIB* canvas, const char* fileName);
// Appends the canvas's current image as one frame: 1, or -1 when no capture runs.
int AviCaptureAddFrame(sr_DIB* canvas);
// Writes the index, fills in the counts and sizes and closes the file: always 1.
int AviCaptureEnd();
// True while a capture runs.
bool AviCaptureRunning();
