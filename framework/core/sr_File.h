// Binary files with one interface for both directions: a record is read and written by the same code,
// the object deciding the direction. Every transfer returns the number of bytes by which the file
// position moved; without an open file the reader's block read gives 0 and every other transfer -1.
// File names go through the platform's path resolver ("Data\System\config.dat").
#pragma once
#include <cstdint>
#include <cstdio>
#include "sr_Object.h"

class sr_File : public sr_Object {
 public:
  bool IsValid() override { return GetHandle() != nullptr; }
  const char* GetClassName() override { return "sr_File"; }
  // TransferBlock(buffer, size, size).
  virtual std::int32_t Transfer(void* buffer, std::int32_t size);
  virtual std::int32_t TransferBlock(void* buffer, std::int32_t capacity, std::int32_t size) = 0;
  // Reader: formatted scan (fscanf rules) into the pointers that follow; 0 when the scan meets the end
  // of the file or an error before any conversion. Writer: formatted print (fprintf rules).
  virtual std::int32_t TransferFormat(const char* format, ...) = 0;
  // Reader: one line into the buffer of `size` bytes. Writer: the text and CR LF.
  virtual std::int32_t TransferLine(char* text, std::int32_t size, std::int32_t unused) = 0;
  virtual std::FILE* GetHandle() = 0;

  // Each gives -1 without an open file.
  std::int32_t Seek(std::int32_t position);   // from the start; 0 on success
  std::int32_t Skip(std::int32_t offset);     // from the current position; 0 on success
  std::int32_t Tell();
  std::int32_t GetSize();                      // the position is left where it was

 protected:
  ~sr_File() = default;
};

class sr_FileReader : public sr_File {
 public:
  // Opens the file for reading ("rb"); a file that cannot be opened leaves the object invalid, and so
  // does anything but a regular file (a folder, a named pipe, a device), at once.
  explicit sr_FileReader(const char* fileName);
  const char* GetClassName() override { return "sr_FileReader"; }
  std::int32_t TransferBlock(void* buffer, std::int32_t capacity, std::int32_t size) override;
  std::int32_t TransferFormat(const char* format, ...) override;
  // Ends at CR, LF, CR LF or a zero byte (consumed); a line longer than size - 1 bytes comes back in
  // pieces; a UTF-8 character is never split. 0 with an empty text at the end of the file; -1 without a
  // file, a null buffer or a size below 1.
  std::int32_t TransferLine(char* text, std::int32_t size, std::int32_t unused) override;
  std::FILE* GetHandle() override { return m_stream; }
  virtual ~sr_FileReader();
  sr_FileReader(const sr_FileReader&) = delete;
  sr_FileReader& operator=(const sr_FileReader&) = delete;

 private:
  std::FILE* m_stream;
};

class sr_FileWriter : public sr_File {
 public:
  // Creates or empties the file ("wb"); a file that cannot be created leaves the object invalid.
  // Stored files that must survive a failed write are replaced with pf::FileReplacement instead.
  explicit sr_FileWriter(const char* fileName);
  const char* GetClassName() override { return "sr_FileWriter"; }
  std::int32_t TransferBlock(void* buffer, std::int32_t capacity, std::int32_t size) override;
  std::int32_t TransferFormat(const char* format, ...) override;
  std::int32_t TransferLine(char* text, std::int32_t size, std::int32_t unused) override;
  std::FILE* GetHandle() override { return m_stream; }
  virtual ~sr_FileWriter();
  sr_FileWriter(const sr_FileWriter&) = delete;
  sr_FileWriter& operator=(const sr_FileWriter&) = delete;

 private:
  std::FILE* m_stream;
};
