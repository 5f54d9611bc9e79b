// Windows file names: reserved characters, device names, trailing dots and
// blanks name no file of their own.
#include <gtest/gtest.h>

#include <string>

#include "platform/File.h"

namespace {

TEST(PlainFileNameWindows, WhatWindowsReservesIsRefused) {
  const std::string refused[] = {"a:b", "a\\b",  "a<b",   "a>b",   "a\"b",     "a|b",
                                 "a?b", "a*b",   "name.", "name ", "CON",      "con.txt",
                                 "Nul", "AUX.x", "PRN",   "COM1",  "lpt9.log", "CON .x"};
  for (const std::string& name : refused) {
    EXPECT_FALSE(platform::IsPlainFileName(name)) << name;
  }
  for (const std::string name : {"CONSOLE", "COM0", "COM10", "LPT", "nul_x", "Pixord_CON.preset"}) {
    EXPECT_TRUE(platform::IsPlainFileName(name)) << name;
  }
}

}  // namespace
