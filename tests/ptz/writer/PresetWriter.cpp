// A host of its own process for the preset tests that need a second process,
// or one to kill in the middle of a save: it opens a driver through the
// exports on a simulated group 1 camera and changes the presets of channel
// 0, saying on standard output what each call gave.
//
//   test_preset_writer ADDRESS PORT MAC store COUNT PREFIX
//       stores COUNT presets named PREFIX-0 ... (the head moved before each)
//       and prints "stored NAME RESULT" for each, then "done";
//   test_preset_writer ADDRESS PORT MAC rename PREFIX
//       recalls the first preset and renames it, again and again (each a
//       save of the file, and no camera request), printing "saved N" after
//       each, until it is killed.
//
// The preset folder is the environment's NEWORISTRA_PRESET_FOLDER.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/Exports.h"
#include "tests/support/CameraHost.h"
#include "tests/support/FakeCaptureSettings.h"
#include "tests/support/RecordingDebugReceiver.h"
#include "tests/support/RecordingFrameSink.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: test_preset_writer ADDRESS PORT MAC store COUNT PREFIX\n"
               "       test_preset_writer ADDRESS PORT MAC rename PREFIX\n");
  return 2;
}

int Store(korvel::IIPPTZApiEx& control, int count, const std::string& prefix) {
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + "-" + std::to_string(i);
    control.StopMove();  // the head moved: the next add stores anew
    std::printf("stored %s %d\n", name.c_str(), control.AddPreposition(name.c_str()));
    std::fflush(stdout);
  }
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}

[[noreturn]] void RenameForever(korvel::IIPPTZApiEx& control, const std::string& prefix) {
  std::vector<char> first(1024 * 1024);
  if (control.GetPrepositionName(0, first.data(), static_cast<uint32_t>(first.size())) !=
          korvel::PTZ_OK ||
      control.GotoPreposition(0, first.data()) != korvel::PTZ_OK) {
    std::fprintf(stderr, "no preset to rename\n");
    std::exit(3);
  }
  for (unsigned long save = 0;; ++save) {
    const std::string name = prefix + "-" + std::to_string(save);
    if (control.AddPreposition(name.c_str()) != korvel::PTZ_OK) {
      std::fprintf(stderr, "rename %lu failed\n", save);
      std::exit(4);
    }
    std::printf("saved %lu\n", save);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    return Usage();
  }
  const std::string mode = argv[4];
  testsupport::FakeCaptureSettings settings;
  settings.SetGroup1Defaults();
  settings.address = argv[1];
  settings.port = static_cast<uint16_t>(std::atoi(argv[2]));
  settings.parameters[9] = argv[3];
  testsupport::RecordingDebugReceiver debug;
  testsupport::RecordingFrameSink sink;
  testsupport::DriverHandle driver(CreateIPCapture());
  if (driver == nullptr || !driver->Open(&debug, &sink, &settings)) {
    std::fprintf(stderr, "the driver did not open\n");
    return 5;
  }
  korvel::IIPPTZApiEx* control = driver->GetPTZDriverEx()->GetPTZApiEx(0);
  if (control == nullptr) {
    std::fprintf(stderr, "no PTZ control\n");
    return 6;
  }
  if (mode == "store" && argc == 7) {
    return Store(*control, std::atoi(argv[5]), argv[6]);
  }
  if (mode == "rename") {
    RenameForever(*control, argv[5]);
  }
  return Usage();
}
