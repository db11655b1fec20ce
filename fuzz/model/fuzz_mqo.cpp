// Fuzz target: the Metasequoia reader on any bytes.
#include <cstddef>
#include <cstdint>

#include "model_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sr_Model m(nullptr, 0.01f);
  m.ReadMetasequoiaMemory(data, size, "fuzz.mqo");
  CheckModel(m);
  return 0;
}
