// Fatal-error reporting. The top-level exception filter logs an unhandled processor exception,
// restores the desktop display mode, tells the user in a message box and ends the process with the
// exception code. sr_Exception objects without a message are guards that keep the filter installed;
// one built with a message is a fatal-error report that ends the program.
#pragma once
#include "pf_exception.h"
#include "sr_ErrorLog.h"

// "ページ違反", "0による除算", "スタックオーバーフロー" for the three codes that have names; else "".
const char* GetExceptionName(pf::DWORD code);
// The program's unhandled-exception filter; returns 1 (execute the handler: the process ends).
pf::LONG TopLevelExceptionFilter(pf::EXCEPTION_POINTERS* info);

class sr_Exception {
 public:
  // Without a message: a guard (the first live one installs the filter). With a message: logs it,
  // restores the display mode, shows it and ends the program through the normal exit with status 1;
  // it does not return.
  explicit sr_Exception(const char* message = nullptr);
  ~sr_Exception();
  sr_Exception(const sr_Exception&) = delete;
  sr_Exception& operator=(const sr_Exception&) = delete;

  static int LiveCount();
};

// The framework's own guard, which every program that carries this file has. The framework leaves its
// definition to the program: each defines it once, among its own static objects and in the same source
// file, so that it is built in its place in their order whatever the order of the link (the game: after
// its own guard, last of its static objects).
extern sr_Exception g_FrameworkGuard;
