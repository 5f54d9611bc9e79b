// The program's standard streams, as a terminal or as a pipe or file.
#pragma once

#include <cstdio>

namespace platform {

// True when `stream` is a terminal that takes the carriage return and the
// "erase to the end of the line" control (ESC [ K), so that a progress line
// can be drawn over; on Windows a console, switched to take such controls.
bool IsTerminal(std::FILE* stream);

// Makes `stream` write every line as soon as it is printed, also into a pipe,
// so that its lines keep their order with those of the other standard
// stream: line buffered where the C library offers it (Linux), unbuffered
// where it does not (Windows, where each print is still written at once).
void WriteLinesAtOnce(std::FILE* stream);

}  // namespace platform
