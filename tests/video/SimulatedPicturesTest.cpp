// The simulated camera's own pictures, which people look at: the test
// pattern's number and square in Motion JPEG (FfmpegInteropTest decodes its
// MPEG-4 pictures with FFmpeg), and JPEG files rewritten with the restart
// markers a group 2 camera sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/JpegCodec.h"
#include "simulator/JpegPatternCache.h"
#include "simulator/JpegRtpPacketizer.h"
#include "simulator/TestPattern.h"
#include "tests/video/BlockLuma.h"

namespace {

using namespace simulator;
using videotest::BlockLuma;
using videotest::LargestDifference;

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
