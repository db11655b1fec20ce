// A temporary working folder for one test: made fresh, entered, and left and removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Each constructor makes a new directory from the template, whose XXXXXX mkdtemp fills in place,
// and changes into it. The destructor changes back and removes the whole tree. Because the working
// directory belongs to the whole process, files that tests write by relative name land inside the
// folder and go with it.
class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/talvik-core-XXXXXX";
    char* made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    path_ = made != nullptr ? made : "/tmp";
    char buf[4096];
    old_ = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
    EXPECT_EQ(chdir(path_.c_str()), 0);
  }
  ~TempFolder() {
    if (chdir(old_.c_str()) != 0) {
    }
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing from the
    // destructor.
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_;
};

// Binary mode returns CR LF pairs unchanged, so log bytes can be compared exactly. A missing file
// gives an empty string.
inline std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
}
