#include "platform/Console.h"

#include <unistd.h>

namespace platform {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void WriteLinesAtOnce(std::FILE* stream) { std::setvbuf(stream, nullptr, _IOLBF, 0); }

}  // namespace platform
