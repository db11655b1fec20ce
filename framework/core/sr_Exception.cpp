// The top-level exception filter, the exception guard and the fatal-error report.
#include "sr_Exception.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

pf::LONG TopLevelExceptionFilter(pf::EXCEPTION_POINTERS* info) {
  unsigned long code = 0;
  unsigned long address = 0;
  if (info != nullptr && info->ExceptionRecord != nullptr) {
    code = info->ExceptionRecord->ExceptionCode;
    address = reinterpret_cast<unsigned long>(info->ExceptionRecord->ExceptionAddress);
  }
  std::snprintf(g_filterText, sizeof g_filterText, "例外ハンドラ\t(Address=%lx, Code=%lx)", address, code);
  WriteErrorLog("sr_Exception", g_filterText, "ErrorLog.txt");
  pf::RestoreDisplayMode();
  int n = std::snprintf(g_filterText, sizeof g_filterText,
                        "例外が発生して実行不可能になりました。\n強制終了します、ご了承ください。\n\n(Code=%lx)", code);
  const char* name = GetExceptionName(static_cast<pf::DWORD>(code));
  if (name[0] != '\0' && n > 0 && static_cast<std::size_t>(n) < sizeof g_filterText)
    std::snprintf(g_filterText + n, sizeof g_filterText - static_cast<std::size_t>(n), "\n(Name=%s)", name);
  pf::MessageBoxA(nullptr, g_filterText, "ハンドルされていない例外", pf::MB_ICONWARNING | pf::MB_OK);
  return pf::EXCEPTION_EXECUTE_HANDLER;
}

sr_Exception::sr_Exception(const char* message) {
  if (g_liveCount == 0) pf::SetUnhandledExceptionFilter(TopLevelExceptionFilter);
  ++g_liveCount;
  if (message == nullptr) return;
  WriteErrorLog("sr_Exception", message, "ErrorLog.txt");
  pf::RestoreDisplayMode();
  std::snprintf(g_reportText, sizeof g_reportText, "例外が発生して実行不可能になりました。\n強制終了します。\n\n(Error=%s)", message);
  pf::MessageBoxA(nullptr, g_reportText, "例外処理", pf::MB_ICONWARNING | pf::MB_OK);
  // A fatal error ends the program through the normal exit, with a status that says it failed.
  std::exit(1);
}

sr_Exception::~sr_Exception() {
  --g_liveCount;
  if (g_liveCount == 0) pf::SetUnhandledExceptionFilter(TopLevelExceptionFilter);
}

int sr_Exception::LiveCount() { return g_liveCount; }
