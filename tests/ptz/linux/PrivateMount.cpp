#include "tests/ptz/linux/PrivateMount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace ptztest {

bool RunWithTmpfsOn(const std::string& folder, const std::string& options,
                    const std::function<void()>& body, std::string& error) {
  bool ran = false;
  // A mount namespace belongs to the thread that makes it (and the threads
  // it starts), so the body runs on a thread of its own; the namespace and
  // its mount go with it.
  std::thread thread([&] {
    if (unshare(CLONE_NEWNS) != 0) {
      error = std::string("unshare: ") + std::strerror(errno);
      return;
    }
    // Nothing mounted here may reach the machine's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      error = std::string("private mounts: ") + std::strerror(errno);
      return;
    }
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      error = "mount tmpfs on " + folder + ": " + std::strerror(errno);
      return;
    }
    ran = true;
    body();
    umount2(folder.c_str(), MNT_DETACH);
  });
  thread.join();
  return ran;
}

}  // namespace ptztest
