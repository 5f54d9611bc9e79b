// On Linux a colon is a plain file-name character: a MAC text written with
// colons keeps the preset file it has always named.
#include <gtest/gtest.h>

#include <string>

#include "ptz/PresetFileName.h"

namespace {

TEST(PresetFileNameLinux, AMacTextWithColonsNamesItsFile) {
  std::string fileName;
  ASSERT_TRUE(korvel::MakePresetFileName("00:0A:1B:2C:3D:4E", fileName));
  EXPECT_EQ(fileName, "Pixord_00:0A:1B:2C:3D:4E.preset");
}

}  // namespace
