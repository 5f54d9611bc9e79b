#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace platform {

struct File::System {
  int descriptor = -1;
};

File::File() = default;

File::~File() { Close(); }

bool File::Open(const std::string& path, bool mustExist, bool readOnly) {
  Close();
  if (path.empty()) {
    return false;
  }
  int flags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  if (!mustExist) {
    flags |= O_CREAT;
  }
  const int descriptor = ::open(path.c_str(), flags, 0644);
  if (descriptor < 0) {
    return false;
  }
  system_ = std::make_unique<System>();
  system_->descriptor = descriptor;
  return true;
}

bool File::IsOpen() const { return system_ != nullptr; }

int64_t File::RegularFileSize() const {
  struct stat status {};
  if (!system_ || ::fstat(system_->descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return -1;
  }
  return static_cast<int64_t>(status.st_size);
}

void File::Close() {
  if (system_) {
    ::close(system_->descriptor);
    system_.reset();
  }
}

bool IsWritableFolder(const std::string& path) {
  struct stat status {};
  return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         ::access(path.c_str(), W_OK) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return !from.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") {
    return false;
  }
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace platform
