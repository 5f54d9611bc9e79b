// A folder of its own under /tmp for a peer program's files, removed with
// everything in it; and reading a whole file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simulator {

class TemporaryFolder {
public:
  // `prefix` begins the folder's name ("/tmp/<prefix>-XXXXXX").
  explicit TemporaryFolder(const std::string& prefix);
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder();

  bool Valid() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // File names in the folder, sorted.
  std::vector<std::string> Names() const;

private:
  std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Replaces a file's content; false when it cannot be written.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace simulator
