// The script engine: a line-oriented command language with labels, jumps, conditional jumps on the
// program's registers and flags, register and flag arithmetic, text blocks, and the loading and calling
// of further script files.
//
// sr_ScriptFile holds one script file in memory and turns its next logical line into one
// sr_ScriptCommand; sr_Script runs the flow commands (load, rndgo, call, return, assignments, if)
// itself and hands every other command to its caller, one per request.
//
// Limits of the language, checked when a file is read or a line parsed: 65,536 bytes of text (the rest
// of a longer file is not read), logical lines of 999 characters, label names of 99 characters, 100
// labels, numbers of at most 10 digits. A request that reads more than a flow budget of text without
// reaching a command (a loop of flow lines) fails like a syntax error.
#pragma once
#include <cstdint>

#include "sr_Evaluate.h"
#include "sr_Object.h"
#include "sr_ScriptState.h"

// One command as the parser delivers it; cleared to zero before it is filled.
struct sr_ScriptCommand {
  std::int32_t code;       // command table code, or 0x200 assignment, 0x201 if
  char text[1024];         // string arguments one after another, each ending in a zero byte
  std::int32_t ints[16];   // integer arguments in order
  double reals[16];        // real arguments in order
};

// Command codes of the table (the high byte names the group).
enum : std::int32_t {
  SR_CMD_LOAD = 0x100, SR_CMD_RNDGO = 0x101, SR_CMD_CALL = 0x102, SR_CMD_RETURN = 0x103, SR_CMD_TITLE = 0x104,
  SR_CMD_ASSIGN = 0x200, SR_CMD_IF = 0x201, SR_CMD_SELECT = 0x202,
  SR_CMD_LOADIMAGE = 0x300, SR_CMD_FLIP = 0x301, SR_CMD_FADEIN = 0x302, SR_CMD_FADEOUT = 0x303,
  SR_CMD_WIPE = 0x304, SR_CMD_SHAKE = 0x305,
  SR_CMD_SE = 0x400, SR_CMD_BGM = 0x401, SR_CMD_BGMSTOP = 0x402,
  SR_CMD_TEXT = 0x500, SR_CMD_TEXTCLEAR = 0x501, SR_CMD_WAITKEY = 0x502, SR_CMD_WAIT = 0x503,
  SR_CMD_WNDSHOW = 0x504, SR_CMD_WNDMOVE = 0x505,
  SR_CMD_STG_ADDENEMY = 0x1000, SR_CMD_STG_NEXTSCENE = 0x1001, SR_CMD_STG_WAITENEMYZERO = 0x1002,
  SR_CMD_STG_ADDENEMYRAND = 0x1003,
  SR_CMD_XTL_SETSOURCECSV = 0x1201, SR_CMD_XTL_SETOUTPUTNAME = 0x1202, SR_CMD_XTL_SETTEMPLATE = 0x1203,
  SR_CMD_XTL_CSVTOXML = 0x1204, SR_CMD_XTL_INPUT = 0x1205,
  SR_CMD_END = 0xFFFF,  // also exit
};

// Operand kinds, assignment operators and comparisons in the records of 0x200 and 0x201.
enum : std::int32_t {
  SR_OPERAND_REGISTER = 10, SR_OPERAND_FLAG = 11, SR_OPERAND_LITERAL = 12,
  SR_ASSIGN_SET = 1, SR_ASSIGN_ADD = 2, SR_ASSIGN_SUB = 3, SR_ASSIGN_MUL = 4, SR_ASSIGN_DIV = 5, SR_ASSIGN_MOD = 6,
  SR_COMPARE_NONZERO = 0, SR_COMPARE_EQ = 20, SR_COMPARE_NE = 21, SR_COMPARE_GE = 22, SR_COMPARE_LE = 23,
  SR_COMPARE_GT = 24, SR_COMPARE_LT = 25,
};

struct sr_ScriptCommandEntry {
  char name[20];
  std::int32_t code;
  char types[1001];  // "s" string, "i" integer, "f" real
};
// The command table, in matching order, ended by the entry named "ListEnd".
extern const sr_ScriptCommandEntry sr_ScriptCommandTable[];

// Where script files come from: by default the file system (through the platform's path resolver).
// A source fills up to `capacity` bytes of `text` and returns the number of bytes, or -1 when the
// file cannot be read.
using sr_ScriptSource = int (*)(const char* name, char* text, int capacity);

class sr_ScriptFile final : public sr_Object {
 public:
  enum { TEXT_SIZE = 65536, LINE_SIZE = 1000, LABEL_NAME_SIZE = 100, MAX_LABELS = 100 };
  enum { BLOCK_NONE = 0, BLOCK_TEXT = 0x500, BLOCK_WAITKEY = 0x502 };

  explicit sr_ScriptFile(const char* fileName);

  bool IsValid() override { return m_valid > 0; }
  const char* GetClassName() override { return "sr_Script"; }
  // 0 with a command in the record, 1 at the end of the text, -1 on a syntax error.
  virtual std::int32_t GetCommand(sr_ScriptCommand* command);
  // 0 with the read position at the label, -1 when the file has no such label.
  virtual std::int32_t Jump(const char* label);

  // 1 when read, -1 when the file cannot be opened.
  std::int32_t Read(const char* fileName);
  // The next logical line (comments removed) into a buffer of LINE_SIZE bytes: 1 at the end of the
  // text with an empty line, else 0. *tooLong (when given) tells whether the line had more than
  // LINE_SIZE - 1 characters, the rest of which are dropped.
  std::int32_t ReadLine(char* line, bool* tooLong = nullptr);
  // Fills the record's arguments from the argument text by the type letters. Always 0.
  std::int32_t ParseArguments(sr_ScriptCommand* command, const char* arguments, const char* types);

  // GetCommand counting the text it reads into *budget, failing with -1 once the budget is spent.
  std::int32_t GetCommandBudget(sr_ScriptCommand* command, std::int64_t* budget);
  int GetLabelCount() const { return m_labelCount; }
  int GetTextLength() const { return m_textLength; }

  static void SetSource(sr_ScriptSource source);
  // Bytes of text one request may read without reaching a command (default 16 MiB).
  static void SetFlowBudget(std::int64_t bytes);
  static std::int64_t GetFlowBudget();

 private:
  struct Label {
    char name[LABEL_NAME_SIZE];
    std::int32_t position;
  };
  std::int32_t ParseLine(sr_ScriptCommand* command, char* line);
  std::int32_t ParseIf(sr_ScriptCommand* command, const char* line);
  std::int32_t ParseAssignment(sr_ScriptCommand* command, const char* line, const char* number, bool reg);

  std::int32_t m_valid;
  char m_text[TEXT_SIZE + 1];  // one zero byte beyond the longest text
  std::int32_t m_position;
  Label m_labels[MAX_LABELS];
  std::int32_t m_labelCount;
  std::int32_t m_blockState;
  std::int32_t m_textLength;
};

class sr_Script final : public sr_Object {
 public:
  explicit sr_Script(const char* fileName = nullptr);
  ~sr_Script();
  sr_Script(const sr_Script&) = delete;
  sr_Script& operator=(const sr_Script&) = delete;

  bool IsValid() override;
  const char* GetClassName() override { return "sr_Script"; }
  // 0 with a command in the record, 1 at the end of the current file, -1 on an error.
  virtual std::int32_t GetCommand(sr_ScriptCommand* command);
  // -1 without a valid file, else the current file's Jump.
  virtual std::int32_t Jump(const char* label);

  // Replaces the current file: 0 when the new one is valid, -1 when not (it stays current).
  std::int32_t Load(const char* fileName);
  sr_ScriptFile* GetFile() { return m_file; }

 private:
  sr_ScriptFile* m_file;
};
