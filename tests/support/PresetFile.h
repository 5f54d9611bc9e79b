// The preset file a test's driver keeps: in the folder of the test program
// (the host's executable) or another one, named after a MAC text that is
// unique to the test so that tests running side by side never share one.
// The file, its set-aside ".bad" copies and the name of its lock are removed
// when the object is made and when it goes.
#pragma once

#include <string>

namespace testsupport {

class TestPresetFile {
public:
  // `testName` is made into a MAC text (any '/' replaced); `folder` ends in
  // '/' (empty: the program's folder).
  explicit TestPresetFile(const std::string& testName, const std::string& folder = std::string());
  ~TestPresetFile();
  TestPresetFile(const TestPresetFile&) = delete;
  TestPresetFile& operator=(const TestPresetFile&) = delete;

  // The text to give the driver as its "MAC" parameter.
  const std::string& Mac() const { return mac_; }
  std::string Path() const;
  std::string SetAsidePath() const { return Path() + ".bad"; }
  bool Exists() const;
  std::string Read() const;
  bool Write(const std::string& bytes) const;

private:
  void Remove() const;

  std::string mac_;
  std::string folder_;
};

// The folder of the running test program, with a trailing '/'.
std::string ProgramFolder();

// The documented preset file of a camera whose channel 0 holds two presets,
// Door in slot 0 and Gate in slot 1, as two stores write it from an empty
// file, byte for byte.
extern const char kTwoStoresFile[];

}  // namespace testsupport
