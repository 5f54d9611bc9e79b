// The camera session that neworistrasrc drives, against simulated cameras
// and the real driver library, without GStreamer: pictures in the
// provider's own memory, the group the camera describes, two sessions that
// ask their cameras at once, the failures that end a session, a stop while
// the camera never answers, and the camera's inputs, relays and PTZ head.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "gst/session/CameraSession.h"
#include "gst/session/DriverFile.h"
#include "host/NewOristra.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/SimulatedCamera.h"
#include "tests/gst/session/SessionTestSupport.h"
#include "tests/support/CameraHost.h"
#include "tests/support/Eventually.h"
#include "tests/support/StreamingCamera.h"

namespace {

using namespace std::chrono_literals;
using mediahost::CameraSession;
using mediahost::Picture;
using mediahost::SessionFailure;
using mediahost::SessionNotice;
using testsupport::CameraOptions;
using testsupport::kCameraPassword;
using testsupport::StartCamera;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

mediahost::SessionSettings SettingsFor(const std::string& address, uint16_t port) {
  mediahost::SessionSettings settings;
  settings.library = NEWORISTRA_LIBRARY;
  settings.address = address;
  settings.port = port;
  settings.password = kCameraPassword;
  settings.framePeriodMs = 50;
  settings.networkTimeoutMs = 1000;
  return settings;
}

// A session with its provider and events, closed when it goes.
struct Hosted {
  Hosted(mediahost::SessionSettings settings) {
    auto memory = std::make_unique<gsttest::MemoryProvider>();
    provider = memory.get();
    session =
        std::make_unique<CameraSession>(std::move(settings), std::move(memory), &events, nullptr);
  }
  ~Hosted() { session->Close(); }

  // The next picture, its block given back; false when none came.
  bool NextPicture(Picture& picture) {
    if (session->WaitForPicture(picture) != CameraSession::WaitOutcome::Picture) return false;
    EXPECT_TRUE(provider->Lent(picture.block));
    provider->Consumed(picture);
    return true;
  }

  gsttest::RecordingEvents events;
  gsttest::MemoryProvider* provider = nullptr;  // the session's
  std::unique_ptr<CameraSession> session;
};

struct FormatCase {
  const char* name;
  unsigned group;
  uint32_t format;
};

class SessionPictures : public testing::TestWithParam<FormatCase> {};

// The group is left to the capability query; every picture is whole, in a
// block of the provider's with room for the end-of-image marker, and of the
// camera's size.
TEST_P(SessionPictures, ArriveWholeInTheProvidersMemoryFromTheGroupTheCameraDescribes) {
  const FormatCase& c = GetParam();
  auto camera = StartCamera(c.group, 0);
  mediahost::SessionSettings settings = SettingsFor(camera->Address(), camera->HttpPort());
  settings.videoFormat = c.format;
  Hosted hosted(settings);
  hosted.session->Start();
  for (int count = 0; count < 5; ++count) {
    Picture picture;
    ASSERT_TRUE(hosted.NextPicture(picture)) << hosted.session->Failure().text;
    EXPECT_LE(picture.length + 2, picture.block.capacity);
    const simulator::StreamFormat format = camera->CurrentFormat();
    EXPECT_EQ(picture.width, format.width);
    EXPECT_EQ(picture.height, format.height);
    if (c.format == korvel::ipcapture::kVideoFormatMotionJpeg) {
      EXPECT_EQ(picture.code, korvel::ipcapture::kFourCCJpeg);
      EXPECT_EQ(picture.block.data[0], 0xFF);
      EXPECT_EQ(picture.block.data[1], 0xD8);
    } else if (count == 0) {
      EXPECT_EQ(picture.code, korvel::ipcapture::kFourCCDivx) << "the first is a key picture";
    }
    EXPECT_EQ(picture.discont, count == 0) << count;
  }
  EXPECT_EQ(hosted.session->Group(), c.group);
  std::lock_guard<std::mutex> lock(hosted.events.mutex);
  EXPECT_TRUE(hosted.events.notices.empty()) << hosted.events.notices.front().line;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SessionPictures,
    testing::Values(FormatCase{"MotionJpegGroup1", 1, korvel::ipcapture::kVideoFormatMotionJpeg},
                    FormatCase{"Mpeg4Group2", 2, korvel::ipcapture::kVideoFormatMpeg4}),
    [](const testing::TestParamInfo<FormatCase>& param) { return param.param.name; });

// The driver's capability query exists once per process: a session that
// asks while another one's query runs waits for its turn instead of being
// refused (which would cost it a retry and a notice).
TEST(CameraSession, TwoSessionsAskingAtOnceTakeTurnsAtTheQuery) {
  auto slow = StartCamera(1, 0);
  auto other = StartCamera(1, 1);
  // The first camera answers its first probe late (as a group 1 camera
  // answers the group 2 clock page: 404), so that its query still runs when
  // the second session asks.
  simulator::HttpAnswer late = simulator::HttpAnswer::Text(404, "");
  late.delay = 1500ms;
  slow->Http().Script("/GetTime.cgi", late);
  Hosted first(SettingsFor(slow->Address(), slow->HttpPort()));
  Hosted second(SettingsFor(other->Address(), other->HttpPort()));
  first.session->Start();
  // Both queries start while the first camera is still being asked.
  ASSERT_TRUE(slow->Http().WaitForRequests(1, 5000ms));
  second.session->Start();
  Picture picture;
  ASSERT_TRUE(first.NextPicture(picture)) << first.session->Failure().text;
  ASSERT_TRUE(second.NextPicture(picture)) << second.session->Failure().text;
  for (Hosted* hosted : {&first, &second}) {
    std::lock_guard<std::mutex> lock(hosted->events.mutex);
    EXPECT_TRUE(hosted->events.notices.empty()) << hosted->events.notices.front().line;
  }
}

TEST(CameraSession, EndsAtOnceWhenTheCameraRefusesTheCredentials) {
  auto camera = StartCamera(1, 0);
  mediahost::SessionSettings settings = SettingsFor(camera->Address(), camera->HttpPort());
  settings.password = "not-the-password";
  Hosted hosted(settings);
  const Clock::time_point started = Clock::now();
  hosted.session->Start();
  Picture picture;
  ASSERT_EQ(hosted.session->WaitForPicture(picture), CameraSession::WaitOutcome::Failed);
  EXPECT_LT(SecondsSince(started), 3.0);
  const SessionFailure failure = hosted.session->Failure();
  EXPECT_EQ(failure.kind, SessionFailure::Kind::Credentials) << failure.text;
  EXPECT_EQ(failure.cause, "credentials");
  EXPECT_EQ(failure.text.find("not-the-password"), std::string::npos) << failure.text;
  std::lock_guard<std::mutex> lock(hosted.events.mutex);
  ASSERT_EQ(hosted.events.failures.size(), 1u);
  EXPECT_EQ(hosted.events.failures[0].kind, SessionFailure::Kind::Credentials);
}

// Nothing listens at the address: the session tells why each time the cause
// changes, keeps asking, and gives up once the time-out passed without a
// picture.
TEST(CameraSession, GivesUpAfterItsTimeOutWhileTheCameraStaysAway) {
  mediahost::SessionSettings settings = SettingsFor(simulator::LoopbackAddressForTest(2), 80);
  settings.timeoutMs = 1500;
  Hosted hosted(settings);
  const Clock::time_point started = Clock::now();
  hosted.session->Start();
  Picture picture;
  ASSERT_EQ(hosted.session->WaitForPicture(picture), CameraSession::WaitOutcome::Failed);
  const double took = SecondsSince(started);
  EXPECT_GE(took, 1.5);
  EXPECT_LT(took, 5.0);
  const SessionFailure failure = hosted.session->Failure();
  EXPECT_EQ(failure.kind, SessionFailure::Kind::CameraAway) << failure.text;
  EXPECT_EQ(failure.cause, "refused") << failure.text;
  std::lock_guard<std::mutex> lock(hosted.events.mutex);
  ASSERT_FALSE(hosted.events.notices.empty());
  EXPECT_EQ(hosted.events.notices[0].kind, SessionNotice::Kind::CameraAway);
  EXPECT_EQ(hosted.events.notices[0].cause, "refused");
}

// A camera that takes every request and never answers holds the capability
// query; Stop ends it (the query is terminated, its request aborted), so
// that Close needs no request's time-out, and leaves no thread of the
// library behind.
TEST(CameraSession, StopsAtOnceWhileTheCameraNeverAnswers) {
  auto camera = StartCamera(1, 0);
  camera->Http().AnswerEverything(simulator::SimulatedDigitalIo::NoAnswer());
  auto hosted = std::make_unique<Hosted>(SettingsFor(camera->Address(), camera->HttpPort()));
  hosted->session->Start();
  ASSERT_TRUE(camera->Http().WaitForRequests(1, 5000ms));
  const Clock::time_point stopping = Clock::now();
  hosted->session->Stop();
  EXPECT_LT(SecondsSince(stopping), 2.0);
  hosted.reset();  // Close
  EXPECT_LT(SecondsSince(stopping), 2.0) << "the query's request took its whole time-out";
  EXPECT_TRUE(testsupport::Eventually([] { return testsupport::LibraryThreadsAlive().empty(); }))
      << testsupport::LibraryThreadsAlive().front();
}

// The camera's inputs are told as they change, its relays and its PTZ head
// (Pelco-D on its serial port) follow the session's controls, and presets
// are kept.
TEST(CameraSession, TellsInputsAndDrivesRelaysPtzAndPresets) {
  const std::string mac = "02:00:5E:10:22:" + std::to_string(10 + ::getpid() % 80);
  simulator::SimulatedCameraOptions options = CameraOptions(1);
  options.description.macAddress = mac;
  auto camera = StartCamera(options);
  Hosted hosted(SettingsFor(camera->Address(), camera->HttpPort()));
  hosted.session->Start();
  Picture picture;
  ASSERT_TRUE(hosted.NextPicture(picture)) << hosted.session->Failure().text;
  // Every input is told once after the start, then each change.
  ASSERT_TRUE(hosted.events.WaitFor([&] { return hosted.events.inputs.size() >= 2; }, 5000ms));
  ASSERT_TRUE(camera->DigitalIo().SetInput(1, 1));
  ASSERT_TRUE(hosted.events.WaitFor(
      [&] {
        for (const auto& input : hosted.events.inputs) {
          if (input == std::make_pair(0u, korvel::ipcapture::kIOStateOn)) return true;
        }
        return false;
      },
      5000ms));

  camera->DigitalIo().ClearRelayWrites();
  EXPECT_TRUE(hosted.session->SetOutput(0, true));
  ASSERT_TRUE(camera->DigitalIo().WaitForRelayWrites(1, 5000ms));
  EXPECT_EQ(camera->DigitalIo().Relay(1), 1);

  EXPECT_EQ(hosted.session->PtzMove(1, 8), korvel::PTZ_OK);
  ASSERT_TRUE(camera->Serial().WaitForWrites(1, 5000ms));
  EXPECT_NE(camera->Serial().Writes()[0].meaning.find("right"), std::string::npos)
      << camera->Serial().Writes()[0].meaning;
  EXPECT_EQ(hosted.session->PtzStop(), korvel::PTZ_OK);
  EXPECT_EQ(hosted.session->PtzMove(10, 8), korvel::PTZ_ERR_ARGUMENT);
  EXPECT_EQ(hosted.session->StorePreset("Door"), korvel::PTZ_OK);
  EXPECT_EQ(hosted.session->GotoPreset("Door"), korvel::PTZ_OK);
  EXPECT_EQ(hosted.session->GotoPreset("Gate"), korvel::PTZ_ERR_PRESET);

  hosted.session->Close();
  EXPECT_EQ(hosted.session->PtzStop(), korvel::PTZ_ERR_FAILED);
  EXPECT_FALSE(hosted.session->SetOutput(0, false));
  std::string digits;
  for (const char c : mac) {
    if (c != ':') digits += c;
  }
  std::remove((mediahost::DriverFile::OwnFolder() + "Pixord_" + digits + ".preset").c_str());
}

}  // namespace
