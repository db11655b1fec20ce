/*
 * Callers such as sr_FileReader::TransferLine return Error's -1 straight to their own callers.
 */
#include "sr_Object.h"

#include "sr_ErrorLog.h"

std::int32_t sr_Object::Error(const char* message, std::int32_t detail) {
  WriteErrorLog(GetClassName(), message, "ErrorLog.txt");
  m_lastError = message;
  m_lastDetail = detail;
  return -1;
}
