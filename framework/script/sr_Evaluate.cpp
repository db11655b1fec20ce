// Expression evaluator: the tokens are put into postfix order by precedence and then computed.
#include "sr_Evaluate.h"

#include <cstring>

#include "sr_ScriptState.h"

namespace {

constexpr int kMaxTokens = 48;
constexpr int kMaxDigits = 10;

enum TokenKind { kValue, kAdd, kSub, kMul, kDiv, kMod, kOpen };

struct Token {
  TokenKind kind;
  std::int32_t value;
};

int Precedence(TokenKind k) { return (k == kMul || k == kDiv || k == kMod) ? 2 : 1; }

// Reads 1 to 10 decimal digits at *p. False when there is no digit or an eleventh one.
bool ReadNumber(const char*& p, std::int64_t* out) {
  std::int64_t v = 0;
  int n = 0;
  while (*p >= '0' && *p <= '9') {
    if (++n > kMaxDigits) return false;
    v = v * 10 + (*p - '0');
    ++p;
  }
  if (n == 0) return false;
  *out = v;
  return true;
}

bool StartsWith(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

std::int32_t Apply(TokenKind op, std::int32_t a, std::int32_t b) {
  const std::uint32_t ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
  switch (op) {
    case kAdd: return static_cast<std::int32_t>(ua + ub);
    case kSub: return static_cast<std::int32_t>(ua - ub);
    case kMul: return static_cast<std::int32_t>(ua * ub);
    case kDiv: return (a == INT32_MIN && b == -1) ? INT32_MIN : a / b;
    case kMod: return (b == -1) ? 0 : a % b;
    default: return 0;
  }
}

}  // namespace

int Evaluate(char* text, std::int32_t* result) {
  if (!text || !result) return 0;

  // 1. Remove blanks and tabs in place.
  {
    char* w = text;
    for (const char* r = text; *r; ++r)
      if (*r != ' ' && *r != '\t') *w++ = *r;
    *w = 0;
  }

  Token postfix[kMaxTokens + 1];
  int npost = 0;
  TokenKind ops[kMaxTokens * 2 + 1];
  int nops = 0;
  int tokens = 0;  // operands and operators read
  int open = 0;    // parentheses open now

  const char* p = text;
  // A leading "-" negates the first term: read it as 0 - ...
  if (*p == '-') postfix[npost++] = Token{kValue, 0};
  bool expectOperand = (*p != '-');

  while (*p) {
    const char c = *p;
    if (expectOperand) {
      std::int64_t v = 0;
      if (c == '(') {
        if (++open > kMaxTokens) return 0;
        ops[nops++] = kOpen;
        ++p;
        continue;
      }
      if (c >= '0' && c <= '9') {
        if (!ReadNumber(p, &v)) return 0;
        if (v > INT32_MAX) v = INT32_MAX;
      } else if (StartsWith(p, "true")) {
        v = 1;
        p += 4;
      } else if (StartsWith(p, "false")) {
        v = 0;
        p += 5;
      } else if (StartsWith(p, "reg") || StartsWith(p, "flag")) {
        const bool reg = (c == 'r');
        p += reg ? 3 : 4;
        std::int64_t n = 0;
        if (!ReadNumber(p, &n) || n > 255) return 0;
        v = reg ? sr_ScriptRegisters()[n] : sr_ScriptFlags()[n];
      } else {
        return 0;
      }
      if (++tokens > kMaxTokens) return 0;
      postfix[npost++] = Token{kValue, static_cast<std::int32_t>(v)};
      expectOperand = false;
      continue;
    }
    // An operator or a closing parenthesis.
    if (c == ')') {
      while (nops > 0 && ops[nops - 1] != kOpen) postfix[npost++] = Token{ops[--nops], 0};
      if (nops == 0) return 0;  // no "(" for this ")"
      --nops;
      --open;
      ++p;
      continue;
    }
    TokenKind op;
    switch (c) {
      case '+': op = kAdd; break;
      case '-': op = kSub; break;
      case '*': op = kMul; break;
      case '/': op = kDiv; break;
      case '%': op = kMod; break;
      default: return 0;
    }
    if (++tokens > kMaxTokens) return 0;
    while (nops > 0 && ops[nops - 1] != kOpen && Precedence(ops[nops - 1]) >= Precedence(op))
      postfix[npost++] = Token{ops[--nops], 0};
    ops[nops++] = op;
    expectOperand = true;
    ++p;
  }
  if (expectOperand) return 0;  // empty text, or an operator without its right operand
  while (nops > 0) {
    if (ops[nops - 1] == kOpen) return 0;  // a "(" still open
    postfix[npost++] = Token{ops[--nops], 0};
  }

  // Compute. The postfix sequence is well formed: operands and operators alternated while reading.
  std::int32_t stack[kMaxTokens + 1];
  int depth = 0;
  for (int i = 0; i < npost; ++i) {
    const Token& t = postfix[i];
    if (t.kind == kValue) {
      stack[depth++] = t.value;
      continue;
    }
    const std::int32_t b = stack[--depth];
    const std::int32_t a = stack[--depth];
    if ((t.kind == kDiv || t.kind == kMod) && b == 0) {
      *result = 0;
      return 0;
    }
    stack[depth++] = Apply(t.kind, a, b);
  }
  *result = stack[0];
  return 1;
}
