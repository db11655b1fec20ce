// Replacing stored files and reading only regular files, at the platform layer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core_test_util.h"
#include "file_faults.h"
#include "pf_file.h"

namespace {

using namespace filefaults;

const std::string kOld(300, 'o');
const std::string kNew = std::string(500, 'n') + "end";

TEST(FileReplacement, ReplacesKeepingTheModeAndLeavesNoNewFile) {
  TempFolder dir;
  std::filesystem::create_directories("Data/System");
  Write("Data/System/Score.dat", kOld);
  ASSERT_EQ(chmod("Data/System/Score.dat", 0600), 0);
  // Through the resolver: the case of the name does not matter.
  ASSERT_TRUE(pf::ReplaceFileContent("data\\system\\score.DAT", kNew.data(), kNew.size()));
  EXPECT_EQ(Read("Data/System/Score.dat"), kNew);
  struct stat st;
  ASSERT_EQ(stat("Data/System/Score.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(Exists("Data/System/Score.dat.new"));
  // A missing file is created; a new file left over from an unfinished write is replaced.
  Write("fresh.bin.new", "stale");
  ASSERT_TRUE(pf::ReplaceFileContent("fresh.bin", "abc", 3));
  EXPECT_EQ(Read("fresh.bin"), "abc");
  EXPECT_FALSE(Exists("fresh.bin.new"));
  // Nothing at all is a file of 0 bytes.
  ASSERT_TRUE(pf::ReplaceFileContent("fresh.bin", nullptr, 0));
  EXPECT_EQ(Read("fresh.bin"), "");
  // The folder is not created.
  errno = 0;
  EXPECT_FALSE(pf::ReplaceFileContent("NoFolder\\x.bin", "abc", 3));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(Exists("NoFolder"));
}

TEST(FileReplacement, SymbolicLinksStayAndTheirTargetIsReplaced) {
  TempFolder dir;
  std::filesystem::create_directories("real/deeper");
  Write("real/deeper/config.dat", kOld);
  // A relative link to a relative link.
  ASSERT_EQ(symlink("real/deeper/config.dat", "hop"), 0);
  ASSERT_EQ(symlink("hop", "config.dat"), 0);
  ASSERT_TRUE(pf::ReplaceFileContent("config.dat", kNew.data(), kNew.size()));
  struct stat st;
  ASSERT_EQ(lstat("config.dat", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat("hop", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read("real/deeper/config.dat"), kNew);
  EXPECT_FALSE(Exists("real/deeper/config.dat.new"));
  // A link whose target does not exist yet: the target is created, the link stays.
  ASSERT_EQ(symlink("real/later.dat", "later.dat"), 0);
  ASSERT_TRUE(pf::ReplaceFileContent("later.dat", "xyz", 3));
  ASSERT_EQ(lstat("later.dat", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read("real/later.dat"), "xyz");
  // A loop of links is a failure.
  ASSERT_EQ(symlink("loop_b", "loop_a"), 0);
  ASSERT_EQ(symlink("loop_a", "loop_b"), 0);
  EXPECT_FALSE(pf::ReplaceFileContent("loop_a", "x", 1));
}

TEST(FileReplacement, OddOrUnwritableOldFilesAreNeverReplaced) {
  TempFolder dir;
  for (Odd kind : {Odd::Fifo, Odd::Folder}) {
    ASSERT_TRUE(MakeOdd(kind, "ErrorLog.txt"));
    int r = RunChild([] { return pf::ReplaceFileContent("ErrorLog.txt", "x", 1) ? 1 : 0; }, 5);
    EXPECT_EQ(r, 0) << OddName(kind);  // at once, without blocking on the pipe
    EXPECT_TRUE(IsOdd(kind, "ErrorLog.txt")) << OddName(kind);
    EXPECT_FALSE(Exists("ErrorLog.txt.new"));
  }
  if (geteuid() != 0) {  // root writes through the permission bits
    Write("ro.dat", kOld);
    ASSERT_EQ(chmod("ro.dat", 0444), 0);
    EXPECT_FALSE(pf::ReplaceFileContent("ro.dat", "x", 1));
    EXPECT_EQ(Read("ro.dat"), kOld);
  }
}

TEST(FileReplacement, AFailureAtAnyStepKeepsTheOldFileAndRemovesTheNewOne) {
  TempFolder dir;
  for (pf::FileStep step : kAllSteps) {
    Write("LastPlay.rep", kOld);
    {
      InjectedFault fault(step, ENOSPC);
      errno = 0;
      EXPECT_FALSE(pf::ReplaceFileContent("LastPlay.rep", kNew.data(), kNew.size())) << StepName(step);
      EXPECT_EQ(errno, ENOSPC) << StepName(step);
    }
    EXPECT_EQ(Read("LastPlay.rep"), kOld) << StepName(step);
    EXPECT_FALSE(Exists("LastPlay.rep.new")) << StepName(step);
  }
  // Writes after a failed one fail too, and the commit reports it.
  Write("LastPlay.rep", kOld);
  pf::FileReplacement file("LastPlay.rep");
  ASSERT_TRUE(file.IsOpen());
  {
    InjectedFault fault(pf::FileStep::Write, EIO);
    EXPECT_FALSE(file.Write("a", 1));
  }
  EXPECT_FALSE(file.Write("b", 1));
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(file.Error(), EIO);
  EXPECT_EQ(Read("LastPlay.rep"), kOld);
  // Dropped without a commit: nothing changes.
  {
    pf::FileReplacement dropped("LastPlay.rep");
    ASSERT_TRUE(dropped.Write("zz", 2));
  }
  EXPECT_EQ(Read("LastPlay.rep"), kOld);
  EXPECT_FALSE(Exists("LastPlay.rep.new"));
}

TEST(FileReplacement, AFolderThatTakesNoNewFileGetsTheOldFileWrittenInPlace) {
  TempFolder dir;
  Write("config.dat", kNew);  // longer than what replaces it: the rest is cut
  {
    // As the folder refuses a new file (no permission, which root would not see).
    InjectedFault fault(pf::FileStep::CreateNew, EACCES);
    pf::FileReplacement file("config.dat");
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.InPlace());
    EXPECT_TRUE(file.Write(kOld.data(), kOld.size()));
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ(Read("config.dat"), kOld);
  // In place, a failed close is still reported.
  {
    InjectedFault fault(pf::FileStep::CreateNew, EACCES);
    pf::FileReplacement file("config.dat");
    ASSERT_TRUE(file.InPlace());
    EXPECT_TRUE(file.Write("x", 1));
    pf::SetFileFaultHook([](pf::FileStep s, const char*) { return s == pf::FileStep::Close ? EIO : 0; });
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Error(), EIO);
  }
  // Without an old file, or on a full disk, there is nothing to write in place.
  {
    InjectedFault fault(pf::FileStep::CreateNew, EACCES);
    EXPECT_FALSE(pf::ReplaceFileContent("none.dat", "x", 1));
    EXPECT_FALSE(Exists("none.dat"));
  }
  Write("config.dat", kOld);
  {
    InjectedFault fault(pf::FileStep::CreateNew, ENOSPC);
    EXPECT_FALSE(pf::ReplaceFileContent("config.dat", "x", 1));
  }
  EXPECT_EQ(Read("config.dat"), kOld);
}

TEST(FileReplacement, AFileSizeLimitBelowTheNewSizeKeepsTheOldFile) {
  TempFolder dir;
  Write("Score.dat", kOld);
  // The limit lies between the old size and the new one: the writes fail with EFBIG part-way.
  int r = RunWithFileSizeLimit(kOld.size() + 10, [] {
    errno = 0;
    bool ok = pf::ReplaceFileContent("Score.dat", kNew.data(), kNew.size());
    return ok ? 1 : (errno == EFBIG ? 0 : 2);
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Read("Score.dat"), kOld);
  EXPECT_FALSE(Exists("Score.dat.new"));
}

TEST(FileReplacement, AProcessKilledBeforeTheRenameLeavesTheOldFile) {
  TempFolder dir;
  for (pf::FileStep step : kStepsAfterOpen) {
    Write("LastPlay.rep", kOld);
    int r = RunChild([step] {
      KillAt(step);
      pf::ReplaceFileContent("LastPlay.rep", kNew.data(), kNew.size());
      return 0;
    });
    EXPECT_EQ(r, 128 + SIGKILL) << StepName(step);
    EXPECT_EQ(Read("LastPlay.rep"), kOld) << StepName(step);
    // The next replacement still works (over the new file left behind).
    ASSERT_TRUE(pf::ReplaceFileContent("LastPlay.rep", "ok", 2));
    EXPECT_EQ(Read("LastPlay.rep"), "ok");
  }
}

TEST(RegularFilesOnly, PipesFoldersAndDevicesDoNotOpenForReading) {
  TempFolder dir;
  for (Odd kind : {Odd::Fifo, Odd::Folder}) {
    ASSERT_TRUE(MakeOdd(kind, "odd"));
    int r = RunChild([] {
      if (pf::fopen("ODD", "rb") != nullptr) return 1;
      if (pf::fopen("odd", "r") != nullptr) return 2;
      if (pf::open("odd", O_RDONLY) >= 0) return 3;
      return 0;
    }, 5);
    EXPECT_EQ(r, 0) << OddName(kind);
  }
  errno = 0;
  EXPECT_EQ(pf::fopen("/dev/zero", "rb"), nullptr);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_LT(pf::open("/dev/null", O_RDONLY), 0);
  // A regular file reads as before, with blocking reads.
  Write("plain.bin", "abc");
  std::FILE* f = pf::fopen("PLAIN.bin", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
  std::fclose(f);
  int fd = pf::open("plain.bin", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read(fd, buf, sizeof buf), 3);
  close(fd);
  // Writing modes are not affected.
  f = pf::fopen("out.bin", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

}  // namespace
