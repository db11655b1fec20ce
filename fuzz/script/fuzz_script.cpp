// Fuzz target: the script parser and interpreter. The input holds up to four script files separated
// by 0x01 bytes, named "0" to "3" (scripts reach the others with load and call); the interpreter runs
// file "0" for up to 16 requests (each with a flow budget of 4 KiB). The first line also goes through the expression evaluator.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sr_Random.h"
#include "sr_Script.h"

namespace {

std::vector<std::string> g_files;

int Serve(const char* name, char* text, int capacity) {
  if (!name || name[0] < '0' || name[0] > '3' || name[1] != 0) return -1;
  const size_t i = static_cast<size_t>(name[0] - '0');
  if (i >= g_files.size()) return -1;
  const int n = static_cast<int>(g_files[i].size() < static_cast<size_t>(capacity) ? g_files[i].size() : capacity);
  std::memcpy(text, g_files[i].data(), static_cast<size_t>(n));
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sr_ScriptFile::SetSource(Serve);
  sr_ScriptFile::SetFlowBudget(4 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_files.clear();
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x01 && g_files.size() < 3) {
      g_files.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  g_files.push_back(current);

  {
    char expression[1024];
    size_t n = 0;
    while (n < size && n + 1 < sizeof expression && data[n] != '\n' && data[n] != '\r') {
      expression[n] = static_cast<char>(data[n]);
      ++n;
    }
    expression[n] = 0;
    std::int32_t value = 0;
    Evaluate(expression, &value);
  }

  sr_srand(1);
  {
    sr_Script script("0");
    sr_ScriptCommand command;
    for (int i = 0; i < 16; ++i)
      if (script.GetCommand(&command) != 0) break;
  }
  sr_ScriptResetProgramState();
  return 0;
}
