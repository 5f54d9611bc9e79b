// Live video from a simulated camera to a host, through the library's
// exported entry points: configuration request, RTSP exchange, RTP pictures
// into the host's frame sink.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/HostTypes.h"
#include "simulator/JpegCodec.h"
#include "simulator/SimulatedCamera.h"
#include "tests/support/CameraHost.h"
#include "tests/support/LibraryThreads.h"
#include "tests/support/StreamingCamera.h"

namespace {

using korvel::ipcapture::kFourCCDivi;
using korvel::ipcapture::kFourCCDivx;
using korvel::ipcapture::kFourCCJpeg;
using namespace simulator;
using namespace testsupport;
using namespace std::chrono_literals;

// The RTSP requests a stream start and stop sends, for the given camera.
std::vector<std::string> ExpectedRtspRequests(unsigned group, const std::string& address,
                                              int rtpPort, const std::string& session) {
  // For group 1 the URL ends in object.sdp and its SETUP appends /trackID=0, so the path is
  // /object.sdp/trackID=0; for group 2 base ends at the slash and serves all five requests
  // unchanged.
  const std::string base = "rtsp://" + address + ":554/" + (group == 1 ? "object.sdp" : "");
  const std::string setupUrl = group == 1 ? base + "/trackID=0" : base;
  return {
      "DESCRIBE " + base + " RTSP/1.0\r\nCSeq: 1\r\n\r\n",
      "SETUP " + setupUrl + " RTSP/1.0\r\nCSeq: 2\r\nTransport: RTP/AVP;unicast;client_port=" +
          std::to_string(rtpPort) + "-" + std::to_string(rtpPort + 1) + "\r\n\r\n",
      "PLAY " + base + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + session + "\r\n\r\n",
      "PAUSE " + base + " RTSP/1.0\r\nCSeq: 4\r\nSession: " + session + "\r\n\r\n",
      "TEARDOWN " + base + " RTSP/1.0\r\nCSeq: 5\r\nSession: " + session + "\r\n\r\n",
  };
}

// Reads the first port of the client_port pair: atoi stops at the dash, so client_port=3556-3557
// gives 3556. Without the key the result is 0, which the test's lower bound of 3556 then rejects.
int RtpPortOfSetup(const std::string& setup) {
  const std::string key = "client_port=";
  const size_t at = setup.find(key);
  return at == std::string::npos ? 0 : std::atoi(setup.c_str() + at + key.size());
}

// videoFormat picks the checks made on the pictures: 1 expects JPEG pictures that decode, 2
// expects kFourCCDivx or kFourCCDivi with at least one kFourCCDivx among them.
struct StreamCase {
  const char* name;
  unsigned group;
  uint32_t videoFormat;
  const char* expectedConfiguration;
  unsigned pictureWidth;  // what the camera sends for the request
  unsigned pictureHeight;
};

class StreamingEndToEnd : public ::testing::TestWithParam<StreamCase> {
protected:
  void SetUp() override {
    camera_ = StartCamera(GetParam().group);
    // Ends the setup here if StartCamera recorded a failure, because the next line dereferences
    // camera_.
    ASSERT_FALSE(HasFailure());
    host_ = std::make_unique<CameraHost>(*camera_, kCameraPassword, GetParam().videoFormat);
    // Counted once the camera and the host exist, so threads they have started by now belong to
    // the baseline and the check at the end of the test sees only those added later.
    threadsBefore_ = ThreadCount();
  }

  std::unique_ptr<SimulatedCamera> camera_;
  std::unique_ptr<CameraHost> host_;
  size_t threadsBefore_ = 0;
};

TEST_P(StreamingEndToEnd, DeliversPicturesAndSpeaksTheCameraProtocol) {
  const StreamCase& c = GetParam();
  // The same 640 x 480 request goes to both groups; group 1 is expected to answer with d1 pictures
  // of 720 x 480, group 2 with vga pictures of 640 x 480.
  ASSERT_TRUE(host_->OpenAndStream(640, 480, 100, 60));
  ASSERT_TRUE(host_->sink.WaitForDeliveries(6, 20s))
      << "delivered " << host_->sink.DeliveredCount();
  ASSERT_TRUE(host_->Capture().StopStream(0));

  ASSERT_FALSE(camera_->ConfigurationTargets().empty());
  EXPECT_EQ(camera_->ConfigurationTargets().front(), c.expectedConfiguration);

  // The stop adds PAUSE and TEARDOWN as the fourth and fifth requests, so the list is read only
  // once five have arrived.
  ASSERT_TRUE(camera_->Rtsp().WaitForRequests(0, 5, 5000));
  const std::vector<std::string> requests = camera_->Rtsp().Requests(0);
  ASSERT_EQ(requests.size(), 5u);
  const int rtpPort = RtpPortOfSetup(requests[1]);
  EXPECT_GE(rtpPort, 3556);
  // SETUP offers a pair of ports, by RTP convention the even one for RTP and the next number for
  // RTCP.
  EXPECT_EQ(rtpPort % 2, 0);
  // Port and session are taken from this run, so the comparison covers the rest byte for byte:
  // URLs, CSeq order, and the session repeated in PLAY, PAUSE and TEARDOWN.
  EXPECT_EQ(requests,
            ExpectedRtspRequests(c.group, camera_->Address(), rtpPort, camera_->Rtsp().Session(0)));

  size_t keyPictures = 0;
  for (const RecordingFrame* frame : host_->sink.Delivered()) {
    EXPECT_EQ(frame->width, c.pictureWidth);
    EXPECT_EQ(frame->height, c.pictureHeight);
    EXPECT_FALSE(frame->lengthBeyondCapacity);
    if (c.videoFormat == 1) {
      EXPECT_EQ(frame->code, kFourCCJpeg);
      EXPECT_EQ(frame->sizeClass, c.pictureWidth >= 400 ? 4u : 2u);
      DecodedJpeg image;
      ASSERT_TRUE(JpegCodec::Decode(frame->Bytes(), image)) << image.error;
      EXPECT_EQ(image.width, c.pictureWidth);
      EXPECT_EQ(image.height, c.pictureHeight);
    } else {
      EXPECT_TRUE(frame->code == kFourCCDivx || frame->code == kFourCCDivi);
      EXPECT_EQ(frame->sizeClass, c.pictureWidth > 380 ? 4u : 2u);
      keyPictures += frame->code == kFourCCDivx;
    }
  }
  if (c.videoFormat == 2) {
    EXPECT_GE(keyPictures, 1u);
  }
  EXPECT_EQ(host_->sink.OutstandingCount(), 0u);
  EXPECT_GE(host_->callback.FrameCalls(), host_->sink.DeliveredCount());

  host_->Driver().Close();
  // Allows up to 2000 ms for the count to fall back to the baseline from SetUp; a streaming thread
  // that outlives the close keeps it higher.
  EXPECT_TRUE(WaitForThreadCount(threadsBefore_, 2000))
      << "threads left: " << ThreadCount() << " of " << threadsBefore_;
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, StreamingEndToEnd,
    ::testing::Values(
        StreamCase{"Group1MotionJpeg", 1, 1,
                   "/multimedia.cgi?action=apply&tv_standard=NTSC&resolution=d1&const_qu=9&fps=10"
                   "&gopsize=1&mode=mjpeg&sequence=i",
                   720, 480},
        StreamCase{"Group1Mpeg4", 1, 2,
                   "/multimedia.cgi?action=apply&tv_standard=NTSC&resolution=d1&targetrate=2000"
                   "&fps=10&gopsize=10&peakrate=3000&const_qu=0&mode=mpeg4&sequence=ip",
                   720, 480},
        StreamCase{"Group2MotionJpeg", 2, 1,
                   "/SetMultimedia.cgi?CH=0&Resolution=vga&Fps=10&Format=NTSC&Mode=mjpeg"
                   "&Jpeg_Quality=4&Stream_Mode=0&Audio=1",
                   640, 480},
        StreamCase{"Group2Mpeg4", 2, 2,
                   "/SetMultimedia.cgi?CH=0&Resolution=vga&Fps=10&Format=NTSC&Mode=mpeg4"
                   "&Compression_Type=0&Bitrate=320&GOPSelect=1&Stream_Mode=0&Audio=1",
                   640, 480}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
