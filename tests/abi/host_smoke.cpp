// A host built against host/ alone: loads the library with dlopen, creates,
// opens, closes and deletes a driver, and checks the open notice and the
// level it arrives with.
//   host_smoke <path of libneworistra.so> <expected level of the notice>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "NewOristra.h"

namespace {

using namespace korvel::ipcapture;

// Keeps its own copy of a notice's level and text, so main can still examine it after the driver
// is deleted and the library unloaded.
struct Received {
  int level;
  std::string text;
};

// Collects notices for main to read later. The mutex guards messages_, so a notice may arrive on
// another thread while the list is being copied.
class DebugReceiver final : public IDebugInfoReceiver {
public:
  NEWORISTRA_OBJECT_SLOT0(DebugReceiver)
  void ReceiveDebugInfo(CDebugInfoIf* info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null text is stored as an empty string, because constructing a std::string from a null
    // pointer is undefined.
    messages_.push_back({info->GetLevel(), info->GetText() ? info->GetText() : ""});
  }
  // Returns a copy made under the lock, so the caller can walk the list without holding it.
  std::vector<Received> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

private:
  std::mutex mutex_;
  std::vector<Received> messages_;
};

class DeviceSettings final : public IIPDeviceSettings {
public:
  NEWORISTRA_OBJECT_SLOT0(DeviceSettings)
  const char* GetDeviceModel() override { return "P-463"; }
  uint32_t GetDeviceNumber() override { return 1; }
  uint32_t GetInputCount() override { return 0; }
  uint32_t GetOutputCount() override { return 0; }
};

class ConnectionSettings final : public IIPConnectionSettings {
public:
  NEWORISTRA_OBJECT_SLOT0(ConnectionSettings)
  const char* GetAddress() override { return "127.0.0.1"; }
  uint16_t GetPort() override { return 8080; }
  uint32_t GetVideoFormat() override { return kVideoFormatMotionJpeg; }
  const char* GetUserName() override { return "admin"; }
  const char* GetPassword() override { return "secret"; }
};

class CaptureSettings final : public IIPCaptureSettings {
public:
  NEWORISTRA_OBJECT_SLOT0(CaptureSettings)
  IIPDeviceSettings* GetDeviceSettings() override { return &device_; }
  IIPConnectionSettings* GetConnectionSettings() override { return &connection_; }
  // Indexes 1 to 3 have a value; any other index, 0 included, gives null.
  const char* GetParameter(int32_t index) override {
    switch (index) {
      case 1:
        return "3000";
      case 2:
        return "2";
      case 3:
        return "0";
      default:
        return nullptr;
    }
  }

private:
  DeviceSettings device_;
  ConnectionSettings connection_;
};

// Has no frames to lend and ignores delivered ones: main opens and closes the driver without
// starting a stream.
class FrameSink final : public IIPFrameSink {
public:
  NEWORISTRA_OBJECT_SLOT0(FrameSink)
  IIPFrame* LendFrame(uint32_t, uint32_t, const char*) override { return nullptr; }
  void DeliverFrame(IIPFrame*) override {}
};

int Fail(const char* what) {
  std::fprintf(stderr, "host_smoke: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    return Fail("usage: host_smoke <library> <expected level>");
  }
  // Text that is not a number becomes 0 here, so a mistyped level is compared as level 0.
  const int expectedLevel = std::atoi(argv[2]);
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return Fail(dlerror());
  }
  const char* names[] = {"CreateIPCapture",    "CreateIPCaptureEx", "CreateIPCaptureEx2",
                         "CreateIPCaptureEx3", "DeleteIPCapture",   "DeleteIPCaptureEx",
                         "DeleteIPCaptureEx2", "DeleteIPCaptureEx3"};
  // Every export must resolve before the first call. Six of the eight are only looked up, and a
  // missing one is reported by its name.
  for (const char* name : names) {
    if (dlsym(library, name) == nullptr) {
      return Fail(name);
    }
  }
  auto create = reinterpret_cast<CreateIPCaptureFunction>(dlsym(library, "CreateIPCaptureEx3"));
  auto destroy = reinterpret_cast<DeleteIPCaptureFunction>(dlsym(library, "DeleteIPCapture"));

  // Declared ahead of the driver and destroyed when main returns, so these objects outlive every
  // driver call that may use them.
  DebugReceiver receiver;
  FrameSink sink;
  CaptureSettings settings;
  IIPCaptureDriverEx3* driver = create();
  if (driver == nullptr) {
    return Fail("no driver");
  }
  // The result is judged only after the teardown below, so Close and the deletion also run when
  // Open fails.
  const bool opened = driver->Open(&receiver, &sink, &settings);
  driver->Close();
  destroy(driver);
  // Deleting null must be harmless; a crash here ends the test as a failure.
  destroy(nullptr);
  // Unloading comes last, since the driver's code, its destructor included, lives in the library.
  dlclose(library);

  if (!opened) {
    return Fail("Open failed");
  }
  // Repeats the model, address and port that the settings classes return, so a change there needs
  // the same change here.
  const std::string expectedText =
      "DRIVER IS OPENED (name: NewOristra, device model: P-463, address: 127.0.0.1:8080)";
  // Other notices are skipped, and the first one with exactly this text decides the result. With
  // "3" on the command line, a notice at level 3 returns 0 and one at level 4 returns 1.
  for (const Received& message : receiver.Messages()) {
    if (message.text == expectedText) {
      if (message.level != expectedLevel) {
        std::fprintf(stderr, "host_smoke: notice at level %d, expected %d\n", message.level,
                     expectedLevel);
        return 1;
      }
      std::printf("host_smoke: notice at level %d\n", message.level);
      return 0;
    }
  }
  return Fail("no open notice received");
}
