// Stopping streams through the exports whatever the camera and the host do:
// bounded stops against trickling and silent cameras, a capture object that
// answers for its other streams while one stops, stops and restarts from the
// host's own callbacks, and a second Open on an opened driver.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulator/SimulatedCamera.h"
#include "tests/support/CameraHost.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeStreamSettings.h"
#include "tests/support/StreamingCamera.h"

namespace {

using namespace simulator;
using namespace testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every stop ends within this, whatever the camera does.
constexpr double kStopBoundSeconds = 2.0;
constexpr const char* kLateStop = "did not stop";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `stop`, prints how long it took and checks it against the bound.
void ExpectBoundedStop(const std::string& what, const std::function<void()>& stop) {
  const Clock::time_point started = Clock::now();
  stop();
  const double took = SecondsSince(started);
  std::printf("%s took %.3f s\n", what.c_str(), took);
  EXPECT_LT(took, kStopBoundSeconds) << what;
}

bool HasRequest(const std::vector<std::string>& requests, const std::string& method) {
  for (const std::string& request : requests) {
    if (request.rfind(method + " ", 0) == 0) return true;
  }
  return false;
}

// A camera fault, and how far the streams get before they are stopped.
struct StopCase {
  const char* name;
  std::function<void(SimulatedCamera&)> fault;
  enum class Until { Configuring, Describing, Streaming } until;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

RtspScript Script(RtspFault fault, uint32_t delayMs = 0) {
  RtspScript script;
  script.fault = fault;
  script.delayMs = delayMs;
  return script;
}

class BoundedStop : public ::testing::TestWithParam<StopCase> {};

// Three streams of two drivers on one camera: one stopped with StopStream,
// one with Close, one with DeleteIPCapture, each timed.
TEST_P(BoundedStop, EveryStopEndsWithinTwoSeconds) {
  const StopCase& c = GetParam();
  auto camera = StartCamera(1);
  c.fault(*camera);
  CameraHost first(*camera, kCameraPassword, 1);
  CameraHost second(*camera, kCameraPassword, 1);
  ASSERT_TRUE(first.Open());
  ASSERT_TRUE(second.Open());
  RecordingStreamCallback callback(first.sink.Log());
  FakeStreamSettings stream(352, 240, 100, 60);
  ASSERT_TRUE(first.Capture().StartStream(0, &callback, &stream));
  ASSERT_TRUE(first.Capture().StartStream(1, &callback, &stream));
  ASSERT_TRUE(second.Capture().StartStream(0, &callback, &stream));

  switch (c.until) {
    case StopCase::Until::Configuring:
      ASSERT_TRUE(camera->Http().WaitForRequests(3, 10s));
      break;
    case StopCase::Until::Describing:
      for (size_t connection = 0; connection < 3; ++connection) {
        ASSERT_TRUE(camera->Rtsp().WaitForRequests(connection, 1, 15000)) << connection;
      }
      break;
    case StopCase::Until::Streaming:
      ASSERT_TRUE(first.sink.WaitForDeliveries(2, 15s));
      ASSERT_TRUE(second.sink.WaitForDeliveries(1, 15s));
      ASSERT_TRUE(testsupport::Eventually(
          [&] { return first.sink.DeliveredCount() >= 4 && camera->PlayingSessions() == 3; }, 15s));
      break;
  }
  ExpectBoundedStop("StopStream", [&] { EXPECT_TRUE(first.Capture().StopStream(0)); });
  ExpectBoundedStop("Close", [&] { first.Driver().Close(); });
  ExpectBoundedStop("DeleteIPCapture", [&] { second.Close(); });
  EXPECT_TRUE(LibraryThreadsAlive().empty());
  EXPECT_TRUE(first.debug.Containing(kLateStop).empty());
  EXPECT_TRUE(second.debug.Containing(kLateStop).empty());

  // A stop during the start ends the start: nothing after the request the
  // camera was answering went out.
  for (size_t connection = 0; connection < camera->Rtsp().ConnectionCount(); ++connection) {
    ASSERT_TRUE(camera->Rtsp().WaitForClosed(connection, 5000));
    const std::vector<std::string> requests = camera->Rtsp().Requests(connection);
    if (c.until == StopCase::Until::Describing) {
      EXPECT_FALSE(HasRequest(requests, "SETUP")) << connection;
      EXPECT_FALSE(HasRequest(requests, "PLAY")) << connection;
    }
    if (c.until == StopCase::Until::Streaming) {
      EXPECT_TRUE(HasRequest(requests, "PAUSE")) << connection;  // still told, briefly
    }
  }
  if (c.until == StopCase::Until::Configuring) {
    EXPECT_EQ(camera->Rtsp().ConnectionCount(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, BoundedStop,
    ::testing::Values(
        StopCase{"ConfigurationNeverAnswered",
                 [](SimulatedCamera& camera) {
                   HttpAnswer never = HttpAnswer::Text(200, "ret=200");
                   never.delay = std::chrono::minutes(1);
                   camera.Http().Script("/multimedia.cgi", never);
                 },
                 StopCase::Until::Configuring},
        StopCase{"EveryAnswerTrickledOverNineSeconds",
                 [](SimulatedCamera& camera) {
                   camera.Rtsp().ScriptAll(Script(RtspFault::Trickle, 9000));
                 },
                 StopCase::Until::Describing},
        StopCase{
            "NoAnswerToDescribe",
            [](SimulatedCamera& camera) { camera.Rtsp().ScriptAll(Script(RtspFault::Silent)); },
            StopCase::Until::Describing},
        StopCase{"PauseAndTeardownTrickledOverNineSeconds",
                 [](SimulatedCamera& camera) {
                   camera.Rtsp().Script(RtspMethod::Pause, Script(RtspFault::Trickle, 9000));
                   camera.Rtsp().Script(RtspMethod::Teardown, Script(RtspFault::Trickle, 9000));
                 },
                 StopCase::Until::Streaming},
        StopCase{"NoAnswerToPauseAndTeardown",
                 [](SimulatedCamera& camera) {
                   camera.Rtsp().Script(RtspMethod::Pause, Script(RtspFault::Silent));
                   camera.Rtsp().Script(RtspMethod::Teardown, Script(RtspFault::Silent));
                 },
                 StopCase::Until::Streaming}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Counts pictures and can hold the receive thread of its stream in OnFrame
// until it is let go.
class HoldingCallback final : public korvel::ipcapture::IIPStreamCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(HoldingCallback)
  bool OnFrame(korvel::ipcapture::IIPFrame*) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++frames_;
    if (hold_) {
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !hold_; });
    }
    return true;
  }
  void OnNoPicture() override {}

  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = true;
  }
  bool WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 15s, [this] { return held_; });
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = false;
    changed_.notify_all();
  }
  size_t Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t frames_ = 0;
  bool hold_ = false;
  bool held_ = false;
};

// The stop of stream 0 cannot end while its host callback holds the receive
// thread; meanwhile the capture object answers for stream 1 at once, and a
// new start of index 0 waits for the stop and then streams.
TEST(CaptureTable, OtherStreamsAnswerWhileOneStops) {
  auto camera = StartCamera(2);
  CameraHost host(*camera, kCameraPassword, 1);
  ASSERT_TRUE(host.Open());
  HoldingCallback held;
  HoldingCallback other;
  FakeStreamSettings stream(320, 240, 100, 60);
  ASSERT_TRUE(host.Capture().StartStream(0, &held, &stream));
  ASSERT_TRUE(testsupport::Eventually([&] { return held.Frames() >= 1; }, 15s));
  ASSERT_TRUE(host.Capture().StartStream(1, &other, &stream));  // in the table from now on

  held.Hold();
  ASSERT_TRUE(held.WaitUntilHeld());
  auto stopping = std::async(std::launch::async, [&] { return host.Capture().StopStream(0); });
  // Stream 0's thread has told the camera and now waits for its receive thread.
  ASSERT_TRUE(camera->Rtsp().WaitForRequests(0, 5, 5000));
  EXPECT_EQ(stopping.wait_for(0ms), std::future_status::timeout);

  auto status = std::async(std::launch::async, [&] {
    int32_t value = -1;
    int32_t second = -1;
    bool flag = true;
    return host.Capture().GetStreamStatus(1, &value, &second, &flag, true) && value == 0;
  });
  ASSERT_EQ(status.wait_for(2s), std::future_status::ready) << "GetStreamStatus(1) waited";
  EXPECT_TRUE(status.get());
  EXPECT_EQ(stopping.wait_for(0ms), std::future_status::timeout);
  HoldingCallback restarted;
  auto restart = std::async(std::launch::async,
                            [&] { return host.Capture().StartStream(0, &restarted, &stream); });

  held.LetGo();
  ASSERT_EQ(stopping.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(stopping.get());
  ASSERT_EQ(restart.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(restart.get());
  // The new stream of index 0 is a session of its own and delivers.
  ASSERT_TRUE(camera->Rtsp().WaitForConnections(3, 15000));
  EXPECT_TRUE(testsupport::Eventually([&] { return restarted.Frames() >= 2; }, 15s));
  host.Close();
  EXPECT_TRUE(LibraryThreadsAlive().empty());
  EXPECT_TRUE(host.debug.Containing(kLateStop).empty());
}

// What a host does from inside its own callback.
enum class HostAction { StopStream, ChangeResolution, StopAndStartAgain };
enum class CallbackKind { OnFrame, OnNoPicture };

struct CallbackCase {
  const char* name;
  CallbackKind where;
  HostAction action;
};

void PrintTo(const CallbackCase& c, std::ostream* out) { *out << c.name; }

// Runs the host's action once, from the first callback of the chosen kind,
// and records how long the action took and how many pictures came by then.
class ActingCallback final : public korvel::ipcapture::IIPStreamCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(ActingCallback)
  ActingCallback(CallbackKind where, std::function<void()> action)
      : where_(where), action_(std::move(action)) {}

  bool OnFrame(korvel::ipcapture::IIPFrame*) override {
    Count(frames_);
    if (where_ == CallbackKind::OnFrame) ActOnce();
    return true;
  }
  void OnNoPicture() override {
    if (where_ == CallbackKind::OnNoPicture) ActOnce();
  }

  bool WaitUntilActed() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 20s, [this] { return acted_; });
  }
  double ActionSeconds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return actionSeconds_;
  }
  size_t FramesWhenActed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return framesWhenActed_;
  }
  size_t Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

private:
  void Count(size_t& counter) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counter;
  }
  void ActOnce() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (acting_) return;
      acting_ = true;
    }
    const Clock::time_point started = Clock::now();
    action_();
    std::lock_guard<std::mutex> lock(mutex_);
    actionSeconds_ = SecondsSince(started);
    framesWhenActed_ = frames_;
    acted_ = true;
    changed_.notify_all();
  }

  const CallbackKind where_;
  const std::function<void()> action_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool acting_ = false;
  bool acted_ = false;
  double actionSeconds_ = 0;
  size_t framesWhenActed_ = 0;
  size_t frames_ = 0;
};

class StopFromCallback : public ::testing::TestWithParam<CallbackCase> {};

// The stop returns at once on the stream's own thread; the stream's objects
// go later, from another thread; the index works again at once.
TEST_P(StopFromCallback, ReturnsAtOnceAndTheIndexWorksAgain) {
  const CallbackCase& c = GetParam();
  auto camera = StartCamera(1);
  CameraHost host(*camera, kCameraPassword, 1);
  ASSERT_TRUE(host.Open());
  FakeStreamSettings stream(352, 240, 100, 60);
  FakeStreamSettings smaller(176, 112, 100, 0);
  korvel::ipcapture::IIPVideoCaptureEx& capture = host.Capture();
  ActingCallback* self = nullptr;
  std::vector<bool> results;
  ActingCallback callback(c.where, [&] {
    switch (c.action) {
      case HostAction::StopStream:
        results.push_back(capture.StopStream(0));
        break;
      case HostAction::ChangeResolution:
        results.push_back(capture.ChangeResolution(0, smaller.Resolution(), 100));
        break;
      case HostAction::StopAndStartAgain:
        results.push_back(capture.StopStream(0));
        results.push_back(capture.StartStream(0, self, &stream));
        break;
    }
  });
  self = &callback;
  ASSERT_TRUE(capture.StartStream(0, &callback, &stream));
  ASSERT_TRUE(callback.WaitUntilActed());
  std::printf("%s returned after %.3f s\n", c.name, callback.ActionSeconds());
  EXPECT_LT(callback.ActionSeconds(), 1.0);
  EXPECT_EQ(results, std::vector<bool>(results.size(), true));

  if (c.action == HostAction::StopStream) {
    // The stream's threads end by themselves, and no picture came after the stop.
    EXPECT_TRUE(testsupport::Eventually([] { return LibraryThreadsAlive().empty(); }, 5s));
    EXPECT_EQ(callback.Frames(), callback.FramesWhenActed());
    int32_t status = 0;
    EXPECT_FALSE(capture.GetStreamStatus(0, &status, nullptr, nullptr, false));
    if (c.where == CallbackKind::OnFrame) {
      ASSERT_TRUE(camera->Rtsp().WaitForClosed(0, 5000));
    } else {
      EXPECT_EQ(camera->Rtsp().ConnectionCount(), 0u);  // stopped before it opened
    }
    // The index works again from the host's thread.
    ASSERT_TRUE(capture.StartStream(0, &callback, &stream));
  }
  // Pictures come again, of the size asked for last.
  const unsigned width = c.action == HostAction::ChangeResolution ? 176 : 352;
  const size_t before = host.sink.DeliveredCount();
  EXPECT_TRUE(testsupport::Eventually(
      [&] {
        const auto frames = host.sink.Delivered();
        return frames.size() >= before + 3 && frames.back()->width == width;
      },
      20s));
  host.Close();
  EXPECT_TRUE(LibraryThreadsAlive().empty());
  EXPECT_EQ(host.sink.OutstandingCount(), 0u);
  EXPECT_TRUE(host.debug.Containing(kLateStop).empty());
}

INSTANTIATE_TEST_SUITE_P(
    HostCalls, StopFromCallback,
    ::testing::Values(CallbackCase{"StopStreamFromOnFrame", CallbackKind::OnFrame,
                                   HostAction::StopStream},
                      CallbackCase{"ChangeResolutionFromOnFrame", CallbackKind::OnFrame,
                                   HostAction::ChangeResolution},
                      CallbackCase{"StopStreamFromOnNoPicture", CallbackKind::OnNoPicture,
                                   HostAction::StopStream},
                      CallbackCase{"RestartFromOnNoPicture", CallbackKind::OnNoPicture,
                                   HostAction::StopAndStartAgain}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A second Open closes what the first one opened before it takes the new
// settings, as Close does.
TEST(DriverReopen, SecondOpenFirstStopsTheStreamsOfTheFirst) {
  auto camera = StartCamera(1);
  CameraHost host(*camera, kCameraPassword, 1);
  ASSERT_TRUE(host.Open());
  RecordingStreamCallback callback(host.sink.Log());
  FakeStreamSettings stream(352, 240, 100, 60);
  ASSERT_TRUE(host.Capture().StartStream(0, &callback, &stream));
  ASSERT_TRUE(host.sink.WaitForDeliveries(2, 15s));

  ASSERT_TRUE(host.Driver().Open(&host.debug, &host.sink, &host.settings));
  // The first stream was closed before Open returned.
  EXPECT_TRUE(LibraryThreadsAlive().empty());
  ASSERT_TRUE(camera->Rtsp().WaitForClosed(0, 5000));
  EXPECT_TRUE(HasRequest(camera->Rtsp().Requests(0), "TEARDOWN"));
  int32_t status = 0;
  EXPECT_FALSE(host.Capture().GetStreamStatus(0, &status, nullptr, nullptr, false));
  // The new capture object takes streams.
  EXPECT_TRUE(host.Capture().StartStream(0, &callback, &stream));
  host.Close();
  EXPECT_TRUE(LibraryThreadsAlive().empty());
}

}  // namespace
