// The preset file under what a machine does to it: a writer killed in the
// middle of its saves, a full disk, a folder that cannot be written, and two
// processes (or two drivers of one process) changing the presets of one
// camera at once. Through the exports, against the simulated camera, with a
// second host process where one is needed (test_preset_writer).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileReplacement.h"
#include "presets/SettingsFolder.h"
#include "presets/TextConversion.h"
#include "presets/XMLPrepositionReader.h"
#include "simulator/ChildProcess.h"
#include "tests/ptz/PtzCamera.h"
#include "tests/ptz/linux/PrivateMount.h"
#include "tests/support/ScratchFolder.h"

namespace {

using korvel::IIPPTZApiEx;
using ptztest::PtzCamera;
using ptztest::PtzCameraOptions;
using namespace std::chrono_literals;

std::vector<std::string> Names(IIPPTZApiEx& control) {
  std::vector<std::string> names;
  std::vector<char> buffer(1024 * 1024);
  for (uint32_t index = 0; index < control.GetPrepositionCount(); ++index) {
    if (control.GetPrepositionName(index, buffer.data(), static_cast<uint32_t>(buffer.size())) !=
        korvel::PTZ_OK) {
      break;
    }
    names.push_back(buffer.data());
  }
  return names;
}

// Stores `name` where the head is now (after a move, so that it is a new
// preset and not a rename of the current one).
int32_t StoreNew(PtzCamera& camera, IIPPTZApiEx& control, const std::string& name) {
  camera.WritesOf(1, [&] { EXPECT_EQ(control.StopMove(), korvel::PTZ_OK); });
  return control.AddPreposition(name.c_str());
}

// The records of channel 0 as a fresh reader of `folder` finds them (it
// takes the file's lock, as a driver would).
std::vector<NumberedRecord> RecordsIn(const std::string& folder, const std::string& fileName) {
  CXMLPrepositionReader reader("Pixord", folder);
  if (!reader.Open(fileName, true)) {
    return {};
  }
  return reader.ReadChannel(0);
}

std::vector<std::string> LeftoverTemporaries(const std::string& folder, const std::string& name) {
  std::vector<std::string> found;
  const std::string prefix = platform::TemporaryFilePrefix(name);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind(prefix, 0) == 0) found.push_back(file);
  }
  return found;
}

std::string FileName(const testsupport::TestPresetFile& file) {
  return file.Path().substr(file.Path().rfind('/') + 1);
}

class WriterProcess {
public:
  // A second host on `camera`'s camera and MAC, its preset folder `folder`.
  bool Start(PtzCamera& camera, const std::string& folder,
             const std::vector<std::string>& arguments, std::string& error) {
    std::vector<std::string> command = {NEWORISTRA_PRESET_WRITER, camera.Camera().Address(),
                                        std::to_string(camera.Camera().HttpPort()),
                                        camera.PresetFile().Mac()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    setenv(kPresetFolderVariable, folder.c_str(), 1);
    const bool started = child_.Start(command, error);
    unsetenv(kPresetFolderVariable);
    return started;
  }
  simulator::ChildProcess& Child() { return child_; }

private:
  simulator::ChildProcess child_;
};

// A writer killed at any moment of its saves leaves the file it had, or the
// one it was saving: never an empty, cut or broken file, and the next driver
// finds every preset. A killed writer may hold the file's lock: the next one
// takes it over.
TEST(PresetFileSafety, AWriterKilledInTheMiddleOfItsSavesNeverLeavesABrokenFile) {
  testsupport::ScratchFolder folder;
  PtzCameraOptions options;
  options.presetFolder = folder.Path() + "/";
  PtzCamera camera(options);
  ASSERT_TRUE(camera.OpenDriver());
  // Long names make each save a long write.
  const std::string longName(50000, 'n');
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(StoreNew(camera, *camera.Control(), longName + std::to_string(i)), 1) << i;
  }
  camera.CloseDriver();
  const std::string fileName = FileName(camera.PresetFile());

  // Renames only make the file longer: a file shorter than this is one
  // being written over.
  const uintmax_t fullSize = std::filesystem::file_size(camera.PresetFile().Path());
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 10; ++round) {
    WriterProcess writer;
    std::string error;
    ASSERT_TRUE(writer.Start(camera, options.presetFolder, {"rename", longName + "renamed"}, error))
        << error;
    const std::string seen = "saved " + std::to_string(random() % 4);
    ASSERT_TRUE(writer.Child().WaitForOutput(seen, 30s, error)) << error << writer.Child().Output();
    // Killed at the worst moment for a writer that writes the file itself:
    // while the file is shorter than it was; otherwise wherever it is in a
    // save after a while.
    const auto until = std::chrono::steady_clock::now() + 100ms;
    std::error_code ignored;
    while (std::chrono::steady_clock::now() < until &&
           std::filesystem::file_size(camera.PresetFile().Path(), ignored) >= fullSize) {
    }
    ASSERT_TRUE(writer.Child().Signal(SIGKILL));
    writer.Child().Wait(10s, error);

    const std::vector<NumberedRecord> records = RecordsIn(options.presetFolder, fileName);
    ASSERT_EQ(records.size(), 20u) << "round " << round << ":\n"
                                   << testsupport::ReadWholeFile(camera.PresetFile().Path());
    EXPECT_EQ(records[0].record.name.substr(0, 50000), std::u16string(50000, u'n'));
    EXPECT_EQ(records[19].record.name, Utf8ToWide(longName + "19"));
  }
  // The next driver finds them all; what killed writers left beside the
  // file is gone once a driver opened it.
  ASSERT_TRUE(camera.OpenDriver());
  EXPECT_EQ(Names(*camera.Control()).size(), 20u);
  EXPECT_TRUE(LeftoverTemporaries(folder.Path(), fileName).empty());
}

// A full disk fails the store with -18 and a message that names the file
// and the system's reason; the file keeps what it held, and once there is
// room again the presets go on (the refused one, still in the list and the
// camera, is written with the next save).
TEST(PresetFileSafety, AFullDiskLeavesTheFileAsItWasAndSaysWhy) {
  testsupport::ScratchFolder folder;
  RUN_WITH_TMPFS(folder.Path(), "size=64k", [&] {
    PtzCameraOptions options;
    options.presetFolder = folder.Path() + "/";
    PtzCamera camera(options);
    ASSERT_TRUE(camera.OpenDriver());
    IIPPTZApiEx* control = camera.Control();
    ASSERT_NE(control, nullptr);
    for (const char* name : {"Door", "Gate", "Yard"}) {
      ASSERT_EQ(StoreNew(camera, *control, name), 1) << name;
    }
    const std::string before = camera.PresetFile().Read();

    // Everything the file system has left goes to a filler file.
    const std::string filler = folder / "filler";
    {
      std::ofstream out(filler, std::ios::binary);
      const std::string block(4096, 'x');
      while (out.write(block.data(), block.size())) {
      }
    }
    EXPECT_EQ(StoreNew(camera, *control, "Dock"), korvel::PTZ_ERR_FAILED);
    const auto messages = camera.Host().debug.Containing("No space left on device");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, 1);
    EXPECT_EQ(messages[0].text, "CXMLPrepositionReader::Save: cannot write the preset file " +
                                    camera.PresetFile().Path() +
                                    " (No space left on device); it is left as it was");
    EXPECT_EQ(camera.PresetFile().Read(), before);
    EXPECT_TRUE(LeftoverTemporaries(folder.Path(), FileName(camera.PresetFile())).empty());

    std::filesystem::remove(filler);
    EXPECT_EQ(StoreNew(camera, *control, "Lane"), 1);
    ASSERT_TRUE(camera.OpenDriver());
    EXPECT_EQ(Names(*camera.Control()),
              (std::vector<std::string>{"Door", "Gate", "Yard", "Dock", "Lane"}));
  });
}

// A folder where no file can be made: PTZ works, the stores fail, and the
// host hears of the folder once, not at every store.
TEST(PresetFileSafety, AFolderThatCannotBeWrittenIsReportedOnce) {
  testsupport::ScratchFolder folder;
  RUN_WITH_TMPFS(folder.Path(), "size=64k,ro", [&] {
    PtzCameraOptions options;
    options.presetFolder = folder.Path() + "/";
    PtzCamera camera(options);
    ASSERT_TRUE(camera.OpenDriver());
    IIPPTZApiEx* control = camera.Control();
    ASSERT_NE(control, nullptr);
    // Each in a slot of its own (the store commands of slots 0 and 1): the
    // list keeps what the file cannot.
    EXPECT_EQ(StoreNew(camera, *control, "Door"), korvel::PTZ_ERR_FAILED);
    EXPECT_EQ(camera.Serial().WrittenBytes().back(), "FF010003000105");
    EXPECT_EQ(StoreNew(camera, *control, "Gate"), korvel::PTZ_ERR_FAILED);
    EXPECT_EQ(camera.Serial().WrittenBytes().back(), "FF010003000206");
    EXPECT_EQ(Names(*control), (std::vector<std::string>{"Door", "Gate"}));
    const std::string message = "CXMLPrepositionReader::Save: the preset folder " + folder.Path() +
                                "/ cannot be written; changes of the presets are not kept";
    EXPECT_EQ(camera.Host().debug.Containing(message).size(), 1u);
    EXPECT_EQ(camera.Host().debug.Containing(folder.Path()).size(), 1u);
  });
}

// Two processes storing presets of one camera at the same time: each sees
// the other's presets and slots before it chooses one, so the file ends
// with every store of both, each in a slot of its own.
TEST(PresetFileSafety, TwoProcessesSharingAMacKeepEveryStoreOfBoth) {
  PtzCamera camera;
  ASSERT_TRUE(camera.OpenDriver());
  IIPPTZApiEx* control = camera.Control();
  ASSERT_NE(control, nullptr);

  WriterProcess writer;
  std::string error;
  ASSERT_TRUE(writer.Start(camera, testsupport::ProgramFolder(), {"store", "9", "child"}, error))
      << error;
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(StoreNew(camera, *control, "parent-" + std::to_string(i)), 1) << i;
  }
  ASSERT_TRUE(writer.Child().Wait(60s, error)) << error << writer.Child().Output();
  EXPECT_EQ(writer.Child().ExitCode(), 0) << writer.Child().Output();
  for (int i = 0; i < 9; ++i) {
    const std::string stored = "stored child-" + std::to_string(i) + " 1\n";
    EXPECT_NE(writer.Child().Output().find(stored), std::string::npos) << writer.Child().Output();
  }

  const std::vector<NumberedRecord> records =
      RecordsIn(testsupport::ProgramFolder(), FileName(camera.PresetFile()));
  std::set<std::u16string> names;
  std::set<uint32_t> slots;
  for (const NumberedRecord& numbered : records) {
    names.insert(numbered.record.name);
    slots.insert(numbered.record.slot);
  }
  EXPECT_EQ(records.size(), 18u) << camera.PresetFile().Read();
  EXPECT_EQ(names.size(), 18u);
  EXPECT_EQ(slots.size(), 18u) << "two presets share a camera slot";
  ASSERT_TRUE(camera.OpenDriver());
  EXPECT_EQ(Names(*camera.Control()).size(), 18u);
}

// Two drivers of one process on one camera and MAC, each on a thread of
// its own: the same as two processes.
TEST(PresetFileSafety, TwoDriversOfOneProcessSharingAMacKeepEveryStoreOfBoth) {
  PtzCamera camera;
  ASSERT_TRUE(camera.OpenDriver());
  testsupport::CameraHost second(camera.Camera(), "secret", 1);
  second.settings.parameters[9] = camera.PresetFile().Mac();
  ASSERT_TRUE(second.Open());
  IIPPTZApiEx* controls[2] = {camera.Control(), second.Driver().GetPTZDriverEx()->GetPTZApiEx(0)};
  ASSERT_NE(controls[0], nullptr);
  ASSERT_NE(controls[1], nullptr);
  std::vector<std::thread> threads;
  for (int driver = 0; driver < 2; ++driver) {
    threads.emplace_back([&, driver] {
      for (int i = 0; i < 9; ++i) {
        controls[driver]->StopMove();
        const std::string name = "driver" + std::to_string(driver) + "-" + std::to_string(i);
        EXPECT_EQ(controls[driver]->AddPreposition(name.c_str()), 1) << name;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  second.Close();

  const std::vector<NumberedRecord> records =
      RecordsIn(testsupport::ProgramFolder(), FileName(camera.PresetFile()));
  std::set<uint32_t> slots;
  for (const NumberedRecord& numbered : records) slots.insert(numbered.record.slot);
  EXPECT_EQ(records.size(), 18u) << camera.PresetFile().Read();
  EXPECT_EQ(slots.size(), 18u) << "two presets share a camera slot";
  ASSERT_TRUE(camera.OpenDriver());
  EXPECT_EQ(Names(*camera.Control()).size(), 18u);
}

// A preset file that is a symbolic link stays one: the file it points to
// is the one written.
TEST(PresetFileSafety, AFileThatIsASymbolicLinkIsWrittenWhereItPoints) {
  testsupport::ScratchFolder target;
  PtzCamera camera;
  const std::string elsewhere = target / "kept.preset";
  ASSERT_TRUE(testsupport::WriteWholeFile(elsewhere,
                                          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                          "<Pixord/>"));
  std::filesystem::create_symlink(elsewhere, camera.PresetFile().Path());
  ASSERT_TRUE(camera.OpenDriver());
  ASSERT_EQ(StoreNew(camera, *camera.Control(), "Door"), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(camera.PresetFile().Path()));
  EXPECT_NE(testsupport::ReadWholeFile(elsewhere).find("\"Door\""), std::string::npos);
  ASSERT_TRUE(camera.OpenDriver());
  EXPECT_EQ(Names(*camera.Control()), std::vector<std::string>{"Door"});
}

}  // namespace
