/*
 * Gives a test its own preset file and clears away what belongs to it. The constructor builds the
 * MAC text and folder from which Path derives the file name, and the set-aside and lock names
 * follow from that path. Remove therefore finds the same names at both ends of the object's life.
 */
#include "tests/support/PresetFile.h"

#include <algorithm>
#include <cstdio>

#include "platform/Semaphore.h"
#include "platform/SharedMemory.h"
#include "platform/SystemInfo.h"
#include "presets/XMLPrepositionReader.h"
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

TestPresetFile::TestPresetFile(const std::string& testName, const std::string& folder)
    : mac_("test-" + testName), folder_(folder.empty() ? ProgramFolder() : folder) {
  // A '/' left in the text would act as a folder separator in Path. "A/B" becomes "test-A-B", and
  // the file "Pixord_test-A-B.preset".
  std::replace(mac_.begin(), mac_.end(), '/', '-');
  Remove();
}

TestPresetFile::~TestPresetFile() { Remove(); }

std::string TestPresetFile::Path() const { return folder_ + "Pixord_" + mac_ + ".preset"; }

bool TestPresetFile::Exists() const { return FileExists(Path()); }

std::string TestPresetFile::Read() const { return ReadWholeFile(Path()); }

bool TestPresetFile::Write(const std::string& bytes) const { return WriteWholeFile(Path(), bytes); }

void TestPresetFile::Remove() const {
  std::remove(Path().c_str());
  std::remove(SetAsidePath().c_str());
  // The first set-aside copy has no number, so numbering starts at 1: a maximum of 3 would mean
  // ".bad", ".bad.1" and ".bad.2".
  for (unsigned copy = 1; copy < CXMLPrepositionReader::kMaxSetAsideCopies; ++copy) {
    std::remove((SetAsidePath() + "." + std::to_string(copy)).c_str());
  }
  // The lock name is derived from the path, and a shared memory and a semaphore are each named
  // after it.
  const std::string lock = CXMLPrepositionReader::LockName(Path());
  platform::SharedMemory::RemoveName("Optex_MMF_" + lock);
  platform::Semaphore::RemoveName("Optex_Event_" + lock);
}

}  // namespace testsupport
