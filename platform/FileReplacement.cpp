#include "platform/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Longest chain of symbolic links followed, as the system's own limit.
constexpr int kMaxLinks = 40;
// Tries at a temporary name before giving up (another writer's name in use).
constexpr int kNameAttempts = 16;

std::string ErrorText(int error) {
  char buffer[256];
  // The GNU form returns the text, which may or may not be in the buffer.
  return std::string(strerror_r(error, buffer, sizeof buffer));
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file at the end of the chain of links that begins at `path`; `path`
// itself when it is no link or does not exist.
bool FollowLinks(const std::string& path, std::string& target, std::string& reason) {
  target = path;
  for (int link = 0; link < kMaxLinks; ++link) {
    struct stat status {};
    if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return true;
    }
    char buffer[PATH_MAX];
    const ssize_t length = readlink(target.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) {
      reason = ErrorText(errno);
      return false;
    }
    const std::string next(buffer, static_cast<size_t>(length));
    target = next[0] == '/' ? next : FolderOf(target) + "/" + next;
  }
  reason = ErrorText(ELOOP);
  return false;
}

bool WriteAll(int descriptor, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t part = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (part < 0 && errno == EINTR) {
      continue;
    }
    if (part <= 0) {
      if (part == 0) errno = EIO;
      return false;
    }
    written += static_cast<size_t>(part);
  }
  return true;
}

// A new temporary file beside `target`, with the permission bits of the file
// it replaces (a new file gets the process's usual ones).
int CreateTemporary(const std::string& target, std::string& name) {
  static std::atomic<unsigned> counter{0};
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  const std::string prefix = FolderOf(target) + "/" + TemporaryFilePrefix(NameOf(target));
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = prefix + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      if (exists && fchmod(descriptor, old.st_mode & 07777) != 0) {
        const int error = errno;
        close(descriptor);
        unlink(name.c_str());
        errno = error;
        return -1;
      }
      return descriptor;
    }
    if (errno != EEXIST) {
      return -1;
    }
  }
  return -1;
}

// The rename itself reaches the disk with its folder.
void FlushFolder(const std::string& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) {
    fsync(descriptor);
    close(descriptor);
  }
}

}  // namespace

std::string TemporaryFilePrefix(const std::string& fileName) { return "." + fileName + ".new-"; }

void RemoveLeftoverTemporaries(const std::string& path) {
  std::string target;
  std::string reason;
  if (path.empty() || !FollowLinks(path, target, reason)) {
    return;
  }
  const std::string folder = FolderOf(target);
  const std::string prefix = TemporaryFilePrefix(NameOf(target));
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) {
    return;
  }
  while (const dirent* entry = readdir(listing)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
      unlink((folder + "/" + entry->d_name).c_str());
    }
  }
  closedir(listing);
}

bool ReplaceFileContent(const std::string& path, const std::string& bytes, std::string& reason) {
  reason.clear();
  if (path.empty()) {
    reason = ErrorText(ENOENT);
    return false;
  }
  std::string target;
  if (!FollowLinks(path, target, reason)) {
    return false;
  }
  std::string temporary;
  const int descriptor = CreateTemporary(target, temporary);
  if (descriptor < 0) {
    reason = ErrorText(errno);
    return false;
  }
  const bool written = WriteAll(descriptor, bytes) && fsync(descriptor) == 0;
  int error = written ? 0 : errno;
  if (close(descriptor) != 0 && error == 0) {
    error = errno;
  }
  if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    unlink(temporary.c_str());
    reason = ErrorText(error);
    return false;
  }
  FlushFolder(FolderOf(target));
  return true;
}

}  // namespace platform
