// What the preset tests share: a scratch folder that stands in for the
// executable's folder while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "presets/SettingsFolder.h"
#include "presets/XMLPrepositionReader.h"
#include "tests/support/ScratchFolder.h"

namespace presettest {

class InScratchFolder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    OverrideSettingsFolderForTesting(folder_.Path() + "/");
  }
  void TearDown() override { OverrideSettingsFolderForTesting(std::string()); }

  std::string PathOf(const std::string& name) const { return folder_ / name; }

  testsupport::ScratchFolder folder_;
};

// With `folder` as the settings folder, where no file can be made: the preset
// file does not open, reads find nothing and writes fail.
inline void ExpectNoPresetFileIn(const std::string& folder) {
  OverrideSettingsFolderForTesting(folder);
  CXMLPrepositionReader reader("Pixord");
  EXPECT_FALSE(reader.Open("Pixord_reader.preset", false));
  PrepositionRecord record;
  EXPECT_FALSE(reader.ReadPreposition(0, 0, record));
  record.name = u"A";
  record.slot = 0;
  EXPECT_FALSE(reader.WritePreposition(0, 0, record));
  EXPECT_FALSE(reader.SetAutoSave(true));
  OverrideSettingsFolderForTesting(std::string());
}

}  // namespace presettest
