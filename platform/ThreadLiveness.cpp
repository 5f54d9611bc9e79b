#include "platform/ThreadLiveness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

bool IsThreadRunning(uint32_t threadId) {
  // /proc/<id> answers for every thread id, also one that is no process's
  // main thread. A thread that has ended but was not reaped yet (a killed
  // process whose parent has not waited) shows the state Z or X.
  const std::string path = "/proc/" + std::to_string(threadId) + "/stat";
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return errno != ENOENT && errno != ESRCH;
  }
  char text[512];
  const ssize_t length = read(descriptor, text, sizeof text - 1);
  close(descriptor);
  if (length <= 0) {
    return true;
  }
  text[length] = '\0';
  // "id (name) state ...": the name may hold anything, the state follows its
  // last closing parenthesis.
  const char* close = std::strrchr(text, ')');
  if (close == nullptr || close[1] != ' ') {
    return true;
  }
  const char state = close[2];
  return state != 'Z' && state != 'X' && state != 'x';
}

}  // namespace platform
