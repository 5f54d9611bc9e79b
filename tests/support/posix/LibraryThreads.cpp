/*
 * Lists this process's threads by reading the comm file of each numbered entry under
 * /proc/self/task; the list is empty if that directory cannot be opened.
 */
#include "tests/support/LibraryThreads.h"

#include <dirent.h>

#include <fstream>

namespace testsupport {

std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return names;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    // A thread that ends before its comm file is opened adds an empty name.
    names.push_back(name);
  }
  closedir(tasks);
  return names;
}

}  // namespace testsupport
