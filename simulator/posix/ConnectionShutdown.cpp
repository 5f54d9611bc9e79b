/*
 * Finds the process's own socket that has the two given ends, by trying its open descriptors, and
 * shuts it down.
 */
#include "simulator/ConnectionShutdown.h"

#include <dirent.h>
#include <sys/socket.h>

#include <cstdlib>

#include "simulator/SocketCalls.h"

namespace simulator {

// The process's descriptors are listed in /proc/self/fd.
void ShutDownConnectionBetween(const std::string& localAddress, int localPort,
                               const std::string& peerAddress, int peerPort) {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) {
    return;
  }
  while (dirent* entry = readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    // Skips the standard streams, and "." and ".." too, which atoi turns into 0.
    if (fd > 2 && IsConnectionBetween(fd, localAddress, localPort, peerAddress, peerPort)) {
      // The descriptor stays open, so its owner still has to close it.
      shutdown(fd, SHUT_RDWR);
      break;
    }
  }
  closedir(folder);
}

}  // namespace simulator
