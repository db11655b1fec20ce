// The script file parser: one file held in memory, its labels, and the next logical line turned into
// one command record.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sr_ErrorLog.h"
#include "sr_File.h"
#include "sr_Script.h"

namespace {

// Null means files come through sr_FileReader; SetSource installs another reader.
sr_ScriptSource g_source = nullptr;
// GetCommand starts each request with this value, so a change affects only later requests.
std::int64_t g_flowBudget = 16 * 1024 * 1024;

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Writes one line naming the fault and what it concerns ("message: detail").
void LogDetail(const char* message, const char* detail) {
  // The detail is cut to its first 200 bytes.
  std::string line = message;
  if (detail && *detail) {
    line += ": ";
    line.append(detail, std::min<size_t>(std::strlen(detail), 200));
  }
  WriteErrorLog("sr_Script", line.c_str(), "ErrorLog.txt");
}

// Reads 1 to 10 decimal digits. False when there is none or more than ten; values above
// 2,147,483,647 count as that.
bool ReadDigits(const char*& p, std::int32_t* out) {
  // Accumulates in 64 bits so ten digits cannot overflow before the clamp: "4294967295" yields
  // 2147483647, while "12345678901" fails at its eleventh digit with p left pointing at it.
  std::int64_t v = 0;
  int n = 0;
  while (IsDigit(*p)) {
    if (++n > 10) return false;
    v = v * 10 + (*p - '0');
    ++p;
  }
  if (n == 0) return false;
  *out = v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
  return true;
}

// Maps the character after a backslash inside a quoted argument to the byte it stands for.
char Escape(char c) {
  switch (c) {
    case '0': return 0;
    case 'a': return 0x07;
    case 'b': return 0x08;
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;  // \" \\ and any other character stand for themselves
  }
}

}  // namespace

// Name (lower case, matched as a prefix in this order), code, argument types.
const sr_ScriptCommandEntry sr_ScriptCommandTable[] = {
    {"loadimage", SR_CMD_LOADIMAGE, "s"},
    {"load", SR_CMD_LOAD, "ss"},
    {"flip", SR_CMD_FLIP, "i"},
    {"exit", SR_CMD_END, "i"},
    {"textclear", SR_CMD_TEXTCLEAR, ""},
    {"text", SR_CMD_TEXT, "s"},
    {"waitkey", SR_CMD_WAITKEY, ""},
    {"fadein", SR_CMD_FADEIN, "i"},
    {"fadeout", SR_CMD_FADEOUT, "i"},
    {"wait", SR_CMD_WAIT, "i"},
    {"wipe", SR_CMD_WIPE, "i"},
    {"select", SR_CMD_SELECT, "issssss"},
    {"se", SR_CMD_SE, "s"},
    {"wndshow", SR_CMD_WNDSHOW, "i"},
    {"wndmove", SR_CMD_WNDMOVE, "i"},
    {"rndgo", SR_CMD_RNDGO, "sssssssssssssssssssssss"},
    {"call", SR_CMD_CALL, "ss"},
    {"return", SR_CMD_RETURN, ""},
    {"end", SR_CMD_END, ""},
    {"shake", SR_CMD_SHAKE, "ii"},
    {"bgmstop", SR_CMD_BGMSTOP, "i"},
    {"bgm", SR_CMD_BGM, "s"},
    {"title", SR_CMD_TITLE, ""},
    {"stg_addenemyrand", SR_CMD_STG_ADDENEMYRAND, "ii"},
    {"stg_addenemy", SR_CMD_STG_ADDENEMY, "iffi"},
    {"stg_nextscene", SR_CMD_STG_NEXTSCENE, ""},
    {"stg_waitenemyzero", SR_CMD_STG_WAITENEMYZERO, ""},
    {"xtl_setsourcecsv", SR_CMD_XTL_SETSOURCECSV, "s"},
    {"xtl_setoutputname", SR_CMD_XTL_SETOUTPUTNAME, "si"},
    {"xtl_settemplate", SR_CMD_XTL_SETTEMPLATE, "s"},
    {"xtl_csvtoxml", SR_CMD_XTL_CSVTOXML, "si"},
    {"xtl_input", SR_CMD_XTL_INPUT, "ss"},
    {"ListEnd", 0xFF, ""},
};

void sr_ScriptFile::SetSource(sr_ScriptSource source) { g_source = source; }
void sr_ScriptFile::SetFlowBudget(std::int64_t bytes) { g_flowBudget = bytes; }
std::int64_t sr_ScriptFile::GetFlowBudget() { return g_flowBudget; }

sr_ScriptFile::sr_ScriptFile(const char* fileName)
    : m_valid(0), m_position(0), m_labelCount(0), m_blockState(BLOCK_NONE), m_textLength(0) {
  m_text[0] = 0;
  // A file that cannot be read leaves m_valid at 0 with an empty text and no labels.
  if (Read(fileName) == 1) m_valid = 1;
}

std::int32_t sr_ScriptFile::Read(const char* fileName) {
  // Nothing reads the text beyond its length but the one zero byte that ends it.
  m_text[0] = 0;
  // Position, labels and block state go back to the start even when the new file then fails to
  // open.
  m_textLength = 0;
  m_position = 0;
  m_labelCount = 0;
  m_blockState = BLOCK_NONE;
  if (!fileName) return -1;

  int n;
  if (g_source) {
    n = g_source(fileName, m_text, TEXT_SIZE);
    if (n < 0) return -1;
  } else {
    sr_FileReader file(fileName);
    if (!file.IsValid()) return -1;
    n = file.TransferBlock(m_text, TEXT_SIZE, TEXT_SIZE);
  }
  // n is kept within 0 to TEXT_SIZE whatever the source returned, so the terminator write stays
  // inside the buffer.
  if (n < 0) n = 0;
  if (n > TEXT_SIZE) n = TEXT_SIZE;
  m_text[n] = 0;
  m_textLength = n;

  // Every ':' starts a label; it becomes ';' so the rest of its line reads as a comment.
  bool tooMany = false, tooLong = false;
  for (int i = 0; i < m_textLength; ++i) {
    if (m_text[i] != ':') continue;
    // The name runs to the first blank, line break or ';', so ":start ; entry" gives the label
    // "start".
    int end = i + 1;
    while (end < m_textLength) {
      const char c = m_text[end];
      if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';' || c == 0) break;
      ++end;
    }
    // Labels past the hundredth still become comments, but Jump cannot find them.
    if (m_labelCount < MAX_LABELS) {
      int len = end - (i + 1);
      if (len > LABEL_NAME_SIZE - 1) {
        len = LABEL_NAME_SIZE - 1;
        tooLong = true;
      }
      Label& label = m_labels[m_labelCount++];
      std::memcpy(label.name, m_text + i + 1, static_cast<size_t>(len));
      label.name[len] = 0;
      // The position is the colon itself; after a jump the label's line reads as an empty comment
      // line and reading goes on below it.
      label.position = i;
    } else {
      tooMany = true;
    }
    m_text[i] = ';';
  }
  if (tooMany) LogDetail("ラベルが多すぎます (100 まで)", fileName);
  if (tooLong) LogDetail("ラベル名が長すぎます (99 文字まで)", fileName);
  return 1;
}

std::int32_t sr_ScriptFile::ReadLine(char* line, bool* tooLong) {
  line[0] = 0;
  if (tooLong) *tooLong = false;
  // Only a position already at the end reports 1; a last line without a line break still returns
  // 0.
  if (m_position >= m_textLength) return 1;
  const int len = m_textLength;
  int p = m_position;
  int n = 0;
  bool over = false;
  while (p < len) {
    const char c = m_text[p];
    if (c == '\r' || c == '\n') break;
    // ';' and '//' end the logical line; the line break itself is left for the code below.
    if (c == ';' || (c == '/' && m_text[p + 1] == '/')) {
      while (p < len && m_text[p] != '\r' && m_text[p] != '\n') ++p;
      break;
    }
    // A block comment is skipped within the same logical line, so one spanning line breaks joins
    // the text on either side; an unterminated one runs to the end of the text.
    if (c == '/' && m_text[p + 1] == '*') {
      p += 2;
      while (p < len && !(m_text[p] == '*' && m_text[p + 1] == '/')) ++p;
      if (p < len) p += 2;
      continue;
    }
    ++p;
    if (n == 0 && IsBlankOrTab(c)) continue;
    // Characters beyond LINE_SIZE - 1 are still consumed so the position reaches the next line;
    // they are only flagged.
    if (n < LINE_SIZE - 1)
      line[n++] = c;
    else
      over = true;
  }
  line[n] = 0;
  // One CR, LF or CRLF is consumed, so a following blank physical line stays a separate empty
  // line.
  if (p < len && m_text[p] == '\r') ++p;
  if (p < len && m_text[p] == '\n') ++p;
  m_position = p;
  if (tooLong) *tooLong = over;
  return 0;
}

std::int32_t sr_ScriptFile::GetCommand(sr_ScriptCommand* command) {
  std::int64_t budget = g_flowBudget;
  return GetCommandBudget(command, &budget);
}

std::int32_t sr_ScriptFile::GetCommandBudget(sr_ScriptCommand* command, std::int64_t* budget) {
  if (!command || !budget) return -1;
  std::memset(command, 0, sizeof *command);
  // After a text line the next request delivers the key wait without reading, and the block
  // resumes.
  if (m_blockState == BLOCK_WAITKEY) {
    m_blockState = BLOCK_TEXT;
    command->code = SR_CMD_WAITKEY;
    return 0;
  }
  char line[LINE_SIZE];
  for (;;) {
    const int before = m_position;
    bool tooLong = false;
    if (ReadLine(line, &tooLong) == 1) return 1;
    *budget -= (m_position - before) + 1;
    if (tooLong) {
      LogDetail("行が長すぎます (999 文字まで)", line);
      return -1;
    }
    if (*budget < 0) {
      LogDetail("コマンドに届かないフロー行が続きます", line);
      return -1;
    }
    if (line[0] == 0) continue;
    if (m_blockState == BLOCK_TEXT) {
      // Inside a text block every line, whatever it says, becomes a text command; only one
      // starting with "end@" closes the block.
      if (std::strncmp(line, "end@", 4) == 0) {
        m_blockState = BLOCK_NONE;
        continue;
      }
      command->code = SR_CMD_TEXT;
      std::memcpy(command->text, line, std::strlen(line) + 1);
      m_blockState = BLOCK_WAITKEY;
      return 0;
    }
    const std::int32_t r = ParseLine(command, line);
    // 2 means the line only moved the position or opened a block, so the loop reads on with the
    // same budget.
    if (r != 2) return r;
  }
}

// 0 with a command, -1 on an error, 2 for a line that only moves the reading (begin@, goto).
std::int32_t sr_ScriptFile::ParseLine(sr_ScriptCommand* command, char* line) {
  if (std::strncmp(line, "begin@", 6) == 0) {
    if (std::strncmp(line + 6, "text", 4) == 0) m_blockState = BLOCK_TEXT;
    return 2;
  }
  // These prefix tests run before the table, so lines starting with if, reg, flag or goto never
  // reach it.
  if (std::strncmp(line, "if", 2) == 0) return ParseIf(command, line);
  if (line[0] == '[') return ParseAssignment(command, line, line + 1, true);
  if (std::strncmp(line, "reg", 3) == 0) return ParseAssignment(command, line, line + 3, true);
  if (std::strncmp(line, "flag", 4) == 0) return ParseAssignment(command, line, line + 4, false);
  if (std::strncmp(line, "goto", 4) == 0) {
    // The label starts at the first ASCII letter after goto, so "goto  (a1" jumps to "a1".
    char* p = line + 4;
    while (*p && !IsAsciiLetter(*p)) ++p;
    char* e = p;
    while (*e && *e != '\r' && *e != '\n' && *e != ' ' && *e != '(' && *e != ';' && *e != '\t') ++e;
    *e = 0;
    if (Jump(p) != 0) {
      LogDetail("goto のラベルがありません", p);
      return -1;
    }
    return 2;
  }

  // A command line: the word ends at the first blank, "(" or tab; the arguments follow that character.
  char* end = line;
  while (*end && *end != ' ' && *end != '(' && *end != '\t') ++end;
  // The separator is skipped, so for "shake(3, 4)" the arguments are "3, 4)"; without one they are
  // empty.
  const char* arguments = *end ? end + 1 : end;
  *end = 0;
  for (char* c = line; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
  for (const sr_ScriptCommandEntry* entry = sr_ScriptCommandTable; std::strcmp(entry->name, "ListEnd") != 0;
       ++entry) {
    // Matching is by prefix in table order, so longer names precede their prefixes ("loadimage"
    // before "load", "bgmstop" before "bgm"), and "loads" matches "load".
    if (std::strncmp(line, entry->name, std::strlen(entry->name)) == 0) {
      command->code = entry->code;
      ParseArguments(command, arguments, entry->types);
      return 0;
    }
  }
  LogDetail("不明なコマンド", line);
  return -1;
}

std::int32_t sr_ScriptFile::ParseAssignment(sr_ScriptCommand* command, const char* line, const char* number,
                                            bool reg) {
  // The number as a decimal integer conversion reads it: blanks, a sign, digits.
  const char* p = number;
  while (IsBlankOrTab(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  std::int32_t n = 0;
  // Only a digit starts the number, so "reg" with no digits addresses register 0.
  if (IsDigit(*p) && !ReadDigits(p, &n)) {
    LogDetail("数値の桁が多すぎます", line);
    return -1;
  }
  if (negative) n = -n;
  if (n < 0 || n >= SR_SCRIPT_VARIABLES) {
    LogDetail("変数の番号が 0 から 255 の外です", line);
    return -1;
  }
  const char* ops = reg ? "=+-*/%" : "=+-*/";
  // The first of these characters anywhere in the line is the operator; its index plus one is the
  // SR_ASSIGN code, so "reg3 = 5" gives code 1 with " 5" in text, and no operator gives -1.
  const char* op = std::strpbrk(line, ops);
  command->code = SR_CMD_ASSIGN;
  command->ints[0] = op ? static_cast<std::int32_t>(std::strchr(ops, *op) - ops) + 1 : -1;
  command->ints[1] = reg ? SR_OPERAND_REGISTER : SR_OPERAND_FLAG;
  command->ints[2] = n;
  if (op) std::snprintf(command->text, sizeof command->text, "%s", op + 1);
  return 0;
}

std::int32_t sr_ScriptFile::ParseIf(sr_ScriptCommand* command, const char* line) {
  const char* p = line + 2;
  auto skipBlanks = [&p] {
    while (IsBlankOrTab(*p)) ++p;
  };
  // regN, flagN or a literal number, written without sign and leading zeros.
  auto operand = [&p, line](std::int32_t* kind, std::int32_t* value) {
    if (std::strncmp(p, "reg", 3) == 0) {
      *kind = SR_OPERAND_REGISTER;
      p += 3;
    } else if (std::strncmp(p, "flag", 4) == 0) {
      *kind = SR_OPERAND_FLAG;
      p += 4;
    } else {
      *kind = SR_OPERAND_LITERAL;
    }
    // Digits are required, so a sign or missing number fails the whole line.
    if (!ReadDigits(p, value)) {
      LogDetail("if の値が読めません", line);
      return false;
    }
    return true;
  };
  // "if flag3 == 1 skip" yields ints 11, 3, 20, 12, 1 and text "skip"; "if reg7 skip" yields 10,
  // 7, 0 and leaves the second operand zero.
  command->code = SR_CMD_IF;
  skipBlanks();
  if (!operand(&command->ints[0], &command->ints[1])) return -1;
  skipBlanks();
  static const struct {
    const char* text;
    std::int32_t code;
  } kCompare[] = {{"==", SR_COMPARE_EQ}, {"!=", SR_COMPARE_NE}, {">=", SR_COMPARE_GE},
                  {"<=", SR_COMPARE_LE}, {">", SR_COMPARE_GT},  {"<", SR_COMPARE_LT}};
  command->ints[2] = SR_COMPARE_NONZERO;
  for (const auto& c : kCompare) {
    const size_t n = std::strlen(c.text);
    if (std::strncmp(p, c.text, n) == 0) {
      command->ints[2] = c.code;
      p += n;
      break;
    }
  }
  skipBlanks();
  if (command->ints[2] != SR_COMPARE_NONZERO) {
    if (!operand(&command->ints[3], &command->ints[4])) return -1;
    skipBlanks();
  }
  std::snprintf(command->text, sizeof command->text, "%s", p);
  return 0;
}

std::int32_t sr_ScriptFile::ParseArguments(sr_ScriptCommand* command, const char* arguments, const char* types) {
  if (!command || !arguments || !types || !*arguments) return 0;
  const size_t ntypes = std::strlen(types);
  size_t textUsed = 0;
  int nints = 0, nreals = 0;
  char piece[sizeof command->text];
  const char* p = arguments;
  for (size_t index = 0;; ++index) {
    size_t len = 0;
    bool quoted = false;
    // Characters beyond the piece buffer are dropped.
    auto put = [&](char c) {
      if (len < sizeof piece - 1) piece[len++] = c;
    };
    while (*p) {
      const char c = *p;
      if (quoted) {
        ++p;
        if (c == '"') {
          quoted = false;
        } else if (c == '\\') {
          if (!*p) break;
          put(Escape(*p++));
        } else {
          put(c);
        }
        continue;
      }
      if (c == ',') break;
      ++p;
      // Outside quotes, blanks, tabs, parentheses and ';' vanish anywhere in a piece: "( a b )"
      // reads as "ab"; inside quotes they and commas are kept.
      if (c == ' ' || c == '\t' || c == '(' || c == ')' || c == ';') continue;
      if (c == '"') {
        quoted = true;
        continue;
      }
      put(c);
    }
    piece[len] = 0;

    // Arguments beyond the type letters are read and dropped.
    const char type = index < ntypes ? types[index] : 0;
    if (type == 's') {
      // Strings follow each other, each with its zero byte; what does not fit is cut.
      const size_t room = sizeof command->text - textUsed;
      if (room > 0) {
        size_t n = std::strlen(piece);
        if (n > room - 1) n = room - 1;
        std::memcpy(command->text + textUsed, piece, n);
        command->text[textUsed + n] = 0;
        textUsed += n + 1;
      }
    } else if (type == 'i') {
      if (nints < 16) {
        std::int32_t value = 0;
        // An empty piece gives 0 unevaluated; a failed evaluation logs and also gives 0.
        if (piece[0] && Evaluate(piece, &value) != 1) {
          Error("引数のパージングに失敗", 0);
          value = 0;
        }
        command->ints[nints++] = value;
      }
    } else if (type == 'f') {
      if (nreals < 16) command->reals[nreals++] = piece[0] ? std::strtod(piece, nullptr) : 0.0;
    }
    if (*p != ',') break;
    ++p;
  }
  return 0;
}

std::int32_t sr_ScriptFile::Jump(const char* label) {
  if (!label) return -1;
  for (int i = 0; i < m_labelCount; ++i) {
    // With duplicate names the earliest label in the text wins.
    if (std::strcmp(m_labels[i].name, label) == 0) {
      m_position = m_labels[i].position;
      return 0;
    }
  }
  return -1;
}
