// Pictures that libjpeg encoded go out as RTP/JPEG in either camera
// layout and in the forms RFC 2435 allows (tables computed from Q, one
// table for both components, restart markers), are rebuilt, and must
// decode to the very pixels of the original.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "simulator/JpegCodec.h"
#include "simulator/JpegRtpPacketizer.h"
#include "tests/support/ChannelPacketFeeder.h"
#include "tests/support/RecordingFrameSink.h"
#include "video/JpegPictureAssembler.h"
#include "video/QuantizationTables.h"

namespace {

using simulator::ChromaSubsampling;
using simulator::DecodedJpeg;
using simulator::JpegCodec;

struct RoundTripCase {
  bool group1;
  simulator::ChromaSubsampling subsampling;
  unsigned width;
  unsigned height;
  size_t datagramSize;
  uint16_t firstSequenceNumber;
  int quality = 80;
  uint8_t q = 255;               // RTP/JPEG Q; 1..99: the tables computed from `quality`
  unsigned restartInterval = 0;  // group 1: types 64 and 65
  bool oneTable = false;
};

void PrintTo(const RoundTripCase& test, std::ostream* out) {
  *out << (test.group1 ? "group 1 " : "group 2 ")
       << (test.subsampling == simulator::ChromaSubsampling::k420 ? "4:2:0 " : "4:2:2 ")
       << test.width << "x" << test.height << " in " << test.datagramSize
       << "-byte datagrams from sequence " << test.firstSequenceNumber << ", Q " << unsigned(test.q)
       << (test.oneTable ? ", one table" : "") << ", restart interval " << test.restartInterval;
}

// Only the missing end-of-image marker may be warned about.
void ExpectOnlyMissingEndWarnings(const simulator::DecodedJpeg& image) {
  // An empty list passes too: the missing-end warning is tolerated, not required.
  for (int warning : image.warnings) {
    EXPECT_EQ(warning, simulator::JpegCodec::MissingEndOfImageWarning())
        << "libjpeg warning " << warning;
  }
}

class JpegRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(JpegRoundTrip, RebuiltPicturesDecodeToTheOriginalPixels) {
  const RoundTripCase test = GetParam();
  simulator::JpegRtpOptions options;
  options.group1Layout = test.group1;
  options.maxDatagramSize = test.datagramSize;
  options.firstSequenceNumber = test.firstSequenceNumber;
  options.q = test.q;
  options.oneTable = test.oneTable;
  simulator::JpegRtpPacketizer packetizer(options);

  constexpr unsigned kPictures = 3;
  std::vector<std::vector<uint8_t>> originals;
  simulator::DatagramList datagrams;
  for (unsigned seed = 0; seed < kPictures; ++seed) {
    simulator::JpegEncodeOptions encode;
    encode.subsampling = test.subsampling;
    encode.quality = test.quality;
    encode.restartInterval = test.group1 ? test.restartInterval : 10;
    encode.oneTable = test.oneTable;
    encode.seed = seed;
    originals.push_back(simulator::JpegCodec::EncodeTestPattern(test.width, test.height, encode));
    ASSERT_LT(originals.back().size(), 250000u) << "test picture beyond what a camera may send";
    std::string error;
    ASSERT_TRUE(packetizer.Packetize(originals.back(), datagrams, &error)) << error;
  }
  for (const auto& datagram : datagrams) {
    ASSERT_LE(datagram.size(), test.datagramSize);
  }

  testsupport::RecordingFrameSink sink;
  testsupport::RecordingStreamCallback callback(sink.Log());
  korvel::CJpegPictureAssembler assembler(test.group1 ? korvel::GroupLayout::Group1
                                                      : korvel::GroupLayout::Group2);
  testsupport::ChannelPacketFeeder feeder(assembler, &sink, &callback);
  feeder.FeedAll(datagrams);

  // The stream starts in the middle of nowhere: the first picture only
  // ends the wait for a clean start.
  const auto frames = sink.Delivered();
  ASSERT_EQ(frames.size(), kPictures - 1);
  EXPECT_EQ(feeder.Gaps(), 0u);
  for (size_t index = 0; index < frames.size(); ++index) {
    SCOPED_TRACE("picture " + std::to_string(index + 1));
    const testsupport::RecordingFrame& frame = *frames[index];
    EXPECT_EQ(frame.width, test.width);
    EXPECT_EQ(frame.height, test.height);
    simulator::DecodedJpeg original;
    ASSERT_TRUE(simulator::JpegCodec::Decode(originals[index + 1], original)) << original.error;
    ASSERT_TRUE(original.warnings.empty());
    simulator::DecodedJpeg rebuilt;
    ASSERT_TRUE(simulator::JpegCodec::Decode(frame.Bytes(), rebuilt)) << rebuilt.error;
    ExpectOnlyMissingEndWarnings(rebuilt);
    EXPECT_EQ(rebuilt.width, original.width);
    EXPECT_EQ(rebuilt.height, original.height);
    EXPECT_TRUE(rebuilt.pixels == original.pixels) << "pixels differ";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, JpegRoundTrip,
    ::testing::Values(
        RoundTripCase{true, simulator::ChromaSubsampling::k420, 176, 144, 1400, 65530},
        RoundTripCase{true, simulator::ChromaSubsampling::k422, 640, 480, 1400, 1},
        RoundTripCase{true, simulator::ChromaSubsampling::k420, 1920, 1080, 1400, 65000, 50},
        RoundTripCase{true, simulator::ChromaSubsampling::k422, 16, 8, 1400, 300},
        RoundTripCase{true, simulator::ChromaSubsampling::k420, 640, 480, 200, 65535},
        RoundTripCase{false, simulator::ChromaSubsampling::k420, 640, 480, 1400, 65534},
        RoundTripCase{false, simulator::ChromaSubsampling::k422, 352, 288, 500, 9},
        RoundTripCase{false, simulator::ChromaSubsampling::k422, 1280, 720, 9000, 40000},
        // Q 1..99: the tables RFC 2435 computes, which are libjpeg's of that
        // quality; in one datagram a picture, and in many.
        RoundTripCase{true, simulator::ChromaSubsampling::k420, 640, 480, 65000, 7, 50, 50},
        RoundTripCase{true, simulator::ChromaSubsampling::k422, 640, 480, 65000, 7, 30, 30},
        RoundTripCase{true, simulator::ChromaSubsampling::k420, 352, 288, 1400, 7, 90, 90},
        RoundTripCase{true, simulator::ChromaSubsampling::k422, 176, 144, 1400, 7, 1, 1},
        RoundTripCase{true, simulator::ChromaSubsampling::k420, 176, 144, 1400, 7, 99, 99},
        // Restart markers (types 64 and 65).
        RoundTripCase{true, simulator::ChromaSubsampling::k422, 640, 480, 1400, 7, 80, 255, 4},
        RoundTripCase{true, simulator::ChromaSubsampling::k420, 352, 288, 1400, 7, 50, 50, 1},
        // One table for both components.
        RoundTripCase{true, simulator::ChromaSubsampling::k420, 640, 480, 1400, 7, 80, 255, 0,
                      true}));

// A group 2 camera sends scan data with a restart marker every 10 MCUs;
// rebuilt without the restart interval (as a group 1 picture), libjpeg
// would stumble over the markers.
TEST(JpegRestartInterval, Group2PicturesNeedTheRestartIntervalToDecode) {
  simulator::JpegEncodeOptions encode;
  encode.restartInterval = 10;
  const auto original = simulator::JpegCodec::EncodeTestPattern(320, 240, encode);
  simulator::JpegScanParts parts;
  std::string error;
  ASSERT_TRUE(simulator::JpegRtpPacketizer::SplitJpeg(original, parts, error)) << error;

  struct Outcome {
    bool decodedCleanly;
  };
  auto rebuild = [&](bool group1) {
    simulator::JpegRtpOptions options;
    options.group1Layout = false;  // the camera's layout
    simulator::JpegRtpPacketizer packetizer(options);
    simulator::DatagramList datagrams;
    EXPECT_TRUE(packetizer.Packetize(parts, datagrams, &error)) << error;
    EXPECT_TRUE(packetizer.Packetize(parts, datagrams, &error)) << error;
    testsupport::RecordingFrameSink sink;
    korvel::CJpegPictureAssembler assembler(group1 ? korvel::GroupLayout::Group1
                                                   : korvel::GroupLayout::Group2);
    testsupport::ChannelPacketFeeder feeder(assembler, &sink, nullptr);
    feeder.FeedAll(datagrams);
    simulator::DecodedJpeg rebuilt;
    simulator::DecodedJpeg expected;
    simulator::JpegCodec::Decode(original, expected);
    if (sink.Delivered().size() != 1 ||
        !simulator::JpegCodec::Decode(sink.Delivered()[0]->Bytes(), rebuilt)) {
      return Outcome{false};
    }
    bool clean = rebuilt.pixels == expected.pixels;
    for (int warning : rebuilt.warnings) {
      clean = clean && warning == simulator::JpegCodec::MissingEndOfImageWarning();
    }
    return Outcome{clean};
  };
  EXPECT_TRUE(rebuild(false).decodedCleanly);
  // The group 1 rebuild reads the 105 further bytes as scan data and has no
  // restart interval: the picture is broken, which shows that the layouts
  // really differ.
  EXPECT_FALSE(rebuild(true).decodedCleanly);
}

// RFC 2435's tables for Q 1..99 are the ones libjpeg writes at that quality.
TEST(QuantizationTables, ComputedTablesAreLibjpegsOfTheSameQuality) {
  for (int quality = 1; quality <= 99; ++quality) {
    SCOPED_TRACE(quality);
    simulator::JpegEncodeOptions options;
    options.quality = quality;
    simulator::JpegScanParts parts;
    std::string error;
    ASSERT_TRUE(simulator::JpegRtpPacketizer::SplitJpeg(
        simulator::JpegCodec::EncodeTestPattern(16, 16, options), parts, error))
        << error;
    std::vector<uint8_t> computed(128);
    korvel::ComputeQuantizationPair(static_cast<uint8_t>(quality), computed.data());
    EXPECT_EQ(computed, parts.tables);
  }
}

}  // namespace
