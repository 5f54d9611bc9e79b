// PTZ through the exports under what hosts and cameras do to it: a Close
// while an I/O callback drives the head, controls a host deletes after
// Close (or never), a comport page that fails while a control is made, a
// move while a recall's answer is on its way, presets behind slow moves,
// and a Close while the camera holds every request. Run under the
// sanitizers: a control used after it is gone, or a race, fails the run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/Exports.h"
#include "tests/ptz/PtzCamera.h"
#include "tests/support/CameraHost.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingIoCallback.h"

namespace {

using korvel::IIPPTZApi;
using korvel::IIPPTZApiEx;
using ptztest::PtzCamera;
using ptztest::PtzCameraOptions;
using Clock = std::chrono::steady_clock;
using Writes = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr const char* kComport = "/comport.cgi?action=retrieve";

simulator::HttpAnswer Delayed(std::chrono::milliseconds delay) {
  simulator::HttpAnswer answer = simulator::HttpAnswer::Text(200, "ret=200");
  answer.delay = delay;
  return answer;
}

// A thread that was joined may still be listed for a moment, until the
// system has reaped it.
bool NoLibraryThreadLeft() {
  return testsupport::Eventually([] { return testsupport::LibraryThreadsAlive().empty(); }, 2s);
}

std::string Current(IIPPTZApiEx& control) {
  char buffer[128];
  return control.GetCurrentPrepositionName(buffer, sizeof buffer) == korvel::PTZ_OK ? buffer
                                                                                    : "(none)";
}

// A host whose alarm inputs recall presets, the most natural thing an NVR
// does with these two subsystems, closes the driver while an input's
// callback is recalling one (the camera answers the recall late): Close
// waits for that callback, and the control it uses is not destroyed under
// it; after Close the control fails cleanly until the host deletes it.
TEST(PtzFaults, CloseWhileAnInputCallbackRecallsAPresetThenTheControlFailsCleanly) {
  for (int round = 0; round < 3; ++round) {
    PtzCamera camera;
    ASSERT_TRUE(camera.StartCamera());
    camera.Camera().DigitalIo().SetPortCounts(2, 1);
    testsupport::CameraHost host(camera.Camera(), "secret", 1);
    host.settings.inputCount = 2;
    host.settings.outputCount = 1;
    host.settings.parameters[9] = camera.PresetFile().Mac();
    ASSERT_TRUE(host.Open());
    IIPPTZApiEx* control = host.Driver().GetPTZDriverEx()->GetPTZApiEx(0);
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->AddPreposition("Door"), 1);
    ASSERT_EQ(control->StopMove(), 1);
    ASSERT_EQ(control->AddPreposition("Gate"), 1);

    camera.Serial().Script("recall", Delayed(800ms));
    korvel::ipcapture::ICaptureIOApi* io = host.Driver().GetIOApi();
    ASSERT_NE(io, nullptr);
    testsupport::RecordingIoCallback callback;
    std::atomic<int> recalls{0};
    callback.SetHook([&](const testsupport::IoEvent& event) {
      if (event.error) return;
      ++recalls;
      control->GotoPreposition(0, event.state == 2 ? "Door" : "Gate");
      control->IsPtzSupported();
      control->StartMove(event.index, 4);
      io->SetOutput(0, event.state);
    });
    ASSERT_TRUE(io->SetCallback(&callback));
    ASSERT_TRUE(io->Start());
    // A recall is on its way (the camera answers it late).
    ASSERT_TRUE(testsupport::Eventually(
        [&] {
          for (const simulator::SerialWrite& write : camera.Serial().Writes()) {
            if (write.meaning.find("recall") != std::string::npos) return true;
          }
          return false;
        },
        20s));

    const auto start = Clock::now();
    host.Driver().Close();
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_TRUE(NoLibraryThreadLeft());

    // The control outlives Close as an object whose calls fail.
    EXPECT_EQ(control->IsPtzSupported(), 0);
    EXPECT_EQ(control->StartMove(1, 5), korvel::PTZ_ERR_QUEUE);
    EXPECT_EQ(control->StopMove(), korvel::PTZ_ERR_QUEUE);
    EXPECT_EQ(control->FocusNear(1), korvel::PTZ_ERR_QUEUE);
    EXPECT_EQ(control->GotoPreposition(0, "Door"), korvel::PTZ_ERR_PRESET);
    EXPECT_EQ(control->AddPreposition("Yard"), korvel::PTZ_ERR_FAILED);
    EXPECT_EQ(control->RemovePreposition("Door"), korvel::PTZ_ERR_PRESET);
    EXPECT_EQ(control->GetPrepositionCount(), 0u);
    korvel::PTZCapabilities capabilities{};
    EXPECT_EQ(control->GetCapabilities(&capabilities), korvel::PTZ_ERR_FAILED);
    char name[32];
    EXPECT_EQ(control->GetPrepositionName(0, name, sizeof name), korvel::PTZ_ERR_PRESET);
    const size_t writes = camera.Serial().Writes().size();
    // Deleted by the host after Close (slot 0), exactly once.
    delete static_cast<IIPPTZApi*>(control);
    EXPECT_EQ(camera.Serial().Writes().size(), writes);
    // The presets stay in the file for the next driver.
    ASSERT_TRUE(camera.OpenDriver());
    EXPECT_EQ(camera.Control()->GetPrepositionCount(), 2u);
  }
}

// Controls deleted before Close, deleted after it, and never deleted: each
// dies once. The last kind is freed when the library unloads (the leak
// checker of the sanitizer run tells). Through the shared library, loaded
// and unloaded as a host does it.
TEST(PtzFaults, ControlsTheHostDeletesBeforeOrAfterCloseOrNeverDieOnce) {
  PtzCameraOptions options;
  options.deviceNumber = 3;
  PtzCamera camera(options);
  ASSERT_TRUE(camera.StartCamera());
  void* library = dlopen(NEWORISTRA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Create = korvel::ipcapture::IIPCaptureDriverEx3* (*)();
  using Delete = void (*)(korvel::ipcapture::IIPCaptureDriverEx3*);
  auto create = reinterpret_cast<Create>(dlsym(library, "CreateIPCapture"));
  auto destroy = reinterpret_cast<Delete>(dlsym(library, "DeleteIPCapture"));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(destroy, nullptr);
  {
    testsupport::CameraHost host(camera.Camera(), "secret", 1);
    host.settings.deviceNumber = 3;
    host.settings.parameters[9] = camera.PresetFile().Mac();
    korvel::ipcapture::IIPCaptureDriverEx3* driver = create();
    ASSERT_TRUE(driver->Open(&host.debug, &host.sink, &host.settings));
    IIPPTZApi* controls[3];
    for (uint32_t channel = 0; channel < 3; ++channel) {
      controls[channel] = driver->GetPTZDriverEx()->GetPTZApi(channel);
      ASSERT_NE(controls[channel], nullptr);
      ASSERT_EQ(controls[channel]->StopMove(), 1);
    }
    delete controls[0];  // before Close: the driver never sees it again
    destroy(driver);     // Close, then the driver goes
    EXPECT_EQ(controls[1]->StopMove(), korvel::PTZ_ERR_QUEUE);
    delete controls[1];  // after Close
    // controls[2] is never deleted.
  }
  EXPECT_EQ(dlclose(library), 0);
}

// A comport page that fails while the control is made: the camera is asked
// again once it answers, so PTZ comes back. Until then a move sends nothing
// and says so (-18), and so does a store.
TEST(PtzFaults, AComportPageThatFailsWhileTheControlIsMadeIsAskedAgain) {
  PtzCameraOptions options;
  options.networkTimeoutMs = "300";  // how often the camera is asked again
  PtzCamera camera(options);
  ASSERT_TRUE(camera.StartCamera());
  camera.Camera().Http().Script(kComport, simulator::HttpAnswer::Text(500, "busy"));
  ASSERT_TRUE(camera.OpenDriver());
  IIPPTZApiEx* control = camera.Control();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->IsPtzSupported(), 0);
  EXPECT_EQ(control->StartMove(1, 16), korvel::PTZ_ERR_FAILED);
  EXPECT_EQ(control->AddPreposition("Door"), korvel::PTZ_ERR_FAILED);
  EXPECT_TRUE(camera.Serial().Writes().empty());
  // Asked at most once per network time-out, not at every call.
  const size_t asked = camera.Camera().Http().CountRequests(kComport);
  for (int i = 0; i < 50; ++i) control->StopMove();
  EXPECT_LE(camera.Camera().Http().CountRequests(kComport), asked + 1);

  camera.Camera().Http().ClearScript(kComport);
  ASSERT_TRUE(testsupport::Eventually([&] { return control->IsPtzSupported() == 1; }, 10s));
  EXPECT_EQ(camera.WritesOf(1, [&] { EXPECT_EQ(control->StartMove(1, 16), 1); }),
            Writes{"FF010002400043"});
  EXPECT_EQ(control->AddPreposition("Door"), 1);
  korvel::PTZCapabilities capabilities{};
  ASSERT_EQ(control->GetCapabilities(&capabilities), 1);
  EXPECT_EQ(capabilities.field[7], 21u);  // Pelco-D's capacity, learned with the protocol
}

// The same with a camera that turns out to speak the short protocol: the
// preset list takes its fixed bank once the protocol is known.
TEST(PtzFaults, AProtocolLearnedLateGivesThePresetListItsMode) {
  PtzCameraOptions shortOptions;
  shortOptions.serialDevice = 1;
  shortOptions.networkTimeoutMs = "300";
  PtzCamera fixed(shortOptions);
  ASSERT_TRUE(fixed.StartCamera());
  fixed.Camera().Http().Script(kComport, simulator::HttpAnswer::Text(500, "busy"), 2);
  ASSERT_TRUE(fixed.OpenDriver());
  IIPPTZApiEx* bank = fixed.Control();
  ASSERT_NE(bank, nullptr);
  ASSERT_TRUE(testsupport::Eventually([&] { return bank->IsPtzSupported() == 1; }, 10s));
  EXPECT_EQ(bank->GetPrepositionCount(), 64u);
  EXPECT_EQ(Current(*bank), "empty p0 ");
}

// A move from another thread while a recall's answer is on its way: the
// head was sent elsewhere last, so the recalled preset is not current and
// the next recall of it goes out again.
TEST(PtzFaults, AMoveWhileARecallIsUnderWayLeavesNoPresetCurrent) {
  PtzCamera camera;
  ASSERT_TRUE(camera.OpenDriver());
  IIPPTZApiEx* control = camera.Control();
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(control->AddPreposition("Door"), 1);
  ASSERT_EQ(control->StopMove(), 1);
  ASSERT_EQ(control->AddPreposition("Gate"), 1);
  camera.Serial().Script("recall", Delayed(1000ms));
  camera.Serial().ClearWrites();
  std::thread recall([&] { EXPECT_EQ(control->GotoPreposition(0, "Door"), 1); });
  ASSERT_TRUE(camera.Serial().WaitForWrites(1, 10s));  // the recall reached the camera
  EXPECT_EQ(control->StartMove(1, 8), 1);
  recall.join();
  EXPECT_EQ(Current(*control), "(none)");
  camera.Serial().ClearScript();
  EXPECT_EQ(camera.WritesOf(1, [&] { EXPECT_EQ(control->GotoPreposition(0, "Door"), 1); }),
            Writes{"FF010007000109"});
  EXPECT_EQ(Current(*control), "Door");
}

// A store behind moves the camera is slow to take: it never goes out ahead
// of them; when they have not gone out in time, it is withdrawn and fails,
// and no preset is current.
TEST(PtzFaults, AStoreBehindSlowMovesIsWithdrawnRatherThanSentAhead) {
  PtzCameraOptions options;
  options.networkTimeoutMs = "300";  // a preset command waits 600 ms at most
  PtzCamera camera(options);
  ASSERT_TRUE(camera.OpenDriver());
  IIPPTZApiEx* control = camera.Control();
  ASSERT_NE(control, nullptr);
  camera.Serial().Script("pan", Delayed(1500ms));
  camera.Serial().ClearWrites();
  ASSERT_EQ(control->StartMove(1, 16), 1);
  ASSERT_TRUE(camera.Serial().WaitForWrites(1, 10s));
  ASSERT_EQ(control->StartMove(0, 16), 1);
  EXPECT_EQ(control->AddPreposition("Door"), korvel::PTZ_ERR_FAILED);
  EXPECT_EQ(Current(*control), "(none)");
  EXPECT_EQ(control->GetPrepositionCount(), 0u);
  // The second move goes out; the store never did.
  EXPECT_EQ(camera.WaitForWrites(2), (Writes{"FF010002400043", "FF010004400045"}));
  camera.Serial().ClearScript();
  EXPECT_EQ(camera.WritesOf(1, [&] { EXPECT_EQ(control->StopMove(), 1); }),
            Writes{"FF010000000001"});
}

// Close while the camera holds every PTZ request: a move, focus and iris on
// the command thread and a store on a host thread wait for a serial page
// that never answers, or the command thread reads a comport page that
// trickles its answer. What is under way is aborted, so Close never waits
// for the camera.
TEST(PtzFaults, CloseEndsWithinTwoSecondsWhileTheSerialPageHangs) {
  PtzCamera camera;
  ASSERT_TRUE(camera.OpenDriver());
  IIPPTZApiEx* control = camera.Control();
  ASSERT_NE(control, nullptr);
  camera.Serial().Script("", simulator::HttpAnswer::Hanging());
  camera.Serial().ClearWrites();
  ASSERT_EQ(control->FocusNear(1), 1);
  ASSERT_EQ(control->IrisOpen(1), 1);
  ASSERT_EQ(control->StartMove(1, 16), 1);
  std::thread store([&] { control->AddPreposition("Door"); });
  ASSERT_TRUE(camera.Serial().WaitForWrites(1, 10s));
  const auto start = Clock::now();
  camera.CloseDriver();
  EXPECT_LT(Clock::now() - start, 2s);
  store.join();
  EXPECT_TRUE(NoLibraryThreadLeft());
}

TEST(PtzFaults, CloseEndsWithinTwoSecondsWhileTheComportPageTrickles) {
  PtzCameraOptions options;
  options.networkTimeoutMs = "1000";
  PtzCamera camera(options);
  camera.Camera().Http().Script(kComport, simulator::HttpAnswer::Text(500, "busy"), 1);
  ASSERT_TRUE(camera.OpenDriver());
  IIPPTZApiEx* control = camera.Control();
  ASSERT_NE(control, nullptr);
  camera.Camera().Http().Script(
      kComport, simulator::HttpAnswer::Trickling("comport_num=2\r\nserial_device=2\r\n", 500ms));
  const size_t asked = camera.Camera().Http().CountRequests(kComport);
  // The host waits one network time-out; the command thread reads on.
  ASSERT_TRUE(testsupport::Eventually(
      [&] {
        control->IsPtzSupported();
        return camera.Camera().Http().CountRequests(kComport) > asked;
      },
      10s));
  const auto start = Clock::now();
  camera.CloseDriver();
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_TRUE(NoLibraryThreadLeft());
}

}  // namespace
