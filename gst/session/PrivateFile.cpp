#include "gst/session/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace mediahost {

namespace {

constexpr size_t kLongestLine = 4096;

// An open descriptor that is closed when it goes.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

private:
  const int fd_;
};

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Opens the file and checks what it is; false with `problem` set. Opened
// without waiting (a FIFO or a device cannot hold the caller), and checked
// on the descriptor, so the file checked is the file read.
bool OpenPrivate(const std::string& path, const std::string& what, int& fd, std::string& problem) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    problem = "cannot read the " + what + " " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    problem = "cannot read the " + what + " " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    problem = "the " + what + " " + path + " is not a regular file";
    return false;
  }
  if (status.st_uid != ::geteuid() && status.st_uid != 0) {
    problem = "the " + what + " " + path + " belongs to another user (uid " +
              std::to_string(status.st_uid) + "): it must be this user's own";
    return false;
  }
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    problem = "the " + what + " " + path + " may be read or written by others (mode " +
              Mode(status.st_mode) + "): make it private with chmod 600 " + path;
    return false;
  }
  // Reads wait again from here on (a regular file never holds them).
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return true;
}

enum class Until {
  End,      // the whole file, refused when longer than the limit
  LineEnd,  // the first line, cut at the limit
};

// Reads the private file at `path` into `text`; false with `problem` set.
bool ReadPrivate(const std::string& path, const std::string& what, size_t limit, Until until,
                 std::string& text, std::string& problem) {
  text.clear();
  int fd = -1;
  const bool opened = OpenPrivate(path, what, fd, problem);
  const Descriptor descriptor(fd);
  if (!opened) return false;
  char block[4096];
  for (;;) {
    const ssize_t got = ::read(descriptor.Get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = "cannot read the " + what + " " + path + ": " + std::strerror(errno);
      text.clear();
      return false;
    }
    if (got == 0) return true;
    text.append(block, static_cast<size_t>(got));
    const size_t lineEnd = until == Until::LineEnd ? text.find('\n') : std::string::npos;
    if (lineEnd != std::string::npos || (until == Until::LineEnd && text.size() >= limit)) {
      text.resize(std::min(lineEnd, limit));
      return true;
    }
    if (text.size() > limit) {
      problem = "the " + what + " " + path + " is longer than " + std::to_string(limit) + " bytes";
      text.clear();
      return false;
    }
  }
}

}  // namespace

bool ReadPrivateFile(const std::string& path, const std::string& what, size_t limit,
                     std::string& content, std::string& problem) {
  return ReadPrivate(path, what, limit, Until::End, content, problem);
}

bool ReadPrivateLine(const std::string& path, const std::string& what, std::string& line,
                     std::string& problem) {
  if (!ReadPrivate(path, what, kLongestLine, Until::LineEnd, line, problem)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace mediahost
