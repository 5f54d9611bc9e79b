/*
 * Supplies what the host would otherwise take from a C++ run-time library: heap operators, the
 * memory routines the compiler calls by itself, a bounded text builder, and small console and file
 * helpers over Win32. Exhausted memory and a pure virtual call end the process with their own exit
 * codes, while the file helpers report failure through their results. Text goes through one
 * bounded append, so overlong text is cut rather than overrun. The log helpers work as a pair: a
 * length taken early serves later as the offset from which lines are searched.
 */
#include "Runtime.h"

void* operator new(usize size) {
  // A request for zero bytes still takes one. The block comes back zeroed, and since failure ends
  // the process, callers need no null check.
  void* memory = HeapAlloc(GetProcessHeap(), kHeapZeroMemory, size != 0 ? size : 1);
  if (memory == nullptr) {
    msvc::Print("FAILED: out of memory");
    ExitProcess(99);
  }
  return memory;
}
void* operator new[](usize size) { return operator new(size); }
void operator delete(void* memory) noexcept {
  if (memory != nullptr) HeapFree(GetProcessHeap(), 0, memory);
}
void operator delete(void* memory, usize) noexcept { operator delete(memory); }
void operator delete[](void* memory) noexcept { operator delete(memory); }
void operator delete[](void* memory, usize) noexcept { operator delete(memory); }

// The compiler's own calls for copying and clearing memory. Written through
// volatile bytes so that the compiler does not turn the loops back into
// calls of themselves.
extern "C" void* memcpy(void* to, const void* from, usize size) {
  volatile u8* out = static_cast<u8*>(to);
  const u8* in = static_cast<const u8*>(from);
  for (usize at = 0; at < size; ++at) out[at] = in[at];
  return to;
}
extern "C" void* memset(void* to, int value, usize size) {
  volatile u8* out = static_cast<u8*>(to);
  for (usize at = 0; at < size; ++at) out[at] = static_cast<u8>(value);
  return to;
}

// Pure virtual slots are never called on whole objects; MSVC's table entry
// for them names this function.
extern "C" int _purecall() {
  msvc::Print("FAILED: a pure virtual function was called");
  ExitProcess(98);
  return 0;
}

namespace msvc {

Text& Text::Add(const char* text) {
  // One place is kept for the closing zero, so text that does not fit is dropped silently. A null
  // pointer adds nothing.
  for (; text != nullptr && *text != 0 && length_ + 1 < kRoom; ++text) {
    chars_[length_++] = *text;
  }
  chars_[length_] = 0;
  return *this;
}

Text& Text::AddNumber(i64 number) {
  char digits[24];
  u32 count = 0;
  const bool negative = number < 0;
  // Negating the lowest i64 directly would overflow, so one is added first and given back in
  // unsigned arithmetic: -5 becomes -4, then 4, then 5.
  u64 rest = negative ? static_cast<u64>(-(number + 1)) + 1 : static_cast<u64>(number);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (negative) Add("-");
  char one[2] = {0, 0};
  // The digits were gathered lowest first, so 120 is held as 0, 2, 1 and is read backwards here.
  while (count > 0) {
    one[0] = digits[--count];
    Add(one);
  }
  return *this;
}

Text& Text::AddWide(const wchar_t* text) {
  char one[2] = {0, 0};
  for (; text != nullptr && *text != 0; ++text) {
    // Characters outside ASCII become '?', so a path holding them does not survive the way back
    // through ToWide.
    one[0] = *text < 128 ? static_cast<char>(*text) : '?';
    Add(one);
  }
  return *this;
}

bool Text::Contains(const char* part) const {
  const u32 partLength = TextLength(part);
  // An empty or null part matches at once, even in an empty text.
  for (u32 at = 0; at + partLength <= length_; ++at) {
    u32 same = 0;
    while (same < partLength && chars_[at + same] == part[same]) ++same;
    if (same == partLength) return true;
  }
  return false;
}

bool Text::Equals(const char* other) const { return SameText(chars_, other); }

void Text::ToWide(wchar_t* out, u32 room) const {
  u32 at = 0;
  for (; at + 1 < room && at < length_; ++at) out[at] = static_cast<wchar_t>(chars_[at]);
  out[at] = 0;
}

bool SameText(const char* a, const char* b) {
  // Two null pointers count as the same text; null and an empty string do not.
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

u32 TextLength(const char* text) {
  u32 length = 0;
  while (text != nullptr && text[length] != 0) ++length;
  return length;
}

// Reading stops at the first character that is not a digit: "80x" gives 80, while "-5" and an
// empty text give 0.
i64 ReadNumber(const char* text) {
  i64 number = 0;
  for (; text != nullptr && *text >= '0' && *text <= '9'; ++text)
    number = number * 10 + (*text - '0');
  return number;
}

void Print(const char* line) {
  HANDLE out = GetStdHandle(kStdOutput);
  DWORD written = 0;
  WriteFile(out, line, TextLength(line), &written, nullptr);
  WriteFile(out, "\r\n", 2, &written, nullptr);
}

// Needs room for at least one byte. A file longer than room - 1 bytes is cut and still counts as
// read. When the file cannot be opened, the buffer is left untouched, without a closing zero.
bool ReadWholeFile(const wchar_t* name, char* buffer, u32 room, u32& length) {
  length = 0;
  HANDLE file =
      CreateFileW(name, kGenericRead, kShareRead, nullptr, kOpenExisting, kNormalFile, nullptr);
  if (file == INVALID_HANDLE) return false;
  DWORD read = 0;
  const bool ok = ReadFile(file, buffer, room - 1, &read, nullptr) != 0;
  CloseHandle(file);
  length = ok ? read : 0;
  buffer[length] = 0;
  return ok;
}

namespace {

HANDLE OpenShared(const wchar_t* name) {
  // Sharing for writing lets the open succeed while another process still has the log open to
  // write it.
  return CreateFileW(name, kGenericRead, kShareRead | kShareWrite, nullptr, kOpenExisting,
                     kNormalFile, nullptr);
}

}  // namespace

u64 FileLength(const wchar_t* name) {
  HANDLE file = OpenShared(name);
  if (file == INVALID_HANDLE) return 0;
  i64 length = 0;
  const bool known = GetFileSizeEx(file, &length) != 0;
  CloseHandle(file);
  return known && length > 0 ? static_cast<u64>(length) : 0;
}

// The parts may stand in different lines and in any order. Only lines ended by a newline are
// tested; an unfinished last line is seen by a later call, as each call reads the file afresh.
bool LinesContain(const wchar_t* name, u64 skip, const char* const* parts, u32 count) {
  constexpr u32 kMostParts = 8;
  if (count > kMostParts) return false;
  HANDLE file = OpenShared(name);
  if (file == INVALID_HANDLE) return false;
  bool found[kMostParts] = {};
  u32 missing = count;
  Text line;
  char piece[1024];
  char one[2] = {0, 0};
  u64 at = 0;
  DWORD read = 0;
  while (missing > 0 && ReadFile(file, piece, sizeof piece, &read, nullptr) != 0 && read > 0) {
    for (DWORD index = 0; index < read && missing > 0; ++index, ++at) {
      // The offset counts bytes from the start of the file across all pieces, so earlier lines are
      // read but never matched.
      if (at < skip) continue;
      if (piece[index] != '\n') {
        one[0] = piece[index];
        line.Add(one);
        continue;
      }
      for (u32 part = 0; part < count; ++part) {
        if (!found[part] && line.Contains(parts[part])) {
          found[part] = true;
          --missing;
        }
      }
      line = Text();
    }
  }
  CloseHandle(file);
  return missing == 0;
}

bool OutputFile::Open(const wchar_t* name) {
  handle_ = CreateFileW(name, kGenericWrite, 0, nullptr, kCreateAlways, kNormalFile, nullptr);
  return handle_ != INVALID_HANDLE;
}

bool OutputFile::Write(const void* data, u32 size) {
  DWORD written = 0;
  // A write that stores fewer bytes than asked counts as a failure.
  return WriteFile(handle_, data, size, &written, nullptr) != 0 && written == size;
}

OutputFile::~OutputFile() {
  if (handle_ != INVALID_HANDLE) CloseHandle(handle_);
}

}  // namespace msvc
