/*
 * Waits with poll for standard input and reads once: a positive result counts bytes, 0 means that
 * nothing came in time, -1 the end or an error.
 */
#include "tools/camera-simulator/StandardInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

long StandardInput::ReadWithin(char* buffer, std::size_t capacity, int milliseconds) {
  for (;;) {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, milliseconds);
    // A signal restarts the wait with its full time.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (input.revents & POLLNVAL) != 0) return -1;
    if (ready == 0) return 0;
    const ssize_t got = read(STDIN_FILENO, buffer, capacity);
    if (got < 0 && errno == EINTR) continue;
    return got <= 0 ? -1 : static_cast<long>(got);
  }
}
