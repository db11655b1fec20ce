// The script interpreter: runs the flow commands and hands every other command to its caller.
#include <cstring>
#include <new>

#include "sr_ErrorLog.h"
#include "sr_Random.h"
#include "sr_Script.h"

namespace {

// Program-wide: shared by every interpreter and by the expression evaluator.
std::uint16_t g_registers[SR_SCRIPT_VARIABLES];
// Like the registers, flags are 16-bit unsigned, so stored values wrap at 65536.
std::uint16_t g_flags[SR_SCRIPT_VARIABLES];
// Holds the files that call commands have suspended. The first g_callDepth entries are in use and
// are owned here until a return or a reset deletes them.
sr_ScriptFile* g_callStack[SR_SCRIPT_CALL_DEPTH];
int g_callDepth = 0;

// The n-th zero-terminated string of a record's text, or null beyond the text.
const char* StringArgument(const sr_ScriptCommand& command, int n) {
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    // Each step is bounded by the space left in text. Example: with text "a\0lbl\0" and n = 1, at
    // becomes 2 and "lbl" is returned. A string with no terminator inside text yields null.
    at += strnlen(command.text + at, sizeof command.text - at) + 1;
    if (at >= sizeof command.text) return nullptr;
  }
  return command.text + at;
}

// The value of an if operand; false for a register or flag number outside 0 to 255.
bool OperandValue(std::int32_t kind, std::int32_t value, std::int32_t* out) {
  if (kind == SR_OPERAND_LITERAL) {
    *out = value;
    return true;
  }
  if (value < 0 || value >= SR_SCRIPT_VARIABLES) return false;
  if (kind == SR_OPERAND_REGISTER) {
    *out = g_registers[value];
    return true;
  }
  if (kind == SR_OPERAND_FLAG) {
    *out = g_flags[value];
    return true;
  }
  return false;
}

}  // namespace

std::uint16_t* sr_ScriptRegisters() { return g_registers; }
std::uint16_t* sr_ScriptFlags() { return g_flags; }
int sr_ScriptCallDepth() { return g_callDepth; }

// Deletes the suspended files from the top down and zeroes every register and flag. The current
// file of any sr_Script is left untouched.
void sr_ScriptResetProgramState() {
  while (g_callDepth > 0) {
    --g_callDepth;
    delete g_callStack[g_callDepth];
    g_callStack[g_callDepth] = nullptr;
  }
  std::memset(g_registers, 0, sizeof g_registers);
  std::memset(g_flags, 0, sizeof g_flags);
}

sr_Script::sr_Script(const char* fileName) : m_file(nullptr) {
  if (fileName) Load(fileName);
}

sr_Script::~sr_Script() { delete m_file; }

bool sr_Script::IsValid() { return m_file && m_file->IsValid(); }

std::int32_t sr_Script::Load(const char* fileName) {
  delete m_file;
  // The old file is deleted before the new one is made. After a failure, m_file is null or invalid
  // and IsValid reports false.
  m_file = new (std::nothrow) sr_ScriptFile(fileName);
  return (m_file && m_file->IsValid()) ? 0 : -1;
}

std::int32_t sr_Script::Jump(const char* label) {
  if (!IsValid()) return -1;
  return m_file->Jump(label);
}

std::int32_t sr_Script::GetCommand(sr_ScriptCommand* command) {
  if (!command) return -1;
  // Text this request may read before it reaches a command; a loop of flow lines spends it.
  std::int64_t budget = sr_ScriptFile::GetFlowBudget();
  for (;;) {
    // The record is cleared on each pass so that no field left by a flow command reaches the
    // caller.
    std::memset(command, 0, sizeof *command);
    if (!IsValid()) return -1;
    const std::int32_t r = m_file->GetCommandBudget(command, &budget);
    if (r < 0) return r;
    switch (command->code) {
      case SR_CMD_CALL:
        if (g_callDepth >= SR_SCRIPT_CALL_DEPTH) return -1;
        // m_file is nulled after being pushed so that Load's delete cannot free the suspended
        // file.
        g_callStack[g_callDepth++] = m_file;
        m_file = nullptr;
        [[fallthrough]];
      case SR_CMD_LOAD: {
        if (Load(command->text) != 0) return -1;
        // Loading charges the new file's text length plus one to the budget. The optional second
        // string is a label to start from.
        budget -= m_file->GetTextLength() + 1;
        const char* label = StringArgument(*command, 1);
        if (label && *label) Jump(label);
        break;
      }
      case SR_CMD_RNDGO: {
        int count = 0;
        while (count < 23) {
          const char* s = StringArgument(*command, count);
          if (!s || !*s) break;
          ++count;
        }
        if (count == 0) return -1;
        // Example: with three labels and sr_rand() returning 7, 7 % 3 = 1 picks the second label.
        Jump(StringArgument(*command, sr_rand() % count));
        break;
      }
      case SR_CMD_RETURN:
        if (g_callDepth == 0) return -1;
        delete m_file;
        // The most recently suspended file becomes current again; the file that returned is
        // deleted.
        m_file = g_callStack[--g_callDepth];
        g_callStack[g_callDepth] = nullptr;
        break;
      case SR_CMD_ASSIGN: {
        const std::int32_t op = command->ints[0], kind = command->ints[1], number = command->ints[2];
        if (number < 0 || number >= SR_SCRIPT_VARIABLES) return -1;
        std::int32_t value = 0;
        if (Evaluate(command->text, &value) != 1) return -1;
        std::uint16_t* x = kind == SR_OPERAND_REGISTER ? &g_registers[number]
                           : kind == SR_OPERAND_FLAG   ? &g_flags[number]
                                                       : nullptr;
        if (!x) break;
        // The 32-bit result keeps its low 16 bits. Example: 70000 becomes 4464, and -1 becomes
        // 65535. A kind that is neither register nor flag is evaluated but not stored.
        const std::uint16_t v = static_cast<std::uint16_t>(value);
        switch (op) {
          case SR_ASSIGN_SET: *x = v; break;
          case SR_ASSIGN_ADD: *x = static_cast<std::uint16_t>(*x + v); break;
          case SR_ASSIGN_SUB: *x = static_cast<std::uint16_t>(*x - v); break;
          // The product is formed in 32 bits, then cut to 16. Example: 300 * 300 = 90000, which
          // becomes 24464.
          case SR_ASSIGN_MUL: *x = static_cast<std::uint16_t>(static_cast<std::uint32_t>(*x) * v); break;
          case SR_ASSIGN_DIV:
            if (v == 0) return -1;
            *x = static_cast<std::uint16_t>(*x / v);
            break;
          case SR_ASSIGN_MOD:
            if (v == 0) return -1;
            *x = static_cast<std::uint16_t>(*x % v);
            break;
          default: break;
        }
        break;
      }
      case SR_CMD_IF: {
        std::int32_t left = 0, right = 0;
        if (!OperandValue(command->ints[0], command->ints[1], &left)) return -1;
        const std::int32_t cmp = command->ints[2];
        // The right operand is read only when the comparison needs it. Register and flag values
        // compare as 0 to 65535, while literals keep their sign. An unknown comparison never
        // jumps.
        if (cmp != SR_COMPARE_NONZERO && !OperandValue(command->ints[3], command->ints[4], &right)) return -1;
        bool jump = false;
        switch (cmp) {
          case SR_COMPARE_NONZERO: jump = left != 0; break;
          case SR_COMPARE_EQ: jump = left == right; break;
          case SR_COMPARE_NE: jump = left != right; break;
          case SR_COMPARE_GE: jump = left >= right; break;
          case SR_COMPARE_LE: jump = left <= right; break;
          case SR_COMPARE_GT: jump = left > right; break;
          case SR_COMPARE_LT: jump = left < right; break;
          default: break;
        }
        if (jump) Jump(command->text);
        break;
      }
      default:
        return r;  // a command for the caller (0), or the end of the file (1)
    }
    // Each flow command costs one unit on top of the text it read. A run of flow lines that never
    // reaches a command therefore ends with -1 instead of looping forever.
    if (--budget < 0) {
      WriteErrorLog("sr_Script", "コマンドに届かないフロー行が続きます", "ErrorLog.txt");
      return -1;
    }
  }
}
