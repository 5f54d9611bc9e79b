// The smallest useful host: loads the driver library, opens a group 1
// camera, streams Motion JPEG for a few seconds and counts the pictures.
//   minimal-host LIBRARY ADDRESS USER PASSWORD-FILE
// Build against an installed NewOristra:
//   c++ -std=c++17 $(pkg-config --cflags neworistra) minimal-host.cpp
//       $(pkg-config --libs neworistra) -o minimal-host
#include <neworistra/LibraryLoader.h>
#include <neworistra/NewOristra.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace korvel::ipcapture;

// The camera and the driver's numbered settings (CaptureSettings.h): only
// the group and the video standard are required, the others have defaults.
struct Camera final : IIPCaptureSettings, IIPDeviceSettings, IIPConnectionSettings {
  NEWORISTRA_OBJECT_SLOT0(Camera)
  std::string address, user, password;
  IIPDeviceSettings* GetDeviceSettings() override { return this; }
  IIPConnectionSettings* GetConnectionSettings() override { return this; }
  const char* GetParameter(int32_t index) override {
    if (index == kParameterCameraGroup) return kCameraGroup1;
    if (index == kParameterVideoStandard) return kVideoStandardNtsc;
    return nullptr;
  }
  const char* GetDeviceModel() override { return "minimal"; }
  uint32_t GetDeviceNumber() override { return 1; }
  uint32_t GetInputCount() override { return 0; }  // no digital I/O object
  uint32_t GetOutputCount() override { return 0; }
  const char* GetAddress() override { return address.c_str(); }
  uint16_t GetPort() override { return 80; }
  uint32_t GetVideoFormat() override { return kVideoFormatMotionJpeg; }
  const char* GetUserName() override { return user.c_str(); }
  const char* GetPassword() override { return password.c_str(); }
};

// A frame the host lends; the driver writes one picture into it.
struct Frame final : IIPFrame {
  NEWORISTRA_OBJECT_SLOT0(Frame)
  std::vector<uint8_t> data;
  uint32_t length = 0;
  explicit Frame(uint32_t capacity) : data(capacity) {}
  uint8_t* GetData() override { return data.data(); }
  void SetDataLength(uint32_t bytes) override { length = bytes; }
  void Finish() override {}
  void SetCode(uint32_t) override {}
  void SetHeight(uint32_t) override {}
  void SetWidth(uint32_t) override {}
  void SetSizeClass(uint32_t) override {}
};

// Called on the stream's receive thread. The host owns every frame: once
// delivered, the driver never touches it again (here it is deleted). A
// Motion JPEG frame lacks its end-of-image marker: append FF D9 to store it.
struct Sink final : IIPFrameSink {
  NEWORISTRA_OBJECT_SLOT0(Sink)
  std::atomic<int> pictures{0};
  IIPFrame* LendFrame(uint32_t, uint32_t capacity, const char*) override {
    return new Frame(capacity);
  }
  void DeliverFrame(IIPFrame* frame) override {
    if (static_cast<Frame*>(frame)->length > 0) ++pictures;
    delete static_cast<Frame*>(frame);
  }
};

struct Stream final : IIPStreamSettings,
                      IIPPictureFormat,
                      IIPResolution,
                      IIPRateSettings,
                      IIPStreamCallback {
  NEWORISTRA_OBJECT_SLOT0(Stream)
  IIPPictureFormat* GetPictureFormat() override { return this; }
  IIPRateSettings* GetRateSettings() override { return this; }
  IIPResolution* GetResolution() override { return this; }
  uint16_t GetWidth() override { return 640; }
  uint16_t GetHeight() override { return 480; }
  uint16_t GetFramePeriod() override { return 100; }  // ms: 10 pictures/s
  uint16_t GetQuality() override { return 60; }
  bool OnFrame(IIPFrame*) override { return true; }  // take every picture
  void OnNoPicture() override { std::puts("no picture in time"); }
};

// Called from any of the driver's threads: failures (level 1) and notices
// (3); the trace (5) too when NEWORISTRA_TRACE=1 is set (DebugInfo.h).
struct Messages final : IDebugInfoReceiver {
  NEWORISTRA_OBJECT_SLOT0(Messages)
  void ReceiveDebugInfo(CDebugInfoIf* info) override {
    std::printf("driver (%d): %s\n", info->GetLevel(), info->GetText() ? info->GetText() : "");
  }
};

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s LIBRARY ADDRESS USER PASSWORD-FILE\n", argv[0]);
    return 2;
  }
  LibraryLoader library;
  std::string problem;
  if (!library.Open(argv[1], problem)) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], problem.c_str());
    return 1;
  }
  auto create = library.Resolve<CreateIPCaptureFunction>("CreateIPCapture");
  auto destroy = library.Resolve<DeleteIPCaptureFunction>("DeleteIPCapture");
  if (create == nullptr || destroy == nullptr) {
    std::fprintf(stderr, "%s is not the capture driver\n", argv[1]);
    return 1;
  }
  Camera camera;
  camera.address = argv[2];
  camera.user = argv[3];
  std::getline(std::ifstream(argv[4]), camera.password);
  Messages messages;
  Sink sink;
  Stream stream;
  IIPCaptureDriverEx3* driver = create();
  if (driver->Open(&messages, &sink, &camera)) {
    IIPVideoCaptureEx* capture = driver->GetVideoCaptureEx();
    capture->StartStream(0, &stream, &stream);
    for (int waited = 0; waited < 100 && sink.pictures < 10; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    capture->StopStream(0);
  } else {
    std::fputs("Open failed\n", stderr);
  }
  driver->Close();
  destroy(driver);
  library.Close();
  std::printf("%d pictures\n", sink.pictures.load());
  return sink.pictures > 0 ? 0 : 1;
}
