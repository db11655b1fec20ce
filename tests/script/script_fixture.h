// Scripts held in memory for the tests, served to sr_ScriptFile through its source hook.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "sr_Script.h"

inline std::map<std::string, std::string>& ScriptFiles() {
  static std::map<std::string, std::string> files;
  return files;
}

inline int ServeScript(const char* name, char* text, int capacity) {
  auto it = ScriptFiles().find(name);
  if (it == ScriptFiles().end()) return -1;
  const int n = std::min<int>(capacity, static_cast<int>(it->second.size()));
  std::memcpy(text, it->second.data(), static_cast<size_t>(n));
  return n;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptFiles().clear();
    sr_ScriptFile::SetSource(ServeScript);
    sr_ScriptResetProgramState();
  }
  void TearDown() override {
    sr_ScriptFile::SetSource(nullptr);
    sr_ScriptFile::SetFlowBudget(16 * 1024 * 1024);
    sr_ScriptResetProgramState();
  }
  // Lines joined with CR LF, the line end of script files.
  static std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
  }
};
