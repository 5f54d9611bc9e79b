// Which texts can name a file of their own inside a folder.
#include <gtest/gtest.h>

#include <string>

#include "platform/File.h"

namespace {

TEST(PlainFileName, NamesWithoutSeparatorOrControlByteAreTaken) {
  for (const std::string name :
       {"Pixord_000A1B2C3D4E.preset", "a", ".hidden", "name with blank.x"}) {
    EXPECT_TRUE(platform::IsPlainFileName(name)) << name;
  }
  for (const std::string name : {"", ".", "..", "a/b", "/abs", "tab\there", "del\x7F"}) {
    EXPECT_FALSE(platform::IsPlainFileName(name)) << name;
  }
}

}  // namespace
