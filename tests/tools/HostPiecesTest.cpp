// Pieces of the reference host checked without the program: the figures it
// reads from the driver's trace, which levels it prints, and its JSON.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "simulator/JpegCodec.h"
#include "simulator/JpegRtpPacketizer.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/SimulatedCamera.h"
#include "simulator/SimulatedRtpSender.h"
#include "tests/support/CameraHost.h"
#include "tests/support/JsonReader.h"
#include "tests/support/StreamingCamera.h"
#include "tools/reference-host/ContactSheet.h"
#include "tools/reference-host/DebugLog.h"
#include "tools/reference-host/JsonWriter.h"

namespace {

// ReadFigures returns whether a line told figures and gathers them by stream number in the map it
// is given. The same map goes through all the calls here, because replacing the counts and adding
// up the reopen lines show only across several lines. Text before "stream N:" must not matter, so
// lines with and without a prefix are mixed.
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
  // This line names a stream but tells no figures, the next one names no stream, and the last has
  // a word where the count belongs. None of them may be taken for figures.
  EXPECT_FALSE(
      DebugLog::ReadFigures("stream 0: session 1234ABCD playing, RTP port 3556, RTCP "
                            "port 3557",
                            figures));
  EXPECT_FALSE(
      DebugLog::ReadFigures("DRIVER IS OPENED (name: NewOristra, device model: x, "
                            "address: 127.0.0.2:80)",
                            figures));
  EXPECT_FALSE(DebugLog::ReadFigures("stream 3: RTP packets many", figures));
  // Checked before the map is indexed, since operator[] would add an empty entry for a stream that
  // is not there.
  ASSERT_EQ(figures.size(), 2u);
  // The latest figures of a stream count; every reopen line adds one.
  EXPECT_TRUE(figures[3].rtpTold);
  EXPECT_EQ(figures[3].packets, 2400u);
  EXPECT_EQ(figures[3].sequenceGaps, 5u);
  EXPECT_EQ(figures[3].droppedIncomplete, 4u);
  EXPECT_EQ(figures[3].reopens, 1u);
  // A reopen line alone creates the entry, but the packet counts were never told, so their zeros
  // must not be read as figures.
  EXPECT_FALSE(figures[0].rtpTold);
  EXPECT_EQ(figures[0].reopens, 1u);
}

// The figures the library traces of a live stream, read back by the host:
// pictures refused for their size (the description announces 2048x1152,
// which RTP/JPEG cannot carry) and their Q, and datagrams from an address
// that is not the camera's.
TEST(TraceFigures, OfALiveStreamAreReadBackWithTheirReasons) {
  using namespace std::chrono_literals;
  simulator::SimulatedCameraOptions options = testsupport::CameraOptions(1);
  options.sessionDescription =
      "v=0\r\ns=camera\r\nt=0 0\r\nm=video 0 RTP/AVP 26\r\na=x-dimensions:2048,1152\r\n"
      "a=control:trackID=0\r\n";
  simulator::SimulatedCamera camera(options);
  ASSERT_TRUE(camera.Start()) << camera.Error();
  // A good picture, one of width 0 (2048 pixels) and one of Q 110.
  simulator::JpegRtpPacketizer packetizer;
  simulator::DatagramList datagrams;
  for (size_t picture = 0; picture < 3; ++picture) {
    simulator::JpegEncodeOptions encode;
    encode.seed = static_cast<unsigned>(picture);
    // The list keeps growing over the three pictures; this marks where the datagrams of the
    // current one begin, so that the changes below leave the earlier pictures alone.
    const size_t first = datagrams.size();
    ASSERT_TRUE(
        packetizer.Packetize(simulator::JpegCodec::EncodeTestPattern(320, 240, encode), datagrams));
    for (size_t index = first; index < datagrams.size(); ++index) {
      // The RTP header takes 12 bytes; in the RTP/JPEG header behind it, byte 5 is Q and byte 6
      // the width in units of 8 pixels. One byte reaches 255 * 8 = 2040 pixels, and 2048 / 8 = 256
      // does not fit, hence the 0. The change goes into all the datagrams of the picture so that
      // its fragments agree.
      if (picture == 1) datagrams[index][12 + 6] = 0;
      // RTP/JPEG reserves the Q values from 100 to 127, so no quantization tables can be derived
      // from 110.
      if (picture == 2) datagrams[index][12 + 5] = 110;
    }
  }
  camera.UseDatagrams(datagrams);
  simulator::CameraEvent playing;
  std::mutex mutex;
  // Set before the host opens the stream, so that the start of the session is not missed. The
  // mutex guards the event, which the listener writes while the test reads it further down.
  camera.SetEventListener([&](const simulator::CameraEvent& event) {
    std::lock_guard<std::mutex> lock(mutex);
    if (event.kind == simulator::CameraEvent::Kind::Playing) playing = event;
  });
  testsupport::CameraHost host(camera, testsupport::kCameraPassword, 1);
  host.deliverTrace = true;
  ASSERT_TRUE(host.OpenAndStream(320, 240, 40, 60));
  // A delivered picture means that the session plays, so by now the event holds the client's
  // address and port.
  ASSERT_TRUE(host.sink.WaitForDeliveries(1, 20s));
  simulator::ForeignRtpSender foreign;
  {
    std::lock_guard<std::mutex> lock(mutex);
    foreign.SetClientAddress(playing.clientAddress);
    // The datagram is the first of the good picture, so it is the sender's address and not the
    // content that sets it apart. Exactly five are sent, and the figures must show exactly five.
    for (int datagram = 0; datagram < 5; ++datagram) {
      ASSERT_TRUE(
          foreign.SendRtpDatagram(static_cast<uint16_t>(playing.clientRtpPort), datagrams.front()));
    }
  }
  // The camera's pictures after them arrive after them.
  ASSERT_TRUE(host.sink.WaitForDeliveries(host.sink.DeliveredCount() + 3, 10s));
  ASSERT_TRUE(host.debug.WaitFor("pictures refused: camera sends RTP/JPEG Q 110", 10000));
  ASSERT_TRUE(host.debug.WaitFor(
      "pictures refused: camera sends 2048x1152; this driver takes at most 2040 pixels a side",
      10000));
  ASSERT_TRUE(host.Capture().StopStream(0));  // the figures at the session's end
  host.Close();

  std::map<uint32_t, TraceFigures> figures;
  for (const testsupport::DebugRecord& record : host.debug.Records()) {
    DebugLog::ReadFigures(record.text, figures);
  }
  const TraceFigures& figure = figures[0];
  ASSERT_TRUE(figure.rtpTold);
  // at() throws when the reason is missing from the map, which fails the test, where operator[]
  // could not be used on a const figure at all. How often the camera sent the refused pictures
  // depends on timing, so one of each is enough.
  EXPECT_GE(figure.droppedByReason.at("size"), 1u);
  EXPECT_GE(figure.droppedByReason.at("q-reserved"), 1u);
  // The reasons must add up to the total, so no dropped picture goes without a reason or counts
  // under two.
  uint64_t dropped = 0;
  for (const auto& reason : figure.droppedByReason) dropped += reason.second;
  EXPECT_EQ(dropped, figure.droppedIncomplete);
  EXPECT_EQ(figure.foreignDatagrams, 5u);
  EXPECT_EQ(figure.foreignSource,
            simulator::LoopbackAddressForTest(simulator::kForeignSenderIndex));
}

// The figures of a driver that tells the drop reasons and the datagrams
// from other addresses, as the library writes them (video/StreamFigures),
// and of one that ends its line after the dropped pictures.
TEST(TraceFigures, TellTheDropReasonsAndTheForeignDatagrams) {
  struct Case {
    const char* line;
    uint64_t dropped;
    std::map<std::string, uint64_t> reasons;
    uint64_t foreign;
    const char* source;
  };
  const Case cases[] = {
      {"stream 1: RTP packets 90, sequence gaps 0, pictures dropped as incomplete 0, "
       "foreign datagrams 0",
       0,
       {},
       0,
       ""},
      {"stream 1: RTP packets 90, sequence gaps 2, pictures dropped as incomplete 5 (lost 2, "
       "q-reserved 1, size 2), foreign datagrams 7 (latest from 10.1.2.3)",
       5,
       {{"lost", 2}, {"q-reserved", 1}, {"size", 2}},
       7,
       "10.1.2.3"},
      {"stream 1: RTP packets 90, sequence gaps 0, pictures dropped as incomplete 30 "
       "(awaiting-key 29, no-config 1), foreign datagrams 0",
       30,
       {{"awaiting-key", 29}, {"no-config", 1}},
       0,
       ""},
      {"stream 1: RTP packets 90, sequence gaps 0, pictures dropped as incomplete 3", 3, {}, 0, ""},
  };
  // All four lines are about stream 1 and share this map, so each must replace what the one before
  // it left. The third has to bring the foreign datagrams back from 7 to 0 and clear their
  // address, and the last, which lists no reasons, must not keep the 29 and 1 of the third.
  std::map<uint32_t, TraceFigures> figures;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.line);
    ASSERT_TRUE(DebugLog::ReadFigures(test.line, figures));
    const TraceFigures& figure = figures[1];
    EXPECT_EQ(figure.packets, 90u);
    EXPECT_EQ(figure.droppedIncomplete, test.dropped);
    EXPECT_EQ(figure.droppedByReason, test.reasons);
    EXPECT_EQ(figure.foreignDatagrams, test.foreign);
    EXPECT_EQ(figure.foreignSource, test.source);
  }
}

// A driver message made by hand, so that DebugLog can be fed without a driver. It keeps the
// pointer and does not copy the text, which must outlive it; the string literals used below do.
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
  // Whatever is still buffered must go to the real standard error first, or it would end up in the
  // capture.
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  // A second descriptor for the real standard error, needed to put it back after dup2 has replaced
  // it.
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(capture), STDERR_FILENO);
  DebugLog log(verbose);
  Message failure(korvel::ipcapture::kDebugLevelFailure, "korvel::X::Y: Failed to do it");
  Message trace(korvel::ipcapture::kDebugLevelTrace,
                "stream 1: no datagram in time, reopening the session");
  log.ReceiveDebugInfo(&failure);
  log.ReceiveDebugInfo(&trace);
  // Flushed while the descriptor still leads to the temporary file. After the next line, text left
  // in a buffer would go to the terminal and be missing from the result.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  // Descriptors made by dup2 share one file position, so after the writing it stands at the end
  // and reading would find nothing.
  std::rewind(capture);
  std::string text;
  // An int, because EOF must differ from every byte value; it becomes a char only once it is known
  // to be one.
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
  // The test asks for times alone, so the same two bytes serve for all the pictures and are never
  // decoded here.
  const uint8_t picture[] = {0xFF, 0xD8};
  for (const double seconds : {2.0, 6.0, 13.0, 47.0, 300.0}) {
    ContactSheet sheet(1);
    uint64_t number = 0;
    for (double at = 3.0; at < 3.0 + seconds; at += 0.1) {
      // Goes through 0, 0.02 and 0.04 s in turn, always less than the 0.1 s between pictures, so
      // the times offered still rise.
      const double late = 0.02 * static_cast<double>(number % 3);
      sheet.Offer(0, ++number, picture, sizeof picture, at + late);
    }
    const std::vector<double> shown = sheet.ShownSeconds(0);
    // Asserted, because front, back and the division by size minus one need a filled list. Even
    // the shortest run, of some 20 pictures, must fill the sheet.
    ASSERT_EQ(shown.size(), ContactSheet::kSingleStreamPictures) << seconds;
    const double mean = (shown.back() - shown.front()) / static_cast<double>(shown.size() - 1);
    EXPECT_GT(shown.back() - shown.front(), seconds - 0.5) << "the whole run is shown";
    for (size_t i = 1; i < shown.size(); ++i) {
      // For a mean gap of 4 s this allows 0.25 * 4 + 0.1 = 1.1 s either way. The fixed part
      // matters for short runs, where a gap can be no finer than the pictures come.
      EXPECT_NEAR(shown[i] - shown[i - 1], mean, 0.25 * mean + 0.1)
          << "run of " << seconds << " s, gap " << i;
    }
  }
}

TEST(JsonWriter, WritesWhatAJsonReaderReadsBack) {
  JsonWriter json;
  json.BeginObject();
  // Characters that JSON demands to be escaped, and at the end a letter of two UTF-8 bytes that
  // must come through unchanged.
  json.Key("text").Text("a \"quoted\" back\\slash, tab\t, line\n, bell\x07, \xC3\xA9");
  // The largest 64-bit value. The reader keeps numbers as double, where it is rounded to 2 to the
  // power of 64, so the comparison below holds to that precision and not to the last digit.
  json.Key("count").Number(static_cast<uint64_t>(18446744073709551615ull));
  json.Key("rate").Number(9.5);
  json.Key("none").Null();
  json.Key("empty").BeginArray().EndArray();
  json.Key("list").BeginArray();
  json.BeginObject().Key("on").Bool(true).EndObject();
  json.Number(static_cast<uint64_t>(2));
  json.EndArray();
  // The key is left waiting for its value, which Raw then supplies: the finished text of another
  // writer, put in as it is and not as a quoted string.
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
  // In turn: nothing at all, an object left open, a comma before the closing brace, a missing
  // comma, a leading zero, a bare tab inside a string (C++ has already turned the \t into one), a
  // repeated key, a word cut short and two documents in one text.
  for (const char* text : {"", "{", "{\"a\": 1,}", "[1 2]", "{\"a\": 01}", "\"tab\there\"",
                           "{\"a\": 1, \"a\": 2}", "nul", "{} {}"}) {
    EXPECT_FALSE(testsupport::ParseJson(text, value, error)) << text;
  }
}

}  // namespace
