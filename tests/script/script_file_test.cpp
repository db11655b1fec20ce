// The script file parser: lines, comments, labels, the classification of lines into records,
// arguments, and the limits of the language.
#include "script_fixture.h"

#include <vector>

namespace {

using ScriptFileTest = ScriptTest;

// Holds one parsed command flattened for comparison: code -1 marks a parse error, ints holds the
// first five integer arguments, and text holds the characters up to the first NUL.
struct Record {
  std::int32_t code;
  std::vector<std::int32_t> ints;  // leading ints to compare
  std::string text;                // first string of the text
};

// Parses the whole script and returns the records up to the end (or the first error, code -1).
std::vector<Record> ParseAll(const std::string& script) {
  // The script is stored under this name before the sr_ScriptFile is built from that name.
  ScriptFiles()["t.psq"] = script;
  sr_ScriptFile file("t.psq");
  EXPECT_TRUE(file.IsValid());
  std::vector<Record> out;
  sr_ScriptCommand c;
  // The guard stops after 100 records, so a parser that never reports the end cannot hang the
  // test.
  for (int guard = 0; guard < 100; ++guard) {
    // GetCommand returns 0 with a record, 1 at the end of the script and a negative value on
    // error.
    const int r = file.GetCommand(&c);
    if (r == 1) break;
    if (r < 0) {
      out.push_back({-1, {}, ""});
      break;
    }
    out.push_back({c.code, std::vector<std::int32_t>(c.ints, c.ints + 5), c.text});
  }
  return out;
}

TEST_F(ScriptFileTest, ClassifiesLines) {
  struct Case {
    const char* line;
    std::int32_t code;
    std::vector<std::int32_t> ints;
    const char* text;
  };
  // For assignments the ints are operator, target kind and index: "=" is 1, "+" 2, "*" 4, "%" 6, a
  // register is 10 and a flag 11, and "[n]" names register n. The text after the operator is kept,
  // so "reg3 += 2" leaves "= 2". For if, the ints are left kind, left value, comparison (20 to
  // 25), right kind and right value, where 12 marks a literal. The case "wait (1+2)*3" gives 1+2*3
  // = 7.
  const Case cases[] = {
      {"wait 60", SR_CMD_WAIT, {60}, ""},
      {"WAIT 5", SR_CMD_WAIT, {5}, ""},
      {"waitx 7", SR_CMD_WAIT, {7}, ""},
      {"waitkey", SR_CMD_WAITKEY, {0}, ""},
      {"wait(3)", SR_CMD_WAIT, {3}, ""},
      {"wait \"(1+2)*3\"", SR_CMD_WAIT, {9}, ""},
      {"wait (1+2)*3", SR_CMD_WAIT, {7}, ""},  // parentheses dropped outside quotes
      {"shake 1, 2+3", SR_CMD_SHAKE, {1, 5}, ""},
      {"shake ,4", SR_CMD_SHAKE, {0, 4}, ""},  // an empty integer argument is 0
      {"stg_addenemy 101, 1.5, -2.25, 0", SR_CMD_STG_ADDENEMY, {101, 0}, ""},
      {"stg_addenemyrand 3, 0", SR_CMD_STG_ADDENEMYRAND, {3, 0}, ""},
      {"se \"a, b\"", SR_CMD_SE, {}, "a, b"},
      {"se \"q\\\"\\\\x\\ty\"", SR_CMD_SE, {}, "q\"\\x\ty"},
      {"bgm Data\\Bgm\\x.mid", SR_CMD_BGM, {}, "Data\\Bgm\\x.mid"},
      {"bgm a b c", SR_CMD_BGM, {}, "abc"},
      {"loadimage  x", SR_CMD_LOADIMAGE, {}, "x"},
      {"[12] = 5", SR_CMD_ASSIGN, {1, 10, 12}, " 5"},
      {"reg3 + 2", SR_CMD_ASSIGN, {2, 10, 3}, " 2"},
      {"reg3 += 2", SR_CMD_ASSIGN, {2, 10, 3}, "= 2"},
      {"reg3 = reg4 - 1", SR_CMD_ASSIGN, {1, 10, 3}, " reg4 - 1"},
      {"reg9 % 4", SR_CMD_ASSIGN, {6, 10, 9}, " 4"},
      {"flag9 * 4", SR_CMD_ASSIGN, {4, 11, 9}, " 4"},
      {"flag9 % 4", SR_CMD_ASSIGN, {-1, 11, 9}, ""},
      {"reg7", SR_CMD_ASSIGN, {-1, 10, 7}, ""},
      {"if reg1 == 3 lbl", SR_CMD_IF, {10, 1, 20, 12, 3}, "lbl"},
      {"if flag2!=reg4 x y", SR_CMD_IF, {11, 2, 21, 10, 4}, "x y"},
      {"if 5 >= 6 a", SR_CMD_IF, {12, 5, 22, 12, 6}, "a"},
      {"if reg0 <= 1 a", SR_CMD_IF, {10, 0, 23, 12, 1}, "a"},
      {"if reg0 > 1 a", SR_CMD_IF, {10, 0, 24, 12, 1}, "a"},
      {"if reg0 < 1 a", SR_CMD_IF, {10, 0, 25, 12, 1}, "a"},
      {"if flag3 next ", SR_CMD_IF, {11, 3, 0, 0, 0}, "next "},
      {"title", SR_CMD_TITLE, {}, ""},
      {"end", SR_CMD_END, {}, ""},
      {"exit 2", SR_CMD_END, {2}, ""},
      // errors
      {"nosuchcommand 1", -1, {}, ""},
      {"reg256 = 1", -1, {}, ""},
      {"[-1] = 1", -1, {}, ""},
      {"flag12345678901 = 1", -1, {}, ""},
      {"if x == 1 a", -1, {}, ""},
      {"if reg1 == 12345678901 a", -1, {}, ""},
      {"goto nowhere", -1, {}, ""},
  };
  for (const Case& c : cases) {
    // Each line is parsed as a script of its own and must yield exactly one record, which is the
    // -1 record for an error line.
    const std::vector<Record> got = ParseAll(Lines({c.line}));
    ASSERT_EQ(got.size(), 1u) << c.line;
    EXPECT_EQ(got[0].code, c.code) << c.line;
    // For an error line only the code is checked.
    if (c.code < 0) continue;
    for (size_t i = 0; i < c.ints.size(); ++i) EXPECT_EQ(got[0].ints[i], c.ints[i]) << c.line << " int " << i;
    EXPECT_EQ(got[0].text, c.text) << c.line;
  }
}

TEST_F(ScriptFileTest, RealArgumentsAndStringSequence) {
  // Real arguments are stored apart from integers, so ints holds 1 and 7 while reals holds 1.5 and
  // -22.5. The select strings are packed one after another, each ended by a NUL.
  ScriptFiles()["t.psq"] = Lines({"stg_addenemy 1, 1.5, -2.25e1, 7", "select 3, a, \"b,c\", d"});
  sr_ScriptFile file("t.psq");
  sr_ScriptCommand c;
  ASSERT_EQ(file.GetCommand(&c), 0);
  EXPECT_EQ(c.ints[0], 1);
  EXPECT_EQ(c.ints[1], 7);
  EXPECT_DOUBLE_EQ(c.reals[0], 1.5);
  EXPECT_DOUBLE_EQ(c.reals[1], -22.5);
  ASSERT_EQ(file.GetCommand(&c), 0);
  EXPECT_EQ(c.code, SR_CMD_SELECT);
  EXPECT_EQ(c.ints[0], 3);
  // sizeof includes the literal's own terminator, so the check also requires a second NUL after
  // "d".
  const char want[] = "a\0b,c\0d\0";
  EXPECT_EQ(std::memcmp(c.text, want, sizeof want), 0);
  EXPECT_EQ(file.GetCommand(&c), 1);
}

TEST_F(ScriptFileTest, CommentsBlocksAndLabels) {
  // None of the lines from "begin@other" up to ":nd" produces a record, so "wait 99" never
  // appears. Each line of the text block gives a text record followed by a wait-for-key record.
  const std::vector<Record> got = ParseAll(Lines({
      "; a comment line",
      "   // another",
      "wait 1 ; trailing comment",
      "wait /* inline */ 2",
      "/* a comment",
      "   over lines */ wait 3",
      "",
      "\twait 4 // x",
      "begin@text",
      "first line",
      "  second, line",
      "end@",
      "begin@other",
      "goto 2nd",
      "wait 99",
      ":nd",
      "wait 5",
  }));
  const std::int32_t W = SR_CMD_WAIT, T = SR_CMD_TEXT, K = SR_CMD_WAITKEY;
  const std::vector<std::pair<std::int32_t, std::string>> want = {
      {W, ""}, {W, ""}, {W, ""}, {W, ""}, {T, "first line"}, {K, ""}, {T, "second, line"}, {K, ""}, {W, ""}};
  ASSERT_EQ(got.size(), want.size());
  // These are the expected wait arguments in order; w advances only on wait records.
  const std::int32_t waits[] = {1, 2, 3, 4, 5};
  int w = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].code, want[i].first) << i;
    if (want[i].first == T) {
      EXPECT_EQ(got[i].text, want[i].second) << i;
    }
    if (want[i].first == W) {
      EXPECT_EQ(got[i].ints[0], waits[w++]) << i;
    }
  }
}

TEST_F(ScriptFileTest, LabelRules) {
  // A label after a command on the same line; the command keeps its trailing blank.
  ScriptFiles()["t.psq"] = Lines({":loop", "se x :x", "text y", ":", "wait 1"});
  sr_ScriptFile file("t.psq");
  // The three labels are loop, x, and the empty name of the bare ':'.
  ASSERT_EQ(file.GetLabelCount(), 3);
  sr_ScriptCommand c;
  ASSERT_EQ(file.GetCommand(&c), 0);
  EXPECT_EQ(c.code, SR_CMD_SE);
  EXPECT_STREQ(c.text, "x");
  // Jumping to x resumes after "se x :x", which is the "text y" line.
  EXPECT_EQ(file.Jump("x"), 0);
  ASSERT_EQ(file.GetCommand(&c), 0);
  EXPECT_EQ(c.code, SR_CMD_TEXT);
  EXPECT_EQ(file.Jump(""), 0);  // the label of a bare ':'
  ASSERT_EQ(file.GetCommand(&c), 0);
  EXPECT_EQ(c.code, SR_CMD_WAIT);
  EXPECT_EQ(file.Jump("loop"), 0);
  ASSERT_EQ(file.GetCommand(&c), 0);
  EXPECT_EQ(c.code, SR_CMD_SE);
  EXPECT_EQ(file.Jump("Loop"), -1);  // case-sensitive
  // A null label name fails just as an unknown one does.
  EXPECT_EQ(file.Jump(nullptr), -1);
}

TEST_F(ScriptFileTest, EmptyAndMissingFiles) {
  ScriptFiles()["empty.psq"] = "";
  sr_ScriptFile empty("empty.psq");
  ASSERT_TRUE(empty.IsValid());
  sr_ScriptCommand c;
  EXPECT_EQ(empty.GetCommand(&c), 1);
  // Once the end is reached, further calls keep returning 1.
  EXPECT_EQ(empty.GetCommand(&c), 1);
  sr_ScriptFile missing("missing.psq");
  EXPECT_FALSE(missing.IsValid());
  sr_ScriptFile null(nullptr);
  EXPECT_FALSE(null.IsValid());
  EXPECT_EQ(empty.GetCommand(nullptr), -1);
}

TEST_F(ScriptFileTest, Limits) {
  sr_ScriptCommand c;
  {  // A line of 999 characters is read; one of 1000 is a syntax error.
    // "se " plus 996 characters makes a 999-character line, and the next line is one character
    // longer.
    std::string ok = "se " + std::string(996, 'a');
    std::string bad = "se " + std::string(997, 'a');
    ScriptFiles()["t.psq"] = Lines({ok.c_str(), bad.c_str()});
    sr_ScriptFile file("t.psq");
    ASSERT_EQ(file.GetCommand(&c), 0);
    EXPECT_EQ(std::strlen(c.text), 996u);
    EXPECT_EQ(file.GetCommand(&c), -1);
  }
  {  // 100 labels are kept, the 101st is not; every ':' still becomes a comment.
    std::string s;
    // There are 101 labels, each followed by "wait i", so jumping to a label can be checked by the
    // argument of the next wait.
    for (int i = 0; i < 101; ++i) s += ":l" + std::to_string(i) + "\r\nwait " + std::to_string(i) + "\r\n";
    ScriptFiles()["t.psq"] = s;
    sr_ScriptFile file("t.psq");
    EXPECT_EQ(file.GetLabelCount(), 100);
    EXPECT_EQ(file.Jump("l99"), 0);
    ASSERT_EQ(file.GetCommand(&c), 0);
    EXPECT_EQ(c.ints[0], 99);
    EXPECT_EQ(file.Jump("l100"), -1);
  }
  {  // A label name is cut to 99 characters.
    const std::string name(120, 'n');
    ScriptFiles()["t.psq"] = Lines({(":" + name).c_str(), "wait 1"});
    sr_ScriptFile file("t.psq");
    EXPECT_EQ(file.Jump(name.c_str()), -1);
    // The 120-character name matches only through its first 99 characters.
    EXPECT_EQ(file.Jump(name.substr(0, 99).c_str()), 0);
  }
  {  // Text beyond 65,536 bytes is not read; a file of exactly that size has no terminator to lean on.
    std::string s = Lines({"wait 1"});
    // The padding makes "wait 2" end exactly at byte 65536, so "wait 3" falls beyond the limit and
    // the script ends after "wait 2".
    s += std::string(65536 - s.size() - 6, ' ');
    s += "wait 2";  // the last six bytes, with no line end
    s += "\r\nwait 3\r\n";
    ScriptFiles()["t.psq"] = s;
    sr_ScriptFile file("t.psq");
    EXPECT_EQ(file.GetTextLength(), 65536);
    ASSERT_EQ(file.GetCommand(&c), 0);
    ASSERT_EQ(file.GetCommand(&c), 0);
    EXPECT_EQ(c.ints[0], 2);
    EXPECT_EQ(file.GetCommand(&c), 1);
  }
  {  // Many arguments and long strings never overflow the record.
    std::string many = "rndgo ";
    // There are 300 arguments of "ab", far more than a record holds.
    for (int i = 0; i < 300; ++i) many += "ab,";
    std::string longs = "select 1";
    // Seven quoted strings of 130 characters each are added; byte 1023 of the text must still be a
    // NUL.
    for (int i = 0; i < 7; ++i) longs += ",\"" + std::string(130, 'x') + "\"";
    ScriptFiles()["t.psq"] = Lines({many.c_str(), longs.c_str()});
    sr_ScriptFile file("t.psq");
    ASSERT_EQ(file.GetCommand(&c), 0);
    EXPECT_EQ(c.code, SR_CMD_RNDGO);
    ASSERT_EQ(file.GetCommand(&c), 0);
    EXPECT_EQ(c.code, SR_CMD_SELECT);
    EXPECT_EQ(c.text[1023], 0);
  }
}

TEST_F(ScriptFileTest, GotoLoopIsCapped) {
  // "goto a" jumps back to ":a" forever and never yields a record; once the flow budget of 10000
  // is spent, GetCommand reports an error.
  sr_ScriptFile::SetFlowBudget(10000);
  ScriptFiles()["t.psq"] = Lines({":a", "goto a"});
  sr_ScriptFile file("t.psq");
  sr_ScriptCommand c;
  EXPECT_EQ(file.GetCommand(&c), -1);
}

TEST_F(ScriptFileTest, LoneCarriageReturnEndsLine) {
  // A lone "\r" ends a line just as "\n" does, and the last line is read without any line end.
  const std::vector<Record> got = ParseAll("wait 1\rwait 2\nwait 3");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].ints[0], 1);
  EXPECT_EQ(got[1].ints[0], 2);
  EXPECT_EQ(got[2].ints[0], 3);
}

}  // namespace
