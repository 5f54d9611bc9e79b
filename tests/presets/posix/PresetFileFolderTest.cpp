// The preset file in a folder where no file can be made (Linux).
#include <gtest/gtest.h>

#include "tests/presets/PresetTestSupport.h"

namespace {

TEST(PresetFileFolder, AFolderThatCannotBeWrittenLeavesReadsEmptyAndWritesFailing) {
  // Nobody, root included, may make a file in /proc.
  presettest::ExpectNoPresetFileIn("/proc/self/");
}

}  // namespace
