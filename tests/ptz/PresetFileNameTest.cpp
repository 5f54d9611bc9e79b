// The preset file's name made from the host's MAC text: a plain file name in
// the settings folder, or none at all.
#include <gtest/gtest.h>

#include <string>

#include "ptz/PresetFileName.h"

namespace {

TEST(PresetFileName, AMacTextGivesPixordMacPreset) {
  std::string fileName;
  ASSERT_TRUE(korvel::MakePresetFileName("000A1B2C3D4E", fileName));
  EXPECT_EQ(fileName, "Pixord_000A1B2C3D4E.preset");
}

TEST(PresetFileName, ATextThatCannotNameAPlainFileGivesNoName) {
  const std::string refused[] = {"",          "../escape",   "a/b",    "a\\b", "..", "dots..inside",
                                 "tab\there", "line\nbreak", "del\x7F"};
  for (const std::string& mac : refused) {
    std::string fileName = "left over";
    EXPECT_FALSE(korvel::MakePresetFileName(mac, fileName)) << mac;
    EXPECT_TRUE(fileName.empty()) << mac;
  }
}

}  // namespace
