// What the Windows platform layer tells about the machine and the process:
// the executable's folder, and the product version of the host's core
// library from its version resource.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/SystemInfo.h"

namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(SystemInfoWindows, TheExecutableFolderHoldsThisProgram) {
  const std::string folder = platform::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_NE(GetFileAttributesW(Wide(folder + "test_platform.exe").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_GE(platform::ProcessorCount(), 1u);
  EXPECT_EQ(platform::SharedLibraryFileName("Quenda"), "Quenda.dll");
}

// The stand-ins live in folders beside the test program's; a test makes one
// of them the current folder, which the loader searches too.
class HostCoreLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    wchar_t folder[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, folder), 0u);
    folder_ = folder;
  }
  void TearDown() override { SetCurrentDirectoryW(folder_.c_str()); }

  static std::string StandIn(const char* kind) {
    return platform::ExecutableFolder() + "quenda-" + kind + "\\";
  }

  std::wstring folder_;
};

TEST_F(HostCoreLibrary, NoLibraryOfThatNameTellsNoVersion) {
  platform::ProductVersion version{};
  EXPECT_FALSE(platform::FindLibraryVersion("Quenda.dll", version));
  EXPECT_FALSE(platform::FindLibraryVersion("", version));
  EXPECT_FALSE(platform::FindLibraryVersion(nullptr, version));
}

TEST_F(HostCoreLibrary, TheProductVersionOfTheLibraryTheLoaderFinds) {
  ASSERT_TRUE(SetCurrentDirectoryW(Wide(StandIn("5_11")).c_str()));
  platform::ProductVersion version{};
  ASSERT_TRUE(platform::FindLibraryVersion("Quenda.dll", version));
  EXPECT_EQ(version, (platform::ProductVersion{5, 11, 0, 0}));
}

TEST_F(HostCoreLibrary, ALibraryWithoutVersionResourceTellsNoVersion) {
  ASSERT_TRUE(SetCurrentDirectoryW(Wide(StandIn("unversioned")).c_str()));
  platform::ProductVersion version{};
  EXPECT_FALSE(platform::FindLibraryVersion("Quenda.dll", version));
}

// The host has its core library loaded, from a folder the loader would not
// search: that very file is read.
TEST_F(HostCoreLibrary, TheLoadedLibraryIsTheOneRead) {
  HMODULE loaded = LoadLibraryW(Wide(StandIn("5_11") + "Quenda.dll").c_str());
  ASSERT_NE(loaded, nullptr);
  platform::ProductVersion version{};
  EXPECT_TRUE(platform::FindLibraryVersion("Quenda.dll", version));
  EXPECT_EQ(version, (platform::ProductVersion{5, 11, 0, 0}));
  FreeLibrary(loaded);
}

}  // namespace
