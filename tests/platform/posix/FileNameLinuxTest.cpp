// Linux file names hold every byte but '/' and NUL; control bytes are still
// refused, so that a name shows as it is in logs and listings.
#include <gtest/gtest.h>

#include <string>

#include "platform/File.h"

namespace {

TEST(PlainFileNameLinux, ColonsAndWindowsReservedCharactersAreTaken) {
  for (const std::string name : {"00:0A:1B", "a\\b", "a?b*", "CON", "name."}) {
    EXPECT_TRUE(platform::IsPlainFileName(name)) << name;
  }
}

}  // namespace
