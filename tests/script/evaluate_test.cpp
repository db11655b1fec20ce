// The expression evaluator: precedence, parentheses, signs, registers and flags, and its failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sr_Evaluate.h"
#include "sr_ScriptState.h"

namespace {

struct Case {
  const char* text;
  int ok;
  std::int32_t value;
};

// Sets reg7 to 65535, reg255 to 3 and flag2 to 1 so the cases can read them; for example
// "reg255*flag2" gives 3*1 = 3. The reset at the end keeps these values from reaching other tests.
TEST(Evaluate, ValuesAndFailures) {
  sr_ScriptResetProgramState();
  sr_ScriptRegisters()[7] = 65535;
  sr_ScriptRegisters()[255] = 3;
  sr_ScriptFlags()[2] = 1;
  // Blanks are removed before parsing, so "1 2 + 3" reads as "12+3" = 15. Results wrap in 32 bits,
  // so "2147483647+1" gives INT32_MIN and "65536*65536" gives 0. A ten-digit literal over the
  // limit is clamped to 2147483647, while eleven digits fail. A sign right after an operator
  // fails, as in "7/-1" and "--5".
  const Case cases[] = {
      {"2+3*4", 1, 14},          {"(2+3)*4", 1, 20},       {"7%3", 1, 1},
      {"-7%3", 1, -1},           {"-5", 1, -5},            {"-6/2*3", 1, -9},
      {"-(2+3)", 1, -5},         {"-5+3", 1, -2},          {"8-3-2", 1, 3},
      {"100/7/2", 1, 7},         {"1 2 + 3", 1, 15},       {"\t4 *\t2", 1, 8},
      {"true+true", 1, 2},       {"false", 1, 0},          {"reg7", 1, 65535},
      {"reg255*flag2", 1, 3},    {"flag0", 1, 0},          {"((1+2)*(3+4))%5", 1, 1},
      {"1234567890", 1, 1234567890}, {"9999999999", 1, 2147483647},
      {"2147483647+1", 1, INT32_MIN}, {"65536*65536", 1, 0},  {"7/-1", 0, 0},
      {"0-7/2", 1, -3},
      // failures
      {"reg256", 0, 0},          {"flag300", 0, 0},        {"reg", 0, 0},
      {"12345678901", 0, 0},     {"", 0, 0},               {"   ", 0, 0},
      {"1+", 0, 0},              {"*2", 0, 0},             {"1++2", 0, 0},
      {"(1+2", 0, 0},            {"1+2)", 0, 0},           {"()", 0, 0},
      {"TRUE", 0, 0},            {"x", 0, 0},              {"1 2", 1, 12},
      {"reg1reg2", 0, 0},        {"--5", 0, 0},            {"-", 0, 0},
  };
  for (const Case& c : cases) {
    char buf[256];
    // Evaluate writes into its text, so each case gets a writable copy.
    std::snprintf(buf, sizeof buf, "%s", c.text);
    // The sentinel shows that a failing case leaves the result untouched.
    std::int32_t v = 12345;
    EXPECT_EQ(Evaluate(buf, &v), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(v, c.value) << c.text;
    else EXPECT_EQ(v, 12345) << c.text << " must leave the result alone";
  }
  sr_ScriptResetProgramState();
}

TEST(Evaluate, DivisionByZeroFailsWithZero) {
  // Division or remainder by zero is the one failure shown that also writes 0 into the result,
  // here replacing 99.
  for (const char* text : {"10/0", "10%0", "1+5/(2-2)"}) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s", text);
    std::int32_t v = 99;
    EXPECT_EQ(Evaluate(buf, &v), 0) << text;
    EXPECT_EQ(v, 0) << text;
  }
  // The leading minus binds to the literal, giving -2147483647, and subtracting 1 then reaches
  // INT32_MIN.
  char buf[32] = "-2147483647-1";
  std::int32_t v = 0;
  ASSERT_EQ(Evaluate(buf, &v), 1);
  EXPECT_EQ(v, INT32_MIN);
  // INT32_MIN / -1 and % -1 cannot trap.
  char div[] = "(0-2147483647-1)/(0-1)";
  // The operands are built as "0-..." because a sign after an operator fails. INT32_MIN / -1 comes
  // back as INT32_MIN and % -1 comes back as 0.
  ASSERT_EQ(Evaluate(div, &v), 1);
  EXPECT_EQ(v, INT32_MIN);
  char mod[] = "(0-2147483647-1)%(0-1)";
  ASSERT_EQ(Evaluate(mod, &v), 1);
  EXPECT_EQ(v, 0);
}

TEST(Evaluate, RemovesBlanksInPlaceAndCapsLength) {
  char buf[32] = " 1 +\t2 ";
  std::int32_t v = 0;
  ASSERT_EQ(Evaluate(buf, &v), 1);
  EXPECT_STREQ(buf, "1+2");
  EXPECT_EQ(v, 3);

  // 48 operands and operators are the most: 24 terms (47 tokens) pass, 25 (49) fail; at most 48
  // parentheses may be open at once.
  auto run = [&v](std::string text) {
    // The buffer is copied to a vector with a terminator because Evaluate changes the text in
    // place.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    return Evaluate(buf.data(), &v);
  };
  // sum(n) builds "1+1+...+1" with n terms, which is 2n-1 tokens.
  auto sum = [](int terms) {
    std::string s = "1";
    for (int i = 1; i < terms; ++i) s += "+1";
    return s;
  };
  ASSERT_EQ(run(sum(24)), 1);
  EXPECT_EQ(v, 24);
  EXPECT_EQ(run(sum(25)), 0);
  // 48 nested parentheses around one operand are accepted, and 49 are rejected.
  ASSERT_EQ(run(std::string(48, '(') + "1" + std::string(48, ')')), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(run(std::string(49, '(') + "1" + std::string(49, ')')), 0);
}

}  // namespace
