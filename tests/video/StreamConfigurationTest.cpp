#include <gtest/gtest.h>

#include "video/StreamConfiguration.h"

namespace {

using korvel::StreamRequest;

// A group 2 host gives no stream limits.
StreamRequest Group2Request(uint32_t format, uint32_t width, uint32_t height, uint32_t period,
                            int32_t quality, bool ntsc) {
  // The limits keep their defaults here; Group1Request starts from this request and fills them in.
  StreamRequest request;
  request.width = width;
  request.height = height;
  request.framePeriodMs = period;
  request.quality = quality;
  request.ntsc = ntsc;
  request.videoFormat = format;
  return request;
}

// A group 1 host gives the default limits of its settings.
StreamRequest Group1Request(uint32_t format, uint32_t width, uint32_t height, uint32_t period,
                            int32_t quality, bool ntsc = true) {
  StreamRequest request = Group2Request(format, width, height, period, quality, ntsc);
  request.limits.maxQualityJpeg = 16;
  request.limits.minQualityJpeg = 4;
  request.limits.maxQualityMpeg = 3000;
  request.limits.minQualityMpeg = 256;
  // Ascending, with the same ends as the MPEG limits, so the target for a quality from 0 to 100
  // falls inside the list.
  request.limits.bitrateList = {256, 512, 768, 1000, 1500, 2000, 3000};
  return request;
}

struct PathCase {
  const char* name;
  StreamRequest request;
  const char* expected;  // null: the request cannot be formed
};

class Group1Path : public ::testing::TestWithParam<PathCase> {};

TEST_P(Group1Path, IsBuiltToTheCharacter) {
  // A marker value: a refused request must leave the caller's string as it was, neither cleared
  // nor half built.
  std::string path = "untouched";
  const bool built = korvel::BuildGroup1ConfigurationPath(GetParam().request, path);
  if (GetParam().expected == nullptr) {
    EXPECT_FALSE(built);
    EXPECT_EQ(path, "untouched");
  } else {
    ASSERT_TRUE(built);
    EXPECT_EQ(path, GetParam().expected);
  }
}

// Changes its own copy of the request and only the list, so the target still comes from the limits
// 256 and 3000.
StreamRequest WithList(StreamRequest request, std::vector<uint32_t> list) {
  request.limits.bitrateList = std::move(list);
  return request;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Group1Path,
    ::testing::Values(
        PathCase{"JpegVga", Group1Request(1, 640, 480, 100, 60),
                 "/multimedia.cgi?action=apply&tv_standard=NTSC&resolution=d1&const_qu=9&fps=10"
                 "&gopsize=1&mode=mjpeg&sequence=i"},
        PathCase{"JpegBestQuality", Group1Request(1, 352, 240, 40, 100, false),
                 "/multimedia.cgi?action=apply&tv_standard=PAL&resolution=cif&const_qu=5&fps=25"
                 "&gopsize=1&mode=mjpeg&sequence=i"},
        PathCase{"JpegWorstQualityNoFrameRate", Group1Request(1, 176, 144, 0, 0),
                 "/multimedia.cgi?action=apply&tv_standard=NTSC&resolution=qcif&const_qu=17"},
        PathCase{"LargerThanD1AsksForCif", Group1Request(1, 800, 600, 0, 60),
                 "/multimedia.cgi?action=apply&tv_standard=NTSC&resolution=cif&const_qu=9"},
        PathCase{"WideButLowIsCif", Group1Request(1, 721, 100, 0, 60),
                 "/multimedia.cgi?action=apply&tv_standard=NTSC&resolution=cif&const_qu=9"},
        PathCase{"FrameRateRoundsHalvesUp", Group1Request(1, 720, 576, 66, 60),
                 "/multimedia.cgi?action=apply&tv_standard=NTSC&resolution=d1&const_qu=9&fps=15"
                 "&gopsize=1&mode=mjpeg&sequence=i"},
        PathCase{"Mpeg4Target1902Takes2000", Group1Request(2, 720, 480, 40, 60),
                 "/multimedia.cgi?action=apply&tv_standard=NTSC&resolution=d1&targetrate=2000"
                 "&fps=25&gopsize=25&peakrate=3000&const_qu=0&mode=mpeg4&sequence=ip"},
        PathCase{"Mpeg4QualityZeroTakesTheFirst", Group1Request(2, 720, 480, 0, 0),
                 "/multimedia.cgi?action=apply&tv_standard=NTSC&resolution=d1&targetrate=256"},
        PathCase{"Mpeg4HalfwayTakesTheUpper",
                 WithList(Group1Request(2, 720, 480, 0, 50), {1256, 2000}),
                 // target 256 + 2744 * 50 / 100 = 1628, halfway between 1256 and 2000
                 "/multimedia.cgi?action=apply&tv_standard=NTSC&resolution=d1&targetrate=2000"},
        PathCase{"Mpeg4ShortList", WithList(Group1Request(2, 720, 480, 0, 60), {256}), nullptr},
        PathCase{"Mpeg4NoEnclosingPair", WithList(Group1Request(2, 720, 480, 0, 60), {3500, 4000}),
                 nullptr},
        PathCase{"UnknownFormat", Group1Request(3, 720, 480, 0, 60), nullptr}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// 1499 is 499 away from 1000 and 501 from 2000, so the lower entry wins; at 1500 both are 500
// away. A target above the last entry, such as 2001, or an empty list makes the call return false.
TEST(ChooseBitrate, TieTakesTheUpperNeighbour) {
  uint32_t chosen = 0;
  ASSERT_TRUE(korvel::ChooseBitrate({1000, 2000}, 1500, chosen));
  EXPECT_EQ(chosen, 2000u);
  ASSERT_TRUE(korvel::ChooseBitrate({1000, 2000}, 1499, chosen));
  EXPECT_EQ(chosen, 1000u);
  EXPECT_FALSE(korvel::ChooseBitrate({1000, 2000}, 2001, chosen));
  EXPECT_FALSE(korvel::ChooseBitrate({}, 0, chosen));
}

class Group2Path : public ::testing::TestWithParam<PathCase> {};

TEST_P(Group2Path, IsBuiltToTheCharacter) {
  // There is no branch for a null expected text here, so each group 2 case must give a path.
  EXPECT_EQ(korvel::BuildGroup2ConfigurationPath(GetParam().request), GetParam().expected);
}

// JPEG quality goes in steps of 20: 19 gives 1, 60 gives 4, 80 gives 5, and 100 stays at 5. A
// period of 40 ms gives 25 frames per second for vga but is held to 10 for sxga. What cannot be
// mapped is left out and the rest is still sent: 1000x1000 loses only Resolution, period 0 only
// Fps, and format 7 loses Mode and the quality parameters.
INSTANTIATE_TEST_SUITE_P(
    Cases, Group2Path,
    ::testing::Values(
        PathCase{"JpegVgaPal", Group2Request(1, 640, 480, 100, 60, false),
                 "/SetMultimedia.cgi?CH=0&Resolution=vga&Fps=10&Format=PAL&Mode=mjpeg"
                 "&Jpeg_Quality=4&Stream_Mode=0&Audio=1"},
        PathCase{"SxgaAtMostTen", Group2Request(1, 1280, 1024, 40, 100, true),
                 "/SetMultimedia.cgi?CH=0&Resolution=sxga&Fps=10&Format=NTSC&Mode=mjpeg"
                 "&Jpeg_Quality=5&Stream_Mode=0&Audio=1"},
        PathCase{"VgaAt25", Group2Request(1, 640, 480, 40, 19, true),
                 "/SetMultimedia.cgi?CH=0&Resolution=vga&Fps=25&Format=NTSC&Mode=mjpeg"
                 "&Jpeg_Quality=1&Stream_Mode=0&Audio=1"},
        PathCase{"UnknownSizeSendsNoResolution", Group2Request(1, 1000, 1000, 66, 80, true),
                 "/SetMultimedia.cgi?CH=0&Fps=15&Format=NTSC&Mode=mjpeg&Jpeg_Quality=5"
                 "&Stream_Mode=0&Audio=1"},
        PathCase{"NoFramePeriodSendsNoFrameRate", Group2Request(1, 704, 576, 0, 60, false),
                 "/SetMultimedia.cgi?CH=0&Resolution=vga&Format=PAL&Mode=mjpeg&Jpeg_Quality=4"
                 "&Stream_Mode=0&Audio=1"},
        PathCase{"Mpeg4LowestBitrate", Group2Request(2, 720, 480, 200, 5, true),
                 "/SetMultimedia.cgi?CH=0&Resolution=d1&Fps=5&Format=NTSC&Mode=mpeg4"
                 "&Compression_Type=0&Bitrate=64&GOPSelect=1&Stream_Mode=0&Audio=1"},
        PathCase{"Mpeg4HighestBitrate", Group2Request(2, 176, 120, 33, 100, true),
                 "/SetMultimedia.cgi?CH=0&Resolution=qcif&Fps=30&Format=NTSC&Mode=mpeg4"
                 "&Compression_Type=0&Bitrate=576&GOPSelect=1&Stream_Mode=0&Audio=1"},
        PathCase{"UnknownFormatSendsNoMode", Group2Request(7, 352, 288, 100, 60, false),
                 "/SetMultimedia.cgi?CH=0&Resolution=cif&Fps=10&Format=PAL&Stream_Mode=0"
                 "&Audio=1"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
