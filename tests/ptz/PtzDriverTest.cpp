// The PTZ driver object as the host meets it: through the driver's slots 6
// and 9, one control per channel, the life of the controls, and the preset
// file a camera's MAC setting names.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "host/Exports.h"
#include "http/HttpRequest.h"
#include "tests/ptz/PtzCamera.h"
#include "tests/support/CameraHost.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScratchFolder.h"

namespace {

using korvel::IIPPTZApi;
using korvel::IIPPTZApiEx;
using ptztest::PtzCamera;
using ptztest::PtzCameraOptions;
using namespace std::chrono_literals;

// The list covers every library thread in the process, so one control still alive anywhere makes
// this fail. It polls for up to ten seconds instead of reading the list once.
bool NoPtzThreadLeft() {
  return testsupport::Eventually([] { return testsupport::LibraryThreadsAlive().empty(); }, 10s);
}

TEST(PtzDriver, SlotsSixAndNineHandOutOneObjectFromOpenToClose) {
  PtzCamera camera;
  ASSERT_TRUE(camera.OpenDriver());
  korvel::ipcapture::IIPCaptureDriverEx3& driver = camera.Host().Driver();
  ASSERT_NE(driver.GetPTZDriver(), nullptr);
  EXPECT_EQ(driver.GetPTZDriver(), driver.GetPTZDriverEx());
  driver.Close();
  // The driver object outlives its Close, so a host may still call these slots. It must get null
  // then, not a pointer kept from before.
  EXPECT_EQ(driver.GetPTZDriver(), nullptr);
  EXPECT_EQ(driver.GetPTZDriverEx(), nullptr);

  // An Open that fails before the PTZ step leaves no PTZ driver object.
  testsupport::FakeCaptureSettings settings;
  settings.SetGroup1Defaults();
  settings.parameters.erase(3);
  testsupport::DriverHandle failed(CreateIPCapture());
  EXPECT_FALSE(failed->Open(nullptr, nullptr, &settings));
  EXPECT_EQ(failed->GetPTZDriverEx(), nullptr);
}

TEST(PtzDriver, OneControlPerChannelBelowTheDeviceNumber) {
  PtzCameraOptions options;
  // Two devices mean channels 0 and 1. Channel 2 is the first one refused.
  options.deviceNumber = 2;
  PtzCamera camera(options);
  ASSERT_TRUE(camera.OpenDriver());
  korvel::IIPPTZDriverEx* ptz = camera.PtzDriver();
  IIPPTZApi* first = ptz->GetPTZApi(0);
  ASSERT_NE(first, nullptr);
  // Asking again must not make a second control, which would bring another command thread for the
  // same channel.
  EXPECT_EQ(ptz->GetPTZApi(0), first);
  EXPECT_EQ(static_cast<IIPPTZApi*>(ptz->GetPTZApiEx(0)), first);
  IIPPTZApi* second = ptz->GetPTZApi(1);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(ptz->GetPTZApi(2), nullptr);
  // The largest index also catches a signed comparison: read as -1 it would pass a check for
  // "below 2".
  EXPECT_EQ(ptz->GetPTZApiEx(0xFFFFFFFF), nullptr);
  EXPECT_FALSE(ptz->GetPTZApiEx(0)->QueryFeature(0));
  EXPECT_TRUE(ptz->GetPTZApiEx(0)->QueryFeature(7));
  // No preset has been stored at this point, yet the file is already there.
  EXPECT_TRUE(camera.PresetFile().Exists());
  camera.CloseDriver();
  // The test deletes neither control, so ending both command threads is left to Close.
  EXPECT_TRUE(NoPtzThreadLeft()) << testing::PrintToString(testsupport::LibraryThreadsAlive());
}

TEST(PtzDriver, AGroupTwoCameraHasNoPtzAndNoFile) {
  PtzCameraOptions options;
  options.group = 2;
  PtzCamera camera(options);
  ASSERT_TRUE(camera.OpenDriver());
  // A driver object does not imply a control. The host has to check both pointers.
  ASSERT_NE(camera.PtzDriver(), nullptr);
  EXPECT_EQ(camera.Control(0), nullptr);
  EXPECT_EQ(camera.PtzDriver()->GetPTZApi(0), nullptr);
  EXPECT_FALSE(camera.PresetFile().Exists());
  EXPECT_EQ(camera.Camera().Http().CountRequests("/comport.cgi?action=retrieve"), 0u);
  // Nor has the camera a serial page.
  Web::HttpRequest request(camera.Camera().Address().c_str(), camera.Camera().HttpPort(), "admin",
                           "secret", 5000, 1, 0);
  for (const char* page :
       {"/serial.cgi?action=apply&port=2&write=FF010000000001", "/comport.cgi?action=retrieve"}) {
    // SendRequest succeeds once an answer arrives, even a 404, so the status needs a check of its
    // own.
    ASSERT_TRUE(request.SendRequest("GET", page, false)) << page;
    EXPECT_EQ(request.GetStatusCode(), 404) << page;
  }
}

TEST(PtzDriver, ACameraWithoutAMacSettingGivesNoControl) {
  PtzCamera camera;
  ASSERT_TRUE(camera.OpenDriver());
  camera.CloseDriver();
  // Settings are read by Open, so the entry is removed between a Close and the next Open.
  camera.Host().settings.parameters.erase(9);
  ASSERT_TRUE(camera.Host().Open());
  EXPECT_EQ(camera.Control(0), nullptr);
  // The driver is still open here: without a control there is no command thread to wait for.
  EXPECT_TRUE(NoPtzThreadLeft());
}

TEST(PtzDriver, AMacTextThatCannotNameAPlainFileGivesPtzWithoutPresetFile) {
  const std::string folder = testsupport::ProgramFolder();
  // Covers both kinds of separator, ".." alone and inside a name, and control bytes including
  // 0x7F. The backslash is refused on every platform, even where file names may hold it.
  const std::string macs[] = {"../escape",    "a/b",       "a\\b",        "..",
                              "dots..inside", "tab\there", "line\nbreak", "del\x7F"};
  PtzCamera camera;
  ASSERT_TRUE(camera.OpenDriver());
  for (const std::string& mac : macs) {
    camera.CloseDriver();
    camera.Host().settings.parameters[9] = mac;
    ASSERT_TRUE(camera.Host().Open()) << mac;
    const std::string refused =
        "korvel::CPTZHandler::OpenPresetFile: the MAC text holds a path separator, \"..\", a "
        "control byte or a character that file names may not hold";
    // The debug record keeps the messages of earlier rounds, so each round compares with its own
    // starting count. Taking that count after Open shows that the refusal is reported when the
    // control is requested.
    const size_t before = camera.Host().debug.Containing(refused).size();
    IIPPTZApiEx* control = camera.Control(0);
    ASSERT_NE(control, nullptr) << mac;
    EXPECT_EQ(camera.Host().debug.Containing(refused).size(), before + 1) << mac;
    EXPECT_EQ(control->GetPrepositionCount(), 0u);
    // The camera stores the preset and moves; only the file is missing.
    EXPECT_EQ(camera.WritesOf(2,
                              [&] {
                                EXPECT_EQ(control->AddPreposition("Door"), korvel::PTZ_ERR_FAILED)
                                    << mac;
                                EXPECT_EQ(control->StopMove(), 1);
                              }),
              (std::vector<std::string>{"FF010003000105", "FF010000000001"}));
    EXPECT_FALSE(testsupport::FileExists(folder + "Pixord_" + mac + ".preset")) << mac;
  }
  // The check in the loop puts "Pixord_" before the text. This one looks above the program folder,
  // where the bare "../escape" would lead.
  EXPECT_FALSE(testsupport::FileExists(folder + "../escape.preset"));
}

TEST(PtzDriver, AControlTheHostDestroysIsGoneOnceAndANewOneTakesItsPlace) {
  PtzCameraOptions options;
  options.deviceNumber = 2;
  PtzCamera camera(options);
  ASSERT_TRUE(camera.OpenDriver());
  IIPPTZApi* first = camera.PtzDriver()->GetPTZApi(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(camera.PtzDriver()->GetPTZApi(1), nullptr);
  ASSERT_EQ(first->AddPreposition("Door"), 1);
  delete first;  // slot 0: the host ends the control itself
  // Read once, without polling: by the time delete returns, channel 0's thread must be gone.
  const std::vector<std::string> alive = testsupport::LibraryThreadsAlive();
  EXPECT_EQ(alive.size(), 1u) << testing::PrintToString(alive);  // channel 1's thread

  // The new pointer is not compared with the old one, because the allocator may hand out the same
  // address again.
  IIPPTZApiEx* replacement = camera.Control(0);
  ASSERT_NE(replacement, nullptr);
  char name[16];
  // The first control's memory is gone, so "Door" can only have come back through the preset file.
  ASSERT_EQ(replacement->GetPrepositionName(0, name, sizeof name), 1);
  EXPECT_STREQ(name, "Door");
  delete static_cast<IIPPTZApi*>(replacement);
  // Close destroys only what the host left: channel 1's control.
  camera.CloseDriver();
  EXPECT_TRUE(NoPtzThreadLeft());
}

// A debug receiver that calls back into the controls on whatever thread it
// is called: the library holds no lock it needs while it reports.
class CallingBackReceiver final : public IDebugInfoReceiver {
public:
  NEWORISTRA_OBJECT_SLOT0(CallingBackReceiver)
  void ReceiveDebugInfo(CDebugInfoIf*) override {
    ++messages;
    // Calls alternate between the channels, so a report from one control often calls into the
    // other. The pointer is loaded once, so the null check and the calls use the same value.
    IIPPTZApiEx* control = controls[calls++ % 2].load();
    if (control != nullptr) {
      char buffer[64];
      control->GetPrepositionCount();
      control->GetCurrentPrepositionName(buffer, sizeof buffer);
      control->StopMove();
    }
  }
  // Atomic because the test thread sets and clears these while library threads may be reporting.
  // Null means there is no control to call yet, or none any more.
  std::atomic<IIPPTZApiEx*> controls[2] = {{nullptr}, {nullptr}};
  std::atomic<unsigned> calls{0};
  std::atomic<unsigned> messages{0};
};

TEST(PtzDriver, HostThreadsAndCallbacksWorkAtOnceWithoutDeadlock) {
  PtzCameraOptions options;
  options.deviceNumber = 2;
  PtzCamera camera(options);
  ASSERT_TRUE(camera.Camera().Start());
  CallingBackReceiver receiver;
  testsupport::CameraHost host(camera.Camera(), "secret", 1);
  host.settings.deviceNumber = 2;
  host.settings.parameters[9] = camera.PresetFile().Mac();
  // Declared after the receiver and the host, so it is destroyed before them, even when an ASSERT
  // leaves the test early.
  testsupport::DriverHandle driver(CreateIPCapture());
  ASSERT_TRUE(driver->Open(&receiver, &host.sink, &host.settings));
  IIPPTZApiEx* controls[2] = {driver->GetPTZDriverEx()->GetPTZApiEx(0),
                              driver->GetPTZDriverEx()->GetPTZApiEx(1)};
  ASSERT_NE(controls[0], nullptr);
  ASSERT_NE(controls[1], nullptr);
  // Published only once both controls exist. Reports made during Open find null and are just
  // counted.
  receiver.controls[0] = controls[0];
  receiver.controls[1] = controls[1];

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Threads 0 and 2 share channel 0, threads 1 and 3 share channel 1, so calls compete within
      // one control as well as across the two.
      IIPPTZApiEx& control = *controls[t % 2];
      for (int i = 0; i < 15; ++i) {
        const std::string name = "P" + std::to_string(t) + "-" + std::to_string(i);
        // With i from 0 to 14, the first argument runs through 0 to 7 and the second from 1 to 15.
        control.StartMove(static_cast<uint32_t>(i % 8), 1 + i % 16);
        control.AddPreposition(name.c_str());
        control.AddPreposition("not valid!");  // a message under way
        // Results are not checked, since the other thread on this control and the callbacks change
        // its state in between.
        control.GotoPreposition(0, name.c_str());
        char buffer[64];
        control.GetPrepositionName(0, buffer, sizeof buffer);
        // Removes at i = 4, 9 and 14, so removals mix with the other thread's stores and recalls.
        if (i % 5 == 4) control.RemovePreposition(name.c_str());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Four threads times 15 refused names give 60 reports. Others may come on top, hence "at least".
  EXPECT_GE(receiver.messages.load(), 60u);
  // A host stops using the controls before it closes the driver, which
  // destroys them; a report under way on a command thread may still have
  // taken one, and Close stops every command thread before any control goes.
  receiver.controls[0] = nullptr;
  receiver.controls[1] = nullptr;
  driver->Close();
  EXPECT_TRUE(NoPtzThreadLeft());
}

}  // namespace
