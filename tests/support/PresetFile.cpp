/*
 * Keeps one preset file per test in the program's folder. The constructor fixes the MAC text, from
 * which both paths are built anew on each call, and then clears what an earlier run left; the
 * destructor clears the files again.
 */
#include "tests/support/PresetFile.h"

#include <algorithm>
#include <cstdio>

#include "platform/SystemInfo.h"
#include "tests/support/ScratchFolder.h"

namespace testsupport {

std::string ProgramFolder() { return platform::ExecutableFolder(); }

const char kTwoStoresFile[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Pixord><PtzChannel01>\n"
    "\t\t<Preposition000>\n"
    "\t\t\t\t<Name value=\"Door\">\n"
    "\t\t\t</Name>\n"
    "\t\t\t\t<Slot value=\"0\">\n"
    "\t\t\t</Slot>\n"
    "\t\t</Preposition000>\n"
    "\t\t<Preposition001>\n"
    "\t\t\t\t<Name value=\"Gate\">\n"
    "\t\t\t</Name>\n"
    "\t\t\t\t<Slot value=\"1\">\n"
    "\t\t\t</Slot>\n"
    "\t\t</Preposition001>\n"
    "\t</PtzChannel01>\n"
    "</Pixord>";

TestPresetFile::TestPresetFile(const std::string& testName) : mac_("test-" + testName) {
  // A '/' would make Path() lead into a subfolder: "Suite/Case" gives
  // "Pixord_test-Suite-Case.preset".
  std::replace(mac_.begin(), mac_.end(), '/', '-');
  Remove();
}

TestPresetFile::~TestPresetFile() { Remove(); }

std::string TestPresetFile::Path() const { return ProgramFolder() + "Pixord_" + mac_ + ".preset"; }

bool TestPresetFile::Exists() const { return FileExists(Path()); }

std::string TestPresetFile::Read() const { return ReadWholeFile(Path()); }

bool TestPresetFile::Write(const std::string& bytes) const { return WriteWholeFile(Path(), bytes); }

void TestPresetFile::Remove() const {
  // Results are ignored, so it does not matter whether either file exists.
  std::remove(Path().c_str());
  std::remove(SetAsidePath().c_str());
}

}  // namespace testsupport
