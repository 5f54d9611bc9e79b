/*
 * Makes a folder with a unique name, lists it, and deletes it when its object goes; two free
 * functions read and write whole files. The object owns the folder on disk, and an empty path_
 * means that none was made.
 */
#include "simulator/TemporaryFolder.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace simulator {

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp writes the unique letters over the six X's in place, so it needs a writable string.
  if (mkdtemp(pattern.data()) != nullptr) {
    path_ = pattern;
  }
}

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty()) {
    return;
  }
  // rmdir removes only an empty folder, so the files must go first.
  for (const std::string& name : Names()) {
    unlink((path_ + "/" + name).c_str());
  }
  rmdir(path_.c_str());
}

std::vector<std::string> TemporaryFolder::Names() const {
  std::vector<std::string> names;
  DIR* folder = opendir(path_.c_str());
  if (folder == nullptr) {
    return names;
  }
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Flushing before the test brings out write errors still hidden in the buffer; a failed open
  // shows here too.
  return static_cast<bool>(file.flush());
}

}  // namespace simulator
