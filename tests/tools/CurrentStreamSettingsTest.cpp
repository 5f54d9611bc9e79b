// The reading of a camera's current stream settings: what each group's page
// tells, and that a stream asked for with what was read leaves the camera
// as it was, through the driver's own configuration request.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "host/CaptureSettings.h"
#include "host/HostTypes.h"
#include "simulator/SimulatedCamera.h"
#include "tests/support/CameraHost.h"
#include "tools/reference-host/CurrentStreamSettings.h"

namespace {

using namespace std::chrono_literals;
using korvel::ipcapture::kVideoFormatMpeg4;
using simulator::CameraEvent;
using simulator::StreamFormat;

constexpr const char kPassword[] = "s3ttings-p4ss";

StreamFormat Format(unsigned width, unsigned height, unsigned fps, bool mpeg4, bool ntsc,
                    unsigned jpegQuality, unsigned bitRate) {
  StreamFormat format;
  format.width = width;
  format.height = height;
  format.framesPerSecond = fps;
  format.mpeg4 = mpeg4;
  format.ntsc = ntsc;
  format.jpegQuality = jpegQuality;
  format.bitRate = bitRate;
  return format;
}

// A simulated camera that streams `format` and tells each configuration.
class SettingsCamera {
public:
  SettingsCamera(unsigned group, const StreamFormat& format) {
    simulator::SimulatedCameraOptions options;
    options.description.group = group;
    options.description.password = kPassword;
    options.description.ntsc = format.ntsc;
    options.initialFormat = format;
    camera_.emplace(options);
    camera_->SetEventListener([this](const CameraEvent& event) {
      if (event.kind != CameraEvent::Kind::Configured) return;
      std::lock_guard<std::mutex> lock(mutex_);
      configured_ = event;
      changed_.notify_all();
    });
  }

  simulator::SimulatedCamera& Camera() { return *camera_; }

  CameraAccess Access() const {
    return CameraAccess{camera_->Address(), camera_->HttpPort(), "admin", kPassword, 2000};
  }

  // The first accepted configuration.
  std::optional<CameraEvent> WaitForConfiguration() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, 20s, [this] { return configured_.has_value(); });
    return configured_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<CameraEvent> configured_;
  std::optional<simulator::SimulatedCamera> camera_;
};

struct SettingsCase {
  const char* name;
  unsigned group;
  StreamFormat format;
  const char* described;  // what Describe() says of it
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class CurrentSettings : public ::testing::TestWithParam<SettingsCase> {};

// The driver's configuration request, for a stream asked with what was read
// (and the video format and standard read, through Open), changes none of
// the camera's settings.
TEST_P(CurrentSettings, AreReadAndAStreamAskingForThemLeavesTheCameraAsItWas) {
  const SettingsCase& c = GetParam();
  SettingsCamera camera(c.group, c.format);
  ASSERT_TRUE(camera.Camera().Start()) << camera.Camera().Error();
  const StreamSettingsReading now = ReadCurrentStreamSettings(camera.Access(), c.group);
  ASSERT_TRUE(now.Complete()) << now.problem << " missing " << now.missing.size();
  const CurrentStreamSettings& read = now.settings;
  EXPECT_EQ(read.Describe(), c.described);
  EXPECT_TRUE(read.qualityExact);

  testsupport::CameraHost host(camera.Camera(), kPassword, *read.videoFormat);
  host.settings.parameters[korvel::ipcapture::kParameterVideoStandard] =
      *read.ntsc ? korvel::ipcapture::kVideoStandardNtsc : korvel::ipcapture::kVideoStandardPal;
  ASSERT_TRUE(host.OpenAndStream(*read.width, *read.height,
                                 read.FramePeriodFor(c.group, *read.videoFormat), *read.quality));
  const std::optional<CameraEvent> configured = camera.WaitForConfiguration();
  host.Capture().StopStream(0);
  ASSERT_TRUE(configured.has_value()) << "no configuration came";
  EXPECT_EQ(configured->format, configured->previous) << configured->target;
  EXPECT_EQ(camera.Camera().CurrentFormat(), c.format);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, CurrentSettings,
    ::testing::Values(
        SettingsCase{"Group1MotionJpeg", 1, Format(352, 240, 5, false, true, 7, 2000),
                     "Motion JPEG 352x240, 5 pictures/s, quality 76 (const_qu=7), NTSC"},
        SettingsCase{"Group1Mpeg4Pal", 1, Format(720, 576, 12, true, false, 9, 1000),
                     "MPEG-4 720x576, 12 pictures/s, quality 36 (targetrate=1000), PAL"},
        SettingsCase{"Group2MotionJpeg", 2, Format(320, 240, 3, false, true, 2, 320),
                     "Motion JPEG 320x240, 3 pictures/s, quality 39 (Jpeg_Quality=2), NTSC"},
        SettingsCase{"Group2Mpeg4", 2, Format(176, 120, 25, true, true, 4, 448),
                     "MPEG-4 176x120, 25 pictures/s, quality 80 (Bitrate=448), NTSC"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A host that names another video format than the camera's keeps the
// camera's rate: the driver must then send a rate, and sends the camera's.
TEST(CurrentSettings, AnotherFormatKeepsTheCamerasRate) {
  SettingsCamera camera(1, Format(352, 240, 7, false, true, 9, 1500));
  ASSERT_TRUE(camera.Camera().Start()) << camera.Camera().Error();
  const StreamSettingsReading now = ReadCurrentStreamSettings(camera.Access(), 1);
  ASSERT_TRUE(now.Complete()) << now.problem;
  const uint16_t period = now.settings.FramePeriodFor(1, kVideoFormatMpeg4);
  EXPECT_NE(period, 0u);
  testsupport::CameraHost host(camera.Camera(), kPassword, kVideoFormatMpeg4);
  ASSERT_TRUE(host.OpenAndStream(352, 240, period, 60));
  const std::optional<CameraEvent> configured = camera.WaitForConfiguration();
  host.Capture().StopStream(0);
  ASSERT_TRUE(configured.has_value());
  EXPECT_TRUE(configured->format.mpeg4);
  EXPECT_EQ(configured->format.framesPerSecond, 7u) << configured->target;
}

TEST(CurrentSettings, ANumberOutOfTheDriversReachGetsTheNearestQuality) {
  // const_qu 3 lies below what the bounds 16/4 give (5 to 17).
  StreamSettingsReading reading;
  ParseCurrentStreamSettings(1,
                             "tv_standard=NTSC\nresolution=cif\nvformat=mjpeg\nfps=5\nconst_qu=3",
                             QualityBounds(), reading);
  ASSERT_TRUE(reading.Complete());
  EXPECT_FALSE(reading.settings.qualityExact);
  EXPECT_EQ(reading.settings.quality.value_or(0), 92u);
  // Bounds the host gave the driver (4 to 1) bring it within reach.
  ParseCurrentStreamSettings(
      1, "tv_standard=NTSC\nresolution=cif\nvformat=mjpeg\nfps=5\nconst_qu=3",
      QualityBounds::FromTexts("4", "1", nullptr, nullptr, nullptr), reading);
  EXPECT_TRUE(reading.settings.qualityExact);
}

TEST(CurrentSettings, PagesThatTellLittleOrNothingSaySo) {
  struct Case {
    unsigned group;
    const char* body;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      // Keys in another case, in group 2's items, are read.
      {2, "resolution=QVGA<br>FPS=5<br>FORMAT=pal<br>mode=MJPEG<br>jpeg_quality=3<br>", {}},
      {1, "tv_standard=NTSC&resolution=d1&mode=mpeg4&fps=10&targetrate=2000", {}},
      // A rate that is no number, a size of no name, an unknown format.
      {1,
       "tv_standard=NTSC\nresolution=huge\nvformat=h264\nfps=ten\nconst_qu=9",
       {"format", "size", "rate", "quality"}},
      {1, "fps=0\nresolution=cif=x", {"format", "standard", "size", "rate", "quality"}},
      {2, "", {"format", "standard", "size", "rate", "quality"}},
  };
  for (const Case& c : cases) {
    StreamSettingsReading reading;
    ParseCurrentStreamSettings(c.group, c.body, QualityBounds(), reading);
    EXPECT_EQ(reading.missing, c.missing) << c.body;
  }
}

TEST(CurrentSettings, ACameraWithoutThePageOrWithoutAnAnswerIsAProblem) {
  SettingsCamera group1(1, StreamFormat());
  ASSERT_TRUE(group1.Camera().Start()) << group1.Camera().Error();
  // Group 2's page on a group 1 camera: 404.
  const StreamSettingsReading wrong = ReadCurrentStreamSettings(group1.Access(), 2);
  EXPECT_FALSE(wrong.Complete());
  EXPECT_NE(wrong.problem.find("/GetMultimedia.cgi answers HTTP 404"), std::string::npos)
      << wrong.problem;
  CameraAccess refused = group1.Access();
  refused.password = "guess";
  EXPECT_NE(ReadCurrentStreamSettings(refused, 1).problem.find("answers HTTP 401"),
            std::string::npos);
  group1.Camera().Stop();
  const StreamSettingsReading gone = ReadCurrentStreamSettings(group1.Access(), 1);
  EXPECT_NE(gone.problem.find("the connection was refused"), std::string::npos) << gone.problem;
}

}  // namespace
