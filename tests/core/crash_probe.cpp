// A program with the framework's exception filter in force and its error log switched on, to be
// crashed from outside (tests/core/fault_preload.c) while it waits:
//   crash_probe BOX_PROGRAM RESTORE
// BOX_PROGRAM stands for the message box's program ("-": the one beside this program); RESTORE is
// "none" or "alloc" (a display restore that allocates, as the window layer's does). It ends with
// status 0 when no fault came within 60 seconds.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "pf_exception.h"
#include "pf_msgbox.h"
#include "sr_ErrorLog.h"
#include "sr_Exception.h"

sr_Exception g_FrameworkGuard;

namespace {

void AllocatingRestore() {
  void* volatile p = std::malloc(64);
  std::free(p);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  EnableErrorLog();
  if (std::strcmp(argv[1], "-") != 0) pf::SetMessageBoxProgram(argv[1]);
  if (std::strcmp(argv[2], "alloc") == 0) pf::SetDisplayRestoreHook(AllocatingRestore);
  // The main thread keeps allocating, as a game's does.
  for (int i = 0; i < 60 * 100; ++i) {
    void* volatile p = std::malloc(static_cast<std::size_t>(16 + i % 512));
    std::free(p);
    usleep(10000);
  }
  return 0;
}
