// Interoperation with FFmpeg, a peer nobody here wrote: its RTP/JPEG and
// MPEG-4 Part 2 RTP streams, captured from the wire, go through the RTP
// parser and the picture assemblers, and what comes out is checked against
// FFmpeg's own files of the very same encoded frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "host/HostTypes.h"
#include "simulator/FfmpegPeer.h"
#include "simulator/JpegCodec.h"
#include "simulator/JpegRtpPacketizer.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/Mpeg4PatternEncoder.h"
#include "simulator/Mpeg4RtpPacketizer.h"
#include "simulator/TestPattern.h"
#include "tests/support/ChannelPacketFeeder.h"
#include "tests/support/RecordingFrameSink.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/video/BlockLuma.h"
#include "video/JpegPictureAssembler.h"
#include "video/Mpeg4Header.h"
#include "video/Mpeg4PictureAssembler.h"

namespace {

using simulator::DecodedJpeg;
using simulator::FfmpegCapture;
using simulator::FfmpegPeer;
using simulator::JpegCodec;
using Bytes = std::vector<uint8_t>;
using videotest::BlockLuma;
using videotest::LargestDifference;

// Length of the header that stands before the scan in each rebuilt picture. The test cuts at this
// offset to compare the scan alone, so a header of any other length makes that comparison fail.
constexpr size_t kJpegHeaderLength = 605;

simulator::FfmpegPeer MakePeer() {
  simulator::FfmpegPeer peer;
  peer.SetAddress(simulator::LoopbackAddressForTest());
  return peer;
}

// One run of the Motion JPEG test. The size is both what FFmpeg is told to draw and what the
// delivered frames must report.
struct JpegCase {
  unsigned width;
  unsigned height;
  const char* pattern;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of JpegCase. A
// failure then names "176x144 testsrc" instead of dumping the bytes of the struct.
void PrintTo(const JpegCase& test, std::ostream* out) {
  *out << test.width << "x" << test.height << " " << test.pattern;
}

class FfmpegRtpJpeg : public ::testing::TestWithParam<JpegCase> {};

TEST_P(FfmpegRtpJpeg, RebuiltPicturesDecodeToThePixelsOfFfmpegsOwnJpegFiles) {
  REQUIRE_PEER_PROGRAM("ffmpeg");
  const JpegCase test = GetParam();
  simulator::FfmpegPeer peer = MakePeer();
  simulator::FfmpegVideoSource source;
  source.width = test.width;
  source.height = test.height;
  source.frames = 3;
  source.pattern = test.pattern;
  simulator::FfmpegCapture capture;
  ASSERT_TRUE(peer.SendRtpJpeg(source, simulator::FfmpegJpegSettings(), capture))
      << peer.LastError();
  // The loop below reads file index + 1 for each frame, so the number of files is settled here
  // first.
  ASSERT_EQ(capture.jpegFiles.size(), source.frames);

  testsupport::RecordingFrameSink sink;
  // The callback writes to the sink's log, and the feeder is handed pointers to both. They are
  // declared before the feeder and so outlive it.
  testsupport::RecordingStreamCallback callback(sink.Log());
  korvel::CJpegPictureAssembler assembler(korvel::GroupLayout::Group1);
  testsupport::ChannelPacketFeeder feeder(assembler, &sink, &callback);
  feeder.FeedAll(capture.datagrams);
  EXPECT_EQ(feeder.RejectedDatagrams(), 0u);

  // The first picture ends the wait for a clean start; each later one is
  // FFmpeg's file of that frame.
  const auto frames = sink.Delivered();
  ASSERT_EQ(frames.size(), source.frames - 1);
  for (size_t index = 0; index < frames.size(); ++index) {
    SCOPED_TRACE("frame " + std::to_string(index + 1));
    const testsupport::RecordingFrame& frame = *frames[index];
    // Three frames give two deliveries: delivery 0 is compared with file 1, delivery 1 with file
    // 2.
    const Bytes& file = capture.jpegFiles[index + 1];
    EXPECT_EQ(frame.code, korvel::ipcapture::kFourCCJpeg);
    EXPECT_EQ(frame.width, test.width);
    EXPECT_EQ(frame.height, test.height);
    // The Motion JPEG limit is 400: the widths 176 and 352 expect class 2, 640 and above class 4.
    // The MPEG-4 test below has a limit of its own.
    EXPECT_EQ(frame.sizeClass, test.width >= 400 ? 4u : 2u);
    EXPECT_FALSE(frame.lengthBeyondCapacity);

    // FFmpeg's RTP carries its scan unchanged.
    simulator::JpegScanParts parts;
    std::string error;
    ASSERT_TRUE(simulator::JpegRtpPacketizer::SplitJpeg(file, parts, error)) << error;
    const Bytes rebuilt = frame.Bytes();
    // Without this check, a shorter picture would put the start of the range below past its end.
    ASSERT_GT(rebuilt.size(), kJpegHeaderLength);
    // Equal bytes here show that no fragment was lost or misplaced. They say nothing about the
    // rebuilt header; the pixel comparison further down covers its tables and sampling.
    EXPECT_TRUE(Bytes(rebuilt.begin() + kJpegHeaderLength, rebuilt.end()) == parts.scan);

    simulator::DecodedJpeg expected;
    ASSERT_TRUE(simulator::JpegCodec::Decode(file, expected)) << expected.error;
    EXPECT_TRUE(expected.warnings.empty());
    simulator::DecodedJpeg decoded;
    ASSERT_TRUE(simulator::JpegCodec::Decode(rebuilt, decoded)) << decoded.error;
    // A rebuilt picture may lack the end-of-image marker, which the decoder reports as a warning.
    // Any other warning fails, while FFmpeg's file has to decode with none.
    for (int warning : decoded.warnings) {
      EXPECT_EQ(warning, simulator::JpegCodec::MissingEndOfImageWarning());
    }
    EXPECT_EQ(decoded.width, expected.width);
    EXPECT_EQ(decoded.height, expected.height);
    EXPECT_TRUE(decoded.pixels == expected.pixels) << "pixels differ";
  }
}

// RTP/JPEG carries width and height in one byte each, in units of 8 pixels. The sizes are
// therefore multiples of 8 and stay below 2048: 1920x1080 travels as 240 and 135.
INSTANTIATE_TEST_SUITE_P(Sizes, FfmpegRtpJpeg,
                         ::testing::Values(JpegCase{176, 144, "testsrc"},
                                           JpegCase{640, 480, "testsrc"},
                                           JpegCase{1280, 720, "testsrc2"},
                                           JpegCase{1920, 1080, "testsrc"},
                                           JpegCase{352, 288, "smptebars"}));

// FFmpeg's own JPEG files, sent in the group 2 layout by the simulator,
// rebuild to the same pixels as well. FFmpeg writes no restart markers, so
// the picture is rebuilt as group 1 would be; the group 2 layout itself is
// covered with libjpeg's pictures, which carry them.
TEST(FfmpegJpegFiles, SimulatorSendsFfmpegsFilesInTheGroup1Layout) {
  REQUIRE_PEER_PROGRAM("ffmpeg");
  simulator::FfmpegPeer peer = MakePeer();
  simulator::FfmpegVideoSource source;
  source.width = 320;
  source.height = 240;
  source.frames = 2;
  std::vector<Bytes> files;
  ASSERT_TRUE(peer.WriteJpegFiles(source, simulator::FfmpegJpegSettings(), files))
      << peer.LastError();
  ASSERT_EQ(files.size(), 2u);
  simulator::JpegRtpOptions options;
  // Far less than a picture of this size needs, so each one is spread over several datagrams.
  options.maxDatagramSize = 500;
  // The highest 16-bit sequence number: the second datagram is number 0, so the count wraps inside
  // the first picture.
  options.firstSequenceNumber = 65535;
  simulator::JpegRtpPacketizer packetizer(options);
  simulator::DatagramList datagrams;
  // One packetizer sends both files, so the sequence numbers run on from the first picture into
  // the second. A new one for each file would start at 65535 again and look like a gap.
  for (const Bytes& file : files) {
    std::string error;
    ASSERT_TRUE(packetizer.Packetize(file, datagrams, &error)) << error;
  }
  testsupport::RecordingFrameSink sink;
  korvel::CJpegPictureAssembler assembler(korvel::GroupLayout::Group1);
  testsupport::ChannelPacketFeeder feeder(assembler, &sink, nullptr);
  feeder.FeedAll(datagrams);
  // The first file only ends the wait for a clean start, so the single delivery is the second one,
  // files[1].
  ASSERT_EQ(sink.Delivered().size(), 1u);
  simulator::DecodedJpeg expected;
  simulator::DecodedJpeg decoded;
  ASSERT_TRUE(simulator::JpegCodec::Decode(files[1], expected)) << expected.error;
  ASSERT_TRUE(simulator::JpegCodec::Decode(sink.Delivered()[0]->Bytes(), decoded)) << decoded.error;
  EXPECT_TRUE(decoded.pixels == expected.pixels);
}

// FFmpeg's encoder writes 4:2:2 as 2x2 luminance with 1x2 chrominance,
// which its RTP/JPEG packetizer refuses; its packetizer does send a 2x1
// (RTP/JPEG type 0) picture that libjpeg encoded.
TEST(FfmpegRtpJpegPacketizer, SendsLibjpegPicturesOfEitherSamplingThatRebuildToTheirPixels) {
  REQUIRE_PEER_PROGRAM("ffmpeg");
  const struct {
    simulator::ChromaSubsampling subsampling;
    unsigned width, height;
  } cases[] = {{simulator::ChromaSubsampling::k422, 640, 480},
               {simulator::ChromaSubsampling::k422, 176, 144},
               {simulator::ChromaSubsampling::k420, 1280, 720}};
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height));
    simulator::JpegEncodeOptions options;
    options.subsampling = test.subsampling;
    const Bytes original =
        simulator::JpegCodec::EncodeTestPattern(test.width, test.height, options);
    simulator::FfmpegPeer peer = MakePeer();
    simulator::DatagramList datagrams;
    // The same picture is sent twice, because the assembler uses up the first copy while it waits
    // for a clean start. That leaves one delivery to compare.
    ASSERT_TRUE(peer.SendJpegFileOverRtp(original, 2, datagrams)) << peer.LastError();
    // FFmpeg marks the type in the main header (byte 4 of the payload).
    ASSERT_GT(datagrams.front().size(), 16u);
    // The RTP header takes 12 bytes, then come one type-specific byte and three of fragment
    // offset, which puts the type at index 16. It is 0 for 4:2:2 and 1 for 4:2:0.
    EXPECT_EQ(datagrams.front()[12 + 4],
              test.subsampling == simulator::ChromaSubsampling::k422 ? 0 : 1);

    testsupport::RecordingFrameSink sink;
    korvel::CJpegPictureAssembler assembler(korvel::GroupLayout::Group1);
    testsupport::ChannelPacketFeeder feeder(assembler, &sink, nullptr);
    feeder.FeedAll(datagrams);
    ASSERT_EQ(sink.Delivered().size(), 1u);
    simulator::DecodedJpeg expected;
    simulator::DecodedJpeg decoded;
    ASSERT_TRUE(simulator::JpegCodec::Decode(original, expected)) << expected.error;
    ASSERT_TRUE(simulator::JpegCodec::Decode(sink.Delivered()[0]->Bytes(), decoded))
        << decoded.error;
    EXPECT_EQ(decoded.width, test.width);
    EXPECT_TRUE(decoded.pixels == expected.pixels) << "pixels differ";
  }
}

TEST(FfmpegRtpCapture, CapturedDatagramsCanBeStoredAndReplayed) {
  REQUIRE_PEER_PROGRAM("ffmpeg");
  simulator::FfmpegPeer peer = MakePeer();
  simulator::FfmpegVideoSource source;
  source.width = 176;
  source.height = 144;
  source.frames = 3;
  simulator::FfmpegCapture capture;
  ASSERT_TRUE(peer.SendRtpJpeg(source, simulator::FfmpegJpegSettings(), capture))
      << peer.LastError();
  // The process number keeps test processes that run at the same time from writing to one file.
  const std::string path = "/tmp/ffmpeg-capture-" + std::to_string(getpid()) + ".rtp";
  ASSERT_TRUE(simulator::SaveDatagrams(capture.datagrams, path));
  simulator::DatagramList loaded;
  ASSERT_TRUE(simulator::LoadDatagrams(path, loaded));
  // The file goes as soon as it is in memory, so a failed comparison below does not leave it
  // behind.
  unlink(path.c_str());
  EXPECT_EQ(loaded, capture.datagrams);

  testsupport::RecordingFrameSink sink;
  korvel::CJpegPictureAssembler assembler(korvel::GroupLayout::Group1);
  testsupport::ChannelPacketFeeder feeder(assembler, &sink, nullptr);
  feeder.FeedAll(loaded);
  // The second run starts again at the first sequence number. After Start the assembler waits for
  // a clean start once more, so each run gives up one picture: 2 * (3 - 1) = 4 deliveries.
  feeder.Start();
  feeder.FeedAll(loaded);  // a second run of the same stream, after a restart
  EXPECT_EQ(sink.DeliveredCount(), 2 * (source.frames - 1));
}

// One run of the MPEG-4 test. The name serves only as a label in the output and the test's name;
// the encoder and the extra arguments are what FFmpeg is given.
struct Mpeg4Case {
  const char* name;
  unsigned width;
  unsigned height;
  const char* encoder;
  std::vector<std::string> extraArguments;
};

void PrintTo(const Mpeg4Case& test, std::ostream* out) {
  *out << test.name << " " << test.width << "x" << test.height;
}

class FfmpegRtpMpeg4 : public ::testing::TestWithParam<Mpeg4Case> {};

TEST_P(FfmpegRtpMpeg4, KeyPicturesGiveTheirSizeAndOtherPicturesAreJoinedBetween) {
  REQUIRE_PEER_PROGRAM("ffmpeg");
  const Mpeg4Case test = GetParam();
  simulator::FfmpegPeer peer = MakePeer();
  simulator::FfmpegVideoSource source;
  source.width = test.width;
  source.height = test.height;
  // Nine frames with a key picture every fourth make the last frame a key picture too, so the
  // stream has keys at its start, middle and end.
  source.frames = 9;
  simulator::FfmpegMpeg4Settings settings;
  settings.encoder = test.encoder;
  settings.keyInterval = 4;
  settings.extraArguments = test.extraArguments;
  simulator::FfmpegCapture capture;
  ASSERT_TRUE(peer.SendRtpMpeg4(source, settings, capture)) << peer.LastError();
  const auto pictures = simulator::Mpeg4RtpPacketizer::SplitPictures(capture.elementaryStream);
  ASSERT_EQ(pictures.size(), source.frames);

  testsupport::RecordingFrameSink sink;
  testsupport::RecordingStreamCallback callback(sink.Log());
  korvel::CMpeg4PictureAssembler assembler;
  // This differs from most of the cases on purpose of the check below: a 176x144 stream must
  // report 176x144, which it can only have from its own header.
  assembler.SetRequestedSize(640, 480);
  testsupport::ChannelPacketFeeder feeder(assembler, &sink, &callback);
  feeder.FeedAll(capture.datagrams);
  EXPECT_EQ(feeder.RejectedDatagrams(), 0u);

  // FFmpeg's stream begins with a key picture, so every picture arrives.
  const auto frames = sink.Delivered();
  // Both lists are in stream order. With B pictures that is the order of coding, not of display,
  // and comparing by index still holds.
  ASSERT_EQ(frames.size(), pictures.size());
  size_t keyPictures = 0;
  for (size_t index = 0; index < frames.size(); ++index) {
    SCOPED_TRACE("picture " + std::to_string(index));
    const testsupport::RecordingFrame& frame = *frames[index];
    EXPECT_EQ(frame.code, pictures[index].key ? korvel::ipcapture::kFourCCDivx
                                              : korvel::ipcapture::kFourCCDivi);
    EXPECT_EQ(frame.width, test.width);
    EXPECT_EQ(frame.height, test.height);
    EXPECT_EQ(frame.sizeClass, test.width > 380 ? 4u : 2u);
    // Unlike a JPEG picture, an MPEG-4 picture gets no rebuilt header, so the whole picture can be
    // compared byte by byte.
    EXPECT_TRUE(frame.Bytes() == pictures[index].bytes);
    keyPictures += pictures[index].key ? 1 : 0;
  }
  EXPECT_EQ(keyPictures, 3u);  // pictures 0, 4 and 8
  // The size reader reads each of FFmpeg's key pictures alone, too.
  for (const auto& picture : pictures) {
    // Declared anew for each picture, so a size read from an earlier key picture cannot stand in
    // for one that was not read.
    korvel::Mpeg4PictureSize size;
    if (picture.key) {
      ASSERT_TRUE(korvel::ReadMpeg4PictureSize(picture.bytes.data(), picture.bytes.size(), size));
      EXPECT_EQ(size.width, test.width);
      EXPECT_EQ(size.height, test.height);
    }
  }
}

// The widths lie on both sides of the class limit, 322 and 352 below and 640 above. 322x242 is no
// multiple of the 16-pixel macroblock, and the wide pixels must leave the reported width at 720,
// not stretch it.
INSTANTIATE_TEST_SUITE_P(
    Encoders, FfmpegRtpMpeg4,
    ::testing::Values(
        Mpeg4Case{"mpeg4", 176, 144, "mpeg4", {}}, Mpeg4Case{"mpeg4", 352, 288, "mpeg4", {}},
        Mpeg4Case{"mpeg4", 640, 480, "mpeg4", {}}, Mpeg4Case{"mpeg4", 704, 576, "mpeg4", {}},
        Mpeg4Case{"mpeg4", 1280, 720, "mpeg4", {}}, Mpeg4Case{"mpeg4", 1920, 1080, "mpeg4", {}},
        Mpeg4Case{"mpeg4 odd size", 322, 242, "mpeg4", {}},
        Mpeg4Case{"mpeg4 wide pixels", 720, 480, "mpeg4", {"-vf", "setsar=40/33"}},
        Mpeg4Case{"mpeg4 quarter pel", 640, 360, "mpeg4", {"-flags", "+qpel"}},
        Mpeg4Case{"mpeg4 interlaced", 720, 576, "mpeg4", {"-flags", "+ildct+ilme"}},
        Mpeg4Case{"mpeg4 B pictures", 352, 288, "mpeg4", {"-bf", "2"}},
        Mpeg4Case{"libxvid", 640, 480, "libxvid", {}},
        Mpeg4Case{"libxvid", 1024, 768, "libxvid", {}}),
    [](const auto& test) {
      // GoogleTest needs a unique name for each case, and "mpeg4" occurs several times, so the
      // size is added: "mpeg4 odd size" becomes mpeg4_odd_size_322x242.
      std::string name = std::string(test.param.name) + "_" + std::to_string(test.param.width) +
                         "x" + std::to_string(test.param.height);
      for (char& character : name) {
        // GoogleTest takes only letters, digits and underscores in a name. The cast is needed
        // because isalnum is undefined for a negative char.
        if (!isalnum(static_cast<unsigned char>(character))) {
          character = '_';
        }
      }
      return name;
    });

// FFmpeg, an independent decoder, shows the pictures of the intra MPEG-4
// coder as the pattern draws them: every 8x8 block of its decoded picture
// has the mean of the drawn block.
TEST(Mpeg4PatternEncoder, FfmpegDecodesItsPicturesToThePatternWithoutAnError) {
  REQUIRE_PEER_PROGRAM("ffmpeg");
  testsupport::ScratchFolder folder;
  constexpr unsigned kWidth = 352;
  constexpr unsigned kHeight = 240;
  // The flag in the loop below is true for pictures 0 and 10 only, so picture 7 is one made
  // without it and FFmpeg has to decode its way there.
  constexpr unsigned kShown = 7;
  simulator::Mpeg4PatternEncoder encoder(kWidth, kHeight);
  std::string stream;
  for (unsigned number = 0; number < 12; ++number) {
    const std::vector<uint8_t> picture = encoder.Picture(number, number % 10 == 0);
    // The pictures are simply joined: a raw MPEG-4 stream has no container, and FFmpeg finds each
    // picture by its start code.
    stream.append(picture.begin(), picture.end());
  }
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "pattern.m4v", stream));
  FfmpegPeer ffmpeg;
  // The filter counts pictures from 0 and lets only number 7 through. Its comma is escaped because
  // a bare one would begin the next filter. The quality setting of 1 keeps the loss of the JPEG
  // step small.
  ASSERT_TRUE(
      ffmpeg.Run({"-hide_banner", "-nostdin", "-v", "error", "-f", "m4v", "-i",
                  folder / "pattern.m4v", "-vf", "select=eq(n\\," + std::to_string(kShown) + ")",
                  "-frames:v", "1", "-q:v", "1", folder / "shown.jpg"}))
      << ffmpeg.LastError();
  // FFmpeg can conceal a damaged picture and still end with success. At this log level it prints
  // errors only, so empty output is the stronger check.
  EXPECT_EQ(ffmpeg.LastOutput(), "") << "FFmpeg's errors";
  const std::string decodedFile = testsupport::ReadWholeFile(folder / "shown.jpg");
  DecodedJpeg decoded;
  ASSERT_TRUE(
      JpegCodec::Decode(std::vector<uint8_t>(decodedFile.begin(), decodedFile.end()), decoded))
      << decoded.error;
  // The block means below are taken with these constants, so a picture of another size has to stop
  // the test here.
  ASSERT_EQ(decoded.width, kWidth);
  ASSERT_EQ(decoded.height, kHeight);
  const auto drawn =
      BlockLuma(simulator::TestPattern::Picture(kWidth, kHeight, kShown), kWidth, kHeight);
  const auto shown = BlockLuma(decoded.pixels, kWidth, kHeight);
  // The largest difference of any block counts, and 20 leaves room for the loss of both encoders.
  // The next picture must differ by more than 100 somewhere, so this tolerance cannot take picture
  // 8 for picture 7.
  EXPECT_LT(LargestDifference(shown, drawn), 20);
  // Another number's picture is not what was shown.
  EXPECT_GT(LargestDifference(
                shown, BlockLuma(simulator::TestPattern::Picture(kWidth, kHeight, kShown + 1),
                                 kWidth, kHeight)),
            100);
}

}  // namespace
