// Module loading over dlopen. A name ending in ".dll" is looked up as the same name ending in ".so".
// A bare name (no separator) is searched in the program's folder, then the working directory, then the
// system's library search; a name with a folder goes through the path resolver.
// Modules load with their symbols kept local (RTLD_LOCAL), so each keeps its own statics.
#pragma once
#include "pf_types.h"

namespace pf {

HMODULE LoadLibraryA(const char* name);      // null on failure
void* GetProcAddress(HMODULE module, const char* name);  // null when missing
BOOL FreeLibrary(HMODULE module);
// The loader's text for the last failure of this thread (empty when none).
const char* LastModuleError();

}  // namespace pf
