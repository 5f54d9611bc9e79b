/*
 * Runs korvel::Utils::SendRequest against a simulated camera and checks its three results
 * together: the return value, the response buffer and the report given to the debug sink. Each
 * exchange scripts the camera's answer first, then makes a request object and sends it. A table
 * covers statuses, chunk sizes and cut or oversized bodies; separate tests cover a huge body and a
 * request that cannot be sent. A body that was read ends in a NUL, while a failure before the body
 * leaves the buffer empty.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "http/HttpRequest.h"
#include "http/Utils.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/SimulatedHttpCamera.h"
#include "tests/support/RecordingDebugReceiver.h"

namespace {

using simulator::HttpAnswer;
using simulator::SimulatedHttpCamera;

class UtilsSendRequestTest : public ::testing::Test {
protected:
  // A fatal assertion here makes GoogleTest skip the test body, so no test runs against a camera
  // that did not start.
  void SetUp() override { ASSERT_TRUE(camera_.Start()); }

  // The host as the status and incorrect-response reports spell it; the port is known only from
  // the running camera.
  std::string Host() const {
    return "host " + camera_.Address() + ":" + std::to_string(camera_.Port());
  }

  // GoogleTest builds a new fixture for each test, so scripted answers and the count of generated
  // bytes do not carry over from one test to the next.
  simulator::SimulatedHttpCamera camera_;
};

TEST_F(UtilsSendRequestTest, ChecksTheStatusReadsTheBodyAndReportsFailures) {
  enum Message { kNone, kStatus, kIncorrect };
  struct Case {
    const char* name;
    simulator::HttpAnswer answer;
    bool readBody;
    // 0 asks for no particular status: in the table 200 and 204 then pass, while 302, 401 and 404
    // fail. With 201 given, a plain 200 fails.
    int32_t expectedStatus;
    uint32_t chunkSize;
    bool succeeds;
    std::string response;  // as the buffer holds it, NUL included
    Message message;
  };
  // Announces 1000 bytes but drops the connection after 100. The case expects success with those
  // 100 bytes and the NUL, so a shortened body is not reported as a failure.
  simulator::HttpAnswer cut = simulator::HttpAnswer::Text(200, std::string(1000, 'c'));
  cut.drop = simulator::HttpAnswer::Drop::AfterBodyBytes;
  cut.dropAfterBytes = 100;
  simulator::HttpAnswer atLimit;
  atLimit.generatedBodyBytes = korvel::Utils::kMaxResponseBytes;
  simulator::HttpAnswer overLimit;
  overLimit.generatedBodyBytes = korvel::Utils::kMaxResponseBytes + 1;
  const std::string body20k(20000, 'b');
  const std::string nul(1, '\0');

  // Wanting the body decides how an empty answer counts: the same 204 succeeds when the body is
  // not read, but is an incorrect response when it is. A refused status leaves no NUL, since
  // reading never began. With chunks of 8096, the 20000-byte body needs at least three reads (8096
  // + 8096 + 3808).
  const Case cases[] = {
      {"204 without body read", simulator::HttpAnswer::Text(204, ""), false, 0, 8096, true, "",
       kNone},
      {"204 with body read", simulator::HttpAnswer::Text(204, ""), true, 0, 8096, false, nul,
       kIncorrect},
      {"200 with body", simulator::HttpAnswer::Text(200, "abc"), true, 0, 8096, true, "abc" + nul,
       kNone},
      {"body not wanted", simulator::HttpAnswer::Text(200, "abc"), false, 0, 8096, true, "", kNone},
      {"200 expected 201", simulator::HttpAnswer::Text(200, "abc"), true, 201, 8096, false, "",
       kStatus},
      {"201 expected 201", simulator::HttpAnswer::Text(201, "made"), true, 201, 8096, true,
       "made" + nul, kNone},
      {"404", simulator::HttpAnswer::Text(404, "no"), true, 0, 8096, false, "", kStatus},
      {"302", simulator::HttpAnswer::Text(302, "moved"), true, 0, 8096, false, "", kStatus},
      {"401", simulator::HttpAnswer::Text(401, "no"), false, 0, 8096, false, "", kStatus},
      {"empty 200 body", simulator::HttpAnswer::Text(200, ""), true, 0, 8096, false, nul,
       kIncorrect},
      {"many chunks", simulator::HttpAnswer::Text(200, body20k), true, 0, 8096, true, body20k + nul,
       kNone},
      {"one-byte chunks", simulator::HttpAnswer::Text(200, "xyz"), true, 0, 1, true, "xyz" + nul,
       kNone},
      {"cut mid-body", cut, true, 0, 8096, true, std::string(100, 'c') + nul, kNone},
      {"over the size limit", overLimit, true, 0, 8096, false, nul, kIncorrect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera_.Script("/page.cgi", c.answer);
    Web::HttpRequest request(camera_.Address().c_str(), camera_.Port(), "admin", "secret", 2000, 16,
                             0);
    testsupport::RecordingDebugReceiver sink;
    std::vector<char> response(3, 'z');  // emptied first
    EXPECT_EQ(korvel::Utils::SendRequest(request, "page.cgi", response, &sink, c.readBody,
                                         c.expectedStatus, c.chunkSize),
              c.succeeds);
    EXPECT_EQ(std::string(response.begin(), response.end()), c.response);
    const auto entries = sink.Records();
    if (c.message == kNone) {
      EXPECT_TRUE(entries.empty());
      continue;
    }
    // Fatal, because the lines below index the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 1);
    if (c.message == kStatus) {
      EXPECT_EQ(entries[0].text, "korvel::Utils::SendRequest: " + Host() +
                                     " sent does not process request \"page.cgi\", status code = " +
                                     std::to_string(c.answer.status));
    } else {
      EXPECT_EQ(entries[0].text,
                "korvel::Utils::SendRequest: incorrect response for request "
                "\"page.cgi\" from " +
                    Host());
    }
  }

  // The largest body kept is kept whole.
  camera_.Script("/page.cgi", atLimit);
  Web::HttpRequest request(camera_.Address().c_str(), camera_.Port(), "admin", "secret", 2000, 16,
                           0);
  std::vector<char> response;
  ASSERT_TRUE(korvel::Utils::SendRequest(request, "page.cgi", response, nullptr, true, 0, 8096));
  // The extra byte is the NUL, which does not count towards the limit: a body of exactly
  // kMaxResponseBytes passes, and one byte more fails in the table above.
  ASSERT_EQ(response.size(), korvel::Utils::kMaxResponseBytes + 1);
  // Checking the last body byte shows that the end of the body arrived in its place, which the
  // size alone would not.
  EXPECT_EQ(response[korvel::Utils::kMaxResponseBytes - 1],
            simulator::HttpAnswer::GeneratedByte(korvel::Utils::kMaxResponseBytes - 1));
  EXPECT_EQ(response.back(), '\0');
}

TEST_F(UtilsSendRequestTest, HugeBodyFailsAfterTheLimitWithoutReadingTheRest) {
  simulator::HttpAnswer huge;
  // 8 GiB; the 64-bit operand is needed because the shift would overflow a 32-bit int.
  huge.generatedBodyBytes = uint64_t{8} << 30;
  camera_.Script("/huge.cgi", huge);
  Web::HttpRequest request(camera_.Address().c_str(), camera_.Port(), "admin", "secret", 2000, 16,
                           0);
  std::vector<char> response;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(korvel::Utils::SendRequest(request, "huge.cgi", response, nullptr, true, 0, 8096));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(response, std::vector<char>(1, '\0'));
  // 64 MiB is 1/128 of the body. The bound is loose because the camera can send bytes into the
  // socket buffers that the client never reads.
  EXPECT_LT(camera_.GeneratedBytesSent(), uint64_t{64} << 20);
}

TEST(UtilsSendRequestWithoutServer, UnsentRequestIsCountedAtLevel4) {
  const std::string address = simulator::LoopbackAddressForTest(3);
  // This test starts no camera, so the request is expected to fail before there is any status to
  // judge.
  Web::HttpRequest request(address.c_str(), 9, "admin", "secret", 2000, 16, 0);
  testsupport::RecordingDebugReceiver sink;
  std::vector<char> response;
  EXPECT_FALSE(korvel::Utils::SendRequest(request, "time.cgi?action=retrieve", response, &sink,
                                          true, 0, 8096));
  EXPECT_TRUE(response.empty());  // no body was read, so no NUL either
  const auto entries = sink.Records();
  ASSERT_EQ(entries.size(), 1u);
  // Level 4 sets an unsent request apart from the level 1 reports of an answer that came but was
  // refused.
  EXPECT_EQ(entries[0].level, 4);
  EXPECT_EQ(entries[0].text,
            "korvel::Utils::SendRequest: can not send request "
            "\"time.cgi?action=retrieve\" to host " +
                address + ":9");
  // Without a sink nothing is reported, and nothing breaks.
  EXPECT_FALSE(korvel::Utils::SendRequest(request, "time.cgi?action=retrieve", response, nullptr,
                                          true, 0, 8096));
}

}  // namespace
