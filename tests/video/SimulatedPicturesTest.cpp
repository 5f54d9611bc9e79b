// The simulated camera's own pictures, which people look at: the test
// pattern's number and square in Motion JPEG and in MPEG-4 (which FFmpeg
// must decode to the same picture), and FFmpeg's JPEG files rewritten with
// the restart markers a group 2 camera sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "simulator/FfmpegPeer.h"
#include "simulator/JpegCodec.h"
#include "simulator/JpegPatternCache.h"
#include "simulator/JpegRtpPacketizer.h"
#include "simulator/Mpeg4PatternEncoder.h"
#include "simulator/TestPattern.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace simulator;

// The luminance of each 8x8 block of an RGB picture.
std::vector<double> BlockLuma(const std::vector<uint8_t>& rgb, unsigned width, unsigned height) {
  std::vector<double> blocks;
  for (unsigned by = 0; by + 8 <= height; by += 8) {
    for (unsigned bx = 0; bx + 8 <= width; bx += 8) {
      double sum = 0;
      for (unsigned y = by; y < by + 8; ++y) {
        for (unsigned x = bx; x < bx + 8; ++x) {
          const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
          sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        }
      }
      blocks.push_back(sum / 64);
    }
  }
  return blocks;
}

double LargestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double largest = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    largest = std::max(largest, std::abs(a[i] - b[i]));
  }
  return a.size() == b.size() ? largest : 1e9;
}

TEST(TestPattern, ShowsThePictureNumberAndASquareThatMovesAndStartsOverEachCycle) {
  const auto seven = TestPattern::Picture(352, 240, 7);
  EXPECT_NE(seven, TestPattern::Picture(352, 240, 8));
  EXPECT_EQ(seven, TestPattern::Picture(352, 240, 7 + kPatternCycle));
  // Only the number and the square differ from the background.
  const auto background = TestPattern::Background(352, 240);
  size_t changed = 0;
  for (size_t i = 0; i < seven.size(); ++i) changed += seven[i] != background[i];
  EXPECT_GT(changed, 0u);
  EXPECT_LT(changed, seven.size() / 4);

  JpegPatternCache cache(0);
  const auto first = cache.Picture(352, 240, 7);
  EXPECT_EQ(first, cache.Picture(352, 240, 7 + kPatternCycle)) << "encoded once per cycle";
  DecodedJpeg image;
  ASSERT_TRUE(JpegCodec::Decode(*first, image)) << image.error;
  EXPECT_LT(LargestDifference(BlockLuma(image.pixels, 352, 240), BlockLuma(seven, 352, 240)), 12);
}

// FFmpeg, an independent decoder, shows the pictures of the intra MPEG-4
// coder as the pattern draws them: every 8x8 block of its decoded picture
// has the mean of the drawn block.
TEST(Mpeg4PatternEncoder, FfmpegDecodesItsPicturesToThePatternWithoutAnError) {
  REQUIRE_PEER_PROGRAM("ffmpeg");
  testsupport::ScratchFolder folder;
  constexpr unsigned kWidth = 352;
  constexpr unsigned kHeight = 240;
  constexpr unsigned kShown = 7;
  Mpeg4PatternEncoder encoder(kWidth, kHeight);
  std::string stream;
  for (unsigned number = 0; number < 12; ++number) {
    const std::vector<uint8_t> picture = encoder.Picture(number, number % 10 == 0);
    stream.append(picture.begin(), picture.end());
  }
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "pattern.m4v", stream));
  FfmpegPeer ffmpeg;
  ASSERT_TRUE(
      ffmpeg.Run({"-hide_banner", "-nostdin", "-v", "error", "-f", "m4v", "-i",
                  folder / "pattern.m4v", "-vf", "select=eq(n\\," + std::to_string(kShown) + ")",
                  "-frames:v", "1", "-q:v", "1", folder / "shown.jpg"}))
      << ffmpeg.LastError();
  EXPECT_EQ(ffmpeg.LastOutput(), "") << "FFmpeg's errors";
  const std::string decodedFile = testsupport::ReadWholeFile(folder / "shown.jpg");
  DecodedJpeg decoded;
  ASSERT_TRUE(
      JpegCodec::Decode(std::vector<uint8_t>(decodedFile.begin(), decodedFile.end()), decoded))
      << decoded.error;
  ASSERT_EQ(decoded.width, kWidth);
  ASSERT_EQ(decoded.height, kHeight);
  const auto drawn = BlockLuma(TestPattern::Picture(kWidth, kHeight, kShown), kWidth, kHeight);
  const auto shown = BlockLuma(decoded.pixels, kWidth, kHeight);
  EXPECT_LT(LargestDifference(shown, drawn), 20);
  // Another number's picture is not what was shown.
  EXPECT_GT(LargestDifference(shown, BlockLuma(TestPattern::Picture(kWidth, kHeight, kShown + 1),
                                               kWidth, kHeight)),
            100);
}

TEST(JpegRestartInterval, IsAddedWithoutChangingThePicture) {
  JpegEncodeOptions options;
  const std::vector<uint8_t> plain = JpegCodec::EncodeTestPattern(320, 240, options);
  JpegRtpOptions group2;
  group2.group1Layout = false;
  JpegRtpPacketizer packetizer(group2);
  DatagramList datagrams;
  std::string problem;
  EXPECT_FALSE(packetizer.Packetize(plain, datagrams, &problem));
  EXPECT_EQ(problem, "restart interval 0 where the layout implies 10");

  std::vector<uint8_t> marked;
  ASSERT_TRUE(JpegCodec::SetRestartInterval(plain, 10, marked, problem)) << problem;
  JpegScanParts parts;
  ASSERT_TRUE(JpegRtpPacketizer::SplitJpeg(marked, parts, problem)) << problem;
  EXPECT_EQ(parts.restartInterval, 10u);
  EXPECT_TRUE(packetizer.Packetize(marked, datagrams, &problem)) << problem;
  DecodedJpeg before;
  DecodedJpeg after;
  ASSERT_TRUE(JpegCodec::Decode(plain, before));
  ASSERT_TRUE(JpegCodec::Decode(marked, after));
  EXPECT_EQ(before.pixels, after.pixels);

  EXPECT_FALSE(JpegCodec::SetRestartInterval({0xFF, 0xD8, 0x00}, 10, marked, problem));
  EXPECT_FALSE(problem.empty());
}

}  // namespace
