// Pieces of the reference host checked without the program: the figures it
// reads from the driver's trace, which levels it prints, and its JSON.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/support/JsonReader.h"
#include "tools/reference-host/ContactSheet.h"
#include "tools/reference-host/DebugLog.h"
#include "tools/reference-host/JsonWriter.h"

namespace {

TEST(TraceFigures, AreReadFromTheDriversTraceLines) {
  std::map<uint32_t, TraceFigures> figures;
  EXPECT_TRUE(
      DebugLog::ReadFigures("korvel::CBaseCameraChannel: stream 3: RTP packets 1200, "
                            "sequence gaps 2, pictures dropped as incomplete 1",
                            figures));
  EXPECT_TRUE(
      DebugLog::ReadFigures("korvel::CBaseCameraChannel: stream 3: RTP packets 2400, "
                            "sequence gaps 5, pictures dropped as incomplete 4",
                            figures));
  EXPECT_TRUE(
      DebugLog::ReadFigures("stream 3: no datagram in time, reopening the session", figures));
  EXPECT_TRUE(
      DebugLog::ReadFigures("x: stream 0: no datagram in time, reopening the session", figures));
  EXPECT_FALSE(
      DebugLog::ReadFigures("stream 0: session 1234ABCD playing, RTP port 3556, RTCP "
                            "port 3557",
                            figures));
  EXPECT_FALSE(
      DebugLog::ReadFigures("DRIVER IS OPENED (name: NewOristra, device model: x, "
                            "address: 127.0.0.2:80)",
                            figures));
  EXPECT_FALSE(DebugLog::ReadFigures("stream 3: RTP packets many", figures));
  ASSERT_EQ(figures.size(), 2u);
  // The latest figures of a stream count; every reopen line adds one.
  EXPECT_TRUE(figures[3].rtpTold);
  EXPECT_EQ(figures[3].packets, 2400u);
  EXPECT_EQ(figures[3].sequenceGaps, 5u);
  EXPECT_EQ(figures[3].droppedIncomplete, 4u);
  EXPECT_EQ(figures[3].reopens, 1u);
  EXPECT_FALSE(figures[0].rtpTold);
  EXPECT_EQ(figures[0].reopens, 1u);
}

class Message final : public CDebugInfoIf {
public:
  NEWORISTRA_OBJECT_SLOT0(Message)
  Message(uint8_t level, const char* text) : level_(level), text_(text) {}
  uint8_t GetLevel() const override { return level_; }
  const char* GetText() const override { return text_; }

private:
  uint8_t level_;
  const char* text_;
};

// What DebugLog prints on standard error for these messages.
std::string Printed(bool verbose) {
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(capture), STDERR_FILENO);
  DebugLog log(verbose);
  Message failure(korvel::ipcapture::kDebugLevelFailure, "korvel::X::Y: Failed to do it");
  Message trace(korvel::ipcapture::kDebugLevelTrace,
                "stream 1: no datagram in time, reopening the session");
  log.ReceiveDebugInfo(&failure);
  log.ReceiveDebugInfo(&trace);
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(capture);
  std::string text;
  for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
  std::fclose(capture);
  EXPECT_EQ(log.Figures(1).reopens, 1u) << "the trace is read even when it is not shown";
  return text;
}

TEST(DebugLog, ShowsTheTraceLevelOnlyWhenVerbose) {
  EXPECT_EQ(Printed(false), "[driver 1] korvel::X::Y: Failed to do it\n");
  EXPECT_EQ(Printed(true),
            "[driver 1] korvel::X::Y: Failed to do it\n[driver 5] stream 1: no datagram in time, "
            "reopening the session\n");
}

// The sheet's pictures lie at even times of the run, whatever its length:
// each gap within a quarter of the mean gap and one picture period, for
// pictures at 10/s that begin 3 s into the run and arrive a little late.
TEST(ContactSheet, ShowsPicturesAtEvenTimesOfRunsOfAnyLength) {
  const uint8_t picture[] = {0xFF, 0xD8};
  for (const double seconds : {2.0, 6.0, 13.0, 47.0, 300.0}) {
    ContactSheet sheet(1);
    uint64_t number = 0;
    for (double at = 3.0; at < 3.0 + seconds; at += 0.1) {
      const double late = 0.02 * static_cast<double>(number % 3);
      sheet.Offer(0, ++number, picture, sizeof picture, at + late);
    }
    const std::vector<double> shown = sheet.ShownSeconds(0);
    ASSERT_EQ(shown.size(), ContactSheet::kSingleStreamPictures) << seconds;
    const double mean = (shown.back() - shown.front()) / static_cast<double>(shown.size() - 1);
    EXPECT_GT(shown.back() - shown.front(), seconds - 0.5) << "the whole run is shown";
    for (size_t i = 1; i < shown.size(); ++i) {
      EXPECT_NEAR(shown[i] - shown[i - 1], mean, 0.25 * mean + 0.1)
          << "run of " << seconds << " s, gap " << i;
    }
  }
}

TEST(JsonWriter, WritesWhatAJsonReaderReadsBack) {
  JsonWriter json;
  json.BeginObject();
  json.Key("text").Text("a \"quoted\" back\\slash, tab\t, line\n, bell\x07, \xC3\xA9");
  json.Key("count").Number(static_cast<uint64_t>(18446744073709551615ull));
  json.Key("rate").Number(9.5);
  json.Key("none").Null();
  json.Key("empty").BeginArray().EndArray();
  json.Key("list").BeginArray();
  json.BeginObject().Key("on").Bool(true).EndObject();
  json.Number(static_cast<uint64_t>(2));
  json.EndArray();
  json.Key("inner");
  JsonWriter inner;
  inner.BeginObject().Key("x").Number(static_cast<uint64_t>(1)).EndObject();
  json.Raw(inner.Result());
  json.EndObject();

  testsupport::JsonValue value;
  std::string error;
  ASSERT_TRUE(testsupport::ParseJson(json.Result(), value, error)) << error << json.Result();
  EXPECT_EQ(value["text"].text, "a \"quoted\" back\\slash, tab\t, line\n, bell\x07, \xC3\xA9");
  EXPECT_EQ(value["count"].number, 18446744073709551615.0);
  EXPECT_EQ(value["rate"].number, 9.5);
  EXPECT_EQ(value["none"].kind, testsupport::JsonValue::Kind::Null);
  EXPECT_TRUE(value["empty"].items.empty());
  ASSERT_EQ(value["list"].items.size(), 2u);
  EXPECT_TRUE(value["list"].items[0]["on"].boolean);
  EXPECT_EQ(value["inner"]["x"].number, 1);
}

TEST(JsonReader, RefusesWhatIsNotJson) {
  testsupport::JsonValue value;
  std::string error;
  for (const char* text : {"", "{", "{\"a\": 1,}", "[1 2]", "{\"a\": 01}", "\"tab\there\"",
                           "{\"a\": 1, \"a\": 2}", "nul", "{} {}"}) {
    EXPECT_FALSE(testsupport::ParseJson(text, value, error)) << text;
  }
}

}  // namespace
