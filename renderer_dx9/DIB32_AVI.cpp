// Stand-ins for the AVI capture of the software canvas until the capture writer is built: no capture can start.
#include "DIB32.h"

int DIB32::BeginAVI(const char*) { return -1; }
int DIB32::AddAVIFrame() { return -1; }
int DIB32::EndAVI() { return 1; }
