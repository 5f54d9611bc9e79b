// GStreamer's RTSP server (gst-rtsp-server), a camera nobody here wrote: it
// answers with headers of its own among the ones the driver reads, names
// its stream "stream=0" in the session description and sends MPEG-4 with
// the configuration in the description only. A group 1 driver streams its
// Motion JPEG and its MPEG-4 into the host; a group 2 driver reaches PLAY
// (its pictures keep the group's own layout). The camera's stream settings
// go to the simulated camera's HTTP side on the same address.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "host/HostTypes.h"
#include "simulator/ChildProcess.h"
#include "simulator/JpegCodec.h"
#include "simulator/ProgramSearch.h"
#include "simulator/SimulatedCamera.h"
#include "simulator/TemporaryFolder.h"
#include "tests/support/CameraHost.h"
#include "tests/support/Mpeg4Decoding.h"
#include "tests/support/StreamingCamera.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace simulator;
using namespace testsupport;
using namespace std::chrono_literals;

constexpr unsigned kWidth = 320;
constexpr unsigned kHeight = 240;

struct ServerCase {
  const char* name;
  unsigned group;
  uint32_t videoFormat;
  const char* launch;
};

void PrintTo(const ServerCase& test, std::ostream* out) { *out << test.name; }

const ServerCase kServers[] = {
    {"Group1MotionJpeg", 1, 1,
     "( videotestsrc is-live=true pattern=smpte ! "
     "video/x-raw,format=I420,width=320,height=240,framerate=10/1 ! jpegenc ! "
     "rtpjpegpay name=pay0 pt=26 )"},
    // GStreamer's encoder, written to a file first: avenc_mpeg4 refuses the
    // time stamps that start over when the server's media begins to play.
    {"Group1Mpeg4", 1, 2,
     "( filesrc location={file} ! mpeg4videoparse ! video/mpeg,framerate=10/1 ! "
     "rtpmp4vpay name=pay0 pt=96 )"},
    {"Group2MotionJpeg", 2, 1,
     "( videotestsrc is-live=true ! video/x-raw,format=I420,width=320,height=240,framerate=10/1 "
     "! jpegenc ! rtpjpegpay name=pay0 pt=26 )"},
};

// Ten seconds of GStreamer's MPEG-4 (its configuration in band at every
// fifth picture, which rtpmp4vpay moves to the description).
bool WriteMpeg4File(const std::string& path, std::string& error) {
  ChildProcess encoder;
  if (!encoder.Start({FindProgram("gst-launch-1.0"), "-q", "videotestsrc", "num-buffers=100",
                      "pattern=ball", "!", "video/x-raw,width=320,height=240,framerate=10/1", "!",
                      "avenc_mpeg4", "gop-size=5", "!", "filesink", "location=" + path},
                     error) ||
      !encoder.Wait(30s, error) || encoder.ExitCode() != 0) {
    error += encoder.Output();
    return false;
  }
  return true;
}

class GstreamerRtspServer : public ::testing::TestWithParam<ServerCase> {};

TEST_P(GstreamerRtspServer, StreamsIntoTheHost) {
  const ServerCase& test = GetParam();
  REQUIRE_PEER_PROGRAM("gst-launch-1.0");
  SimulatedCameraOptions options = CameraOptions(test.group);
  options.serveRtsp = false;  // GStreamer's server takes port 554
  // Its RTP leaves from the address the system picks, 127.0.0.1, which
  // must be the camera's (the test runs in a network namespace of its own).
  options.address = "127.0.0.1";
  SimulatedCamera camera(options);
  ASSERT_TRUE(camera.Start()) << camera.Error();

  std::string error;
  TemporaryFolder folder("gst-rtsp-server");
  const std::string file = folder.Path() + "/stream.m4v";
  std::string launch = test.launch;
  if (launch.find("{file}") != std::string::npos) {
    ASSERT_TRUE(WriteMpeg4File(file, error)) << error;
    launch.replace(launch.find("{file}"), 6, file);
  }
  ChildProcess server;
  ASSERT_TRUE(server.Start({NEWORISTRA_GST_RTSP_SERVER, camera.Address(), "554", launch}, error))
      << error;
  if (!server.WaitForOutput("ready", 20s, error)) {
    if (server.Output().find("missing:") != std::string::npos && !PeersRequired()) {
      GTEST_SKIP() << server.Output();
    }
    FAIL() << error << ": " << server.Output();
  }

  CameraHost host(camera, kCameraPassword, test.videoFormat);
  ASSERT_TRUE(host.OpenAndStream(kWidth, kHeight, 100, 60));
  const std::string play = test.group == 1 ? "PLAY /object.sdp" : "PLAY /";
  ASSERT_TRUE(server.WaitForOutput(play, 30s, error)) << error << ": " << server.Output();
  if (test.group == 2) {
    host.Close();  // PLAY was reached; the group's layout is not the server's
    return;
  }
  if (!host.sink.WaitForDeliveries(8, 20s)) {
    host.Close();
    std::string trace;
    for (const DebugRecord& record : host.debug.Records()) trace += record.text + "\n";
    FAIL() << server.Output() << "\n" << trace;
  }
  host.Close();

  size_t keys = 0;
  for (const RecordingFrame* frame : host.sink.Delivered()) {
    EXPECT_EQ(frame->width, kWidth);
    EXPECT_EQ(frame->height, kHeight);
    if (test.videoFormat == 1) {
      DecodedJpeg decoded;
      ASSERT_TRUE(JpegCodec::Decode(frame->Bytes(), decoded)) << decoded.error;
      EXPECT_EQ(decoded.width, kWidth);
      for (int warning : decoded.warnings) {
        EXPECT_EQ(warning, JpegCodec::MissingEndOfImageWarning());
      }
    } else if (frame->code == korvel::ipcapture::kFourCCDivx) {
      // The configuration came in the description only: each key picture
      // carries it and decodes alone.
      ++keys;
      std::vector<std::vector<uint8_t>> pictures;
      ASSERT_TRUE(DecodeMpeg4(frame->Bytes(), kWidth, kHeight, pictures, error)) << error;
      EXPECT_EQ(pictures.size(), 1u);
    }
  }
  if (test.videoFormat == 2) {
    EXPECT_GE(keys, 1u);
    EXPECT_EQ(host.sink.Delivered().front()->code, korvel::ipcapture::kFourCCDivx);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, GstreamerRtspServer, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<ServerCase>& server) {
                           return std::string(server.param.name);
                         });

}  // namespace
