/*
 * Runs the include checker on the real source tree, where it must find nothing, and on small
 * made-up trees whose right outcome is known. The fixture gives each test its own root in the temp
 * folder, and Write puts files holding one directive there. CheckIncludeRules then walks that root
 * as it walks the real one, and the tests compare the violations it returns, and the text Describe
 * makes of them, with what the rules call for.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/layout/IncludeRules.h"

namespace fs = std::filesystem;

namespace {

TEST(IncludeRules, HoldForEveryIncludeOfTheTree) {
  const auto violations = layout::CheckIncludeRules(NEWORISTRA_SOURCE_DIR);
  EXPECT_TRUE(violations.empty()) << layout::Describe(violations);
}

// A small tree of its own, each file holding one include on its third line.
class IncludeRulesOnATree : public ::testing::Test {
protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so the tests of this fixture keep apart even
    // when they run at once in separate processes.
    root_ = fs::temp_directory_path() /
            ("include-rules-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Files left by a run that ended before TearDown would be walked too and could add violations.
    fs::remove_all(root_);
    Write("host/CaptureDriver.h", "");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& file, const std::string& include) {
    // An ofstream creates the file but not its folders, and a failed open would pass silently
    // here.
    fs::create_directories((root_ / file).parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // checker reads it.
    std::ofstream(root_ / file) << "// a file\n\n" << include << "\n";
  }

  fs::path root_;
};

TEST_F(IncludeRulesOnATree, NameTheOffendingFileLineAndRule) {
  struct Case {
    const char* file;
    const char* include;
    const char* reason;  // empty: allowed
  };
  // The included files need not exist: a name with a slash gets its area from its text alone.
  // "driver/OristraDriver.h" gives driver, which is not in video's set, hence "video may not
  // include driver". The backend cases pass that table, as platform may include platform, and are
  // caught by the second check, which compares the backend folders of both files.
  const Case cases[] = {
      {"video/Channel.cpp", "#include \"driver/OristraDriver.h\"", "video may not include driver"},
      {"threading/Thread.cpp", "#include \"http/Utils.h\"", "threading may not include http"},
      {"presets/List.cpp", "#include \"ptz/Comm.h\"", "presets may not include ptz"},
      {"ptz/Control.cpp", "#include \"presets/List.h\"", ""},
      {"driver/Driver.cpp", "#include \"video/Capture.h\"", ""},
      {"video/Test.cpp", "#include \"tests/support/Fake.h\"", "video may not include tests"},
      {"http/Client.cpp", "#include \"simulator/Camera.h\"", "http may not include simulator"},
      {"driver/Exports.cpp", "#include \"tools/reference-host/Options.h\"",
       "driver may not include tools/reference-host"},
      {"host/Frames.h", "#include \"threading/Optex.h\"", "host may not include threading"},
      {"host/Frames.h", "#include \"CaptureDriver.h\"", ""},
      {"tools/reference-host/main.cpp", "#include \"simulator/Camera.h\"",
       "tools/reference-host may not include simulator"},
      {"tools/reference-host/main.cpp", "#include \"CaptureDriver.h\"", ""},
      {"tools/camera-simulator/main.cpp", "#include \"tests/support/Fake.h\"",
       "tools/camera-simulator may not include tests"},
      {"common/Text.cpp", "#include <sys/socket.h>",
       "only platform/ includes the system's headers"},
      {"video/Port.cpp", "#include <curl/curl.h>", "only platform/ includes the system's headers"},
      {"platform/Socket.cpp", "#include <sys/socket.h>", ""},
      {"video/Port.cpp", "#include <vector>", ""},
      {"gadgets/Thing.cpp", "#include \"video/Port.h\"",
       "folder gadgets is not in the table of allowed includes"},
      {"common/Text.cpp", "#if defined(_WIN32)",
       "only platform/ and host/ tell the platforms apart"},
      {"video/Port.cpp", "  #ifdef __linux__", "only platform/ and host/ tell the platforms apart"},
      {"driver/Driver.cpp", "#elif defined(_MSC_VER) && X",
       "only platform/ and host/ tell the platforms apart"},
      {"common/Text.cpp", "#if defined(__GNUC__)  // _WIN32 is no matter here", ""},
      {"common/Text.cpp", "#ifndef NEWORISTRA_WIN32_NAME", ""},
      {"platform/Socket.cpp", "#if defined(_WIN32)", ""},
      {"video/Port.cpp", "#include \"platform/windows/WinsockSession.h\"",
       "only platform/windows/ includes platform/windows/"},
      {"platform/Socket.h", "#include \"platform/windows/WinsockSession.h\"",
       "only platform/windows/ includes platform/windows/"},
      {"platform/posix/Socket.cpp", "#include \"platform/windows/SystemError.h\"",
       "only platform/windows/ includes platform/windows/"},
      {"tests/support/Listener.cpp", "#include \"platform/posix/Descriptor.h\"",
       "only platform/posix/ includes platform/posix/"},
      {"platform/windows/Socket.cpp", "#include \"platform/windows/WinsockSession.h\"", ""},
      {"platform/windows/Socket.cpp", "#include \"platform/Socket.h\"", ""},
      {"host/Frames.h", "#if defined(_WIN32)", ""},
      {"tests/host/SlotTest.cpp", "#if defined(_WIN32)", ""},
  };
  for (const Case& c : cases) {
    // Without this, the violation from video/Channel.cpp in the first case would be counted again
    // in the second.
    fs::remove_all(root_);
    // The wipe also took the file from SetUp, which the bare "CaptureDriver.h" of
    // tools/reference-host needs to be resolved to host.
    Write("host/CaptureDriver.h", "");
    Write(c.file, c.include);
    const auto violations = layout::CheckIncludeRules(root_);
    const std::string expectedReason = c.reason;
    if (expectedReason.empty()) {
      EXPECT_TRUE(violations.empty()) << c.file << ": " << layout::Describe(violations);
      continue;
    }
    // An assertion, because the checks below index the first violation; a wrong count ends the
    // test, and later cases do not run.
    ASSERT_EQ(violations.size(), 1u) << c.file << " " << c.include;
    EXPECT_EQ(violations[0].file, c.file);
    EXPECT_EQ(violations[0].line, 3u);
    EXPECT_EQ(violations[0].reason, expectedReason);
    EXPECT_NE(layout::Describe(violations).find(std::string(c.file) + ":3: "), std::string::npos);
  }
}

TEST_F(IncludeRulesOnATree, BuildAndHiddenFoldersAreLeftOut) {
  // Neither build nor .git is in the include table, so a quoted include there would be reported if
  // the walk went in.
  Write("build/generated/Any.cpp", "#include \"driver/OristraDriver.h\"");
  Write(".git/hooks/Any.cpp", "#include \"driver/OristraDriver.h\"");
  EXPECT_TRUE(layout::CheckIncludeRules(root_).empty());
}

}  // namespace
