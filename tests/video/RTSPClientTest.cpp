// The RTSP client against the simulated camera's RTSP server over real
// loopback sockets: request bytes, CSeq and session handling, answer faults,
// time-outs, connect waits, many connections at once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Ipv4Endpoint.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/SimulatedRtspServer.h"
#include "video/RTSPClient.h"

namespace {

using korvel::CRTSPClient;
using korvel::GroupLayout;
using simulator::RtspAnswerPiece;
using simulator::RtspFault;
using simulator::RtspMethod;
using simulator::RtspScript;
using simulator::SimulatedRtspServer;

// An upper limit only: a connect over loopback normally ends long before it.
constexpr uint32_t kConnectTimeoutMs = 3000;

// What `length` means depends on the fault: the bytes sent before a drop, or the size of a long
// line or body. For a drop, 0 stands for half the answer.
simulator::RtspScript Fault(simulator::RtspFault fault, size_t length = 0, uint32_t delayMs = 0) {
  simulator::RtspScript script;
  script.fault = fault;
  script.length = length;
  script.delayMs = delayMs;
  return script;
}

// Each piece is a delay in milliseconds and the text sent after it, in which the server fills in
// {CSeq} and {Session}. No pieces together with closeAfter end the connection without an answer.
simulator::RtspScript Raw(std::vector<simulator::RtspAnswerPiece> pieces, bool closeAfter = false) {
  simulator::RtspScript script;
  script.fault = simulator::RtspFault::Raw;
  script.pieces = std::move(pieces);
  script.closeAfter = closeAfter;
  return script;
}

uint64_t ElapsedSince(uint64_t startMs) { return platform::MonotonicMs() - startMs; }

// The order matters: PLAY, PAUSE and TEARDOWN need the session that SETUP brings, and RunUpTo
// walks this list from the front.
const simulator::RtspMethod kSequence[] = {
    simulator::RtspMethod::Describe, simulator::RtspMethod::Setup, simulator::RtspMethod::Play,
    simulator::RtspMethod::Pause, simulator::RtspMethod::Teardown};

// The enumerator's value is the index, so the names must stay in the order in which RtspMethod
// declares its methods.
const char* MethodName(simulator::RtspMethod method) {
  static const char* const kNames[] = {"DESCRIBE", "SETUP", "PLAY", "PAUSE", "TEARDOWN"};
  return kNames[static_cast<int>(method)];
}

bool Send(CRTSPClient& client, simulator::RtspMethod method, GroupLayout layout) {
  switch (method) {
    case simulator::RtspMethod::Describe:
      return client.Describe(layout);
    case simulator::RtspMethod::Setup:
      return client.Setup(3556, 3557, layout);
    case simulator::RtspMethod::Play:
      return client.Play(layout);
    case simulator::RtspMethod::Pause:
      return client.Pause(layout);
    case simulator::RtspMethod::Teardown:
      return client.Teardown(layout);
  }
  // Reached only with a value that is none of the enumerators.
  return false;
}

// Runs the start and stop sequence up to `last` and returns the result of
// `last`; every request before it must succeed.
bool RunUpTo(CRTSPClient& client, simulator::RtspMethod last, GroupLayout layout) {
  // With PLAY as `last`, DESCRIBE and SETUP have to succeed and the result of PLAY is returned,
  // whether good or bad. A failure on the way is recorded, but the walk goes on.
  for (const simulator::RtspMethod method : kSequence) {
    const bool result = Send(client, method, layout);
    if (method == last) {
      return result;
    }
    EXPECT_TRUE(result) << MethodName(method) << " before " << MethodName(last);
  }
  return false;
}

// The client is declared after the server and is therefore destroyed before it, so the server
// outlives its peer.
class RTSPClientTest : public ::testing::Test {
protected:
  // An ASSERT in here ends only this helper, not the test that called it. The test is marked as
  // failed but runs on.
  void StartServer(int group = 1, unsigned addressIndex = 0) {
    simulator::SimulatedRtspServer::Options options;
    options.address = simulator::LoopbackAddressForTest(addressIndex);
    options.group = group;
    server_ = std::make_unique<simulator::SimulatedRtspServer>(options);
    ASSERT_TRUE(server_->Start()) << server_->Error();
  }
  bool Connect() { return client_.Connect(server_->Address().c_str(), 554, kConnectTimeoutMs); }
  // The object path counts for group 1 only. For group 2 the URL ends in the bare root whatever
  // path is passed, so its SETUP names no track.
  std::string Url(GroupLayout layout, const char* objectPath = "/object.sdp") const {
    return "rtsp://" + server_->Address() + ":554" +
           (layout == GroupLayout::Group1 ? objectPath : "/");
  }
  // Requests that connection 0 received, waiting until `count` are there.
  std::vector<std::string> Requests(size_t count) {
    // A missing request is recorded as a failure, but the list is returned all the same and may be
    // shorter than `count`. Callers that index into it rely on the wait having succeeded.
    EXPECT_TRUE(server_->WaitForRequests(0, count, 2000));
    return server_->Requests(0);
  }

  std::unique_ptr<simulator::SimulatedRtspServer> server_;
  CRTSPClient client_;
};

// Group 1 (object path) and group 2 (bare root, extra header line).
class RTSPClientGroupTest : public RTSPClientTest, public ::testing::WithParamInterface<int> {
protected:
  GroupLayout Layout() const { return GetParam() == 1 ? GroupLayout::Group1 : GroupLayout::Group2; }
};

TEST_P(RTSPClientGroupTest, FullSequenceSendsExactRequestsAndEchoesTheSession) {
  StartServer(GetParam());
  const GroupLayout layout = Layout();
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(client_.Describe(layout));
  EXPECT_TRUE(client_.Setup(3556, 3557, layout));
  EXPECT_TRUE(client_.IsSetupDone());
  EXPECT_TRUE(client_.Play(layout));
  EXPECT_TRUE(client_.Pause(layout));
  EXPECT_TRUE(client_.Teardown(layout));
  // The connection is closed here so that the server can see its end, which is waited for below.
  client_.Close();

  const std::string session = server_->Session(0);
  // The session text includes its timeout parameter, and the client has to send back the whole
  // text, not just the part before the semicolon.
  ASSERT_NE(session.find(";timeout=60"), std::string::npos);
  // DESCRIBE and SETUP carry no Session line because there is no session until SETUP is answered.
  // From PLAY on, each request repeats it.
  const std::vector<std::string> expected = {
      "DESCRIBE " + Url(layout) + " RTSP/1.0\r\nCSeq: 1\r\n\r\n",
      "SETUP " + Url(layout, "/object.sdp/trackID=0") +
          " RTSP/1.0\r\nCSeq: 2\r\nTransport: RTP/AVP;unicast;client_port=3556-3557\r\n\r\n",
      "PLAY " + Url(layout) + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + session + "\r\n\r\n",
      "PAUSE " + Url(layout) + " RTSP/1.0\r\nCSeq: 4\r\nSession: " + session + "\r\n\r\n",
      "TEARDOWN " + Url(layout) + " RTSP/1.0\r\nCSeq: 5\r\nSession: " + session + "\r\n\r\n",
  };
  // Compares the complete list, so a surplus request, a changed header order or one differing byte
  // fails the test.
  EXPECT_EQ(Requests(expected.size()), expected);
  EXPECT_TRUE(server_->WaitForClosed(0, 2000));

  // The fields gather over the whole sequence: the number 5 comes from the TEARDOWN answer, while
  // the description and the ports are still those of DESCRIBE and SETUP.
  const korvel::RtspAnswerFields& fields = client_.GetAnswerFields();
  EXPECT_STREQ(fields.session, session.c_str());
  EXPECT_EQ(fields.sequenceNumber, 5);
  EXPECT_STREQ(fields.version, "RTSP/1.0");
  EXPECT_EQ(fields.statusCode, 200);
  EXPECT_STREQ(fields.reason, "OK");
  EXPECT_STREQ(fields.firstDescriptionHeader, "application/sdp");
  // Group 1 expects its object URL with a slash added; the group 2 URL already ends in one.
  EXPECT_EQ(std::string(fields.secondDescriptionHeader),
            Url(layout) + (layout == GroupLayout::Group1 ? "/" : ""));
  EXPECT_EQ(std::string(fields.descriptionBody).find("v=0\r\n"), 0u);
  // The announced length must equal the stored text, which holds only because this description is
  // short enough to be kept whole.
  EXPECT_EQ(fields.contentLength, static_cast<int32_t>(std::strlen(fields.descriptionBody)));
  EXPECT_EQ(fields.clientRtpPort, 3556);
  EXPECT_EQ(fields.clientRtcpPort, 3557);
  EXPECT_EQ(fields.serverRtpPort, 6970);
  EXPECT_EQ(fields.serverRtcpPort, 6971);
}

// Traced through: DESCRIBE sends 1 and SETUP 2. SETUP is answered with 41, so PLAY sends 42; PLAY
// is answered with -7, so PAUSE sends -6. The second DESCRIBE starts at 1 again and TEARDOWN sends
// 2. An answer's number is taken over even when it does not match the request.
TEST_P(RTSPClientGroupTest, EachRequestCarriesTheLastAnswersCSeqPlusOne) {
  StartServer(GetParam());
  const GroupLayout layout = Layout();
  // Group 2 answers have one more header line, and its text does not matter.
  const std::string extra = layout == GroupLayout::Group1 ? "" : "Date: whatever\r\n";
  server_->Script(simulator::RtspMethod::Setup,
                  Raw({{0, "RTSP/1.0 200 OK\r\nCSeq: 41\r\n" + extra +
                               "Transport: RTP/AVP;unicast;client_port=5000-5001;"
                               "server_port=6970-6971\r\nSession: {Session}\r\n\r\n"}}));
  server_->Script(
      simulator::RtspMethod::Play,
      Raw({{0, "RTSP/1.0 200 OK\r\nCSeq: -7\r\n" + extra + "Session: {Session}\r\n\r\n"}}));
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(client_.Describe(layout));
  ASSERT_TRUE(client_.Setup(5000, 5001, layout));
  ASSERT_TRUE(client_.Play(layout));
  ASSERT_TRUE(client_.Pause(layout));
  // DESCRIBE always starts the count again.
  ASSERT_TRUE(client_.Describe(layout));
  ASSERT_TRUE(client_.Teardown(layout));

  std::vector<std::string> cseqs;
  for (const std::string& request : Requests(6)) {
    const size_t at = request.find("CSeq: ");
    // Cuts out the text between "CSeq: ", which is 6 characters long, and the end of that line.
    cseqs.push_back(request.substr(at + 6, request.find("\r\n", at) - at - 6));
  }
  EXPECT_EQ(cseqs, (std::vector<std::string>{"1", "2", "42", "-6", "1", "2"}));
}

// Puts each fault on each of the five methods in turn. The requests before the faulty one are
// answered normally, so the failure can only come from the method under test.
TEST_P(RTSPClientGroupTest, FaultyAnswerFailsItsRequestPromptly) {
  StartServer(GetParam());
  const GroupLayout layout = Layout();
  struct Case {
    const char* name;
    simulator::RtspScript script;
    bool dropsConnection;
  };
  const std::vector<Case> cases = {
      {"401", Fault(simulator::RtspFault::Unauthorized), false},
      {"status without 200", Fault(simulator::RtspFault::StatusWithout200), false},
      {"dropped after half", Fault(simulator::RtspFault::DropMidAnswer, 0), true},
      {"dropped after one byte", Fault(simulator::RtspFault::DropMidAnswer, 1), true},
      {"dropped inside the CSeq line", Fault(simulator::RtspFault::DropMidAnswer, 20), true},
      {"dropped before anything", Raw({}, true), true},
  };
  // The server numbers its connections in the order they arrive. As each case makes exactly one,
  // this count names the connection of the current case, and it has to rise in every round.
  size_t connection = 0;
  for (const simulator::RtspMethod method : kSequence) {
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(MethodName(method)) + ": " + test.name);
      // A script left over from the previous method would make an earlier request of the sequence
      // fail: a faulty DESCRIBE, for example, would spoil all the SETUP cases.
      server_->ClearScripts();
      server_->Script(method, test.script);
      // A fresh client for each case, so that no session, count or dead connection carries over.
      CRTSPClient client;
      ASSERT_TRUE(client.Connect(server_->Address().c_str(), 554, kConnectTimeoutMs));
      const uint64_t start = platform::MonotonicMs();
      EXPECT_FALSE(RunUpTo(client, method, layout));
      // The failure is seen at once; no receive time-out is waited for.
      EXPECT_LT(ElapsedSince(start), 1500u);
      // A SETUP that failed must not open the way for a later TEARDOWN.
      if (method == simulator::RtspMethod::Setup) {
        EXPECT_FALSE(client.IsSetupDone());
      }
      if (test.dropsConnection) {
        // Waits until the server has closed its side, so that the PLAY below certainly meets a
        // dead connection.
        EXPECT_TRUE(server_->WaitForClosed(connection, 2000));
        // Requests on the dead connection fail too, without hanging.
        EXPECT_FALSE(client.Play(layout));
      }
      ++connection;
    }
  }
}

// All three faulty answers have to be turned down on account of their ports: ports missing, client
// ports last, or a port of zero.
TEST_P(RTSPClientGroupTest, SetupWithoutValidPortsFailsAndLeavesSetupUndone) {
  StartServer(GetParam());
  const GroupLayout layout = Layout();
  for (const simulator::RtspFault fault :
       {simulator::RtspFault::SetupWithoutPorts, simulator::RtspFault::SetupClientPortsLast,
        simulator::RtspFault::SetupZeroPort}) {
    SCOPED_TRACE(static_cast<int>(fault));
    server_->Script(simulator::RtspMethod::Setup, Fault(fault));
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(client_.Describe(layout));
    EXPECT_FALSE(client_.Setup(3556, 3557, layout));
    EXPECT_FALSE(client_.IsSetupDone());
    // Without a finished SETUP there is nothing to tear down, and the client refuses by itself.
    EXPECT_FALSE(client_.Teardown(layout));
    client_.Close();
  }
  // The same server answers a plain SETUP.
  server_->ClearScripts();
  ASSERT_TRUE(Connect());
  // SETUP comes first on this connection: the client does not insist on a DESCRIBE before it.
  EXPECT_TRUE(client_.Setup(3556, 3557, layout));
}

TEST_P(RTSPClientGroupTest, DescribeFailureLeavesTheConnectionUsableForSetup) {
  StartServer(GetParam());
  const GroupLayout layout = Layout();
  // A camera that answers DESCRIBE without a session description.
  server_->Script(
      simulator::RtspMethod::Describe,
      Raw({{0, std::string("RTSP/1.0 200 OK\r\nCSeq: {CSeq}\r\n") +
                   (layout == GroupLayout::Group1 ? "" : "Server: camera\r\n") + "\r\n"}}));
  ASSERT_TRUE(Connect());
  EXPECT_FALSE(client_.Describe(layout));
  EXPECT_TRUE(client_.Setup(3556, 3557, layout));
  EXPECT_TRUE(client_.Play(layout));
  // A single connection shows that the client carried on with the old one and did not quietly
  // reconnect after the failure.
  EXPECT_EQ(server_->ConnectionCount(), 1u);
  EXPECT_EQ(Requests(3).size(), 3u);
}

// The parameter serves twice: as the group the server plays and, through Layout, as the layout the
// client uses.
INSTANTIATE_TEST_SUITE_P(Groups, RTSPClientGroupTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& group) {
                           return "Group" + std::to_string(group.param);
                         });

TEST_F(RTSPClientTest, TeardownWithoutSetupSendsNothing) {
  StartServer();
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(client_.Describe(GroupLayout::Group1));
  EXPECT_FALSE(client_.Teardown(GroupLayout::Group1));
  // The next request the server sees follows DESCRIBE directly, with the next
  // CSeq: the refused TEARDOWN neither went out nor counted.
  EXPECT_FALSE(client_.Play(GroupLayout::Group1));  // 454: no session yet
  const std::vector<std::string> requests = Requests(2);
  ASSERT_EQ(requests.size(), 2u);
  // With a start position of 0, rfind can match only at the very beginning, so this is a test for
  // a prefix.
  EXPECT_EQ(requests[1].rfind("PLAY ", 0), 0u);
  EXPECT_NE(requests[1].find("CSeq: 2\r\n"), std::string::npos);
}

// Covers both sides of the limits. A line may take 65536 bytes counting its CR, so 65535
// characters pass and 65536 fail; a body may have 65536 bytes, and 65537 fail. Within the limits
// only the start is kept, but the rest still has to be read off the connection.
TEST_F(RTSPClientTest, LongLinesAndBodiesKeepTheirStartAndTheConnectionInStep) {
  StartServer();
  const std::string contentType = "Content-Type: application/sdp";
  struct Case {
    simulator::RtspFault fault;
    size_t length;
    bool describes;
  };
  for (const Case& test : {Case{simulator::RtspFault::LongLine, 300, true},
                           Case{simulator::RtspFault::LongLine, 65535, true},  // 64 KiB with its CR
                           Case{simulator::RtspFault::LongLine, 65536, false},
                           Case{simulator::RtspFault::LongBody, 5000, true},
                           Case{simulator::RtspFault::LongBody, 65536, true},
                           Case{simulator::RtspFault::LongBody, 65537, false}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(test.fault)) + " " + std::to_string(test.length));
    server_->Script(simulator::RtspMethod::Describe, Fault(test.fault, test.length));
    CRTSPClient client;
    ASSERT_TRUE(client.Connect(server_->Address().c_str(), 554, kConnectTimeoutMs));
    EXPECT_EQ(client.Describe(GroupLayout::Group1), test.describes);
    const korvel::RtspAnswerFields& fields = client.GetAnswerFields();
    // The whole header is 29 characters, of which the value takes 15, so the name with its colon
    // and blank takes 14. Of the 255 characters kept, 255 - 14 = 241 remain for the value.
    if (test.describes && test.fault == simulator::RtspFault::LongLine) {
      // The line's first 255 characters, less its header name.
      EXPECT_EQ(std::strlen(fields.firstDescriptionHeader), 255 - (contentType.size() - 15));
      EXPECT_EQ(std::string(fields.firstDescriptionHeader).rfind("application/sdp", 0), 0u);
    }
    if (test.describes && test.fault == simulator::RtspFault::LongBody) {
      // The length field reports the full body as announced, although only its first 1023
      // characters are stored.
      EXPECT_EQ(fields.contentLength, static_cast<int32_t>(test.length));
      EXPECT_EQ(std::strlen(fields.descriptionBody), 1023u);
      EXPECT_EQ(std::string(fields.descriptionBody).rfind("v=0\r\n", 0), 0u);
    }
    if (test.describes) {
      // Everything of the long answer was consumed: SETUP reads its own.
      EXPECT_TRUE(client.Setup(3556, 3557, GroupLayout::Group1));
      // The number 2 belongs to the SETUP answer. Had bytes of the long DESCRIBE answer been left
      // over, they would have been read in its place.
      EXPECT_EQ(client.GetAnswerFields().sequenceNumber, 2);
    }
  }
  // A long SETUP transport keeps its ports, which come first.
  server_->Script(simulator::RtspMethod::Setup, Fault(simulator::RtspFault::LongLine, 1000));
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(client_.Setup(3556, 3557, GroupLayout::Group1));
  EXPECT_EQ(client_.GetAnswerFields().serverRtcpPort, 6971);
  EXPECT_TRUE(client_.Play(GroupLayout::Group1));
}

// The delay of 600 ms lies well below the 2 s receive time-out. The lower bound of 550 shows that
// the answer really was late, with some room for timer inaccuracy.
TEST_F(RTSPClientTest, SlowAnswerWithinTheReceiveTimeOutSucceeds) {
  StartServer();
  server_->Script(simulator::RtspMethod::Describe, Fault(simulator::RtspFault::Delay, 0, 600));
  ASSERT_TRUE(Connect());
  const uint64_t start = platform::MonotonicMs();
  EXPECT_TRUE(client_.Describe(GroupLayout::Group1));
  EXPECT_GE(ElapsedSince(start), 550u);
}

TEST_F(RTSPClientTest, UnansweredRequestFailsAfterOneReceiveTimeOut) {
  StartServer();
  server_->Script(simulator::RtspMethod::Describe, Fault(simulator::RtspFault::Silent));
  ASSERT_TRUE(Connect());
  const uint64_t start = platform::MonotonicMs();
  EXPECT_FALSE(client_.Describe(GroupLayout::Group1));
  // The bounds enclose one time-out of 2 s. A second wait, for instance one for each expected
  // line, would take about 4 s and break the upper bound.
  const uint64_t elapsed = ElapsedSince(start);
  EXPECT_GE(elapsed, 1900u);
  EXPECT_LT(elapsed, 3500u);
  // The start goes on: SETUP on the same connection is answered.
  EXPECT_TRUE(client_.Setup(3556, 3557, GroupLayout::Group1));
  EXPECT_EQ(server_->ConnectionCount(), 1u);
}

// The second piece comes after 2.5 s, about half a second after the time-out has ended the status
// line, and so falls into the wait for the next line.
TEST_F(RTSPClientTest, ReceiveTimeOutMidLineEndsTheLine) {
  StartServer();
  // The status line's end never comes; the 2 s time-out ends it, and the
  // answer goes on with the CSeq line that follows.
  server_->Script(
      simulator::RtspMethod::Play,
      Raw({{0, "RTSP/1.0 200 OK"}, {2500, "CSeq: {CSeq}\r\nSession: {Session}\r\n\r\n"}}));
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(client_.Setup(3556, 3557, GroupLayout::Group1));
  const uint64_t start = platform::MonotonicMs();
  EXPECT_TRUE(client_.Play(GroupLayout::Group1));
  EXPECT_GE(ElapsedSince(start), 1900u);
  // SETUP was the first request of this connection and PLAY the second, so 2 shows that the late
  // CSeq line was read.
  EXPECT_EQ(client_.GetAnswerFields().sequenceNumber, 2);
  EXPECT_TRUE(client_.Pause(GroupLayout::Group1));
}

// --------------------------------------------------------------- connecting

TEST_F(RTSPClientTest, ConnectToRefusedPortFailsPromptly) {
  // This test starts no server, so the connect to this address is refused rather than left open.
  const std::string address = simulator::LoopbackAddressForTest(1);
  const uint64_t start = platform::MonotonicMs();
  EXPECT_FALSE(client_.Connect(address.c_str(), 554, 5000));
  // Far below the 5000 ms allowed: a refusal ends the wait instead of being polled until the
  // time-out.
  EXPECT_LT(ElapsedSince(start), 1000u);
  EXPECT_FALSE(client_.IsConnected());
  // A request without a connection just fails; the client needs no check by its caller first.
  EXPECT_FALSE(client_.Describe(GroupLayout::Group1));
}

TEST_F(RTSPClientTest, ConnectToSilentAddressWaitsTimeoutOverHundredPolls) {
  simulator::SimulatedRtspServer::Options options;
  options.address = simulator::LoopbackAddressForTest(2);
  options.acceptConnections = false;
  simulator::SimulatedRtspServer silent(options);
  ASSERT_TRUE(silent.Start()) << silent.Error();
  struct Case {
    uint32_t timeoutMs;
    uint64_t expectedMs;  // polls of 100 ms
  };
  // The time-out is divided into whole polls of 100 ms: 450 gives four, so 400 ms. 50 and 0 would
  // give none, but at least one poll is made, so both wait 100 ms.
  for (const Case& test : {Case{450, 400}, Case{50, 100}, Case{0, 100}}) {
    SCOPED_TRACE(test.timeoutMs);
    CRTSPClient client;
    const uint64_t start = platform::MonotonicMs();
    EXPECT_FALSE(client.Connect(options.address.c_str(), 554, test.timeoutMs));
    const uint64_t elapsed = ElapsedSince(start);
    // 5 ms are allowed for the coarseness of the clock, and 400 ms above for a busy machine.
    EXPECT_GE(elapsed, test.expectedMs - 5);
    EXPECT_LT(elapsed, test.expectedMs + 400);
    EXPECT_FALSE(client.IsConnected());
  }
}

TEST_F(RTSPClientTest, ConnectRefusesWhatIsNotADottedAddressOrPort) {
  StartServer();
  const std::string address = server_->Address();
  struct Case {
    const char* host;
    // Wider than a port number, so that 65536 + 554 can be passed. Cut to 16 bits it would be 554
    // and reach the running server, so it has to be refused as it stands.
    uint32_t port;
  };
  // At 15 characters it passes the length limit, so it must be its leading zeros that get it
  // refused.
  const std::string padded = "127.000.000.001";  // 15 characters, leading zeros
  // The host goes into the request URL, where a line break would end the request line and add a
  // header of its own.
  const std::string injected = address + "\r\nX: y";
  const std::vector<Case> cases = {
      {nullptr, 554},       {"", 554},
      {"localhost", 554},   {"256.1.1.1", 554},
      {"127.1", 554},       {"1.2.3.4.5", 554},
      {"0x7f.0.0.1", 554},  {padded.c_str(), 554},
      {"127.0.0.1 ", 554},  {injected.c_str(), 554},
      {address.c_str(), 0}, {address.c_str(), 65536 + 554},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.host == nullptr ? "(null)" : test.host);
    SCOPED_TRACE(test.port);
    CRTSPClient client;
    EXPECT_FALSE(client.Connect(test.host, test.port, 300));
    EXPECT_FALSE(client.IsConnected());
  }
  // A host text longer than 15 characters is refused, not cut to another
  // address (the first 15 characters would make a valid one).
  const std::string tooLong =
      address.size() < 15 ? address + std::string(16 - address.size(), '0') : address + "0";
  // The text has 16 characters, one more than the longest dotted address.
  EXPECT_FALSE(client_.Connect(tooLong.c_str(), 554, 300));
  // None of the refused texts led to a connection, although several of them contain the address of
  // the running server.
  EXPECT_EQ(server_->ConnectionCount(), 0u);
  EXPECT_TRUE(client_.Connect(address.c_str(), 554, 300));
  // The host and port are those of the successful connect, with nothing left of the refused one
  // before it.
  EXPECT_STREQ(client_.GetHost(), address.c_str());
  EXPECT_EQ(client_.GetPort(), 554u);
}

TEST_F(RTSPClientTest, ConnectAgainClosesTheEarlierConnection) {
  StartServer();
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(Connect());
  // Connection 0 is the first connect and connection 1 the second. The first must be closed by the
  // new Connect alone, and the DESCRIBE must arrive on the second.
  EXPECT_TRUE(server_->WaitForClosed(0, 2000));
  EXPECT_TRUE(client_.Describe(GroupLayout::Group1));
  EXPECT_TRUE(server_->WaitForRequests(1, 1, 2000));
}

// A stop from another thread: the wait for an answer ends at once; PAUSE
// and TEARDOWN still reach the camera, each waited for briefly.
TEST_F(RTSPClientTest, AbortEndsTheWaitAtOnceAndLaterRequestsStillGoOutBriefly) {
  StartServer();
  server_->Script(RtspMethod::Play, Fault(RtspFault::Silent));
  // The answer to PAUSE is drawn out over a long time, so the limit for aborted clients has to end
  // the wait, not the end of the answer.
  server_->Script(RtspMethod::Pause, Fault(RtspFault::Trickle, 0, 9000));
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(client_.Describe(GroupLayout::Group1));
  ASSERT_TRUE(client_.Setup(3556, 3557, GroupLayout::Group1));
  std::thread stopper([this] {
    // DESCRIBE and SETUP are the first two requests, so the third to arrive is PLAY. Aborting
    // earlier could hit the client before it waits.
    EXPECT_TRUE(server_->WaitForRequests(0, 3, 2000));  // PLAY is waiting for its answer
    client_.Abort();
  });
  const uint64_t playing = platform::MonotonicMs();
  EXPECT_FALSE(client_.Play(GroupLayout::Group1));
  stopper.join();
  EXPECT_LT(ElapsedSince(playing), 1500u);  // not the 2 s receive time-out, nor 10 s
  EXPECT_TRUE(client_.IsAborted());

  const uint64_t stopping = platform::MonotonicMs();
  // The results are left aside: after an abort what counts is that the requests go out and how
  // long they take.
  client_.Pause(GroupLayout::Group1);
  client_.Teardown(GroupLayout::Group1);
  const uint64_t stopped = ElapsedSince(stopping);
  std::printf("PAUSE and TEARDOWN after the abort took %llu ms\n",
              static_cast<unsigned long long>(stopped));
  // Two requests, each with the limit for an answer after an abort plus 500 ms of slack.
  EXPECT_LT(stopped, 2 * (CRTSPClient::kAbortedAnswerLimitMs + 500));
  const std::vector<std::string> requests = Requests(4);
  EXPECT_EQ(requests[3].rfind("PAUSE ", 0), 0u);
  // An aborted client connects no more.
  EXPECT_FALSE(Connect());
}

// ---------------------------------------------------- many streams, hooks

TEST_F(RTSPClientTest, SixteenStreamsAtOnceGetSessionsOfTheirOwn) {
  StartServer();
  constexpr int kStreams = 16;
  // Each thread writes only to its own element, so no lock is needed. The results are int because
  // neighbouring elements of a vector<bool> share memory and could not be written from several
  // threads.
  std::vector<std::string> sessions(kStreams);
  std::vector<int> results(kStreams, 0);
  std::vector<std::thread> threads;
  for (int stream = 0; stream < kStreams; ++stream) {
    threads.emplace_back([&, stream] {
      CRTSPClient client;
      // Each stream gets a pair of ports of its own, from 3556-3557 up to 3586-3587 for the last.
      const int32_t port = 3556 + 2 * stream;
      bool ok = client.Connect(server_->Address().c_str(), 554, kConnectTimeoutMs) &&
                client.Describe(GroupLayout::Group1) &&
                client.Setup(port, port + 1, GroupLayout::Group1) &&
                client.Play(GroupLayout::Group1);
      // Copied into a string before the client goes out of scope with its answer fields. This
      // happens after a failure too, but then the result stays 0.
      sessions[stream] = client.GetAnswerFields().session;
      ok = ok && client.Pause(GroupLayout::Group1) && client.Teardown(GroupLayout::Group1);
      results[stream] = ok ? 1 : 0;
    });
  }
  // Joining first makes the threads' writes visible here and ends their use of the local vectors.
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(results, std::vector<int>(kStreams, 1));
  // A set drops duplicates, so 16 entries mean that no two streams were given the same session.
  EXPECT_EQ(std::set<std::string>(sessions.begin(), sessions.end()).size(),
            static_cast<size_t>(kStreams));
  ASSERT_EQ(server_->ConnectionCount(), static_cast<size_t>(kStreams));
  // Connections are numbered as they arrived, which need not be the order of the streams. The
  // session is therefore compared with the server's own record for that connection, not with
  // `sessions`.
  for (size_t connection = 0; connection < kStreams; ++connection) {
    // Each connection echoed the session it was given (the server answers
    // 454 otherwise, which would have failed PLAY).
    const std::vector<std::string> requests = server_->Requests(connection);
    ASSERT_EQ(requests.size(), 5u);
    // Index 2 is PLAY, the first request that carries a session.
    EXPECT_NE(requests[2].find("Session: " + server_->Session(connection) + "\r\n"),
              std::string::npos);
  }
}

TEST_F(RTSPClientTest, ServerHooksReportSetupPlayAndStops) {
  // The hooks are called on the server's threads while the test reads the list, so the mutex
  // guards each access and the condition variable wakes the wait at the end.
  struct Recorded {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
  } recorded;
  auto record = [&recorded](const std::string& event) {
    std::lock_guard<std::mutex> lock(recorded.mutex);
    recorded.events.push_back(event);
    recorded.changed.notify_all();
  };
  simulator::SimulatedRtspServer::Options options;
  options.address = simulator::LoopbackAddressForTest(0);
  // Built here and not by StartServer, because the hooks have to be in place before the server
  // starts.
  server_ = std::make_unique<simulator::SimulatedRtspServer>(options);
  simulator::RtspServerHooks hooks;
  std::string peer;
  // Folds each check into the event's text: "loopback" appears only if the peer address parses and
  // its first number is 127, and "session" only if the event's session is the one the server holds
  // for that connection. One string comparison at the end then covers them all.
  hooks.onSetup = [&](const simulator::RtspSetupEvent& event) {
    uint32_t parsed = 0;
    record("setup " + std::to_string(event.connection) + " " + std::to_string(event.clientRtpPort) +
           "-" + std::to_string(event.clientRtcpPort) +
           (platform::ParseIpv4Address(event.peerAddress.c_str(), parsed) && (parsed >> 24) == 127
                ? " loopback"
                : " " + event.peerAddress) +
           (event.session == server_->Session(event.connection) ? " session" : ""));
  };
  hooks.onPlay = [&](size_t connection) { record("play " + std::to_string(connection)); };
  hooks.onStop = [&](size_t connection, simulator::RtspStopCause cause) {
    // Indexed by the value of the cause, so the order must match the enumerators of RtspStopCause.
    static const char* const kCauses[] = {"pause", "teardown", "closed"};
    record(std::string(kCauses[static_cast<int>(cause)]) + " " + std::to_string(connection));
  };
  server_->SetHooks(hooks);
  ASSERT_TRUE(server_->Start()) << server_->Error();

  ASSERT_TRUE(Connect());
  ASSERT_TRUE(client_.Describe(GroupLayout::Group1));
  ASSERT_TRUE(client_.Setup(4000, 4001, GroupLayout::Group1));
  // A PLAY answered by anything but the server's own 200 starts nothing.
  simulator::RtspScript once = Raw({{0, "RTSP/1.0 200 OK\r\nCSeq: {CSeq}\r\n\r\n"}});
  // The script serves a single PLAY; the next one gets the server's own answer again.
  once.times = 1;
  server_->Script(simulator::RtspMethod::Play, once);
  // The scripted answer has status 200 but no Session line, and the client does not accept it. As
  // the hook must stay silent too, only one "play 0" is expected below.
  ASSERT_FALSE(client_.Play(GroupLayout::Group1));
  ASSERT_TRUE(client_.Play(GroupLayout::Group1));
  ASSERT_TRUE(client_.Pause(GroupLayout::Group1));
  ASSERT_TRUE(client_.Teardown(GroupLayout::Group1));
  client_.Close();

  {
    std::unique_lock<std::mutex> lock(recorded.mutex);
    // The end of the connection is noticed on a server thread some time after Close returns, so
    // the fifth event has to be waited for.
    EXPECT_TRUE(recorded.changed.wait_for(lock, std::chrono::seconds(2),
                                          [&] { return recorded.events.size() >= 5; }));
    // Compared with the lock still held, so the list cannot change meanwhile. A sixth event
    // already recorded would fail the comparison as well.
    EXPECT_EQ(recorded.events,
              (std::vector<std::string>{"setup 0 4000-4001 loopback session", "play 0", "pause 0",
                                        "teardown 0", "closed 0"}));
  }
  // The hooks use this test's locals: end the server's threads first.
  server_->Stop();
}

}  // namespace
