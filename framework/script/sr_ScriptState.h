// State of the script engine that belongs to the program rather than to one interpreter: 256
// registers and 256 flags (unsigned 16-bit, zero at start, never reset by the game) and the call stack
// of up to 100 suspended script files.
#pragma once
#include <cstdint>

class sr_ScriptFile;

constexpr int SR_SCRIPT_VARIABLES = 256;
constexpr int SR_SCRIPT_CALL_DEPTH = 100;

std::uint16_t* sr_ScriptRegisters();  // 256 entries
std::uint16_t* sr_ScriptFlags();      // 256 entries
int sr_ScriptCallDepth();

// Frees the files left on the call stack and zeroes the registers and flags. The game never calls
// it; tests and tools that run many scripts in one process do.
void sr_ScriptResetProgramState();
