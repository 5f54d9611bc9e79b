// The preset file in a folder where no file can be made (Linux).
#include <gtest/gtest.h>

#include <string>

#include "presets/SettingsFolder.h"
#include "presets/XMLPrepositionReader.h"

namespace {

constexpr const char* kFileName = "Pixord_reader.preset";

TEST(PresetFileFolder, AFolderThatCannotBeWrittenLeavesReadsEmptyAndWritesFailing) {
  // Nobody, root included, may make a file in /proc.
  OverrideSettingsFolderForTesting("/proc/self/");
  CXMLPrepositionReader reader("Pixord");
  EXPECT_FALSE(reader.Open(kFileName, false));
  PrepositionRecord record;
  EXPECT_FALSE(reader.ReadPreposition(0, 0, record));
  PrepositionRecord stored;
  stored.name = u"A";
  stored.slot = 0;
  EXPECT_FALSE(reader.WritePreposition(0, 0, stored));
  EXPECT_FALSE(reader.SetAutoSave(true));
  OverrideSettingsFolderForTesting(std::string());
}

}  // namespace
