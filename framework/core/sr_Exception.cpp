// The top-level exception filter, the exception guard and the fatal-error report.
#include "sr_Exception.h"

#include <cstdlib>

#include "pf_fixedtext.h"
#include "pf_msgbox.h"

namespace {

int g_liveCount = 0;
char g_filterText[1000];
char g_reportText[1000];

}  // namespace

const char* GetExceptionName(pf::DWORD code) {
  switch (code) {
    case pf::EXCEPTION_ACCESS_VIOLATION: return "ページ違反";
    case pf::EXCEPTION_INT_DIVIDE_BY_ZERO: return "0による除算";
    case pf::EXCEPTION_STACK_OVERFLOW: return "スタックオーバーフロー";
    default: return "";
  }
}

// Runs in the signal handler of the fault: every step keeps to what is safe there (the texts are
// built in the filter's own buffer, the log and the box are written for it).
pf::LONG TopLevelExceptionFilter(pf::EXCEPTION_POINTERS* info) {
  unsigned long code = 0;
  unsigned long address = 0;
  if (info != nullptr && info->ExceptionRecord != nullptr) {
    code = info->ExceptionRecord->ExceptionCode;
    address = reinterpret_cast<unsigned long>(info->ExceptionRecord->ExceptionAddress);
  }
  pf::FixedText log(g_filterText, sizeof g_filterText);
  log.Add("例外ハンドラ\t(Address=").Hex(address).Add(", Code=").Hex(code).Add(")");
  WriteErrorLog("sr_Exception", g_filterText, "ErrorLog.txt");
  pf::RestoreDisplayMode();
  pf::FixedText text(g_filterText, sizeof g_filterText);
  text.Add("例外が発生して実行不可能になりました。\n強制終了します、ご了承ください。\n\n(Code=").Hex(code).Add(")");
  const char* name = GetExceptionName(static_cast<pf::DWORD>(code));
  if (name[0] != '\0') text.Add("\n(Name=").Add(name).Add(")");
  pf::MessageBoxA(nullptr, g_filterText, "ハンドルされていない例外", pf::MB_ICONWARNING | pf::MB_OK);
  return pf::EXCEPTION_EXECUTE_HANDLER;
}

sr_Exception::sr_Exception(const char* message) {
  if (g_liveCount == 0) pf::SetUnhandledExceptionFilter(TopLevelExceptionFilter);
  ++g_liveCount;
  if (message == nullptr) return;
  WriteErrorLog("sr_Exception", message, "ErrorLog.txt");
  pf::RestoreDisplayMode();
  pf::FixedText text(g_reportText, sizeof g_reportText);
  text.Add("例外が発生して実行不可能になりました。\n強制終了します。\n\n(Error=").Add(message).Add(")");
  pf::MessageBoxA(nullptr, g_reportText, "例外処理", pf::MB_ICONWARNING | pf::MB_OK);
  // A fatal error ends the program through the normal exit, with a status that says it failed.
  std::exit(1);
}

sr_Exception::~sr_Exception() {
  --g_liveCount;
  if (g_liveCount == 0) pf::SetUnhandledExceptionFilter(TopLevelExceptionFilter);
}

int sr_Exception::LiveCount() { return g_liveCount; }
