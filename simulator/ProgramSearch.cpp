/*
 * Walks the folders of PATH in order and returns the first folder/name the process may execute;
 * without PATH it tries /usr/bin and then /bin.
 */
#include "simulator/ProgramSearch.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace simulator {

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::string();
}

}  // namespace simulator
