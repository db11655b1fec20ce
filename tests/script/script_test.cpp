// The interpreter: flow commands (load, rndgo, call, return, assignments, if) run inside a request,
// the program-wide registers, flags and call stack, and its failures.
#include "script_fixture.h"

#include <filesystem>

#include "sr_ErrorLog.h"
#include "sr_Random.h"

namespace {

using ScriptRunTest = ScriptTest;

// The codes (and first int) of the commands a script hands out, up to its end or an error (-1).
std::vector<std::pair<std::int32_t, std::int32_t>> Drain(sr_Script& s, int max = 50) {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  sr_ScriptCommand c;
  // The cap of max commands keeps a script that never ends from hanging the test.
  for (int i = 0; i < max; ++i) {
    // GetCommand gives 0 with a command filled in, 1 at the script's end and a negative value on
    // failure. An error is recorded as the pair {-1, 0} and stops the drain, so a failing script
    // shows as one trailing -1 after any commands handed out before it.
    const int r = s.GetCommand(&c);
    if (r == 1) break;
    if (r < 0) {
      out.push_back({-1, 0});
      break;
    }
    out.push_back({c.code, c.ints[0]});
  }
  return out;
}

using Seq = std::vector<std::pair<std::int32_t, std::int32_t>>;
// W is the code each wait line hands out, so an expected pair {W, n} reads as "wait n".
constexpr std::int32_t W = SR_CMD_WAIT;

TEST_F(ScriptRunTest, AssignmentsWrapInSixteenBits) {
  // Each if skips its wait only when the wrapped value matches, so a stray wait 1, 2 or 3 in the
  // drain marks a failed wrap. 70000 - 65536 = 4464, 0 - 1 gives 65535, and 65535 > 65534 holds,
  // so comparisons see the values in the range 0 to 65535.
  ScriptFiles()["a.psq"] = Lines({
      "reg5 = 70000", "if reg5 == 4464 ok1", "wait 1", ":ok1",
      "reg6 - 1", "if reg6 == 65535 ok2", "wait 2", ":ok2",
      "if reg6 > 65534 ok3", "wait 3", ":ok3",
      "[7] = 300", "reg7 * 300", "reg7 / 7", "flag1 = 9", "flag1 + reg7", "reg8 = 17", "reg8 % 5",
      "wait reg7", "wait flag1", "wait reg8",
  });
  sr_Script s("a.psq");
  ASSERT_TRUE(s.IsValid());
  // 300 * 300 = 90000 -> 24464; / 7 = 3494
  EXPECT_EQ(Drain(s), (Seq{{W, 3494}, {W, 3503}, {W, 2}}));
  // Register 5 still holds 4464 after the run, so the wrapped value is what gets stored.
  EXPECT_EQ(sr_ScriptRegisters()[5], 4464);
  // flag1 = 9 + 3494 = 3503: flags follow the same arithmetic as registers.
  EXPECT_EQ(sr_ScriptFlags()[1], 3503);
}

TEST_F(ScriptRunTest, IfWithEachComparison) {
  struct Case {
    const char* cond;
    bool jumps;
  };
  // reg1 = 3 and flag4 = 9 are set before each run. A bare operand jumps when it is nonzero, and
  // reg2 is 0 after the reset. Each operator is tried on both sides of its boundary, and literals
  // or flags may stand on either side.
  const Case cases[] = {
      {"reg1", true},         {"reg2", false},         {"reg1 == 3", true},  {"reg1 == 4", false},
      {"reg1 != 4", true},    {"reg1 != 3", false},    {"reg1 >= 3", true},  {"reg1 >= 4", false},
      {"reg1 <= 3", true},    {"reg1 <= 2", false},    {"reg1 > 2", true},   {"reg1 > 3", false},
      {"reg1 < 4", true},     {"reg1 < 3", false},     {"flag4 == 9", true}, {"9 == flag4", true},
      {"reg1 < flag4", true}, {"0", false},            {"7", true},
  };
  for (const Case& c : cases) {
    // Resetting before each case keeps one case's registers and flags from reaching the next.
    sr_ScriptResetProgramState();
    sr_ScriptRegisters()[1] = 3;
    sr_ScriptFlags()[4] = 9;
    // A taken jump skips wait 1, so it drains only {W, 2}.
    ScriptFiles()["i.psq"] = Lines({(std::string("if ") + c.cond + " yes").c_str(), "wait 1", ":yes", "wait 2"});
    sr_Script s("i.psq");
    EXPECT_EQ(Drain(s), c.jumps ? (Seq{{W, 2}}) : (Seq{{W, 1}, {W, 2}})) << c.cond;
  }
  // A label followed by a blank and a comment keeps the blank, matches nothing, and does not jump.
  ScriptFiles()["i.psq"] = Lines({"if 1 yes ; comment", "wait 1", ":yes", "wait 2"});
  sr_Script s("i.psq");
  EXPECT_EQ(Drain(s), (Seq{{W, 1}, {W, 2}}));
  // Out-of-range operands fail the request.
  ScriptFiles()["i.psq"] = Lines({"if reg300 yes", ":yes"});
  sr_Script bad("i.psq");
  // reg300 fails instead of wrapping, and the drain records only the error.
  EXPECT_EQ(Drain(bad), (Seq{{-1, 0}}));
}

TEST_F(ScriptRunTest, LoadCallAndReturn) {
  ScriptFiles()["main.psq"] = Lines({"wait 1", "call sub.psq, mid", "wait 4", "load other.psq", "wait 99"});
  ScriptFiles()["sub.psq"] = Lines({"wait 98", ":mid", "wait 2", "call sub2.psq", "wait 3", "return"});
  ScriptFiles()["sub2.psq"] = Lines({"return"});
  ScriptFiles()["other.psq"] = Lines({"wait 5"});
  sr_Script s("main.psq");
  // Trace: wait 1, then the call enters sub.psq at :mid and skips wait 98, then wait 2. sub2
  // returns at once, giving wait 3, and the return resumes main for wait 4. load then replaces
  // main with other.psq for wait 5; wait 99 never runs, because load pushes no return point.
  EXPECT_EQ(Drain(s), (Seq{{W, 1}, {W, 2}, {W, 3}, {W, 4}, {W, 5}}));
  // Every call was matched by a return, so the stack is empty.
  EXPECT_EQ(sr_ScriptCallDepth(), 0);

  // The end of a called file is the end: there is no automatic return.
  ScriptFiles()["c.psq"] = Lines({"call e.psq", "wait 9"});
  ScriptFiles()["e.psq"] = "";
  sr_Script t("c.psq");
  EXPECT_EQ(Drain(t), Seq{});
  // The empty callee ends the run, and its caller stays on the stack.
  EXPECT_EQ(sr_ScriptCallDepth(), 1);

  // A label given to load that the file does not have is ignored.
  ScriptFiles()["l.psq"] = Lines({"load other.psq, nolabel"});
  sr_Script l("l.psq");
  EXPECT_EQ(Drain(l), (Seq{{W, 5}}));
}

TEST_F(ScriptRunTest, FlowFailures) {
  struct Case {
    const char* what;
    std::string script;
  };
  const Case cases[] = {
      {"return at depth 0", Lines({"return"})},
      {"load of a missing file", Lines({"load none.psq"})},
      {"call of a missing file", Lines({"call none.psq"})},
      {"rndgo without labels", Lines({"rndgo"})},
      {"assignment that fails", Lines({"reg1 = 1 +"})},
      {"assignment without operator", Lines({"reg1"})},
      {"division by zero", Lines({"reg1 / 0"})},
      {"remainder by zero", Lines({"reg1 % reg2"})},
      {"syntax error", Lines({"bogus"})},
      {"flow loop", Lines({":a", "reg1 + 1", "goto a"})},
      {"if loop", Lines({":a", "if 1 a"})},
  };
  // A small flow budget makes the two loop cases, which never hand out a command, fail quickly;
  // TearDown restores the larger budget.
  sr_ScriptFile::SetFlowBudget(100000);
  for (const Case& c : cases) {
    sr_ScriptResetProgramState();
    // reg1 = 5 gives the division cases a nonzero left side, while reg2 stays 0, so reg1 % reg2
    // divides by zero.
    sr_ScriptRegisters()[1] = 5;
    ScriptFiles()["f.psq"] = c.script;
    sr_Script s("f.psq");
    EXPECT_EQ(Drain(s), (Seq{{-1, 0}})) << c.what;
  }
  // The division is run again outside the loop so that the register can be read after it fails.
  sr_ScriptRegisters()[1] = 5;
  ScriptFiles()["f.psq"] = Lines({"reg1 / 0"});
  sr_Script s("f.psq");
  Drain(s);
  EXPECT_EQ(sr_ScriptRegisters()[1], 5) << "a failed division changes nothing";

  // A call of a missing file leaves the caller on the stack.
  sr_ScriptResetProgramState();
  ScriptFiles()["f.psq"] = Lines({"call none.psq"});
  sr_Script t("f.psq");
  EXPECT_EQ(Drain(t), (Seq{{-1, 0}}));
  // The failed call has already pushed its caller, so the depth is 1 after the error.
  EXPECT_EQ(sr_ScriptCallDepth(), 1);
  EXPECT_FALSE(t.IsValid());
  // Once failed, the interpreter stays failed: Jump and GetCommand both return -1, even with a
  // null command. A default-built sr_Script also returns -1.
  EXPECT_EQ(t.Jump("x"), -1);
  sr_ScriptCommand c;
  EXPECT_EQ(t.GetCommand(nullptr), -1);
  EXPECT_EQ(t.GetCommand(&c), -1);
  sr_Script none;
  EXPECT_EQ(none.GetCommand(&c), -1);
}

TEST_F(ScriptRunTest, CallDepthIsCapped) {
  ScriptFiles()["r.psq"] = Lines({"reg1 + 1", "call r.psq"});
  sr_Script s("r.psq");
  sr_ScriptCommand c;
  // Each pass adds 1 to reg1 and calls r.psq again without returning, until the call that would
  // exceed depth 100 fails.
  EXPECT_EQ(s.GetCommand(&c), -1);
  EXPECT_EQ(sr_ScriptCallDepth(), 100);
  EXPECT_EQ(sr_ScriptRegisters()[1], 101);  // 100 calls succeeded, the 101st failed
  // A later interpreter's return resumes a file left on the stack (the stack is the program's).
  ScriptFiles()["ret.psq"] = Lines({"return"});
  // The state is reset only in SetUp and TearDown, so the 100 entries that s left are still there
  // for t.
  sr_Script t("ret.psq");
  EXPECT_EQ(t.GetCommand(&c), 1);  // resumes a suspended r.psq after its call line: its end
  EXPECT_EQ(sr_ScriptCallDepth(), 99);
}

TEST_F(ScriptRunTest, RndgoDrawsOneNumberAndReachesEveryLabel) {
  ScriptFiles()["r.psq"] = Lines({"rndgo a, bb, ccc", ":a", "wait 0", ":bb", "wait 1", ":ccc", "wait 2"});
  int seen[3] = {0, 0, 0};
  for (unsigned seed = 1; seed <= 30; ++seed) {
    sr_srand(seed);
    // Seeding, drawing once and then reseeding gives the index rndgo should pick, sr_rand() % 3
    // among the three labels.
    const int expect = sr_rand() % 3;
    sr_srand(seed);
    sr_Script s("r.psq");
    sr_ScriptCommand c;
    ASSERT_EQ(s.GetCommand(&c), 0);
    // The first command is the wait under the chosen label, and its argument equals that label's
    // index.
    EXPECT_EQ(c.ints[0], expect);
    ++seen[c.ints[0]];
    sr_srand(seed);
    sr_rand();
    // afterOne is the generator state after one draw from the same seed. t's first command must
    // leave the same state, which proves rndgo draws exactly once.
    const unsigned afterOne = sr_randState();
    sr_srand(seed);
    sr_Script t("r.psq");
    t.GetCommand(&c);
    EXPECT_EQ(sr_randState(), afterOne) << "exactly one draw";
  }
  // Across 30 seeds, each of the three labels must be chosen at least once.
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

TEST_F(ScriptRunTest, ReadsFilesThroughThePathResolver) {
  // With no source hook, scripts are read from disk through the path resolver.
  sr_ScriptFile::SetSource(nullptr);
  const std::string dir = ::testing::TempDir() + "ScriptDir";
  std::filesystem::create_directories(dir);
  {
    std::FILE* fp = std::fopen((dir + "/Stage.psq").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fputs("wait 3\r\n", fp);
    std::fclose(fp);
  }
  // Backslashes and another letter case, as the game names its files.
  std::string name = dir + "\\stage.PSQ";
  // The open succeeds only if the resolver turns the backslash into a separator and finds
  // Stage.psq despite the different case.
  sr_Script s(name.c_str());
  ASSERT_TRUE(s.IsValid());
  EXPECT_EQ(Drain(s), (Seq{{W, 3}}));
}

}  // namespace

namespace {

TEST_F(ScriptRunTest, ErrorsNameTheirCause) {
  EnableErrorLog();
  // newest reads only the first line of ErrorLog.txt, and each case expects its message to appear
  // in that line.
  auto newest = [] {
    std::FILE* fp = std::fopen("ErrorLog.txt", "rb");
    char buf[1024] = {};
    if (fp) {
      std::fgets(buf, sizeof buf, fp);
      std::fclose(fp);
    }
    return std::string(buf);
  };
  struct Case {
    std::string script;
    const char* line;
  };
  const Case cases[] = {
      {Lines({"bogus 1"}), "sr_Script::不明なコマンド: bogus"},
      {Lines({"goto nowhere"}), "sr_Script::goto のラベルがありません: nowhere"},
      {Lines({"wait 1+"}), "sr_Script::引数のパージングに失敗"},
      {Lines({":a", "goto a"}), "sr_Script::コマンドに届かないフロー行が続きます"},
      {Lines({("se " + std::string(1200, 'x')).c_str()}), "sr_Script::行が長すぎます (999 文字まで)"},
  };
  // A budget of 1000 makes the goto loop case fail quickly.
  sr_ScriptFile::SetFlowBudget(1000);
  for (const Case& c : cases) {
    ScriptFiles()["e.psq"] = c.script;
    sr_Script s("e.psq");
    sr_ScriptCommand cmd;
    // One GetCommand is enough for each script to reach its error and log it.
    s.GetCommand(&cmd);
    EXPECT_NE(newest().find(c.line), std::string::npos) << c.line << " / " << newest();
  }
}

}  // namespace
