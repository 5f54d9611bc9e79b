// The answer reader over byte sources in memory: line rules, splits, the
// headers each answer needs (read by name, in any order), bounds. The same
// reader runs over the TCP connection in RTSPClientTest.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "video/BufferedByteSource.h"
#include "video/RtspAnswerReader.h"

namespace {

using korvel::CRtspAnswerReader;
using korvel::GroupLayout;
using korvel::RtspAnswerFields;
using korvel::RtspRequest;
using platform::ReceiveStatus;

constexpr GroupLayout kGroup1 = GroupLayout::Group1;
constexpr GroupLayout kGroup2 = GroupLayout::Group2;

// Delivers scripted bytes and receive results in order; once the script is
// used up it reports `end` for ever. Bytes are handed out in pieces of at
// most `chunk` so that bulk reads are exercised too.
class ScriptedSource : public platform::ByteSource {
public:
  // By default a script that runs out looks like a peer that has closed the connection, so a
  // truncated answer ends in Closed unless the test asks for another status.
  explicit ScriptedSource(ReceiveStatus end = ReceiveStatus::Closed) : end_(end) {}

  // Returns the source so that calls can be chained. Two Bytes calls stay two steps, and one
  // Receive does not reach across the border between them.
  ScriptedSource& Bytes(const std::string& bytes) {
    steps_.push_back(Step{ReceiveStatus::Received, bytes});
    return *this;
  }
  // The status is delivered once, at this place in the script, and the steps after it remain
  // available to a caller that receives again.
  ScriptedSource& Then(ReceiveStatus status) {
    steps_.push_back(Step{status, std::string()});
    return *this;
  }
  // A step of bytes stays at the front until it is drained, while a status step is removed as it
  // is reported. An empty Bytes step gives one Received result with zero bytes before the script
  // moves on.
  ReceiveStatus Receive(uint8_t* buffer, size_t capacity, size_t& received) override {
    received = 0;
    if (steps_.empty()) {
      return end_;
    }
    Step& step = steps_.front();
    if (step.status != ReceiveStatus::Received) {
      const ReceiveStatus status = step.status;
      steps_.pop_front();
      return status;
    }
    // Seven bytes is the most one call hands out: a caller asking for 20 bytes gets 7, 7 and 6. A
    // reader that takes one receive for the whole body would therefore fail the body tests.
    received = std::min({capacity, step.bytes.size(), size_t{7}});
    std::memcpy(buffer, step.bytes.data(), received);
    step.bytes.erase(0, received);
    consumed_ += received;
    if (step.bytes.empty()) {
      steps_.pop_front();
    }
    return ReceiveStatus::Received;
  }
  // Counts bytes handed to the caller, not bytes scripted, so a test can bound how far the reader
  // went into its input.
  size_t Consumed() const { return consumed_; }
  // True once the last byte and the last status have been delivered. Tests use it to show that an
  // answer left nothing behind in the source.
  bool UsedUp() const { return steps_.empty(); }

private:
  struct Step {
    // Anything but Received makes this a pure status step, whose bytes stay empty.
    ReceiveStatus status;
    std::string bytes;
  };
  std::deque<Step> steps_;
  ReceiveStatus end_;
  size_t consumed_ = 0;
};

// ---------------------------------------------------------------- ReadLine

struct LineCase {
  const char* name;
  // Steps for a ScriptedSource in order; the string counts only beside ReceiveStatus::Received.
  std::vector<std::pair<ReceiveStatus, std::string>> script;
  bool result;
  // Expected text even when the result is false, because a line broken off by an error still holds
  // what had arrived.
  std::string line;
  bool leadingCr;
};

std::vector<std::pair<ReceiveStatus, std::string>> Text(const std::string& text) {
  return {{ReceiveStatus::Received, text}};
}

// A line ends at LF, and CRs are dropped wherever they stand. What matters for a time-out or close
// is whether a byte has arrived before it: if so the line counts as complete, if not the read
// fails. An error fails in both situations.
TEST(RtspAnswerReaderLine, FollowsTheLineRules) {
  const auto R = ReceiveStatus::Received;
  const auto T = ReceiveStatus::TimedOut;
  const auto F = ReceiveStatus::Failed;
  const auto C = ReceiveStatus::Closed;
  // In "a\rb\r\r\n" the three CRs vanish and "ab" remains. A lone CR counts as a first byte, so a
  // time-out behind it gives an empty line and success. The NUL case expects "a" because the
  // comparison below builds its string from a C string, which stops at the NUL.
  const std::vector<LineCase> cases = {
      {"plain line", Text("CSeq: 2\r\nnext"), true, "CSeq: 2", false},
      {"bare LF ends a line", Text("a\nb"), true, "a", false},
      {"CR anywhere is dropped", Text("a\rb\r\r\n"), true, "ab", false},
      {"empty line with CR", Text("\r\n"), true, "", true},
      {"empty line without CR", Text("\n"), true, "", false},
      {"CR then text still counts as leading CR", Text("\rRTSP\r\n"), true, "RTSP", true},
      {"time-out before the first byte fails", {{T, ""}}, false, "", false},
      {"error before the first byte fails", {{F, ""}}, false, "", false},
      {"close before the first byte fails", {{C, ""}}, false, "", false},
      {"time-out after the first byte ends the line",
       {{R, "RTSP/1.0 200"}, {T, ""}},
       true,
       "RTSP/1.0 200",
       false},
      {"close after the first byte ends the line", {{R, "abc"}, {C, ""}}, true, "abc", false},
      {"error after the first byte fails", {{R, "abc"}, {F, ""}}, false, "abc", false},
      {"time-out after a lone CR", {{R, "\r"}, {T, ""}}, true, "", true},
      {"NUL bytes are kept as bytes", Text(std::string("a\0b\n", 4)), true, "a", false},
  };
  for (const LineCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Ends in TimedOut rather than the default Closed, so a read that goes beyond the script sees
    // a silent peer.
    ScriptedSource source(ReceiveStatus::TimedOut);
    for (const auto& step : test.script) {
      if (step.first == ReceiveStatus::Received) {
        source.Bytes(step.second);
      } else {
        source.Then(step.first);
      }
    }
    CRtspAnswerReader reader(source);
    CRtspAnswerReader::Line line;
    // Filling the buffer with 'x' makes a missing terminator or an untouched buffer show up as
    // extra text, also in the cases that expect an empty line.
    std::memset(line, 'x', sizeof(line));
    // Starts as the opposite of the expected value, so the check passes only if ReadLine writes
    // the flag, on failure as well.
    bool leadingCr = !test.leadingCr;
    EXPECT_EQ(reader.ReadLine(line, leadingCr), test.result);
    EXPECT_EQ(std::string(line), test.line);
    EXPECT_EQ(leadingCr, test.leadingCr);
  }
}

TEST(RtspAnswerReaderLine, LongLineKeepsItsStartAndStaysInStep) {
  // The line has 14 + 400 = 414 characters. The first 255 are kept and the other 159 must be read
  // and dropped, otherwise the second ReadLine would return the tail of the first line instead of
  // "CSeq: 5".
  const std::string longLine = "Content-Type: " + std::string(400, 'v');
  ScriptedSource source;
  source.Bytes(longLine + "\r\nCSeq: 5\r\n");
  CRtspAnswerReader reader(source);
  CRtspAnswerReader::Line line;
  bool leadingCr = false;
  ASSERT_TRUE(reader.ReadLine(line, leadingCr));
  EXPECT_EQ(std::string(line), longLine.substr(0, 255));
  ASSERT_TRUE(reader.ReadLine(line, leadingCr));
  EXPECT_EQ(std::string(line), "CSeq: 5");
}

TEST(RtspAnswerReaderLine, LineOfMoreThan64KiBFails) {
  const size_t limit = CRtspAnswerReader::kMaxLineBytes;
  struct Case {
    size_t bytes;
    bool result;
  };
  // Counted are the bytes before LF, CR included.
  for (const Case& test : {Case{limit, true}, Case{limit + 1, false}}) {
    SCOPED_TRACE(test.bytes);
    ScriptedSource source;
    // One 'x' fewer than test.bytes, because the CR counts towards the limit: bytes - 1 characters
    // plus CR make exactly test.bytes before the LF.
    source.Bytes(std::string(test.bytes - 1, 'x') + "\r\n" + "rest\n");
    CRtspAnswerReader reader(source);
    CRtspAnswerReader::Line line;
    bool leadingCr = false;
    EXPECT_EQ(reader.ReadLine(line, leadingCr), test.result);
    // Holds for the refused line too: the start is stored and terminated although ReadLine returns
    // false.
    EXPECT_EQ(std::strlen(line), 255u);
    // The reader gives up right after the limit instead of reading on.
    EXPECT_LE(source.Consumed(), limit + 1);
  }
}

// ------------------------------------------------------------ whole answers

const char* const kHead = "RTSP/1.0 200 OK\r\nCSeq: 7\r\n";

// Builds what follows kHead in a DESCRIBE answer. The length is computed from the body, so header
// and body agree; tests that need a mismatch write their headers by hand.
std::string DescribeRest(const std::string& body) {
  return "Content-Type: application/sdp\r\nContent-Base: rtsp://10.0.0.9:554/object.sdp/\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Continues an answer after its CSeq line, as kPlayRest does, and ends with the blank line that
// closes the headers. Several tests append it to a head of their own to get a valid answer with a
// different CSeq.
const std::string kSetupRest =
    "Transport: RTP/AVP;unicast;client_port=3556-3557;server_port=6970-6971;ssrc=1\r\n"
    "Session: 1234ABCD;timeout=60\r\n\r\n";
const std::string kPlayRest = "Session: 1234ABCD;timeout=60\r\n\r\n";

struct AnswerCase {
  const char* name;
  RtspRequest request;
  GroupLayout layout;
  std::string answer;
  bool result;
};

// Reads one answer from a fresh source that closes after the last byte. The caller supplies the
// fields, so it can fill them beforehand and see what a failed read changed.
bool ReadOne(RtspRequest request, GroupLayout layout, const std::string& answer,
             RtspAnswerFields& fields) {
  ScriptedSource source;
  source.Bytes(answer);
  CRtspAnswerReader reader(source);
  return reader.ReadAnswer(request, layout, fields);
}

TEST(RtspAnswerReader, StatusLineRules) {
  // The remainder is valid for PLAY, so the outcome of each case depends on what precedes it.
  const std::string rest = "CSeq: 7\r\n" + kPlayRest;
  // Two tests are combined: the text "200" must occur somewhere in the line, and the line must
  // split into version, number and reason. "404 Missing-2001" passes both, "OK 200" has the text
  // but no number in second place, and "200OK" still splits into 200 and OK. Version and reason
  // hold at most 14 characters; "RTSP/1.0.000000" has 15 and is refused.
  const std::vector<AnswerCase> cases = {
      {"200 OK", RtspRequest::Play, kGroup1, "RTSP/1.0 200 OK\r\n" + rest, true},
      {"401 fails", RtspRequest::Play, kGroup1, "RTSP/1.0 401 Unauthorized\r\n" + rest, false},
      {"no 200 anywhere", RtspRequest::Play, kGroup1, "RTSP/1.0 503 Busy\r\n" + rest, false},
      {"200 anywhere passes the text test", RtspRequest::Play, kGroup1,
       "RTSP/1.0 404 Missing-2001\r\n" + rest, true},
      {"two fields only", RtspRequest::Play, kGroup1, "RTSP/1.0 200\r\n" + rest, false},
      {"number glued to the reason", RtspRequest::Play, kGroup1, "RTSP/1.0 200OK\r\n" + rest, true},
      {"no number", RtspRequest::Play, kGroup1, "RTSP/1.0 OK 200\r\n" + rest, false},
      {"words after the reason", RtspRequest::Play, kGroup1, "RTSP/1.0 200 OK fine\r\n" + rest,
       true},
      {"reason of 14 characters", RtspRequest::Play, kGroup1,
       "RTSP/1.0 200 " + std::string(14, 'R') + "\r\n" + rest, true},
      {"reason of 15 characters", RtspRequest::Play, kGroup1,
       "RTSP/1.0 200 " + std::string(15, 'R') + "\r\n" + rest, false},
      {"reason of 200 characters", RtspRequest::Play, kGroup1,
       "RTSP/1.0 200 " + std::string(200, 'R') + "\r\n" + rest, false},
      {"version of 15 characters", RtspRequest::Play, kGroup1, "RTSP/1.0.000000 200 OK\r\n" + rest,
       false},
      {"leading empty line absorbed", RtspRequest::Play, kGroup1, "\r\nRTSP/1.0 200 OK\r\n" + rest,
       true},
      {"only one leading empty line absorbed", RtspRequest::Play, kGroup1,
       "\r\n\r\nRTSP/1.0 200 OK\r\n" + rest, false},
      {"a leading LF alone is not absorbed", RtspRequest::Play, kGroup1,
       "\nRTSP/1.0 200 OK\r\n" + rest, false},
      {"leading line with text after its CR is dropped", RtspRequest::Play, kGroup1,
       "\rjunk\r\nRTSP/1.0 200 OK\r\n" + rest, true},
      {"nothing at all", RtspRequest::Play, kGroup1, "", false},
  };
  for (const AnswerCase& test : cases) {
    SCOPED_TRACE(test.name);
    RtspAnswerFields fields;
    EXPECT_EQ(ReadOne(test.request, test.layout, test.answer, fields), test.result);
  }
}

TEST(RtspAnswerReader, StatusFieldsAreStoredBounded) {
  RtspAnswerFields fields;
  // Fourteen characters is the longest reason accepted, so this one is stored in full.
  ASSERT_TRUE(ReadOne(RtspRequest::Play, kGroup1,
                      "RTSP/1.0 200 " + std::string(14, 'R') + "\r\nCSeq: 7\r\n" + kPlayRest,
                      fields));
  EXPECT_STREQ(fields.version, "RTSP/1.0");
  EXPECT_EQ(fields.statusCode, 200);
  EXPECT_EQ(std::string(fields.reason), std::string(14, 'R'));

  // An over-long word leaves its field empty; nothing past it is written
  // (the fields after it keep what they held).
  RtspAnswerFields bounded;
  // These fill values act as markers: a copy of the 200-character reason without a bound would
  // overwrite them.
  std::memset(bounded.reason, 'z', sizeof(bounded.reason));
  bounded.sequenceNumber = 99;
  std::memset(bounded.firstDescriptionHeader, 'q', sizeof(bounded.firstDescriptionHeader));
  EXPECT_FALSE(ReadOne(RtspRequest::Play, kGroup1,
                       "RTSP/1.0 200 " + std::string(200, 'R') + "\r\nCSeq: 7\r\n", bounded));
  EXPECT_STREQ(bounded.reason, "");
  EXPECT_EQ(bounded.sequenceNumber, 99);
  // The length is given explicitly because the filled array has no terminator.
  EXPECT_EQ(std::string(bounded.firstDescriptionHeader, 200), std::string(200, 'q'));
}

// The counter starts at 99 and keeps that value whenever no usable CSeq is found. Numbers outside
// the 32-bit range are clamped instead of refused: 99999999999 becomes INT32_MAX. A negative
// number is accepted as it stands.
TEST(RtspAnswerReader, CSeqIsReadByNameAndReplacesTheCounter) {
  struct Case {
    const char* line;
    bool result;
    int32_t counter;
  };
  // Spaces around the colon are allowed, but a space before the name makes the line a
  // continuation, not a CSeq header. "X-CSeq" shows that the whole name must match, not just its
  // end.
  const std::vector<Case> cases = {
      {"CSeq: 12", true, 12},
      {"CSeq:12", true, 12},
      {"cseq: 4", true, 4},  // names are not case-sensitive
      {"CSeq :  5", true, 5},
      {"CSeq:", false, 99},
      {"CSeq: x", false, 99},
      {"CSeq: -3", true, -3},
      {"CSeq: 99999999999", true, INT32_MAX},
      {"CSeq: -99999999999", true, INT32_MIN},
      {"Anything: 4", false, 99},  // no CSeq at all
      {"X-CSeq: 4", false, 99},
      {" CSeq: 4", false, 99},  // a continuation line
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.line);
    RtspAnswerFields fields;
    fields.sequenceNumber = 99;
    EXPECT_EQ(ReadOne(RtspRequest::Play, kGroup1,
                      std::string("RTSP/1.0 200 OK\r\n") + test.line + "\r\n" + kPlayRest, fields),
              test.result);
    EXPECT_EQ(fields.sequenceNumber, test.counter);
  }
}

// Headers come in any order, with any others among them, for both request
// forms: the group 2 cameras' extra line is one more header.
TEST(RtspAnswerReader, HeadersAreReadByNameWhateverElseTheAnswerHolds) {
  // Besides ordinary headers there is a line without a colon, one that looks like a failing status
  // line, and one of 300 characters, longer than the 255 a line buffer keeps. None of them may
  // disturb the answer.
  const std::vector<std::string> extraLines = {
      "Cache-Control: no-cache", "Server: camera",     "Date: Sun, 03 Jan 2027 01:44:35 GMT",
      "no colon here",           "RTSP/1.0 500 Error", std::string(300, 'e')};
  // Each entry pairs a request with the least its answer needs after the CSeq; for TEARDOWN that
  // is just the blank line.
  const struct {
    RtspRequest request;
    std::string rest;
  } requests[] = {{RtspRequest::Describe, DescribeRest("v=0\r\n")},
                  {RtspRequest::Setup, kSetupRest},
                  {RtspRequest::Play, kPlayRest},
                  {RtspRequest::Pause, kPlayRest},
                  {RtspRequest::Teardown, "\r\n"}};
  for (const auto& request : requests) {
    for (const std::string& extra : extraLines) {
      SCOPED_TRACE(static_cast<int>(request.request));
      SCOPED_TRACE(extra);
      for (const GroupLayout layout : {kGroup1, kGroup2}) {
        RtspAnswerFields first;
        EXPECT_TRUE(ReadOne(request.request, layout, kHead + extra + "\r\n" + request.rest, first));
        // Before the CSeq, and after the answer's own headers.
        const size_t end = request.rest.rfind("\r\n\r\n") + 2;
        // For a request with headers of its own, the split lies between the last header's line end
        // and the blank line. The extra line thus becomes the last header and the body, if there
        // is one, stays behind the blank line.
        RtspAnswerFields last;
        EXPECT_TRUE(ReadOne(request.request, layout,
                            "RTSP/1.0 200 OK\r\n" + extra + "\r\nCSeq: 7\r\n" +
                                request.rest.substr(0, end) + extra + "\r\n" +
                                request.rest.substr(end),
                            last));
        EXPECT_EQ(last.sequenceNumber, 7);
      }
    }
  }
}

// What GStreamer's RTSP server answers (gst-rtsp-server 1.22), byte for byte.
TEST(RtspAnswerReader, ReadsTheAnswersOfGStreamersServer) {
  // The body holds several "a=control" lines and other text with colons, which must reach
  // descriptionBody unchanged and not be taken for headers.
  const std::string body =
      "v=0\r\no=- 648234939777738195 1 IN IP4 127.0.0.1\r\ns=Session streamed with "
      "GStreamer\r\ni=rtsp-server\r\nt=0 0\r\na=tool:GStreamer\r\na=type:broadcast\r\na="
      "control:*\r\na=range:npt=now-\r\nm=video 0 RTP/AVP 26\r\nc=IN IP4 0.0.0.0\r\na=rtpmap:26 "
      "JPEG/90000\r\na=framerate:10.000000\r\na=control:stream=0\r\na=ts-refclk:local\r\na="
      "mediaclk:sender\r\na=ssrc:2303125338 cname:user1902996090@host-c03669de\r\n";
  // Guards the literal: the answer below declares 371 bytes, and a body of another length would
  // shift the start of the SETUP answer.
  ASSERT_EQ(body.size(), 371u);
  // Five answers back to back, as on one connection, in the order DESCRIBE, SETUP, PLAY, PAUSE,
  // TEARDOWN. The reads below must follow this order, since the reader is told which request an
  // answer belongs to.
  const std::string answers =
      "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Type: application/sdp\r\nContent-Base: "
      "rtsp://127.0.0.1:8554/object.sdp/\r\nServer: GStreamer RTSP server\r\nDate: Sun, 03 Jan "
      "2027 01:44:35 GMT\r\nContent-Length: 371\r\n\r\n" +
      body +
      "RTSP/1.0 200 OK\r\nCSeq: 2\r\nTransport: "
      "RTP/AVP;unicast;client_port=5000-5001;server_port=33146-33147;ssrc=8946E75A;mode=\"PLAY\""
      "\r\nServer: GStreamer RTSP server\r\nSession: NqNf4LMJPRT51jPh\r\nDate: Sun, 03 Jan 2027 "
      "01:44:35 GMT\r\n\r\n"
      "RTSP/1.0 200 OK\r\nCSeq: 3\r\nRTP-Info: "
      "url=rtsp://127.0.0.1:8554/object.sdp/stream=0;seq=23955;rtptime=581093204\r\nRange: "
      "npt=now-\r\nServer: GStreamer RTSP server\r\nSession: NqNf4LMJPRT51jPh\r\nDate: Sun, 03 "
      "Jan 2027 01:44:36 GMT\r\n\r\n"
      "RTSP/1.0 200 OK\r\nCSeq: 4\r\nServer: GStreamer RTSP server\r\nSession: "
      "NqNf4LMJPRT51jPh\r\nDate: Sun, 03 Jan 2027 01:44:37 GMT\r\n\r\n"
      "RTSP/1.0 200 OK\r\nCSeq: 5\r\nServer: GStreamer RTSP server\r\nSession: "
      "NqNf4LMJPRT51jPh\r\nConnection: close\r\nDate: Sun, 03 Jan 2027 01:44:37 GMT\r\n\r\n";
  for (const GroupLayout layout : {kGroup1, kGroup2}) {
    SCOPED_TRACE(layout == kGroup1 ? "group 1" : "group 2");
    RtspAnswerFields fields;
    ScriptedSource again;
    again.Bytes(answers);
    // One reader takes the whole stream, so an error in finding the end of one answer makes the
    // next one fail.
    CRtspAnswerReader each(again);
    ASSERT_TRUE(each.ReadAnswer(RtspRequest::Describe, layout, fields));
    EXPECT_STREQ(fields.firstDescriptionHeader, "application/sdp");
    EXPECT_STREQ(fields.secondDescriptionHeader, "rtsp://127.0.0.1:8554/object.sdp/");
    EXPECT_EQ(std::string(fields.descriptionBody), body);
    ASSERT_TRUE(each.ReadAnswer(RtspRequest::Setup, layout, fields));
    EXPECT_STREQ(fields.session, "NqNf4LMJPRT51jPh");
    EXPECT_EQ(fields.clientRtpPort, 5000);
    // The server port pair is followed by ssrc and mode parameters, which must not end up in the
    // number.
    EXPECT_EQ(fields.serverRtcpPort, 33147);
    ASSERT_TRUE(each.ReadAnswer(RtspRequest::Play, layout, fields));
    ASSERT_TRUE(each.ReadAnswer(RtspRequest::Pause, layout, fields));
    ASSERT_TRUE(each.ReadAnswer(RtspRequest::Teardown, layout, fields));
    EXPECT_EQ(fields.sequenceNumber, 5);
    // The last read must stop exactly at the end of the stream, with no byte left over.
    EXPECT_TRUE(again.UsedUp());
  }
}

// A refused answer is read whole: the next one is read from its start.
TEST(RtspAnswerReader, RefusedAnswerIsConsumedWholeAndChangesNothing) {
  // The 404 answer has a body of 9 bytes, "not found", which must be skipped by its
  // Content-Length; otherwise it would be glued to the next status line. The 454 answer carries a
  // Session value that must not replace the stored one.
  const std::vector<std::string> refusals = {
      "RTSP/1.0 404 Not Found\r\nCSeq: 40\r\nContent-Length: 9\r\n\r\nnot found",
      "RTSP/1.0 401 Unauthorized\r\nCSeq: 40\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n",
      "RTSP/1.0 454 Session Not Found\r\nCSeq: 40\r\nSession: other\r\n\r\n"};
  for (const std::string& refusal : refusals) {
    SCOPED_TRACE(refusal);
    ScriptedSource source;
    // The good answer follows directly, so the second read succeeds only if the first took
    // precisely the refused answer.
    source.Bytes(refusal + kHead + kSetupRest);
    CRtspAnswerReader reader(source);
    RtspAnswerFields fields;
    // Values from an earlier exchange, which a refused answer has to leave as they are.
    fields.sequenceNumber = 3;
    std::strcpy(fields.session, "mine");
    EXPECT_FALSE(reader.ReadAnswer(RtspRequest::Setup, kGroup1, fields));
    EXPECT_EQ(fields.sequenceNumber, 3);
    EXPECT_STREQ(fields.session, "mine");
    ASSERT_TRUE(reader.ReadAnswer(RtspRequest::Setup, kGroup1, fields));
    EXPECT_EQ(fields.sequenceNumber, 7);
    EXPECT_TRUE(source.UsedUp());
  }
}

TEST(RtspAnswerReader, MoreThan64HeaderLinesFail) {
  // Holds kMaxHeaderLines filler lines, so that adding the CSeq line brings the answer one over
  // the limit.
  std::string many;
  for (size_t line = 0; line < CRtspAnswerReader::kMaxHeaderLines; ++line) {
    many += "X-Filler: " + std::to_string(line) + "\r\n";
  }
  RtspAnswerFields fields;
  // One filler line is cut off here. CSeq plus 63 fillers make 64 header lines, which is the most
  // accepted; the blank line does not count.
  EXPECT_TRUE(ReadOne(
      RtspRequest::Teardown, kGroup1,
      "RTSP/1.0 200 OK\r\nCSeq: 7\r\n" + many.substr(many.find("\r\n") + 2) + "\r\n", fields));
  // CSeq plus all 64 fillers make 65 lines, so an otherwise valid answer fails.
  EXPECT_FALSE(ReadOne(RtspRequest::Teardown, kGroup1, kHead + many + "\r\n", fields));
}

TEST(RtspAnswerReader, DescribeStoresHeadersAndBody) {
  const std::string body = "v=0\r\nm=video 0 RTP/AVP 26\r\n";
  ScriptedSource source;
  // A complete SETUP answer follows the body without a gap, to show where the DESCRIBE read stops.
  source.Bytes(kHead + DescribeRest(body) + "RTSP/1.0 200 OK\r\nCSeq: 8\r\n" + kSetupRest);
  CRtspAnswerReader reader(source);
  RtspAnswerFields fields;
  ASSERT_TRUE(reader.ReadAnswer(RtspRequest::Describe, kGroup1, fields));
  EXPECT_STREQ(fields.firstDescriptionHeader, "application/sdp");
  EXPECT_STREQ(fields.secondDescriptionHeader, "rtsp://10.0.0.9:554/object.sdp/");
  EXPECT_EQ(fields.contentLength, static_cast<int32_t>(body.size()));
  EXPECT_EQ(std::string(fields.descriptionBody), body);
  // Exactly the body was taken: the next answer reads on from there.
  ASSERT_TRUE(reader.ReadAnswer(RtspRequest::Setup, kGroup1, fields));
  EXPECT_EQ(fields.sequenceNumber, 8);
}

// Content-Type is required with a value, while an empty Content-Base is tolerated. A
// Content-Length without a value means no body, whereas a number that is negative or above 64 KiB
// fails the answer.
TEST(RtspAnswerReader, DescribeLayoutRules) {
  const std::string types = "Content-Type: application/sdp\r\nContent-Base: x\r\n";
  // kHead is a plain char pointer, so it is wrapped in std::string where a literal follows: adding
  // two pointers does not compile. In the 65537 case the whole body is supplied, so the size
  // itself causes the refusal and not a shortage of bytes.
  const std::vector<AnswerCase> cases = {
      {"first header without value", RtspRequest::Describe, kGroup1,
       std::string(kHead) + "Content-Type:\r\nContent-Base: x\r\nContent-Length: 0\r\n\r\n", false},
      {"Content-Base without value: none", RtspRequest::Describe, kGroup1,
       std::string(kHead) + "Content-Type: a\r\nContent-Base:\r\nContent-Length: 0\r\n\r\n", true},
      {"no Content-Type", RtspRequest::Describe, kGroup1,
       std::string(kHead) + "Content-Base: x\r\nContent-Length: 0\r\n\r\n", false},
      {"length line that does not split: no body", RtspRequest::Describe, kGroup1,
       kHead + types + "Content-Length:\r\n\r\n", true},
      {"answer ends before the blank line", RtspRequest::Describe, kGroup1,
       kHead + types + "Content-Length: 0\r\n", false},
      {"answer ends inside the length line", RtspRequest::Describe, kGroup1,
       kHead + types + "Content-Len", false},
      {"body shorter than declared", RtspRequest::Describe, kGroup1,
       kHead + types + "Content-Length: 10\r\n\r\nshort", false},
      {"negative length", RtspRequest::Describe, kGroup1,
       kHead + types + "Content-Length: -5\r\n\r\n", false},
      {"length far below the 32-bit range", RtspRequest::Describe, kGroup1,
       kHead + types + "Content-Length: -99999999999\r\n\r\n", false},
      {"length above 64 KiB", RtspRequest::Describe, kGroup1,
       kHead + types + "Content-Length: 65537\r\n\r\n" + std::string(65537, 'b'), false},
      {"length far above the 32-bit range", RtspRequest::Describe, kGroup1,
       kHead + types + "Content-Length: 99999999999\r\n\r\n", false},
  };
  for (const AnswerCase& test : cases) {
    SCOPED_TRACE(test.name);
    RtspAnswerFields fields;
    EXPECT_EQ(ReadOne(test.request, test.layout, test.answer, fields), test.result);
    // Checked for failing cases too: whatever part of a body was stored, descriptionBody remains a
    // terminated string within its buffer.
    EXPECT_LT(std::strlen(fields.descriptionBody), RtspAnswerFields::kBodySize);
  }
}

// The missing "efgh" is scripted behind the status. A reader that carried on after the time-out or
// error would collect all 8 bytes and wrongly succeed. The part received so far stays readable as
// "abcd".
TEST(RtspAnswerReader, DescribeBodyFailsOnTimeOutOrErrorMidBody) {
  for (const ReceiveStatus status : {ReceiveStatus::TimedOut, ReceiveStatus::Failed}) {
    ScriptedSource source;
    source
        .Bytes(kHead +
               std::string("Content-Type: a\r\nContent-Base: b\r\nContent-Length: 8\r\n\r\n") +
               "abcd")
        .Then(status)
        .Bytes("efgh");
    CRtspAnswerReader reader(source);
    RtspAnswerFields fields;
    EXPECT_FALSE(reader.ReadAnswer(RtspRequest::Describe, kGroup1, fields));
    EXPECT_STREQ(fields.descriptionBody, "abcd");
  }
}

TEST(RtspAnswerReader, LongBodyKeepsItsStartAndIsConsumedWhole) {
  struct Case {
    // At most 1023 characters are kept, leaving room for the terminator. A body of 1023 therefore
    // fits whole, while one of 1024 loses its last character.
    size_t length;
    size_t kept;
  };
  for (const Case& test :
       {Case{1023, 1023}, Case{1024, 1023}, Case{5000, 1023}, Case{65536, 1023}, Case{10, 10}}) {
    SCOPED_TRACE(test.length);
    std::string body;
    for (size_t index = 0; index < test.length; ++index) {
      // The letters repeat every 26 bytes while the source delivers at most 7 at a time, so a lost
      // or repeated piece shifts the pattern and shows up in the comparison.
      body.push_back(static_cast<char>('a' + index % 26));
    }
    ScriptedSource source;
    source.Bytes(kHead + DescribeRest(body) + "RTSP/1.0 200 OK\r\nCSeq: 8\r\n\r\n");
    CRtspAnswerReader reader(source);
    RtspAnswerFields fields;
    ASSERT_TRUE(reader.ReadAnswer(RtspRequest::Describe, kGroup1, fields));
    EXPECT_EQ(std::string(fields.descriptionBody), body.substr(0, test.kept));
    // Reports the declared length, not the stored one: for a body of 5000 bytes it says 5000
    // although 1023 were kept.
    EXPECT_EQ(fields.contentLength, static_cast<int32_t>(test.length));
    // Succeeds only if the cut-off part of the body was read away as well. For 65536 bytes, the
    // largest length accepted, that is 64513 bytes.
    EXPECT_TRUE(reader.ReadAnswer(RtspRequest::Teardown, kGroup1, fields));
    EXPECT_EQ(fields.sequenceNumber, 8);
  }
}

// The session is stored with its ";timeout=60" parameter, and the transport value whole. The four
// ports are parsed out of the latter.
TEST(RtspAnswerReader, SetupStoresTransportSessionAndPorts) {
  RtspAnswerFields fields;
  ASSERT_TRUE(ReadOne(RtspRequest::Setup, kGroup1, kHead + kSetupRest, fields));
  EXPECT_STREQ(fields.transport,
               "RTP/AVP;unicast;client_port=3556-3557;server_port=6970-6971;ssrc=1");
  EXPECT_STREQ(fields.session, "1234ABCD;timeout=60");
  EXPECT_EQ(fields.clientRtpPort, 3556);
  EXPECT_EQ(fields.clientRtcpPort, 3557);
  EXPECT_EQ(fields.serverRtpPort, 6970);
  EXPECT_EQ(fields.serverRtcpPort, 6971);
}

// SETUP insists on a transport value with usable ports but accepts an empty Session value, which
// PLAY refuses. In the last two cases the connection closes before the blank line, so they fail
// although the transport itself is good.
TEST(RtspAnswerReader, SetupLayoutRules) {
  const std::string transport =
      "Transport: RTP/AVP;unicast;client_port=3556-3557;server_port=6970-6971\r\n";
  const std::vector<AnswerCase> cases = {
      {"transport without value", RtspRequest::Setup, kGroup1,
       std::string(kHead) + "Transport:\r\nSession: 1\r\n\r\n", false},
      {"session line without value is not checked", RtspRequest::Setup, kGroup1,
       kHead + transport + "Session:\r\n\r\n", true},
      {"transport without ports", RtspRequest::Setup, kGroup1,
       std::string(kHead) + "Transport: RTP/AVP;unicast\r\nSession: 1\r\n\r\n", false},
      {"answer ends after the session", RtspRequest::Setup, kGroup1,
       kHead + transport + "Session: 1\r\n", false},
      {"answer ends before the session", RtspRequest::Setup, kGroup1, kHead + transport, false},
  };
  for (const AnswerCase& test : cases) {
    SCOPED_TRACE(test.name);
    RtspAnswerFields fields;
    EXPECT_EQ(ReadOne(test.request, test.layout, test.answer, fields), test.result);
  }
}

TEST(RtspTransportPorts, ParsesClientAndServerPorts) {
  struct Case {
    const char* transport;
    bool result;
    // Expected even when the result is false, because ports parsed before the fault stay stored.
    int32_t clientRtp, clientRtcp, serverRtp, serverRtcp;
  };
  // A client_port value needs a ';' behind it, while server_port may end the text; this is why the
  // reversed order passes only with a trailing semicolon. Client ports are read first, and a zero
  // among them stops the parse: "client_port=0-3557" stores 0 and 3557 and leaves both server
  // ports 0. A pair without '-' stores nothing, and an oversized number is clamped to INT32_MAX
  // and accepted.
  const std::vector<Case> cases = {
      {"RTP/AVP;unicast;client_port=3556-3557;server_port=6970-6971", true, 3556, 3557, 6970, 6971},
      {"RTP/AVP;server_port=6970-6971;client_port=3556-3557;", true, 3556, 3557, 6970, 6971},
      {"client_port=3556-3557;ssrc=1;server_port=6970-6971;mode=play", true, 3556, 3557, 6970,
       6971},
      {"RTP/AVP;unicast;server_port=6970-6971;client_port=3556-3557", false, 0, 0, 0, 0},
      {"RTP/AVP;unicast;ssrc=1", false, 0, 0, 0, 0},
      {"RTP/AVP;client_port=3556-3557;", false, 3556, 3557, 0, 0},
      {"client_port=3556;server_port=6970;", false, 0, 0, 0, 0},
      {"client_port=0-3557;server_port=6970-6971", false, 0, 3557, 0, 0},
      {"client_port=3556-0;server_port=6970-6971", false, 3556, 0, 0, 0},
      {"client_port=x-y;server_port=6970-6971", false, 0, 0, 0, 0},
      {"client_port=3556-3557;server_port=0-6971", false, 3556, 3557, 0, 6971},
      {"client_port=3556-3557;server_port=6970-0", false, 3556, 3557, 6970, 0},
      {"client_port=3556-3557;server_port=6970", false, 3556, 3557, 0, 0},
      {"client_port=3556-3557;server_port=6970-", false, 3556, 3557, 6970, 0},
      {"client_port=99999999999-3557;server_port=6970-6971", true, INT32_MAX, 3557, 6970, 6971},
      {"client_port=", false, 0, 0, 0, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.transport);
    RtspAnswerFields fields;
    EXPECT_EQ(korvel::ParseTransportPorts(test.transport, fields), test.result);
    EXPECT_EQ(fields.clientRtpPort, test.clientRtp);
    EXPECT_EQ(fields.clientRtcpPort, test.clientRtcp);
    EXPECT_EQ(fields.serverRtpPort, test.serverRtp);
    EXPECT_EQ(fields.serverRtcpPort, test.serverRtcp);
  }
}

TEST(RtspAnswerReader, PlayPauseAndTeardownLayouts) {
  // PLAY needs a Session value, before or after other headers, and the closing blank line. The two
  // cut TEARDOWN cases differ by one byte: a close straight after the head comes before a line's
  // first byte and fails, while a lone CR has begun a line, which the close then ends as the empty
  // one.
  const std::vector<AnswerCase> cases = {
      {"play", RtspRequest::Play, kGroup1, kHead + kPlayRest, true},
      {"play without session value", RtspRequest::Play, kGroup1,
       std::string(kHead) + "Session:\r\n\r\n", false},
      {"play with more headers", RtspRequest::Play, kGroup1,
       std::string(kHead) + "Range: npt=0-\r\nSession: 1\r\n\r\n", true},
      {"play without a session", RtspRequest::Play, kGroup1,
       std::string(kHead) + "Range: npt=0-\r\n\r\n", false},
      {"play that ends before its empty line", RtspRequest::Play, kGroup1,
       std::string(kHead) + "Session: 1\r\n", false},
      {"pause ends after the head", RtspRequest::Pause, kGroup1, kHead, false},
      {"teardown", RtspRequest::Teardown, kGroup1, std::string(kHead) + "\r\n", true},
      {"teardown closed after the head", RtspRequest::Teardown, kGroup1, kHead, false},
      {"teardown whose last line is cut", RtspRequest::Teardown, kGroup1, std::string(kHead) + "\r",
       true},
  };
  for (const AnswerCase& test : cases) {
    SCOPED_TRACE(test.name);
    RtspAnswerFields fields;
    EXPECT_EQ(ReadOne(test.request, test.layout, test.answer, fields), test.result);
  }
}

TEST(RtspAnswerReader, LeftOverEmptyLineIsAbsorbedByTheNextAnswer) {
  // A PLAY answer with one line more than its layout reads.
  ScriptedSource source;
  // Range stands behind Session here. PLAY must not stop at the header it needs, or the PAUSE read
  // would start at the Range line instead of a status line.
  source.Bytes(std::string(kHead) + "Session: 1\r\nRange: npt=0-\r\n\r\n" +
               "RTSP/1.0 200 OK\r\nCSeq: 8\r\nSession: 1\r\n\r\n");
  CRtspAnswerReader reader(source);
  RtspAnswerFields fields;
  ASSERT_TRUE(reader.ReadAnswer(RtspRequest::Play, kGroup1, fields));
  ASSERT_TRUE(reader.ReadAnswer(RtspRequest::Pause, kGroup1, fields));
  EXPECT_EQ(fields.sequenceNumber, 8);
  EXPECT_TRUE(source.UsedUp());
}

// A source that hands out one byte at a time, each after a pause: a camera
// that trickles its answer just inside the receive time-out.
class TricklingSource : public platform::ByteSource {
public:
  // The pause applies to each byte, so the whole text takes at least its length times pauseMs.
  TricklingSource(std::string bytes, uint32_t pauseMs)
      : bytes_(std::move(bytes)), pauseMs_(pauseMs) {}
  ReceiveStatus Receive(uint8_t* buffer, size_t capacity, size_t& received) override {
    received = 0;
    // Reports Closed once the text is used up, without a pause.
    if (position_ >= bytes_.size() || capacity == 0) {
      return ReceiveStatus::Closed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
    buffer[0] = static_cast<uint8_t>(bytes_[position_++]);
    received = 1;
    return ReceiveStatus::Received;
  }

private:
  std::string bytes_;
  size_t position_ = 0;
  uint32_t pauseMs_;
};

TEST(RtspAnswerReader, AnswerMustArriveWithinItsTimeLimit) {
  // The answer has 47 bytes: 17 for the status line, 9 for CSeq, 19 for Session and 2 for the
  // blank line.
  const std::string answer = "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 12345678\r\n\r\n";
  {
    TricklingSource source(answer, 20);  // about 1 s for the whole answer
    // The limit of 300 ms covers the answer as a whole. Every single receive here succeeds after
    // about 20 ms, so a limit per receive would not end this read.
    CRtspAnswerReader reader(source, 300);
    RtspAnswerFields fields;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(reader.ReadAnswer(RtspRequest::Play, kGroup1, fields));
    // Reading everything takes at least 47 x 20 = 940 ms, so staying below 900 ms proves that the
    // reader gave up partway and did not just check the clock at the end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  }
  {
    TricklingSource source(answer, 1);
    // The counterpart: the same trickle at 1 ms a byte stays far below 5 seconds, so slow delivery
    // alone does not fail an answer.
    CRtspAnswerReader reader(source, 5000);
    RtspAnswerFields fields;
    EXPECT_TRUE(reader.ReadAnswer(RtspRequest::Play, kGroup1, fields));
    EXPECT_EQ(fields.sequenceNumber, 3);
  }
}

// A source like a socket: each receive takes as much as fits, and counts.
class CountingSource : public platform::ByteSource {
public:
  explicit CountingSource(std::string bytes) : bytes_(std::move(bytes)) {}
  ReceiveStatus Receive(uint8_t* buffer, size_t capacity, size_t& received) override {
    // Counts calls that deliver nothing too, so an unneeded extra receive also shows in the
    // number.
    ++calls;
    // Once everything is handed out this is 0 and the source reports TimedOut on every call, like
    // a connection that is open but quiet.
    received = std::min(capacity, bytes_.size() - position_);
    if (received == 0) {
      return ReceiveStatus::TimedOut;
    }
    std::memcpy(buffer, bytes_.data() + position_, received);
    position_ += received;
    return ReceiveStatus::Received;
  }
  size_t calls = 0;

private:
  std::string bytes_;
  size_t position_ = 0;
};

// The connection's buffer: an answer costs a receive per block, not per
// byte, and what an answer leaves unread is there for the next one.
TEST(RtspAnswerReader, ReadsThroughTheConnectionsBufferInBlocks) {
  const std::string answers = std::string(kHead) + "Session: 1\r\nRange: npt=0-\r\n\r\n" +
                              "RTSP/1.0 200 OK\r\nCSeq: 8\r\nSession: 1\r\n\r\n";
  // The two answers are 55 and 40 bytes long, so all 95 can arrive with a single receive.
  CountingSource socket(answers);
  korvel::CBufferedByteSource buffered(socket);
  RtspAnswerFields fields;
  // A temporary reader is used for each answer. Bytes received beyond the first answer must
  // therefore stay in the buffered source, because they would be lost with the reader.
  ASSERT_TRUE(CRtspAnswerReader(buffered).ReadAnswer(RtspRequest::Play, kGroup1, fields));
  EXPECT_EQ(socket.calls, 1u);
  EXPECT_GT(buffered.Buffered(), 0u);  // the rest of the first answer and the second
  ASSERT_TRUE(CRtspAnswerReader(buffered).ReadAnswer(RtspRequest::Pause, kGroup1, fields));
  EXPECT_EQ(fields.sequenceNumber, 8);
  // Still one call: the second answer came out of the buffer without touching the socket.
  EXPECT_EQ(socket.calls, 1u);
  // Nothing more: the source's time-out passes through.
  uint8_t byte = 0;
  // Starts at a value other than 0 so that the check below shows that a time-out resets the count.
  size_t received = 7;
  EXPECT_EQ(buffered.Receive(&byte, 1, received), ReceiveStatus::TimedOut);
  EXPECT_EQ(received, 0u);

  // Junk without a line end fails the answer after 64 KiB, a block at a time.
  CountingSource junk(std::string(70000, 'x'));
  // 70000 bytes exceed the line limit of 64 KiB, so the read fails on the length before the source
  // runs dry.
  korvel::CBufferedByteSource junkBuffered(junk);
  EXPECT_FALSE(CRtspAnswerReader(junkBuffered).ReadAnswer(RtspRequest::Play, kGroup1, fields));
  // The division rounds down, so the 2 leaves room for a partly filled block and one more call.
  // Reading byte by byte would need tens of thousands of calls.
  EXPECT_LE(junk.calls, 70000u / korvel::CBufferedByteSource::kBlockSize + 2);
}

}  // namespace
