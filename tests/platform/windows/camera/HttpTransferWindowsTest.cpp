// The WinHTTP transfer against the camera simulator (the native program,
// started by tests/run-wine.sh) and against a server of raw pieces: what a
// camera sees of the requests, the statuses and bodies the client hands
// out, and each way a request fails.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/HttpText.h"
#include "platform/HttpTransfer.h"
#include "tests/platform/windows/camera/CameraEnvironment.h"
#include "tests/platform/windows/camera/PieceServer.h"

namespace {

using platform::HttpTransfer;
using Clock = std::chrono::steady_clock;

constexpr const char* kClockTarget = "/time.cgi?action=retrieve";
constexpr const char* kGpioTarget = "/gpio.cgi?action=retrieve";

// A fraction of seconds, so that limits such as 0.7 can be compared directly.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The request the tests start from. It sets no port; tests that run a PieceServer put that
// server's port in, and the others reach the simulator on the default one.
HttpTransfer::Request CameraRequest(const std::string& target, uint32_t timeoutMs = 2000) {
  HttpTransfer::Request request;
  request.host = wine_camera::Address();
  request.userName = wine_camera::User();
  request.password = wine_camera::Password();
  request.userAgent = "Korvel_HttpRequest";
  request.verb = "GET";
  request.target = target;
  request.timeoutMs = timeoutMs;
  return request;
}

// A failed read keeps the bytes that came before it, so that a test can check both how far the
// body got and that it broke off.
struct BodyRead {
  std::string body;
  bool failed = false;
};

// Reads with Read in pieces of `chunk` bytes until it reports 0 bytes or fails.
BodyRead ReadWholeBody(HttpTransfer& transfer, std::size_t chunk) {
  BodyRead result;
  std::vector<char> buffer(chunk);
  for (;;) {
    std::size_t read = 0;
    if (!transfer.Read(buffer.data(), chunk, read)) {
      result.failed = true;
      return result;
    }
    // Success with 0 bytes is the end of the body, as opposed to a failed Read.
    if (read == 0) return result;
    result.body.append(buffer.data(), read);
  }
}

// A fatal failure in SetUp keeps the test body from running, so without a simulator each test
// fails with the reason instead of running into empty addresses.
class HttpTransferWindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(wine_camera::Present(reason)) << reason;
  }
};

// A 401 or a 404 is an answer and not a failure: Send returns true, the status tells the cases
// apart, and the failure text stays empty.
TEST_F(HttpTransferWindowsTest, PagesAnswerWithTheirStatusForRightAndWrongCredentials) {
  struct Case {
    const char* what;
    std::string password;
    std::string target;
    int32_t status;
  };
  const Case cases[] = {
      {"right credentials", wine_camera::Password(), kClockTarget, 200},
      {"wrong password", wine_camera::Password() + "x", kClockTarget, 401},
      {"empty password", "", kClockTarget, 401},
      {"no such page", wine_camera::Password(), "/nothing.cgi", 404},
  };
  for (const Case& c : cases) {
    // A transfer of its own for each row, so that no connection or failure text is carried over
    // from the row before.
    HttpTransfer transfer(16);
    ASSERT_TRUE(transfer.IsValid());
    HttpTransfer::Request request = CameraRequest(c.target);
    request.password = c.password;
    int32_t status = 0;
    // WinHTTP (as wine has it) hands a 401 with Basic credentials set over
    // as the answer, as libcurl does, and tells no login failure.
    ASSERT_TRUE(transfer.Send(request, status)) << c.what << ": " << transfer.LastFailure();
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_FALSE(transfer.LastFailureWasLogin()) << c.what;
    EXPECT_STREQ(transfer.LastFailure(), "") << c.what;
    // The bodies of the error pages must be readable to their end too; only the 200 page is
    // searched for the simulator's time.
    const BodyRead read = ReadWholeBody(transfer, 4096);
    EXPECT_FALSE(read.failed) << c.what;
    if (c.status == 200) {
      EXPECT_NE(read.body.find("servertime=12:00:00"), std::string::npos) << read.body;
    }
  }
}

TEST_F(HttpTransferWindowsTest, BodyReadPiecewiseArrivesWholeAndThenEnds) {
  HttpTransfer transfer(16);
  int32_t status = 0;
  ASSERT_TRUE(transfer.Send(CameraRequest(kGpioTarget), status)) << transfer.LastFailure();
  ASSERT_EQ(status, 200);
  // Reads of one byte make the transfer keep its place in the body across many calls.
  const BodyRead byteWise = ReadWholeBody(transfer, 1);
  EXPECT_FALSE(byteWise.failed);
  EXPECT_EQ(transfer.Available(), 0u);  // at the end, it stays there
  // Starts at 99 so that the 0 expected below can only have been written by Read.
  std::size_t read = 99;
  char byte = 0;
  EXPECT_TRUE(transfer.Read(&byte, 1, read));
  EXPECT_EQ(read, 0u);

  // The same page through Available and reads of what it reports.
  ASSERT_TRUE(transfer.Send(CameraRequest(kGpioTarget), status));
  std::string pieces;
  // Available gives 0 at the end of the body, which ends the loop. A read of just the amount it
  // reported must be filled completely.
  for (std::size_t available = transfer.Available(); available != 0;
       available = transfer.Available()) {
    std::vector<char> buffer(available);
    ASSERT_TRUE(transfer.Read(buffer.data(), available, read));
    ASSERT_EQ(read, available);
    pieces.append(buffer.data(), read);
  }
  // The simulator's inputs do not change between the two requests, so both ways of reading must
  // give the same bytes.
  EXPECT_EQ(byteWise.body, pieces);
  EXPECT_NE(pieces.find("gpio1=0&gpio2=1&relay1=0"), std::string::npos) << pieces;
}

TEST_F(HttpTransferWindowsTest, CredentialsGoWithTheFirstRequestOnOneKeptConnection) {
  wine_camera::PieceServer server(wine_camera::Address(),
                                  {{0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
  ASSERT_TRUE(server.Started());
  HttpTransfer transfer(16);
  // The escapes must reach the camera as written: decoding %41 to "A", or escaping the percent
  // sign again, would change the request line checked below.
  HttpTransfer::Request request = CameraRequest("/serial.cgi?data=%41%20&x=1");
  request.port = server.Port();
  request.userName = "admin";
  request.password = "secret";
  // Three requests here and a fourth after the loop share one transfer. The first two bodies are
  // read to the end, the third is not.
  for (int i = 0; i < 3; ++i) {
    int32_t status = 0;
    ASSERT_TRUE(transfer.Send(request, status)) << i << ": " << transfer.LastFailure();
    EXPECT_EQ(status, 200);
    if (i < 2) {
      EXPECT_EQ(ReadWholeBody(transfer, 16).body, "ok");
    }  // the last body is left unread: the next Send drains it
  }
  int32_t status = 0;
  // Goes out while the third answer's "ok" is still unread. Left in the connection, those bytes
  // would stand where the next answer's head is expected.
  ASSERT_TRUE(transfer.Send(request, status));
  const std::vector<std::string> heads = server.RequestHeads();
  // Four sends, four heads: had the credentials waited for a 401, there would be more requests
  // than sends.
  ASSERT_EQ(heads.size(), 4u);
  for (const std::string& head : heads) {
    // Searching backwards from position 0 can match only at the start, so this checks what the
    // head begins with.
    EXPECT_EQ(head.rfind("GET /serial.cgi?data=%41%20&x=1 HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n"), std::string::npos)
        << head;
    EXPECT_NE(head.find("\r\nUser-Agent: Korvel_HttpRequest\r\n"), std::string::npos) << head;
  }
  // One connection for all four requests shows that the unread body was drained and not dropped
  // together with its connection.
  EXPECT_EQ(server.Connections(), 1u);
}

// A camera closes an idle kept-alive connection when it likes; when it does
// so just as the next request goes out, that request meets a dead connection
// and no answer. Such a request goes out once more, on a fresh connection. A
// request dropped on a fresh connection is not sent again.
TEST_F(HttpTransferWindowsTest, RequestDroppedOnAKeptConnectionIsSentOnceMoreOnAFreshOne) {
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  {
    // The last argument is how many requests the server answers on each connection before it drops
    // one.
    wine_camera::PieceServer server(wine_camera::Address(), {{0, answer}}, 1);
    ASSERT_TRUE(server.Started());
    HttpTransfer transfer(16);
    HttpTransfer::Request request = CameraRequest("/sometimes.cgi");
    request.port = server.Port();
    // Request 1 is answered on connection 1. Request 2 is dropped there and answered on connection
    // 2; request 3 is dropped on 2 and answered on 3. That makes 1 + 2 + 2 = 5 heads on 3
    // connections, and the caller sees three plain successes.
    for (int i = 0; i < 3; ++i) {
      int32_t status = 0;
      ASSERT_TRUE(transfer.Send(request, status)) << i << ": " << transfer.LastFailure();
      EXPECT_EQ(status, 200);
      EXPECT_EQ(ReadWholeBody(transfer, 16).body, "ok");
    }
    // Each connection answered one request and dropped the next: every
    // request after the first went out twice.
    EXPECT_EQ(server.RequestHeads().size(), 5u);
    EXPECT_EQ(server.Connections(), 3u);
  }
  // With 0 answers for each connection, even the first request on a fresh one is dropped.
  wine_camera::PieceServer dropsAll(wine_camera::Address(), {{0, answer}}, 0);
  ASSERT_TRUE(dropsAll.Started());
  HttpTransfer transfer(16);
  HttpTransfer::Request request = CameraRequest("/sometimes.cgi");
  request.port = dropsAll.Port();
  int32_t status = 0;
  EXPECT_FALSE(transfer.Send(request, status));
  // The failed Send alone would not tell one try from two; the single head does.
  EXPECT_EQ(dropsAll.RequestHeads().size(), 1u);
}

TEST_F(HttpTransferWindowsTest, RequestsTheValidatorsRefuseNeverGoOut) {
  // The server would answer 200 to whatever reached it, so a request let through would show both
  // in Send's result and in the count of connections.
  wine_camera::PieceServer server(wine_camera::Address(),
                                  {{0, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
  ASSERT_TRUE(server.Started());
  struct Case {
    const char* what;
    std::string host;
    std::string verb;
    std::string target;
    std::vector<std::string> headers;
  };
  const std::string host = wine_camera::Address();
  // Each row spoils one field and leaves the others valid, so that the refusal can come only from
  // the check of that field.
  const Case cases[] = {
      {"blank in the target", host, "GET", "/a b", {}},
      {"line break in the target", host, "GET", "/a\r\nX: y", {}},
      {"byte beyond ASCII", host, "GET", "/caf\xc3\xa9", {}},
      {"no leading slash", host, "GET", "a.cgi", {}},
      {"verb with a blank", host, "GE T", "/a", {}},
      {"header with a line break", host, "GET", "/a", {"X-A: 1\r\nX-B: 2"}},
      {"host in an ambiguous form", "127.000.000.002", "GET", "/a", {}},
      {"host with a user part", "admin@" + host, "GET", "/a", {}},
  };
  for (const Case& c : cases) {
    HttpTransfer transfer(16);
    HttpTransfer::Request request = CameraRequest(c.target);
    request.host = c.host;
    request.port = server.Port();
    request.verb = c.verb;
    request.headers = c.headers;
    int32_t status = 0;
    EXPECT_FALSE(transfer.Send(request, status)) << c.what;
    EXPECT_STREQ(transfer.LastFailure(), platform::http_failure::kRefusedBeforeSending) << c.what;
    std::size_t read = 0;
    char byte = 0;
    // With no answer at hand Read must fail; success with 0 bytes would pass for an empty body.
    EXPECT_FALSE(transfer.Read(&byte, 1, read)) << c.what;
  }
  // The checks come before the connect: the server has not even seen a connection opened.
  EXPECT_EQ(server.Connections(), 0u);
}

TEST_F(HttpTransferWindowsTest, NothingListeningIsAConnectionRefusedAtOnce) {
  HttpTransfer transfer(16);
  // The time-out of 5 s lies well above the 2 s limit below, so a refusal that was only noticed by
  // waiting would fail the test.
  HttpTransfer::Request request = CameraRequest(kClockTarget, 5000);
  request.host = wine_camera::QuietAddress();
  int32_t status = 0;
  const Clock::time_point started = Clock::now();
  EXPECT_FALSE(transfer.Send(request, status));
  EXPECT_LT(SecondsSince(started), 2.0);
  EXPECT_STREQ(transfer.LastFailure(), platform::http_failure::kConnectionRefused);
  EXPECT_FALSE(transfer.LastFailureWasLogin());
  // After a failed Send there is nothing to read, so a loop that runs on Available ends at once.
  EXPECT_EQ(transfer.Available(), 0u);
}

TEST_F(HttpTransferWindowsTest, CameraThatNeverAnswersCostsTheTimeout) {
  // Command returns only once the simulator has confirmed, so the request below surely meets the
  // silent state.
  ASSERT_TRUE(wine_camera::Command("fail reads silent", "now fail: silent"));
  HttpTransfer transfer(16);
  int32_t status = 0;
  const Clock::time_point started = Clock::now();
  EXPECT_FALSE(transfer.Send(CameraRequest(kGpioTarget, 800), status));
  // Measured before the recover command, whose own wait must not count.
  const double took = SecondsSince(started);
  // Comes before the checks of the result because the simulator is shared: left silent, it would
  // fail the tests that follow.
  ASSERT_TRUE(wine_camera::Command("recover", "answer again"));
  EXPECT_STREQ(transfer.LastFailure(), platform::http_failure::kNoAnswerInTime);
  EXPECT_GE(took, 0.7);
  // A whole request may take three time-outs, 3 * 0.8 s, and 0.5 s is added for a slow machine:
  // 2.9 s.
  EXPECT_LT(took, 3 * 0.8 + 0.5);
  // A fresh object gets the page again.
  HttpTransfer next(16);
  ASSERT_TRUE(next.Send(CameraRequest(kGpioTarget), status)) << next.LastFailure();
  EXPECT_EQ(status, 200);
}

// Longer than the 500 ms between two pieces but shorter than two such gaps, so each single wait
// fits while their sum does not.
constexpr uint32_t kSlowLinkTimeoutMs = 800;

TEST_F(HttpTransferWindowsTest, EachStepHasTheTimeoutOfItsOwnAndAWholeRequestThree) {
  {
    // Every piece comes in 500 ms: 1500 ms in all, more than one time-out.
    wine_camera::PieceServer server(
        wine_camera::Address(),
        {{500, "HTTP/1.1 200 OK\r\n"}, {500, "Content-Length: 2\r\n\r\n"}, {500, "ok"}});
    HttpTransfer transfer(16);
    HttpTransfer::Request request = CameraRequest("/slow.cgi", kSlowLinkTimeoutMs);
    request.port = server.Port();
    int32_t status = 0;
    ASSERT_TRUE(transfer.Send(request, status)) << transfer.LastFailure();
    EXPECT_EQ(ReadWholeBody(transfer, 8).body, "ok");
  }
  {
    // A camera that trickles its body, each byte in time.
    std::vector<wine_camera::Piece> pieces = {
        {0, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"}};
    // Forty bytes at 500 ms each would take 20 s. No single wait exceeds 800 ms, so only the limit
    // on the whole request, 2400 ms, can end this body early.
    for (int byte = 0; byte < 40; ++byte) pieces.push_back({500, "x"});
    wine_camera::PieceServer server(wine_camera::Address(), pieces);
    HttpTransfer transfer(16);
    HttpTransfer::Request request = CameraRequest("/trickle.cgi", kSlowLinkTimeoutMs);
    request.port = server.Port();
    int32_t status = 0;
    const Clock::time_point started = Clock::now();
    ASSERT_TRUE(transfer.Send(request, status)) << transfer.LastFailure();
    const BodyRead read = ReadWholeBody(transfer, 1);
    const double took = SecondsSince(started);
    EXPECT_TRUE(read.failed);
    // About four bytes fit into 2400 ms at 500 ms each. Asking for two leaves room for delays and
    // still shows that the reads went on past the first wait.
    EXPECT_GE(read.body.size(), 2u);
    EXPECT_LT(took, 3 * kSlowLinkTimeoutMs / 1000.0 + 0.5);
  }
}

// Abort must wake a thread that is blocked in Send as well as one blocked in Read, long before the
// time-out of 5 s.
TEST_F(HttpTransferWindowsTest, AbortFromAnotherThreadEndsEachWaitAtOnce) {
  struct Case {
    const char* what;
    std::vector<wine_camera::Piece> pieces;
    bool headArrives;
  };
  const Case cases[] = {
      {"waiting for the head", {{60000, "HTTP/1.1 200 OK\r\n\r\n"}}, false},
      {"waiting for the body",
       {{0, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"}, {60000, "0123456789"}},
       true},
  };
  for (const Case& c : cases) {
    wine_camera::PieceServer server(wine_camera::Address(), c.pieces);
    HttpTransfer transfer(16);
    HttpTransfer::Request request = CameraRequest("/never.cgi", 5000);
    request.port = server.Port();
    int32_t status = 0;
    // Send runs here only if the head is to arrive. In the other case the && skips it, and the
    // Send that has to be interrupted follows below, once the stopper runs.
    const bool sent = c.headArrives && transfer.Send(request, status);
    ASSERT_EQ(sent, c.headArrives) << c.what << ": " << transfer.LastFailure();
    // The thread uses the transfer by reference and must be joined before the transfer goes. Up to
    // the join only EXPECT checks are used: an ASSERT would return early and destroy a running
    // std::thread, which ends the program.
    std::thread stopper([&transfer] {
      // Gives this test's thread time to be inside its wait when the abort comes.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      transfer.Abort();
    });
    const Clock::time_point started = Clock::now();
    if (c.headArrives) {
      char byte = 0;
      std::size_t read = 0;
      EXPECT_FALSE(transfer.Read(&byte, 1, read)) << c.what;
    } else {
      EXPECT_FALSE(transfer.Send(request, status)) << c.what;
      EXPECT_STREQ(transfer.LastFailure(), platform::http_failure::kAborted) << c.what;
    }
    stopper.join();
    // The 200 ms before the abort are part of this second.
    EXPECT_LT(SecondsSince(started), 1.0) << c.what;
    // An abort lasts: a later Send on the same object fails as aborted too, so a transfer that was
    // stopped is not used again.
    EXPECT_FALSE(transfer.Send(request, status)) << c.what;
    EXPECT_STREQ(transfer.LastFailure(), platform::http_failure::kAborted) << c.what;
  }
}

}  // namespace
