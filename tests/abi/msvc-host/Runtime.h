// What the MSVC-ABI test host has instead of a run-time library: memory from
// the process heap (operator new and delete), output lines, short texts,
// files, counters shared with the library's threads and waits.
#pragma once

#include "Win32.h"

namespace msvc {

// A counter the library's threads bump while the host reads it.
class Counter {
public:
  void Add(u32 amount = 1) { __atomic_add_fetch(&value_, amount, __ATOMIC_SEQ_CST); }
  u32 Get() const { return __atomic_load_n(&value_, __ATOMIC_SEQ_CST); }

private:
  u32 value_ = 0;
};

// A short text of fixed room; longer input is cut.
class Text {
public:
  static constexpr u32 kRoom = 512;
  Text() { chars_[0] = 0; }
  explicit Text(const char* text) : Text() { Add(text); }
  Text& Add(const char* text);
  Text& AddNumber(i64 number);
  Text& AddWide(const wchar_t* text);  // ASCII only; other characters as '?'
  const char* Get() const { return chars_; }
  u32 Length() const { return length_; }
  bool Contains(const char* part) const;
  bool Equals(const char* other) const;
  // The text as a wide text, into `out` of `room` characters.
  void ToWide(wchar_t* out, u32 room) const;

private:
  char chars_[kRoom];
  u32 length_ = 0;
};

bool SameText(const char* a, const char* b);
u32 TextLength(const char* text);
// The number a decimal text starts with (0 when none).
i64 ReadNumber(const char* text);

void Print(const char* line);

// Whole-file helpers; false when the file cannot be read or written.
bool ReadWholeFile(const wchar_t* name, char* buffer, u32 room, u32& length);
// The length of a file another program may be writing; 0 when it cannot be read.
u64 FileLength(const wchar_t* name);
// Whether each of the `count` `parts` stands in a line of that file after
// its first `skip` bytes (a line is read up to a Text's room).
bool LinesContain(const wchar_t* name, u64 skip, const char* const* parts, u32 count);
class OutputFile {
public:
  bool Open(const wchar_t* name);
  bool Write(const void* data, u32 size);
  ~OutputFile();

private:
  HANDLE handle_ = INVALID_HANDLE;
};

// Waits (polling) until `done` says yes or `timeoutMs` passed; true when done.
template <typename Condition>
bool WaitFor(Condition done, u32 timeoutMs) {
  const u64 end = GetTickCount64() + timeoutMs;
  while (!done()) {
    if (GetTickCount64() >= end) return false;
    Sleep(20);
  }
  return true;
}

}  // namespace msvc
