/*
 * Makes a randomly named temporary folder that lives as long as its object, and offers small file
 * helpers that report failure through their return value instead of throwing.
 */
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace testsupport {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  // A new folder of a random name, readable by its owner only.
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  // path_ stays empty, which tells callers and the destructor that there is no folder.
  if (error) return;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = temporary / ("neworistra-test-" + std::to_string(random()));
    // Returns false if the name exists already, so another test's folder is not taken over; the
    // loop then tries a new name.
    if (fs::create_directory(candidate, error)) {
      fs::permissions(candidate, fs::perms::owner_all, error);
      path_ = candidate.string();
      return;
    }
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  // Flushing first lets a failed write show in the stream state; a failed open gives false as
  // well.
  return static_cast<bool>(file.flush());
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

}  // namespace testsupport
