// The library's trace: the most detailed messages, each topic thinned out on a
// counter of its own, and what a stream's life sends through the host's
// debug receiver: HTTP request lines with their status, RTSP request and
// answer lines, the session's start and end, and never a credential.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/DebugMessage.h"
#include "common/Trace.h"
#include "simulator/SimulatedCamera.h"
#include "tests/support/CameraHost.h"
#include "tests/support/RecordingDebugReceiver.h"

namespace {

using korvel::CTrace;
using korvel::TraceTopic;
using namespace simulator;
using namespace testsupport;
using namespace std::chrono_literals;

TEST(Trace, EachTopicIsThinnedOutOnItsOwnAndFailuresKeepTheirThrottle) {
  RecordingDebugReceiver sink;
  CTrace trace(&sink);
  for (int i = 1; i <= 40; ++i) {
    trace.Send(TraceTopic::Http, "http %d", i);
  }
  trace.Send(TraceTopic::Rtsp, "rtsp %d", 1);

  std::vector<std::string> texts;
  for (const auto& entry : sink.Records()) {
    EXPECT_EQ(entry.level, kLevelTrace);
    texts.push_back(entry.text);
  }
  // 1 to 14 pass, then 16 and 32 (the report rule); the other topic's first.
  std::vector<std::string> expected;
  for (int i = 1; i <= 14; ++i) expected.push_back("http " + std::to_string(i));
  expected.insert(expected.end(), {"http 16", "http 32", "rtsp 1"});
  EXPECT_EQ(texts, expected);
  EXPECT_TRUE(sink.ShouldReport()) << "the trace must not use the failures' counter";
}

TEST(Trace, FinishedTextIsNotAFormatAgain) {
  RecordingDebugReceiver sink;
  CTrace trace(&sink);
  trace.Send(TraceTopic::Http, "%s", "GET /page?x=%41%n");
  ASSERT_EQ(sink.Records().size(), 1u);
  EXPECT_EQ(sink.Records()[0].text, "GET /page?x=%41%n");
}

// Distinctive enough that finding it in a message can only mean that the password was written
// there.
constexpr const char* kPassword = "Tr4ce-s3cret";

struct TraceCase {
  const char* name;
  unsigned group;
  // Trace lines in this order, each given by the parts it holds.
  std::vector<std::vector<std::string>> expected;
};

// GoogleTest finds this by argument type, so it must stay in the same namespace as TraceCase.
// Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const TraceCase& c, std::ostream* out) { *out << c.name; }

class StreamTrace : public ::testing::TestWithParam<TraceCase> {};

TEST_P(StreamTrace, TellsTheRequestsAndTheSessionAndNoCredential) {
  SimulatedCameraOptions options;
  options.description.group = GetParam().group;
  options.description.password = kPassword;
  SimulatedCamera camera(options);
  ASSERT_TRUE(camera.Start()) << camera.Error();
  CameraHost host(camera, kPassword, 1);
  host.deliverTrace = true;
  ASSERT_TRUE(host.OpenAndStream(352, 240, 100, 60));
  ASSERT_TRUE(host.sink.WaitForDeliveries(1, 20s));
  ASSERT_TRUE(host.Capture().StopStream(0));
  host.Close();

  std::vector<std::string> traces;
  for (const DebugRecord& record : host.debug.Records()) {
    EXPECT_EQ(record.text.find(kPassword), std::string::npos) << record.text;
    EXPECT_EQ(record.text.find("Authorization"), std::string::npos) << record.text;
    if (record.level == kLevelTrace) {
      traces.push_back(record.text);
    }
  }
  auto holds = [](const std::string& line, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
      if (line.find(part) == std::string::npos) return false;
    }
    return true;
  };
  size_t next = 0;
  for (const std::vector<std::string>& parts : GetParam().expected) {
    while (next < traces.size() && !holds(traces[next], parts)) {
      ++next;
    }
    ASSERT_LT(next, traces.size()) << "no trace with \"" << parts.front() << "\" in its place";
    ++next;
  }
}

// The groups differ in the path of the HTTP request and in the RTSP address. Group 2 lists no
// PAUSE, but that does not prove that none is sent, since unmatched lines are skipped.
INSTANTIATE_TEST_SUITE_P(
    Groups, StreamTrace,
    ::testing::Values(TraceCase{"Group1",
                                1,
                                {{"HTTP GET ", " /multimedia.cgi?action=apply&", ": status 200"},
                                 {"RTSP DESCRIBE rtsp://", "/object.sdp RTSP/1.0: RTSP/1.0 200 OK"},
                                 {"RTSP SETUP rtsp://",
                                  "/object.sdp/trackID=0 RTSP/1.0: RTSP/1.0 200"},
                                 {"RTSP PLAY rtsp://", ": RTSP/1.0 200"},
                                 {"stream 0: session ", " playing, RTP port 3556, RTCP port 3557"},
                                 {"stream 0: session ", " ending"},
                                 {"RTSP PAUSE rtsp://"},
                                 {"RTSP TEARDOWN rtsp://"}}},
                      TraceCase{"Group2",
                                2,
                                {{"HTTP GET ", " /SetMultimedia.cgi?", ": status 200"},
                                 {"RTSP DESCRIBE rtsp://", ":554/ RTSP/1.0: RTSP/1.0 200"},
                                 {"RTSP SETUP rtsp://"},
                                 {"RTSP PLAY rtsp://"},
                                 {"stream 0: session ", " playing, RTP port 3556, RTCP port 3557"},
                                 {"stream 0: session ", " ending"},
                                 {"RTSP TEARDOWN rtsp://"}}}),
    [](const ::testing::TestParamInfo<TraceCase>& param) { return std::string(param.param.name); });

TEST(HttpTrace, SaysWhyARequestFailed) {
  SimulatedCameraOptions options;
  options.description.password = kPassword;
  SimulatedCamera camera(options);
  ASSERT_TRUE(camera.Start()) << camera.Error();
  CameraHost host(camera, kPassword, 1);
  host.deliverTrace = true;
  host.settings.port = 1;  // nothing listens there
  ASSERT_TRUE(host.OpenAndStream(352, 240, 100, 60));
  EXPECT_TRUE(host.debug.WaitFor(":1 /multimedia.cgi?", 10000));
  EXPECT_FALSE(host.debug.Containing(": connection refused").empty());
  host.Close();
}

// A host that did not ask for the trace hears of none of it, from any
// subsystem: only failures and notices reach it.
TEST(Trace, ReachesNoHostThatDidNotAskForIt) {
  SimulatedCameraOptions options;
  options.description.password = kPassword;
  SimulatedCamera camera(options);
  ASSERT_TRUE(camera.Start()) << camera.Error();
  CameraHost host(camera, kPassword, 1);
  ASSERT_TRUE(host.OpenAndStream(352, 240, 100, 60));
  ASSERT_TRUE(host.sink.WaitForDeliveries(3, 20s));
  ASSERT_TRUE(host.Capture().StopStream(0));
  host.Close();
  const std::vector<DebugRecord> records = host.debug.Records();
  EXPECT_FALSE(records.empty());
  for (const DebugRecord& record : records) {
    EXPECT_LT(record.level, kLevelTrace) << record.text;
  }
}

// The RTP figures of a stream whose every second picture cannot be whole:
// the last line, at the session's end, counts them.
TEST(RtpTrace, CountsThePacketsAndThePicturesDroppedAsIncomplete) {
  SimulatedCameraOptions options;
  options.description.password = kPassword;
  SimulatedCamera camera(options);
  ASSERT_TRUE(camera.Start()) << camera.Error();
  camera.SetJpegFault(JpegFault::UnknownType);
  CameraHost host(camera, kPassword, 1);
  host.deliverTrace = true;
  ASSERT_TRUE(host.OpenAndStream(352, 240, 100, 60));
  ASSERT_TRUE(host.sink.WaitForDeliveries(3, 20s));
  ASSERT_TRUE(host.Capture().StopStream(0));
  const size_t delivered = host.sink.DeliveredCount();

  const std::vector<DebugRecord> figures = host.debug.Containing("stream 0: RTP packets ");
  ASSERT_FALSE(figures.empty());
  unsigned long long packets = 0, gaps = 0, dropped = 0;
  ASSERT_EQ(std::sscanf(figures.back().text.c_str(),
                        "stream 0: RTP packets %llu, sequence gaps %llu, pictures dropped as "
                        "incomplete %llu",
                        &packets, &gaps, &dropped),
            3)
      << figures.back().text;
  EXPECT_EQ(figures.back().level, kLevelTrace);
  EXPECT_EQ(gaps, 0u);
  EXPECT_GE(packets, 2 * delivered);
  // Every second picture is broken; the first may also come in halfway.
  EXPECT_GE(dropped + 1, delivered);
  EXPECT_LE(dropped, delivered + 2);
}

}  // namespace
