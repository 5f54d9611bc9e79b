// FFmpeg's own RTP streams, sent by a simulated camera, through the whole
// path from the camera channel to the host: the pictures the host receives
// are FFmpeg's pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "host/HostTypes.h"
#include "simulator/FfmpegPeer.h"
#include "simulator/JpegCodec.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/Mpeg4RtpPacketizer.h"
#include "tests/support/CameraHost.h"
#include "tests/support/StreamingCamera.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace simulator;
using namespace testsupport;
using namespace std::chrono_literals;

// Opens the host's driver and streams until `pictures` were delivered. The
// size asked for does not matter: the camera replays FFmpeg's stream.
::testing::AssertionResult StreamPictures(CameraHost& host, size_t pictures) {
  if (!host.OpenAndStream(640, 480, 100, 60)) {
    return ::testing::AssertionFailure() << "the driver did not open or the stream did not start";
  }
  // The result is kept until the stream has been stopped, so a timeout also ends the stream before
  // the failure is reported. The callers look at the sink only after that.
  const bool delivered = host.sink.WaitForDeliveries(pictures, 20s);
  host.Capture().StopStream(0);
  if (!delivered) {
    return ::testing::AssertionFailure()
           << "delivered " << host.sink.DeliveredCount() << " of " << pictures;
  }
  return ::testing::AssertionSuccess();
}

FfmpegPeer PeerOnOwnAddress() {
  FfmpegPeer peer;
  peer.SetAddress(LoopbackAddressForTest(5));
  return peer;
}

TEST(FfmpegEndToEnd, MotionJpegPicturesDecodeToFfmpegsOwnPixels) {
  REQUIRE_PEER_PROGRAM("ffmpeg");
  FfmpegPeer peer = PeerOnOwnAddress();
  FfmpegVideoSource source;
  source.width = 720;
  source.height = 480;
  source.frames = 4;
  source.pattern = "testsrc2";
  FfmpegCapture capture;
  ASSERT_TRUE(peer.SendRtpJpeg(source, FfmpegJpegSettings(), capture)) << peer.LastError();
  // FFmpeg's files are decoded once, ahead of the camera. The comparison has to be made on pixels,
  // because the host gets a picture whose JPEG header was rebuilt from the RTP stream, not
  // FFmpeg's file.
  std::vector<DecodedJpeg> ffmpegPictures(capture.jpegFiles.size());
  for (size_t i = 0; i < capture.jpegFiles.size(); ++i) {
    ASSERT_TRUE(JpegCodec::Decode(capture.jpegFiles[i], ffmpegPictures[i]));
  }

  auto camera = StartCamera(1);
  camera->UseDatagrams(capture.datagrams);
  CameraHost host(*camera, kCameraPassword, 1);
  // The recording holds four pictures and six are awaited, so the stream has to carry on past the
  // point where the recording starts over.
  ASSERT_TRUE(StreamPictures(host, 6));

  for (const RecordingFrame* frame : host.sink.Delivered()) {
    EXPECT_EQ(frame->code, korvel::ipcapture::kFourCCJpeg);
    EXPECT_EQ(frame->width, 720u);
    EXPECT_EQ(frame->height, 480u);
    DecodedJpeg delivered;
    ASSERT_TRUE(JpegCodec::Decode(frame->Bytes(), delivered)) << delivered.error;
    // Where in the recording a delivery comes from is not known, so any of the four pictures may
    // match. The sizes are compared as well because 720x480 and 480x720 have the same number of
    // pixels.
    bool matches = false;
    for (const DecodedJpeg& original : ffmpegPictures) {
      matches =
          matches || (original.width == delivered.width && original.height == delivered.height &&
                      original.pixels == delivered.pixels);
    }
    EXPECT_TRUE(matches) << "a delivered picture is none of FFmpeg's";
  }
}

TEST(FfmpegEndToEnd, Mpeg4PicturesArriveWholeWithTheirSize) {
  REQUIRE_PEER_PROGRAM("ffmpeg");
  FfmpegPeer peer = PeerOnOwnAddress();
  FfmpegVideoSource source;
  source.width = 352;
  source.height = 288;
  source.frames = 12;
  FfmpegMpeg4Settings settings;
  settings.keyInterval = 4;
  FfmpegCapture capture;
  ASSERT_TRUE(peer.SendRtpMpeg4(source, settings, capture)) << peer.LastError();
  const std::vector<Mpeg4Picture> pictures =
      Mpeg4RtpPacketizer::SplitPictures(capture.elementaryStream);
  ASSERT_GE(pictures.size(), source.frames);

  auto camera = StartCamera(1);
  camera->UseDatagrams(capture.datagrams);
  // The last argument asks for MPEG-4 with 2, where the Motion JPEG test passes 1.
  CameraHost host(*camera, kCameraPassword, 2);
  ASSERT_TRUE(StreamPictures(host, 12));

  size_t keyPictures = 0;
  for (const RecordingFrame* frame : host.sink.Delivered()) {
    // The size comes from the stream's own header, not from the request.
    EXPECT_EQ(frame->width, 352u);
    EXPECT_EQ(frame->height, 288u);
    // A width of 352 falls in class 2; the wider MPEG-4 pictures, above 380, are class 4.
    EXPECT_EQ(frame->sizeClass, 2u);
    const bool key = frame->code == korvel::ipcapture::kFourCCDivx;
    keyPictures += key;
    bool matches = false;
    for (const Mpeg4Picture& picture : pictures) {
      // Key flag and bytes must match together: a key picture delivered under the code of the
      // others finds no partner, even with the right bytes.
      matches = matches || (picture.key == key && picture.bytes == frame->Bytes());
    }
    EXPECT_TRUE(matches) << "a delivered picture is none of FFmpeg's";
  }
  // With a key picture every fourth frame, one pass of twelve has three. Two are enough here,
  // which still shows that a later key picture came through.
  EXPECT_GE(keyPictures, 2u);
}

}  // namespace
