// The preset file in a folder where no file can be made (Windows).
#include <gtest/gtest.h>

#include "tests/presets/PresetTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace {

TEST(PresetFileFolder, AFolderThatDoesNotExistLeavesReadsEmptyAndWritesFailing) {
  testsupport::ScratchFolder scratch;
  ASSERT_FALSE(scratch.Path().empty());
  presettest::ExpectNoPresetFileIn(scratch / "missing\\");
}

}  // namespace
