// Cameras that cost a stream its pictures, through the exports: answers cut
// into pieces, the MPEG-4 configuration in a packet of its own, hostile
// JPEG fragments, pictures in one large datagram, sequence numbers that stay
// 0, and an address text that readers take in different ways.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/Exports.h"
#include "host/HostTypes.h"
#include "simulator/JpegCodec.h"
#include "simulator/Mpeg4StreamBuilder.h"
#include "simulator/SimulatedCamera.h"
#include "tests/support/CameraHost.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingCapabilityHost.h"
#include "tests/support/StreamingCamera.h"

namespace {

using namespace simulator;
using namespace testsupport;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

Bytes Pattern(unsigned width, unsigned height, unsigned seed) {
  JpegEncodeOptions options;
  options.seed = seed;
  return JpegCodec::EncodeTestPattern(width, height, options);
}

// The camera's "ret=200" comes as "ret", then "=200" 200 ms later.
TEST(CameraFaults, SplitAcceptanceOfAGroup1CameraStreams) {
  auto camera = StartCamera(1);
  camera->SetSplitConfigurationAnswer(true);
  CameraHost host(*camera, kCameraPassword, 1);
  ASSERT_TRUE(host.OpenAndStream(352, 240, 100, 60));
  ASSERT_TRUE(host.sink.WaitForDeliveries(3, 15s));
  // Accepted at the first request, not retried.
  EXPECT_EQ(camera->ConfigurationTargets().size(), 1u);
  host.Close();
}

// RFC 3016: the configuration (VOS to VOL) in an RTP packet of its own. The
// key pictures are key pictures of the size the camera sends.
TEST(CameraFaults, Mpeg4ConfigurationInAPacketOfItsOwnGivesKeyPicturesOfTheirSize) {
  auto camera = StartCamera(1);
  camera->SetMpeg4ConfigurationApart(true);
  CameraHost host(*camera, kCameraPassword, 2);
  // 320x200 asks the camera for CIF: it sends 352x240 (NTSC).
  ASSERT_TRUE(host.OpenAndStream(320, 200, 100, 60));
  ASSERT_TRUE(host.sink.WaitForDeliveries(12, 20s));
  host.Close();
  size_t keys = 0;
  for (const RecordingFrame* frame : host.sink.Delivered()) {
    EXPECT_EQ(frame->width, 352u);
    EXPECT_EQ(frame->height, 240u);
    keys += frame->code == korvel::ipcapture::kFourCCDivx ? 1 : 0;
  }
  EXPECT_GE(keys, 1u);
  EXPECT_EQ(host.sink.Delivered().front()->code, korvel::ipcapture::kFourCCDivx);
}

// Every second picture is hostile; the camera alternates a 320x240 picture
// (good) and a 640x480 one (broken, unless the case has no fault).
TEST(CameraFaults, PicturesThatCannotBeWholeAreNotDeliveredAndTheGoodOnesAre) {
  const struct {
    const char* name;
    JpegFault fault;
    bool brokenDelivered;  // the 640x480 pictures
  } cases[] = {
      {"no fault", JpegFault::None, true},
      {"a fragment missing", JpegFault::MissingFragment, false},
      {"two fragments swapped", JpegFault::SwappedFragments, false},
      {"overlapping fragments", JpegFault::OverlappingFragment, false},
      {"Q 255 without its table header", JpegFault::TablesWithoutHeader, false},
      {"a type the rebuild does not know", JpegFault::UnknownType, false},
  };
  const Bytes good = Pattern(320, 240, 1);
  const Bytes broken = Pattern(640, 480, 2);
  std::vector<std::unique_ptr<SimulatedCamera>> cameras;
  std::vector<std::unique_ptr<CameraHost>> hosts;
  for (unsigned index = 0; index < std::size(cases); ++index) {
    cameras.push_back(StartCamera(1, index));
    cameras.back()->UseJpegFiles({good, broken});
    cameras.back()->SetJpegFault(cases[index].fault);
    hosts.push_back(std::make_unique<CameraHost>(*cameras.back(), kCameraPassword, 1));
    ASSERT_TRUE(hosts.back()->OpenAndStream(320, 240, 100, 60));
  }
  for (unsigned index = 0; index < std::size(cases); ++index) {
    SCOPED_TRACE(cases[index].name);
    CameraHost& host = *hosts[index];
    // Eight pictures sent at the least after the first delivery.
    ASSERT_TRUE(host.sink.WaitForDeliveries(1, 20s));
    const uint64_t sent = cameras[index]->PicturesSent();
    ASSERT_TRUE(cameras[index]->WaitForPicturesSent(sent + 8, 10000));
    host.Close();
    size_t goodDelivered = 0;
    size_t brokenDelivered = 0;
    for (const RecordingFrame* frame : host.sink.Delivered()) {
      DecodedJpeg image;
      ASSERT_TRUE(JpegCodec::Decode(frame->Bytes(), image)) << image.error;
      if (frame->width == 320) {
        ++goodDelivered;
        EXPECT_EQ(image.width, 320u);
      } else {
        ++brokenDelivered;
        EXPECT_EQ(frame->width, 640u);
      }
    }
    EXPECT_GE(goodDelivered, 4u);
    if (cases[index].brokenDelivered) {
      EXPECT_GE(brokenDelivered, 3u);
    } else {
      EXPECT_EQ(brokenDelivered, 0u);
      // No frame is lent for a picture that is dropped.
      EXPECT_EQ(host.sink.RequestCount(), goodDelivered);
    }
  }
}

// Pictures of 14 to 58 KB, each in one datagram, far beyond the receive
// buffer of 4 KB, each larger than the one before: none is lost while the
// buffer grows. Then the same sizes again, other pictures.
TEST(CameraFaults, OneDatagramPicturesThatGrowLoseNone) {
  SimulatedCameraOptions options = CameraOptions(1);
  options.maxDatagramSize = 62000;
  auto camera = StartCamera(options);
  VolFields vol;
  vol.width = 352;
  vol.height = 240;
  const Bytes headers = Mpeg4StreamBuilder::KeyPictureHeaders(vol);
  constexpr size_t kSizes = 12;
  std::vector<Bytes> pictures;
  for (uint8_t seed = 0; seed < 2 * kSizes; ++seed) {
    Bytes picture = headers;
    const Bytes vop =
        Mpeg4StreamBuilder::Vop(14000 + 4000 * (seed % kSizes) - headers.size(), seed);
    picture.insert(picture.end(), vop.begin(), vop.end());
    pictures.push_back(picture);
  }
  camera->UseMpeg4Pictures(pictures);
  CameraHost host(*camera, kCameraPassword, 2);
  ASSERT_TRUE(host.OpenAndStream(352, 240, 200, 60));
  ASSERT_TRUE(host.sink.WaitForDeliveries(kSizes, 20s));
  host.Close();
  // The pictures arrive in the order sent, none missing, from the first on
  // (or the second, should the first datagram come before the stream took
  // the PLAY answer).
  const auto frames = host.sink.Delivered();
  size_t first = 0;
  while (first < pictures.size() && pictures[first] != frames[0]->Bytes()) ++first;
  ASSERT_LE(first, 1u) << "the first pictures, each a new largest, were lost";
  for (size_t index = 0; index < kSizes; ++index) {
    EXPECT_EQ(frames[index]->Bytes(), pictures[first + index]) << index;
  }
}

TEST(CameraFaults, SequenceNumbersThatStayZeroStillGivePictures) {
  auto camera = StartCamera(2);
  camera->SetSequenceNumbersZero(true);
  CameraHost host(*camera, kCameraPassword, 1);
  ASSERT_TRUE(host.OpenAndStream(320, 240, 100, 60));
  EXPECT_TRUE(host.sink.WaitForDeliveries(4, 15s));
  host.Close();
}

// "127.000.000.010": zero-padded for 127.0.0.10, octal 127.0.0.8 for the
// classic readers. One reader refuses it everywhere: no camera is configured
// or streamed from, and the capability query fails at once.
TEST(CameraFaults, AddressTextThatReadersTakeDifferentlyReachesNoCamera) {
  std::vector<std::unique_ptr<SimulatedCamera>> cameras;
  for (const char* address : {"127.0.0.10", "127.0.0.8"}) {
    SimulatedCameraOptions options = CameraOptions(1);
    options.address = address;
    options.httpPort = 80;
    cameras.push_back(StartCamera(options));
  }
  CameraHost host(*cameras[0], kCameraPassword, 1);
  host.settings.address = "127.000.000.010";
  ASSERT_TRUE(host.OpenAndStream(352, 240, 100, 60));
  // The missing picture is told after the first configuration attempt and
  // the pause after it.
  ASSERT_TRUE(testsupport::Eventually([&] { return host.callback.NoPictureCalls() >= 1; }, 15s));
  host.Close();

  RecordingQueryCallback queryCallback;
  RecordingCapabilityDescription description;
  ASSERT_EQ(InitCapabilityQuery(&queryCallback, 1), 1);
  EXPECT_EQ(StartCapabilityQuery("127.000.000.010", 80, "admin", kCameraPassword, &description), 0);
  EXPECT_EQ(queryCallback.CallTexts(),
            std::vector<std::string>{"OnQueryFailed(3, Failed to get camera properties)"});
  EXPECT_EQ(UninitCapabilityQuery(), 1);

  for (const auto& camera : cameras) {
    EXPECT_TRUE(camera->Http().Requests().empty()) << camera->Address();
    EXPECT_EQ(camera->Rtsp().ConnectionCount(), 0u) << camera->Address();
  }
  EXPECT_EQ(host.sink.RequestCount(), 0u);
}

}  // namespace
