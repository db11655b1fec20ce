// Root of the framework's classes: every object names its class, says whether it is usable and
// reports errors to the error log. The field order and the order of the virtual operations are shared
// with the renderer plug-in: keep them as they are.
#pragma once
#include <cstdint>

class sr_Object {
 public:
  sr_Object() : m_flag0(0), m_lastError(nullptr), m_lastDetail(0), m_flag1(0) {}
  sr_Object(const sr_Object& other)
      : m_flag0(other.m_flag0), m_lastError(other.m_lastError), m_lastDetail(other.m_lastDetail), m_flag1(other.m_flag1) {}
  sr_Object& operator=(const sr_Object& other) = default;

  // Virtual operations, in slot order. There is no virtual destructor in the root: a subclass that
  // needs one declares it as its first own virtual operation.
  virtual void* Reserved0() { return nullptr; }
  virtual bool IsValid() = 0;
  virtual std::int32_t Reserved2(std::int32_t, std::int32_t) { return 0; }
  // Writes "<class name>::<message>" to the error log, keeps the message (the address, not a copy)
  // and the detail, and returns -1.
  virtual std::int32_t Error(const char* message, std::int32_t detail);
  virtual const char* GetClassName() = 0;

  const char* GetLastError() const { return m_lastError; }
  std::int32_t GetLastErrorDetail() const { return m_lastDetail; }

 protected:
  ~sr_Object() = default;

 private:
  // Filled only by Error and by the copy constructor.
  char m_flag0;
  const char* m_lastError;
  std::int32_t m_lastDetail;
  char m_flag1;
};
