// Fuzz target: the STOv3 reader on any bytes, then the constructor's choice of reader.
#include <cstddef>
#include <cstdint>

#include "model_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    sr_Model m(nullptr, 0.01f);
    m.ReadSTOMemory(data, size, "fuzz.sto");
    CheckModel(m);
  }
  {
    sr_Model m(nullptr, 1.0f);
    m.LoadMemory(data, size, "fuzz.sto");
    CheckModel(m);
  }
  return 0;
}
