#include "tests/support/PresetFile.h"

#include <algorithm>
#include <cstdio>

#include "platform/SystemInfo.h"
#include "tests/support/ScratchFolder.h"

namespace testsupport {

std::string ProgramFolder() { return platform::ExecutableFolder(); }

TestPresetFile::TestPresetFile(const std::string& testName) : mac_("test-" + testName) {
  std::replace(mac_.begin(), mac_.end(), '/', '-');
  Remove();
}

TestPresetFile::~TestPresetFile() { Remove(); }

std::string TestPresetFile::Path() const { return ProgramFolder() + "Pixord_" + mac_ + ".preset"; }

bool TestPresetFile::Exists() const { return FileExists(Path()); }

std::string TestPresetFile::Read() const { return ReadWholeFile(Path()); }

bool TestPresetFile::Write(const std::string& bytes) const { return WriteWholeFile(Path(), bytes); }

void TestPresetFile::Remove() const {
  std::remove(Path().c_str());
  std::remove(SetAsidePath().c_str());
}

}  // namespace testsupport
