/*
 * Checks that sr_FileReader and sr_FileWriter give the results callers rely on. It covers what a
 * missing or unusable file yields, round trips through paths written with backslashes and any
 * letter case, and the byte counts of formatted and line transfers. Each test opens its files by
 * relative name inside a TempFolder. The line reads are a table, and each case gets its own file
 * and a buffer guarded past its end.
 */
#include <gtest/gtest.h>

#include <string>

#include "core_test_util.h"
#include "file_faults.h"
#include "sr_File.h"

namespace {

TEST(BinaryFile, MissingFileResults) {
  TempFolder dir;
  sr_FileReader r("Data\\missing.bin");
  EXPECT_FALSE(r.IsValid());
  char buf[16];
  int n = 0;
  // On an invalid reader, Transfer reports 0 bytes, while every other call reports -1.
  EXPECT_EQ(r.Transfer(buf, 16), 0);
  EXPECT_EQ(r.TransferFormat("%d", &n), -1);
  EXPECT_EQ(r.TransferLine(buf, 16, 0), -1);
  EXPECT_EQ(r.Tell(), -1);
  EXPECT_EQ(r.GetSize(), -1);
  EXPECT_EQ(r.Seek(0), -1);
  EXPECT_EQ(r.Skip(1), -1);
  // A writer whose folder does not exist.
  sr_FileWriter w("NoFolder\\out.bin");
  EXPECT_FALSE(w.IsValid());
  EXPECT_EQ(w.Transfer(buf, 4), -1);
  EXPECT_EQ(w.TransferFormat("%d", 5), -1);
  EXPECT_EQ(w.TransferLine(buf, 0, 0), -1);
  EXPECT_EQ(w.Tell(), -1);
  EXPECT_STREQ(r.GetClassName(), "sr_FileReader");
  EXPECT_STREQ(w.GetClassName(), "sr_FileWriter");
}

TEST(BinaryFile, APipeOrAFolderReadsAsAMissingFile) {
  TempFolder dir;
  for (filefaults::Odd kind : {filefaults::Odd::Fifo, filefaults::Odd::Folder}) {
    ASSERT_TRUE(filefaults::MakeOdd(kind, "model.sto"));
    // Opening a named pipe for reading can block while no writer exists. The reader therefore runs
    // in a child with a 5-second limit, so a hang shows up as kTimedOut instead of stalling the
    // suite.
    int r = filefaults::RunChild([] {
      sr_FileReader r("Model.sto");
      char buf[16];
      return !r.IsValid() && r.Transfer(buf, 16) == 0 && r.GetSize() == -1 ? 0 : 1;
    }, 5);
    EXPECT_EQ(r, 0) << filefaults::OddName(kind);
  }
}

TEST(BinaryFile, RoundTripThroughMixedCasePathsAndShortReads) {
  TempFolder dir;
  ASSERT_EQ(mkdir("Data", 0755), 0);
  ASSERT_EQ(mkdir("Data/System", 0755), 0);
  unsigned char record[49];
  for (int i = 0; i < 49; ++i) record[i] = static_cast<unsigned char>(i * 7);
  {
    sr_FileWriter w("Data\\System\\config.dat");
    ASSERT_TRUE(w.IsValid());
    EXPECT_EQ(w.Transfer(record, 49), 49);
    EXPECT_EQ(w.Tell(), 49);
  }
  // This path differs from the writer's only in letter case, so the reader must match each path
  // part regardless of case.
  sr_FileReader r("data\\SYSTEM\\Config.DAT");
  ASSERT_TRUE(r.IsValid());
  EXPECT_EQ(r.GetSize(), 49);
  unsigned char buf[256] = {};
  EXPECT_EQ(r.Transfer(buf, 256), 49);  // 256 asked, 49 there
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 49), std::string(reinterpret_cast<char*>(record), 49));
  EXPECT_EQ(r.Transfer(buf, 10), 0);
  EXPECT_EQ(r.Seek(10), 0);
  EXPECT_EQ(r.GetSize(), 49);
  EXPECT_EQ(r.Tell(), 10);  // GetSize keeps the position
  EXPECT_EQ(r.Skip(-5), 0);
  EXPECT_EQ(r.Tell(), 5);
  EXPECT_NE(r.Skip(-50), 0);
}

TEST(BinaryFile, FormattedTransfers) {
  TempFolder dir;
  {
    sr_FileWriter w("f.txt");
    // "12 {\n" is 5 bytes. The next text is two spaces, "name", a space, "2.5" and a newline,
    // which makes 11.
    EXPECT_EQ(w.TransferFormat("%d {\n", 12), 5);
    EXPECT_EQ(w.TransferFormat("  %s %.1f\n", "name", 2.5), 11);
    char x[] = "x";
    // With size 0 the writer emits the whole string and ends it with CR LF, which makes 3 bytes.
    EXPECT_EQ(w.TransferLine(x, 0, 0), 3);
  }
  EXPECT_EQ(ReadAll("f.txt"), "12 {\n  name 2.5\nx\r\n");
  sr_FileReader r("f.txt");
  int n = 0;
  EXPECT_EQ(r.TransferFormat("%d {", &n), 4);
  EXPECT_EQ(n, 12);
  char word[16] = {};
  float f = 0;
  // After "%d {" the stream sits on the newline. Three skipped blanks, four letters, one space and
  // three characters of number make 11.
  EXPECT_EQ(r.TransferFormat("%15s %f", word, &f), 11);  // the skipped white space counts
  EXPECT_STREQ(word, "name");
  EXPECT_FLOAT_EQ(f, 2.5f);
  // The newline before "x" and the "x" itself give 2.
  EXPECT_EQ(r.TransferFormat("%15s", word), 2);
  EXPECT_EQ(r.TransferFormat("%15s", word), 0);  // end of file before any conversion
}

TEST(BinaryFile, LineReadsTable) {
  struct Case {
    const char* what;
    std::string content;
    int size;
    std::vector<std::pair<std::string, int>> reads;  // text, result
  } cases[] = {
      {"CR LF and the end of the file", "AB\r\nCD", 16, {{"AB", 4}, {"CD", 2}, {"", 0}}},
      {"LF then CR gives an empty line", "A\n\rB", 16, {{"A", 2}, {"", 1}, {"B", 1}, {"", 0}}},
      {"a zero byte ends a line", std::string("A\0B", 3), 16, {{"A", 2}, {"B", 1}}},
      {"long line in pieces", std::string(300, 'q') + "\r\n", 100,
       {{std::string(99, 'q'), 99}, {std::string(99, 'q'), 99}, {std::string(99, 'q'), 99}, {"qqq", 5}, {"", 0}}},
      {"size 1 consumes nothing", "AB\r\n", 1, {{"", 0}, {"", 0}}},
      {"a character is never split", "ab\xE3\x81\x82\n", 4, {{"ab", 2}, {"\xE3\x81\x82", 3}, {"", 1}}},
      {"a character that fits", "\xE3\x81\x82z\n", 5, {{"\xE3\x81\x82z", 4}, {"", 1}}},
      {"a broken sequence goes byte by byte and keeps the line end", "\xE3\r\nX", 16, {{"\xE3", 3}, {"X", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    WriteAll("lines.txt", c.content);
    sr_FileReader r("lines.txt");
    ASSERT_TRUE(r.IsValid());
    for (const auto& [text, result] : c.reads) {
      // Eight 'Z' bytes past c.size expose any write beyond the size passed in.
      std::vector<char> buf(static_cast<std::size_t>(c.size) + 8, 'Z');
      // The result counts every byte consumed, line end included. So "AB\r\n" gives 4, though only
      // "AB" is stored.
      EXPECT_EQ(r.TransferLine(buf.data(), c.size, 0), result);
      EXPECT_EQ(std::string(buf.data()), text);
      EXPECT_EQ(buf[static_cast<std::size_t>(c.size)], 'Z') << "written past the buffer";
    }
  }
  TempFolder dir;
  WriteAll("x", "abc");
  sr_FileReader r("x");
  char one = 'Q';
  // A size of 0 or a null buffer fails with -1, and the Tell check below shows the position does
  // not move.
  EXPECT_EQ(r.TransferLine(&one, 0, 0), -1);  // no room even for the terminator
  EXPECT_EQ(one, 'Q');
  EXPECT_EQ(r.TransferLine(nullptr, 10, 0), -1);
  EXPECT_EQ(r.Tell(), 0);
}

}  // namespace
