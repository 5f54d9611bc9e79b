// The replay the receive benchmarks measure with: recorded pictures sent on
// as one stream that counts on, and each picture's stamped number found
// again at the end of the picture the library delivers.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simulator/DatagramReplay.h"
#include "simulator/JpegCodec.h"
#include "simulator/JpegRtpPacketizer.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/SimulatedCamera.h"
#include "simulator/SimulatedRtpSender.h"
#include "simulator/UdpDatagramCapture.h"
#include "tests/support/CameraHost.h"
#include "tests/support/Eventually.h"
#include "tests/support/StreamingCamera.h"

namespace {

using namespace simulator;
using namespace testsupport;
using namespace std::chrono_literals;

// Three pictures of a group 1 camera, and one whose last datagram holds two
// bytes of picture data: too few for a stamp.
DatagramList Recording() {
  DatagramList recording;
  JpegRtpPacketizer packetizer;
  for (unsigned seed = 0; seed < 3; ++seed) {
    JpegEncodeOptions options;
    options.seed = seed;
    EXPECT_TRUE(packetizer.Packetize(JpegCodec::EncodeTestPattern(320, 240, options), recording));
  }
  DatagramList last;
  EXPECT_TRUE(packetizer.Packetize(JpegCodec::EncodeTestPattern(320, 240, {}), last));
  last.back().resize(kRtpHeaderLength + 8 + 2);
  recording.insert(recording.end(), last.begin(), last.end());
  return recording;
}

uint32_t TimeStampOf(const Datagram& datagram) {
  return static_cast<uint32_t>(datagram[4]) << 24 | static_cast<uint32_t>(datagram[5]) << 16 |
         static_cast<uint32_t>(datagram[6]) << 8 | datagram[7];
}

TEST(DatagramReplay, CountsOnAcrossPicturesAndSendsAndStampsEachMarker) {
  DatagramReplay replay(Recording());
  ASSERT_EQ(replay.PictureCount(), 4u);
  UdpDatagramCapture capture;
  std::string error;
  ASSERT_TRUE(capture.Open(LoopbackAddressForTest(0), 0, error)) << error;
  SimulatedRtpSender sender(LoopbackAddressForTest(1));
  ASSERT_TRUE(sender.IsReady());
  sender.SetClientAddress(LoopbackAddressForTest(0));

  ReplayPlan plan;
  plan.pictures = 6;  // the recording, then its first two pictures again
  plan.period = 1ms;
  plan.stampPictureNumbers = true;
  const ReplayResult first = replay.Send(sender, capture.Port(), plan);
  plan.pictures = 2;
  plan.gap = 50us;
  const ReplayResult second = replay.Send(sender, capture.Port(), plan);
  capture.ReceiveUntilQuiet(200ms, 5s);

  EXPECT_EQ(first.failedSends + second.failedSends, 0u);
  const DatagramList& received = capture.Datagrams();
  ASSERT_EQ(received.size(), first.datagrams + second.datagrams);
  EXPECT_EQ(CountSequenceGaps(received), 0u);
  // Per picture: its number as stamped, or none for the short one.
  const std::vector<int> expectedStamps = {0, 1, 2, -1, 4, 5, 0, 1};
  std::vector<int> stamps;
  std::vector<uint32_t> timeStamps;
  for (const Datagram& datagram : received) {
    if (!DatagramMarker(datagram)) continue;
    uint32_t number = 0;
    ASSERT_TRUE(ReadStampedPictureNumber(datagram.data(), datagram.size(), number));
    stamps.push_back(datagram.size() > kRtpHeaderLength + 8 + 2 ? static_cast<int>(number) : -1);
    timeStamps.push_back(TimeStampOf(datagram));
  }
  EXPECT_EQ(stamps, expectedStamps);
  for (size_t picture = 1; picture < timeStamps.size(); ++picture) {
    EXPECT_EQ(timeStamps[picture] - timeStamps[picture - 1], 90u) << picture;  // 1 ms at 90 kHz
  }
  ASSERT_EQ(first.markerSentNanoseconds.size(), 6u);
  EXPECT_EQ(first.markerSentNanoseconds[3], 0) << "the short picture cannot be timed";
  for (size_t picture = 1; picture < first.markerSentNanoseconds.size(); ++picture) {
    if (picture == 3 || picture == 4) continue;
    EXPECT_GT(first.markerSentNanoseconds[picture], first.markerSentNanoseconds[picture - 1]);
  }
}

TEST(DatagramReplay, StampComesBackAtTheEndOfThePictureTheHostGets) {
  // Before the camera, whose listener writes them until it stops.
  std::mutex mutex;
  CameraEvent playing;
  SimulatedCamera camera(CameraOptions(1));
  camera.SetEventListener([&](const CameraEvent& event) {
    std::lock_guard<std::mutex> lock(mutex);
    if (event.kind == CameraEvent::Kind::Playing) playing = event;
  });
  ASSERT_TRUE(camera.Start()) << camera.Error();
  camera.SetSilent(true);  // only the replay sends pictures
  CameraHost host(camera, kCameraPassword, 1);
  ASSERT_TRUE(host.OpenAndStream(320, 240, 100, 60));
  // The stream configures its camera, then opens RTSP a few seconds later.
  ASSERT_TRUE(Eventually(
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return playing.clientRtpPort != 0;
      },
      20s));

  CameraEvent target;
  {
    std::lock_guard<std::mutex> lock(mutex);
    target = playing;
  }
  SimulatedRtpSender sender(camera.Address());
  sender.SetClientAddress(target.clientAddress);
  DatagramReplay replay(Recording());
  ReplayPlan plan;
  plan.stampPictureNumbers = true;
  // The stream takes up the first whole picture after its first datagram,
  // so the first one is sent twice: once to begin with.
  plan.pictures = 1;
  replay.Send(sender, static_cast<uint16_t>(target.clientRtpPort), plan);
  plan.pictures = 3;
  replay.Send(sender, static_cast<uint16_t>(target.clientRtpPort), plan);
  ASSERT_TRUE(host.sink.WaitForDeliveries(3, 10s));
  host.Capture().StopStream(0);

  // The last three pictures delivered are the second send's, in order.
  const auto delivered = host.sink.Delivered();
  ASSERT_GE(delivered.size(), 3u);
  for (uint32_t picture = 0; picture < 3; ++picture) {
    const std::vector<uint8_t> bytes = delivered[delivered.size() - 3 + picture]->Bytes();
    uint32_t number = 99;
    ASSERT_TRUE(ReadStampedPictureNumber(bytes.data(), bytes.size(), number));
    EXPECT_EQ(number, picture);
  }
}

}  // namespace
