/*
 * Exercises Web::HttpRequest against a simulated camera on a loopback address. A test typically
 * scripts a page on the camera, sends with SendRequest, drains the answer through ReadData, and
 * then compares what the client reported with what the camera recorded: requests, headers and
 * number of connections. SendRequest returning true means that an answer's head arrived, whatever
 * its status; failures in the body show up later, in ReadData. The connection counts depend on
 * bodies being read to their end, since an answer abandoned midway costs the next request a new
 * connection. The last test runs without a camera and covers hosts that cannot be reached or are
 * not accepted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http/HttpRequest.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/SimulatedHttpCamera.h"

namespace {

using simulator::HttpAnswer;
using simulator::SimulatedHttpCamera;
using Clock = std::chrono::steady_clock;

// Several tests expect a result within 1500 ms. That bound must stay below this timeout, or a
// client that merely waited the timeout out would pass them too.
constexpr uint32_t kTimeoutMs = 2000;
constexpr const char* kClockPage = "time.cgi?action=retrieve";
// The same page as the camera records it: the client puts the missing slash in front.
constexpr const char* kClockTarget = "/time.cgi?action=retrieve";

// Measured on the steady clock, so a change of the system time cannot disturb the bounds;
// fractions of a millisecond are cut off.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// On failure the body still holds what arrived before it, which lets a test check a partly
// delivered answer.
struct BodyRead {
  std::string body;
  bool failed = false;
};

// Reads with ReadData until it reports 0 bytes or fails.
BodyRead ReadWholeBody(Web::HttpRequest& request, uint32_t chunk = 4096) {
  BodyRead result;
  std::vector<char> buffer(chunk);
  for (;;) {
    uint32_t read = 0;
    // A false return is a broken transfer, while true with 0 bytes is the regular end; the two
    // must stay apart, or a cut body would look complete.
    if (!request.ReadData(buffer.data(), chunk, read)) {
      result.failed = true;
      return result;
    }
    if (read == 0) return result;
    result.body.append(buffer.data(), read);
  }
}

// GoogleTest builds a new fixture for each test, so every test has its own camera: counts start at
// zero and scripted pages do not carry over.
class HttpRequestTest : public ::testing::Test {
protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs against a camera
  // that did not start.
  void SetUp() override { ASSERT_TRUE(camera_.Start()); }

  // Reads the camera's address and port at the time of the call, so it belongs after SetUp. The
  // request connects only when something is sent: the tests of refused paths count 0 connections
  // after making one.
  std::unique_ptr<Web::HttpRequest> MakeRequest(uint32_t timeoutMs = kTimeoutMs,
                                                const char* password = "secret") {
    return std::make_unique<Web::HttpRequest>(camera_.Address().c_str(), camera_.Port(), "admin",
                                              password, timeoutMs, 16, 0);
  }

  simulator::SimulatedHttpCamera camera_;
};

// Each body is read to its end before the next send, which leaves the connection reusable: 6
// requests, 1 connection.
TEST_F(HttpRequestTest, KeepsOneConnectionForSeveralRequests) {
  auto request = MakeRequest();
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(request->SendRequest("GET", kClockPage, false)) << "request " << i;
    EXPECT_EQ(request->GetStatusCode(), 200);
    const BodyRead read = ReadWholeBody(*request);
    EXPECT_FALSE(read.failed);
    EXPECT_NE(read.body.find("servertime=12:00:00"), std::string::npos);
  }
  EXPECT_EQ(camera_.CountRequests(kClockTarget), 6u);
  EXPECT_EQ(camera_.ConnectionCount(), 1u);
}

// Credentials go out unasked with the first request, and a path that already starts with a slash
// does not get a second one.
TEST_F(HttpRequestTest, FirstRequestCarriesBasicCredentialsAndTheTargetGetsOneSlash) {
  auto request = MakeRequest();
  ASSERT_TRUE(request->SendRequest("GET", kClockPage, false));
  EXPECT_EQ(request->GetStatusCode(), 200);
  ReadWholeBody(*request);
  ASSERT_TRUE(request->SendRequest("GET", "/gpio.cgi?action=retrieve", false));
  ReadWholeBody(*request);

  const auto requests = camera_.Requests();
  ASSERT_EQ(requests.size(), 2u);  // no 401 round trip before the first
  EXPECT_EQ(requests[0].Header("Authorization"),
            simulator::SimulatedHttpCamera::BasicAuthorization("admin", "secret"));
  EXPECT_TRUE(requests[0].authorised);
  EXPECT_EQ(requests[0].Header("User-Agent"), "Korvel_HttpRequest");
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, kClockTarget);
  EXPECT_EQ(requests[1].target, "/gpio.cgi?action=retrieve");
}

TEST_F(HttpRequestTest, EmptyCredentialsAreStillSent) {
  // This constructor takes no host or credentials; the setters must supply the host before the
  // first send, because later changes no longer redirect the object.
  Web::HttpRequest request(5000, 16, 0);
  request.SetHost(camera_.Address().c_str());
  request.SetPort(camera_.Port());
  request.SetUserName(nullptr);
  request.SetPassword("");
  // The send succeeds although the camera rejects the credentials: a 401 is an answer like any
  // other.
  ASSERT_TRUE(request.SendRequest("GET", kClockPage, false));
  EXPECT_EQ(request.GetStatusCode(), 401);
  ASSERT_EQ(camera_.Requests().size(), 1u);
  EXPECT_EQ(camera_.Requests()[0].Header("Authorization"), "Basic Og==");
}

// The client reports the 401 and leaves it there; a second request on the camera would mean that
// it had tried to authenticate again.
TEST_F(HttpRequestTest, WrongPasswordGets401WithoutRetry) {
  auto request = MakeRequest(kTimeoutMs, "wrong");
  ASSERT_TRUE(request->SendRequest("GET", kClockPage, false));
  EXPECT_EQ(request->GetStatusCode(), 401);
  EXPECT_EQ(ReadWholeBody(*request).body, "401 Unauthorized");
  EXPECT_EQ(camera_.Requests().size(), 1u);
}

TEST_F(HttpRequestTest, StatusCodesArriveAsSent) {
  struct Case {
    int status;
    std::string body;
  };
  // The 204 has no body, so its read must end at once instead of waiting for bytes. All five
  // answers share one connection, so a body ended at the wrong place would also spoil the status
  // that follows it.
  const Case cases[] = {{204, ""}, {401, "denied"}, {404, "no page"}, {500, "broken"}, {200, "ok"}};
  auto request = MakeRequest();
  for (const Case& c : cases) {
    camera_.Script("/page.cgi", simulator::HttpAnswer::Text(c.status, c.body));
    ASSERT_TRUE(request->SendRequest("GET", "page.cgi", false)) << c.status;
    EXPECT_EQ(request->GetStatusCode(), c.status);
    const BodyRead read = ReadWholeBody(*request);
    EXPECT_FALSE(read.failed) << c.status;
    EXPECT_EQ(read.body, c.body) << c.status;
  }
  EXPECT_EQ(camera_.ConnectionCount(), 1u);
}

TEST_F(HttpRequestTest, HostChangeAfterTheFirstRequestIsIgnored) {
  simulator::SimulatedHttpCamera other(simulator::CameraDescription(), 1);
  ASSERT_TRUE(other.Start());
  // Were both cameras at one address, the check that the second received nothing would rest on the
  // port alone.
  ASSERT_NE(other.Address(), camera_.Address());

  auto request = MakeRequest();
  ASSERT_TRUE(request->SendRequest("GET", kClockPage, false));
  ReadWholeBody(*request);
  request->SetHost(other.Address().c_str());
  request->SetPort(other.Port());
  // The getters return the new values even though requests keep going to the first camera, so they
  // do not tell where the object is connected.
  EXPECT_EQ(request->GetHost(), other.Address());
  EXPECT_EQ(request->GetPort(), other.Port());
  ASSERT_TRUE(request->SendRequest("GET", kClockPage, false));
  ReadWholeBody(*request);

  EXPECT_EQ(camera_.CountRequests(kClockTarget), 2u);
  EXPECT_TRUE(other.Requests().empty());
}

// A request that gets no answer leaves the last status in place, here 404, so callers must look at
// SendRequest's result before trusting GetStatusCode.
TEST_F(HttpRequestTest, FailedRequestKeepsThePreviousStatus) {
  auto request = MakeRequest(500);
  camera_.Script("/missing.cgi", simulator::HttpAnswer::Text(404, "no"));
  ASSERT_TRUE(request->SendRequest("GET", "missing.cgi", false));
  ASSERT_EQ(request->GetStatusCode(), 404);

  simulator::HttpAnswer dropped;
  dropped.drop = simulator::HttpAnswer::Drop::BeforeHead;
  camera_.Script("/dropped.cgi", dropped);
  EXPECT_FALSE(request->SendRequest("GET", "dropped.cgi", false));
  EXPECT_EQ(request->GetStatusCode(), 404);
  // Starts at 1 so that the 0 expected below proves ReadData resets the count even when it fails.
  uint32_t read = 1;
  char byte = 0;
  EXPECT_FALSE(request->ReadData(&byte, 1, read));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(request->QueryDataAvailable(), 0u);

  // The object goes on working after the failure.
  ASSERT_TRUE(request->SendRequest("GET", kClockPage, false));
  EXPECT_EQ(request->GetStatusCode(), 200);
}

// A camera closes an idle kept-alive connection when it likes; when it does
// so just as the next request goes out, that request meets a dead connection
// and no answer. Such a request goes out once more, on a fresh connection. A
// request dropped on a fresh connection is not sent again.
TEST_F(HttpRequestTest, RequestDroppedOnAKeptConnectionIsSentOnceMoreOnAFreshOne) {
  constexpr const char* kTarget = "/sometimes.cgi";
  // The page's callback runs while the test waits inside SendRequest, so the two share these
  // counters as atomics.
  std::atomic<int> seen{0};
  std::atomic<int> dropFrom{1};   // requests from this number on are dropped
  std::atomic<int> dropUntil{2};  // and before this one
  camera_.SetPage(kTarget, [&](const simulator::ReceivedRequest&) {
    // Numbers start at 0. With the window 1 to 2, request 0 is answered, 1 is dropped and 2, the
    // repeat, is answered: 3 seen in total, over 2 connections.
    const int number = seen++;
    simulator::HttpAnswer answer = simulator::HttpAnswer::Text(200, "ok");
    if (number >= dropFrom && number < dropUntil)
      answer.drop = simulator::HttpAnswer::Drop::BeforeHead;
    return answer;
  });
  auto request = MakeRequest();
  ASSERT_TRUE(request->SendRequest("GET", "sometimes.cgi", false));
  EXPECT_EQ(ReadWholeBody(*request).body, "ok");
  // The second request is dropped on the kept connection: its second try
  // is answered.
  ASSERT_TRUE(request->SendRequest("GET", "sometimes.cgi", false));
  EXPECT_EQ(request->GetStatusCode(), 200);
  EXPECT_EQ(ReadWholeBody(*request).body, "ok");
  EXPECT_EQ(seen.load(), 3);
  EXPECT_EQ(camera_.ConnectionCount(), 2u);

  // A fresh client's first request, dropped, fails after one try.
  dropFrom = 3;
  // The window covers numbers 3 and 4, so a wrongly repeated request would be dropped as well and
  // counted: seen would reach 5 instead of 4.
  dropUntil = 5;
  auto fresh = MakeRequest();
  EXPECT_FALSE(fresh->SendRequest("GET", "sometimes.cgi", false));
  EXPECT_EQ(seen.load(), 4);
}

TEST_F(HttpRequestTest, PathsThatCouldSplitTheRequestAreRefusedUnsent) {
  // A space ends the target in an HTTP request line and a line break ends the line itself; the tab
  // and the delete character are control characters and are refused with them.
  const std::vector<std::string> paths = {"gpio.cgi?x=1 HTTP/1.1", "gpio.cgi\r\nX-Injected: 1",
                                          "gpio.cgi?a=\n", "gpio.cgi?\x7f", "gpio.cgi?a=\t"};
  auto request = MakeRequest();
  for (const std::string& path : paths) {
    EXPECT_FALSE(request->SendRequest("GET", path.c_str(), false)) << path;
  }
  EXPECT_FALSE(request->SendRequest("GET", nullptr, false));
  // The method and the extra headers are checked like the path. A lone line feed between headers
  // is refused, while the CR LF pair used further down is accepted.
  EXPECT_FALSE(request->SendRequest("GET\r\nX: y", "gpio.cgi", false));
  EXPECT_FALSE(request->SendRequest(u"X-Extra: 1\nInjected: 2", "GET", "gpio.cgi", false));
  EXPECT_TRUE(camera_.Requests().empty());
  // Zero connections shows that the check comes before connecting, not just before sending.
  EXPECT_EQ(camera_.ConnectionCount(), 0u);

  // Extra header lines well formed go out.
  ASSERT_TRUE(request->SendRequest(u"X-One: 1\r\nX-Two: 2", "GET", "gpio.cgi", false));
  ASSERT_EQ(camera_.Requests().size(), 1u);
  EXPECT_EQ(camera_.Requests()[0].Header("X-One"), "1");
  EXPECT_EQ(camera_.Requests()[0].Header("X-Two"), "2");
}

TEST_F(HttpRequestTest, PathsWithBytesBeyondAsciiAreRefusedUnsent) {
  auto request = MakeRequest();
  // Covers a two-byte UTF-8 character and both ends of the range beyond ASCII, 0x80 and 0xFF.
  // Callers have to percent-encode such characters themselves.
  for (const char* path : {"gpio.cgi?name=caf\xc3\xa9", "gpio.cgi?\x80", "\xff.cgi"}) {
    EXPECT_FALSE(request->SendRequest("GET", path, false)) << path;
  }
  EXPECT_TRUE(camera_.Requests().empty());
  EXPECT_EQ(camera_.ConnectionCount(), 0u);
  // The last printable byte still goes out.
  ASSERT_TRUE(request->SendRequest("GET", "gpio.cgi?a=~", false));
  ASSERT_EQ(camera_.Requests().size(), 1u);
  EXPECT_EQ(camera_.Requests()[0].target, "/gpio.cgi?a=~");
}

TEST_F(HttpRequestTest, SlowHeadWithinTheTimeoutArrives) {
  simulator::HttpAnswer slow = simulator::HttpAnswer::Text(200, "late but fine");
  slow.delay = std::chrono::milliseconds(400);
  camera_.Script("/slow.cgi", slow);
  auto request = MakeRequest(3000);
  const auto start = Clock::now();
  ASSERT_TRUE(request->SendRequest("GET", "slow.cgi", false));
  // The camera holds its answer for 400 ms; the 50 ms of slack allows for timer differences while
  // still proving that the client waited.
  EXPECT_GE(MsSince(start), 350);
  EXPECT_EQ(ReadWholeBody(*request).body, "late but fine");
}

TEST_F(HttpRequestTest, ServerThatNeverAnswersCostsTheTimeout) {
  simulator::HttpAnswer never = simulator::HttpAnswer::Text(200, "never");
  // Far longer than the 600 ms timeout, so only the client's own limit can end the wait.
  never.delay = std::chrono::minutes(5);
  camera_.Script("/never.cgi", never);
  auto request = MakeRequest(600);
  const auto start = Clock::now();
  EXPECT_FALSE(request->SendRequest("GET", "never.cgi", false));
  const long long elapsed = MsSince(start);
  EXPECT_GE(elapsed, 550);
  EXPECT_LT(elapsed, 3000);
  // No answer ever reached this object, so the status is still its initial 0; after an earlier
  // answer, that one's status would remain.
  EXPECT_EQ(request->GetStatusCode(), 0);
}

TEST_F(HttpRequestTest, EndlessResponseHeadIsRefused) {
  simulator::HttpAnswer bloated = simulator::HttpAnswer::Text(200, "body");
  // 64 headers of 16 KiB each make a head of more than 1 MiB, which the client must give up on
  // before its timeout.
  for (int i = 0; i < 64; ++i) {
    bloated.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(16 * 1024, 'h'));
  }
  camera_.Script("/bloated.cgi", bloated);
  auto request = MakeRequest();
  const auto start = Clock::now();
  EXPECT_FALSE(request->SendRequest("GET", "bloated.cgi", false));
  EXPECT_LT(MsSince(start), 1500);
  // The next request is not disturbed by what is left of that answer.
  ASSERT_TRUE(request->SendRequest("GET", kClockPage, false));
  EXPECT_EQ(request->GetStatusCode(), 200);
}

TEST_F(HttpRequestTest, ConnectionClosedMidBodyFailsTheReadAfterWhatArrived) {
  simulator::HttpAnswer cut = simulator::HttpAnswer::Text(200, std::string(5000, 'x'));
  cut.drop = simulator::HttpAnswer::Drop::AfterBodyBytes;
  // The answer is built for 5000 bytes but the connection closes after 1200. With reads of at most
  // 512 bytes it takes at least three to collect them before the failure is reported.
  cut.dropAfterBytes = 1200;
  camera_.Script("/cut.cgi", cut);
  auto request = MakeRequest();
  const auto start = Clock::now();
  ASSERT_TRUE(request->SendRequest("GET", "cut.cgi", false));
  EXPECT_EQ(request->GetStatusCode(), 200);
  const BodyRead read = ReadWholeBody(*request, 512);
  EXPECT_TRUE(read.failed);
  EXPECT_EQ(read.body, std::string(1200, 'x'));
  EXPECT_LT(MsSince(start), 1500);  // the close is noticed, not waited out
}

TEST_F(HttpRequestTest, BodyLargerThanTheBufferArrivesWholeThroughBothReadStyles) {
  simulator::HttpAnswer big;
  // The odd 17 bytes beyond 1 MiB keep the body from ending on a round buffer boundary.
  big.generatedBodyBytes = 1024 * 1024 + 17;
  camera_.Script("/big.cgi", big);
  auto request = MakeRequest();

  ASSERT_TRUE(request->SendRequest("GET", "big.cgi", false));
  const BodyRead read = ReadWholeBody(*request, 8096);
  ASSERT_FALSE(read.failed);
  ASSERT_EQ(read.body.size(), big.generatedBodyBytes);
  // The step is no multiple of the 8096-byte chunk, so the samples fall at shifting positions
  // within the chunks and would reveal lost or repeated data.
  for (std::size_t i = 0; i < read.body.size(); i += 4099) {
    ASSERT_EQ(read.body[i], simulator::HttpAnswer::GeneratedByte(i)) << i;
  }

  // One byte, then as much as is reported available.
  ASSERT_TRUE(request->SendRequest("GET", "big.cgi", false));
  std::string body(1, '\0');
  uint32_t got = 0;
  ASSERT_TRUE(request->ReadData(&body[0], 1, got));
  ASSERT_EQ(got, 1u);
  // Zero is taken as the end of the body, so QueryDataAvailable has to wait for data still on its
  // way; a zero between two arrivals would end the loop early and fail the size check.
  for (uint32_t available = request->QueryDataAvailable(); available != 0;
       available = request->QueryDataAvailable()) {
    const std::size_t at = body.size();
    // Resizing may move the string's memory, so the address to read into is taken only afterwards.
    body.resize(at + available);
    ASSERT_TRUE(request->ReadData(&body[at], available, got));
    ASSERT_EQ(got, available);  // what is reported available is there to read
  }
  EXPECT_EQ(body.size(), big.generatedBodyBytes);
  EXPECT_EQ(body.back(), simulator::HttpAnswer::GeneratedByte(big.generatedBodyBytes - 1));
}

TEST_F(HttpRequestTest, HugeBodyThatIsNotReadStaysOutOfMemory) {
  simulator::HttpAnswer huge;
  // The 64-bit operand is needed: 4 shifted by 30 does not fit into 32 bits.
  huge.generatedBodyBytes = uint64_t{4} << 30;  // 4 GiB
  camera_.Script("/huge.cgi", huge);
  auto request = MakeRequest();
  ASSERT_TRUE(request->SendRequest("GET", "huge.cgi", false));

  // Without reads the server soon cannot send more: the client pauses.
  uint64_t sent = camera_.GeneratedBytesSent();
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint64_t now = camera_.GeneratedBytesSent();
    // Two equal samples 300 ms apart count as stalled; the deadline ends the loop should the
    // server never stop sending.
    if (now == sent || Clock::now() > deadline) break;
    sent = now;
  }
  // 64 MiB leaves room for buffers on both sides and is still a small part of the 4 GiB.
  EXPECT_LT(camera_.GeneratedBytesSent(), uint64_t{64} << 20);

  // A few reads go on from where the body stands; the rest is abandoned by
  // the next request, which gets a connection of its own.
  std::vector<char> buffer(4096);
  uint64_t offset = 0;
  // 64 reads of at most 4096 bytes take no more than 256 KiB, so the end of the body is far off
  // and every read must bring something.
  for (int i = 0; i < 64; ++i) {
    uint32_t got = 0;
    ASSERT_TRUE(request->ReadData(buffer.data(), 4096, got));
    ASSERT_GT(got, 0u);
    for (uint32_t k = 0; k < got; ++k) {
      ASSERT_EQ(buffer[k], simulator::HttpAnswer::GeneratedByte(offset + k));
    }
    offset += got;
  }
  const auto start = Clock::now();
  ASSERT_TRUE(request->SendRequest("GET", kClockPage, false));
  // Reading the remaining gigabytes first would hardly fit this bound; the client drops the old
  // connection instead, hence the count of 2 below.
  EXPECT_LT(MsSince(start), 1500);
  EXPECT_NE(ReadWholeBody(*request).body.find("servertime"), std::string::npos);
  EXPECT_EQ(camera_.ConnectionCount(), 2u);
}

TEST_F(HttpRequestTest, ReadsWithoutAnOpenRequestOrBufferFail) {
  auto request = MakeRequest();
  char byte = 0;
  // A value other than 0, so that the check shows the failed read has cleared it.
  uint32_t read = 7;
  EXPECT_FALSE(request->ReadData(&byte, 1, read));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(request->QueryDataAvailable(), 0u);

  camera_.Script("/abc.cgi", simulator::HttpAnswer::Text(200, "abc"));
  ASSERT_TRUE(request->SendRequest("GET", "abc.cgi", false));
  EXPECT_FALSE(request->ReadData(nullptr, 16, read));
  EXPECT_EQ(read, 0u);
  // The null buffer consumed nothing.
  EXPECT_EQ(ReadWholeBody(*request).body, "abc");
  // After the end, reads keep reporting the end.
  EXPECT_TRUE(request->ReadData(&byte, 1, read));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(request->QueryDataAvailable(), 0u);
}

// Uses no fixture, since no camera may be listening at the address it tries.
TEST(HttpRequestWithoutServer, NothingListeningOrNoHostFailsQuickly) {
  const std::string address = simulator::LoopbackAddressForTest(2);
  Web::HttpRequest refused(address.c_str(), 9, "admin", "secret", 2000, 16, 0);
  const auto start = Clock::now();
  EXPECT_FALSE(refused.SendRequest("GET", kClockPage, false));
  EXPECT_LT(MsSince(start), 1500);
  EXPECT_EQ(refused.GetStatusCode(), 0);

  Web::HttpRequest noHost(2000, 16, 0);
  // A null host is stored as an empty string, and sending without a host fails.
  noHost.SetHost(nullptr);
  EXPECT_EQ(noHost.GetHost(), "");
  EXPECT_FALSE(noHost.SendRequest("GET", kClockPage, false));

  // Each of these holds a space or a character that separates parts of a URL, and so could change
  // which host or path is meant. The port has its own parameter, so even a well-formed host with a
  // port is refused.
  for (const char* badHost : {"evil.example/x?", "user@host", "a b", "host:80"}) {
    Web::HttpRequest request(badHost, 80, "admin", "secret", 2000, 16, 0);
    EXPECT_FALSE(request.SendRequest("GET", kClockPage, false)) << badHost;
  }
}

}  // namespace
