// The program's standard input (a terminal, a pipe, a FIFO or a file), read
// with a time limit so that the reader can be stopped.
#pragma once

#include <cstddef>

class StandardInput {
public:
  // The bytes read (at most `capacity`), 0 when none came within
  // `milliseconds`, -1 when the input has ended or cannot be read.
  static long ReadWithin(char* buffer, std::size_t capacity, int milliseconds);
};
