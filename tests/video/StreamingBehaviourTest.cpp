// How a live stream behaves over time against a simulated camera: silence,
// pictures that never complete, refused configurations, a change of size,
// many streams at once, and a clean end.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/HostTypes.h"
#include "simulator/JpegCodec.h"
#include "tests/support/CameraHost.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeStreamSettings.h"
#include "tests/support/StreamingCamera.h"

namespace {

using namespace simulator;
using namespace testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Records when the driver said that no picture came in time.
class TimedStreamCallback final : public korvel::ipcapture::IIPStreamCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(TimedStreamCallback)
  bool OnFrame(korvel::ipcapture::IIPFrame*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    return true;
  }
  void OnNoPicture() override {
    std::lock_guard<std::mutex> lock(mutex_);
    alerts_.push_back(Clock::now());
  }
  size_t Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  std::vector<Clock::time_point> Alerts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return alerts_;
  }

private:
  std::mutex mutex_;
  size_t frames_ = 0;
  std::vector<Clock::time_point> alerts_;
};

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Waits until every stream has shown `frames` pictures, then says which have not.
void ExpectEveryStreamDelivers(const std::vector<std::unique_ptr<TimedStreamCallback>>& callbacks,
                               size_t frames, std::chrono::milliseconds timeout) {
  EXPECT_TRUE(Eventually(
      [&] {
        for (const auto& callback : callbacks) {
          if (callback->Frames() < frames) return false;
        }
        return true;
      },
      timeout));
  for (size_t index = 0; index < callbacks.size(); ++index) {
    EXPECT_GE(callbacks[index]->Frames(), frames) << "stream " << index;
  }
}

TEST(StreamingBehaviour, SilentCameraIsReopenedWithANewSession) {
  auto camera = StartCamera(2);
  CameraHost host(*camera, kCameraPassword, 1);
  ASSERT_TRUE(host.Open());
  TimedStreamCallback callback;
  FakeStreamSettings stream(320, 240, 100, 60);
  ASSERT_TRUE(host.Capture().StartStream(0, &callback, &stream));
  ASSERT_TRUE(host.sink.WaitForDeliveries(3, 15s));

  camera->SetSilent(true);
  const Clock::time_point silentFrom = Clock::now();
  // Five seconds without a datagram: the stream is torn down and opened again.
  ASSERT_TRUE(camera->Rtsp().WaitForConnections(2, 12000));
  const double reopenedAfter = Seconds(Clock::now() - silentFrom);
  EXPECT_GE(reopenedAfter, 4.5);
  EXPECT_LE(reopenedAfter, 10.0);
  const std::vector<std::string> first = camera->Rtsp().Requests(0);
  ASSERT_GE(first.size(), 5u);
  EXPECT_EQ(first[3].rfind("PAUSE ", 0), 0u);
  EXPECT_EQ(first[4].rfind("TEARDOWN ", 0), 0u);
  EXPECT_NE(camera->Rtsp().Session(0), camera->Rtsp().Session(1));

  camera->SetSilent(false);
  const size_t before = host.sink.DeliveredCount();
  ASSERT_TRUE(host.sink.WaitForDeliveries(before + 3, 15s));
  EXPECT_TRUE(host.Capture().StopStream(0));
}

TEST(StreamingBehaviour, PacketsWithoutAPictureAreReportedOncePerPictureTimeOut) {
  auto camera = StartCamera(1);
  camera->SetWithholdMarker(true);
  CameraHost host(*camera, kCameraPassword, 1);
  ASSERT_TRUE(host.Open());
  TimedStreamCallback callback;
  FakeStreamSettings stream(352, 240, 100, 60);
  const Clock::time_point started = Clock::now();
  ASSERT_TRUE(host.Capture().StartStream(0, &callback, &stream));

  // One report right after the start (no picture ever), then one per 5 s once
  // packets flow.
  ASSERT_TRUE(Eventually([&] { return callback.Alerts().size() >= 3; }, 20s));
  const std::vector<Clock::time_point> alerts = callback.Alerts();
  EXPECT_LE(Seconds(alerts[0] - started), 5.0);
  for (size_t i = 2; i < alerts.size(); ++i) {
    const double gap = Seconds(alerts[i] - alerts[i - 1]);
    EXPECT_GE(gap, 4.5) << "between alert " << i - 1 << " and " << i;
    EXPECT_LE(gap, 7.0) << "between alert " << i - 1 << " and " << i;
  }
  EXPECT_EQ(callback.Frames(), 0u);
  EXPECT_EQ(host.sink.DeliveredCount(), 0u);
  // Packets keep flowing, so the stream is not reopened.
  EXPECT_EQ(camera->Rtsp().ConnectionCount(), 1u);

  camera->SetWithholdMarker(false);
  ASSERT_TRUE(host.sink.WaitForDeliveries(2, 10s));
  EXPECT_TRUE(host.Capture().StopStream(0));
}

TEST(StreamingBehaviour, RefusedConfigurationIsRetriedEveryThreeSeconds) {
  auto camera = StartCamera(1);
  camera->RejectConfigurations(2);
  CameraHost host(*camera, kCameraPassword, 1);
  ASSERT_TRUE(host.Open());
  TimedStreamCallback callback;
  FakeStreamSettings stream(352, 240, 100, 60);
  ASSERT_TRUE(host.Capture().StartStream(0, &callback, &stream));

  std::vector<Clock::time_point> arrivals;
  ASSERT_TRUE(Eventually(
      [&] {
        while (arrivals.size() < camera->ConfigurationTargets().size()) {
          arrivals.push_back(Clock::now());
        }
        return arrivals.size() >= 3;
      },
      15s));
  EXPECT_GE(Seconds(arrivals[1] - arrivals[0]), 2.8);
  EXPECT_GE(Seconds(arrivals[2] - arrivals[1]), 2.8);
  EXPECT_LE(Seconds(arrivals[2] - arrivals[0]), 9.0);
  // Nothing is opened before the camera accepted the settings.
  ASSERT_TRUE(host.sink.WaitForDeliveries(2, 15s));
  EXPECT_EQ(camera->ConfigurationTargets().size(), 3u);
  EXPECT_EQ(camera->Rtsp().ConnectionCount(), 1u);
  EXPECT_TRUE(host.Capture().StopStream(0));
}

TEST(StreamingBehaviour, ChangeResolutionRestartsWithTheNewSizeAndTheOldQuality) {
  auto camera = StartCamera(2);
  CameraHost host(*camera, kCameraPassword, 1);
  ASSERT_TRUE(host.Open());
  TimedStreamCallback callback;
  FakeStreamSettings stream(640, 480, 100, 80);
  ASSERT_TRUE(host.Capture().StartStream(0, &callback, &stream));
  ASSERT_TRUE(host.sink.WaitForDeliveries(2, 15s));

  FakeStreamSettings smaller(320, 240, 200, 0);
  ASSERT_TRUE(host.Capture().ChangeResolution(0, smaller.Resolution(), 200));
  ASSERT_TRUE(Eventually(
      [&] {
        const auto frames = host.sink.Delivered();
        return !frames.empty() && frames.back()->width == 320;
      },
      15s));
  const std::vector<std::string> targets = camera->ConfigurationTargets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[1],
            "/SetMultimedia.cgi?CH=0&Resolution=qvga&Fps=5&Format=NTSC&Mode=mjpeg&Jpeg_Quality=5"
            "&Stream_Mode=0&Audio=1");
  EXPECT_EQ(host.sink.Delivered().back()->height, 240u);
  EXPECT_TRUE(host.Capture().StopStream(0));
}

TEST(StreamingBehaviour, CaptureObjectGuardsItsStreamIndexes) {
  auto camera = StartCamera(1);
  CameraHost host(*camera, kCameraPassword, 1);
  ASSERT_TRUE(host.Open());
  TimedStreamCallback callback;
  FakeStreamSettings stream(176, 112, 200, 60);
  korvel::ipcapture::IIPVideoCaptureEx& capture = host.Capture();

  EXPECT_FALSE(capture.StartStream(16, &callback, &stream));
  EXPECT_FALSE(capture.StopStream(3));
  EXPECT_FALSE(capture.ChangeResolution(16, stream.Resolution(), 200));
  EXPECT_FALSE(capture.ChangeResolution(3, stream.Resolution(), 200));
  int32_t status = -1;
  int32_t second = -1;
  bool flag = true;
  EXPECT_FALSE(capture.GetStreamStatus(3, &status, &second, &flag, true));
  EXPECT_EQ(second, 0);
  EXPECT_FALSE(flag);

  ASSERT_TRUE(capture.StartStream(3, &callback, &stream));
  // A second start on the same index is refused while its thread runs.
  EXPECT_FALSE(capture.StartStream(3, &callback, &stream));
  status = -1;
  EXPECT_TRUE(capture.GetStreamStatus(3, &status, &second, &flag, false));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(capture.GetDeviceNumber(), host.settings.deviceNumber);
  EXPECT_EQ(capture.Reserved5(), 0);
  EXPECT_FALSE(capture.Reserved7(1, 2, 3));
  EXPECT_FALSE(capture.Reserved9(1));
  ASSERT_TRUE(host.sink.WaitForDeliveries(1, 15s));
  EXPECT_FALSE(capture.StartStream(3, &callback, &stream));  // streaming: refused too
  EXPECT_TRUE(capture.StopStream(3));
  EXPECT_FALSE(capture.StopStream(3));
}

// Every stream of one driver, all at once.
TEST(StreamingBehaviour, SixteenStreamsOfOneDriverAllDeliver) {
  auto camera = StartCamera(1);
  CameraHost host(*camera, kCameraPassword, 1);
  ASSERT_TRUE(host.Open());
  std::vector<std::unique_ptr<TimedStreamCallback>> callbacks;
  FakeStreamSettings stream(176, 112, 200, 60);
  for (uint32_t index = 0; index < 16; ++index) {
    callbacks.push_back(std::make_unique<TimedStreamCallback>());
    ASSERT_TRUE(host.Capture().StartStream(index, callbacks.back().get(), &stream)) << index;
  }
  ExpectEveryStreamDelivers(callbacks, 2, 30s);
  EXPECT_EQ(camera->Rtsp().ConnectionCount(), 16u);

  // Close stops every stream; no thread of the library is left.
  const Clock::time_point closing = Clock::now();
  host.Close();
  EXPECT_LE(Seconds(Clock::now() - closing), 20.0);
  EXPECT_TRUE(LibraryThreadsAlive().empty());
  EXPECT_EQ(host.sink.OutstandingCount(), 0u);
  EXPECT_TRUE(host.debug.Containing("did not stop").empty());
}

TEST(StreamingBehaviour, FourDriversWithTwoStreamsEachAllDeliver) {
  std::vector<std::unique_ptr<SimulatedCamera>> cameras;
  std::vector<std::unique_ptr<CameraHost>> hosts;
  std::vector<std::unique_ptr<TimedStreamCallback>> callbacks;
  FakeStreamSettings stream(320, 240, 200, 60);
  for (unsigned camera = 0; camera < 4; ++camera) {
    cameras.push_back(StartCamera(camera % 2 == 0 ? 1 : 2, camera));
    hosts.push_back(std::make_unique<CameraHost>(*cameras.back(), kCameraPassword, 1));
    ASSERT_TRUE(hosts.back()->Open());
    for (uint32_t index = 0; index < 2; ++index) {
      callbacks.push_back(std::make_unique<TimedStreamCallback>());
      ASSERT_TRUE(hosts.back()->Capture().StartStream(index, callbacks.back().get(), &stream));
    }
  }
  ExpectEveryStreamDelivers(callbacks, 2, 30s);
  for (auto& host : hosts) host->Close();
  EXPECT_TRUE(LibraryThreadsAlive().empty());
}

}  // namespace
