// Windows file names hold fewer characters: a MAC text written with colons
// would name a stream of another file there, so it gives no preset file.
#include <gtest/gtest.h>

#include <string>

#include "ptz/PresetFileName.h"

namespace {

TEST(PresetFileNameWindows, CharactersWindowsFileNamesMayNotHoldGiveNoName) {
  const std::string refused[] = {"00:0A:1B:2C:3D:4E", "00-0A|1B", "what?", "star*",
                                 "quote\"",           "<less",    "more>"};
  for (const std::string& mac : refused) {
    std::string fileName = "left over";
    EXPECT_FALSE(korvel::MakePresetFileName(mac, fileName)) << mac;
    EXPECT_TRUE(fileName.empty()) << mac;
  }
  std::string fileName;
  EXPECT_TRUE(korvel::MakePresetFileName("00-0A-1B-2C-3D-4E", fileName));
  EXPECT_EQ(fileName, "Pixord_00-0A-1B-2C-3D-4E.preset");
}

}  // namespace
