#include "platform/Console.h"

#include <io.h>
#include <windows.h>

namespace platform {

bool IsTerminal(std::FILE* stream) {
  const int descriptor = _fileno(stream);
  if (descriptor < 0 || _isatty(descriptor) == 0) {
    return false;
  }
  // _isatty also holds for the NUL device; only a console has a mode, and
  // only one that takes the controls may be drawn over.
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || GetConsoleMode(console, &mode) == 0) {
    return false;
  }
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The Windows C library has no line buffering (it takes _IOLBF for full
// buffering); unbuffered, each print call is still written whole.
void WriteLinesAtOnce(std::FILE* stream) { std::setvbuf(stream, nullptr, _IONBF, 0); }

}  // namespace platform
