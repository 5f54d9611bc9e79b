// What the preset tests share: a scratch folder that stands in for the
// executable's folder while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "presets/SettingsFolder.h"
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

}  // namespace presettest
