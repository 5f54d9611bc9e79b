// Reading the picture size from MPEG-4 Part 2 video object layer headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/Mpeg4StreamBuilder.h"
#include "video/Mpeg4Header.h"

namespace {

using simulator::Mpeg4StreamBuilder;
using simulator::VolFields;
using Bytes = std::vector<uint8_t>;

// An empty vector is passed on as length 0, and its data() may then be null; the "nothing" case
// below relies on that being refused.
bool Read(const Bytes& data, korvel::Mpeg4PictureSize& size) {
  return korvel::ReadMpeg4PictureSize(data.data(), data.size(), size);
}

simulator::VolFields Sized(unsigned width, unsigned height) {
  simulator::VolFields fields;
  fields.width = width;
  fields.height = height;
  return fields;
}

// The optional fields lie before width and height in the bit stream, so skipping even one bit too
// many or too few would shift the size that is read. Each case switches on a different set of
// them.
TEST(Mpeg4Header, ReadsTheSizeWhateverOptionalFieldsPrecedeIt) {
  struct Case {
    const char* what;
    simulator::VolFields fields;
  };
  std::vector<Case> cases;
  cases.push_back({"plain", Sized(352, 288)});
  simulator::VolFields withIdentifier = Sized(176, 144);
  withIdentifier.objectLayerIdentifier = true;
  cases.push_back({"object layer identifier", withIdentifier});
  simulator::VolFields extendedAspect = Sized(704, 576);
  extendedAspect.aspectRatioInfo = 15;
  cases.push_back({"extended pixel aspect ratio", extendedAspect});
  simulator::VolFields control = Sized(640, 480);
  control.controlParameters = true;
  cases.push_back({"control parameters", control});
  simulator::VolFields vbv = Sized(1280, 720);
  vbv.controlParameters = true;
  // The vbv parameters are nested in the control parameters, which is why both flags are set.
  vbv.vbvParameters = true;
  cases.push_back({"control and vbv parameters", vbv});
  simulator::VolFields all = Sized(1920, 1080);
  all.objectLayerIdentifier = true;
  all.aspectRatioInfo = 15;
  all.controlParameters = true;
  all.vbvParameters = true;
  all.fixedVopRate = true;
  all.timeIncrementResolution = 30000;
  // With resolution 30000 the increment takes 15 bits, since 29999 lies between 16384 and 32767.
  all.fixedVopTimeIncrement = 1001;
  cases.push_back({"every optional field", all});
  // The fixed increment takes as many bits as resolution - 1 needs, at least one.
  for (unsigned resolution : {1u, 2u, 3u, 25u, 256u, 257u, 32768u, 65535u}) {
    // The width varies a little with the resolution, for example 328 for 25 and 330 for 257, so a
    // fixed answer would not pass.
    simulator::VolFields fixed = Sized(320 + resolution % 7 * 2, 240);
    fixed.fixedVopRate = true;
    fixed.timeIncrementResolution = resolution;
    // This is the largest increment below the resolution, so the field is filled as far as it can
    // be.
    fixed.fixedVopTimeIncrement = resolution - 1;
    cases.push_back({"fixed rate", fixed});
  }
  cases.push_back({"smallest", Sized(1, 1)});
  // 8191 is the largest value that fits the 13 bits of the width and height fields.
  cases.push_back({"largest", Sized(8191, 8191)});

  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.what) + ", resolution " +
                 std::to_string(test.fields.timeIncrementResolution));
    korvel::Mpeg4PictureSize size;
    ASSERT_TRUE(Read(simulator::Mpeg4StreamBuilder::KeyPicture(test.fields, 500), size));
    EXPECT_EQ(size.width, test.fields.width);
    EXPECT_EQ(size.height, test.fields.height);
    // The layer header alone (a stream that begins with it) is read too.
    korvel::Mpeg4PictureSize alone;
    ASSERT_TRUE(Read(simulator::Mpeg4StreamBuilder::VideoObjectLayer(test.fields), alone));
    EXPECT_EQ(alone.width, test.fields.width);
  }
}

TEST(Mpeg4Header, MarkerBitsAreNotInsistedOn) {
  simulator::VolFields fields = Sized(640, 480);
  fields.correctMarkers = false;
  korvel::Mpeg4PictureSize size;
  ASSERT_TRUE(Read(simulator::Mpeg4StreamBuilder::KeyPicture(fields, 100), size));
  EXPECT_EQ(size.width, 640u);
  EXPECT_EQ(size.height, 480u);
}

// The reader has to step over a complete unit of another kind and go on to the next start code,
// instead of expecting the layer at the front.
TEST(Mpeg4Header, FindsTheLayerBehindOtherHeaders) {
  Bytes data = {0x00, 0x00, 0x01, 0xB2, 'h', 'e', 'l', 'l', 'o'};  // user data
  const Bytes key = simulator::Mpeg4StreamBuilder::KeyPicture(Sized(720, 576), 200);
  data.insert(data.end(), key.begin(), key.end());
  korvel::Mpeg4PictureSize size;
  ASSERT_TRUE(Read(data, size));
  EXPECT_EQ(size.width, 720u);
  EXPECT_EQ(size.height, 576u);
}

TEST(Mpeg4Header, RefusesWhatCarriesNoSize) {
  const Bytes good = simulator::Mpeg4StreamBuilder::KeyPicture(Sized(352, 288), 200);
  const Bytes vop = simulator::Mpeg4StreamBuilder::Vop(50);
  auto withFields = [](simulator::VolFields fields) {
    return simulator::Mpeg4StreamBuilder::KeyPicture(fields, 200);
  };
  simulator::VolFields binary = Sized(352, 288);
  binary.shape = 1;
  simulator::VolFields binaryOnly = Sized(352, 288);
  binaryOnly.shape = 2;
  simulator::VolFields grayscale = Sized(352, 288);
  grayscale.shape = 3;
  simulator::VolFields noResolution = Sized(352, 288);
  noResolution.timeIncrementResolution = 0;
  // The complete headers after the VOP would be readable by themselves; the refusal shows that the
  // search ends at the first VOP.
  Bytes vopFirst = vop;
  vopFirst.insert(vopFirst.end(), good.begin(), good.end());
  // Here, too, good headers follow, but the data must begin with a start code: the reader does not
  // hunt for the first one.
  Bytes garbageFirst = {0x12, 0x34};
  garbageFirst.insert(garbageFirst.end(), good.begin(), good.end());
  Bytes headersWithoutLayer = {0x00, 0x00, 0x01, 0xB0, 0x03, 0x00, 0x00, 0x01, 0xB5, 0x09};
  headersWithoutLayer.insert(headersWithoutLayer.end(), vop.begin(), vop.end());

  // The last three entries are 0, 3 and 4 bytes long and end before any header field, so they
  // check that nothing is read past the end.
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"binary shape", withFields(binary)},
      {"binary-only shape", withFields(binaryOnly)},
      {"grayscale shape", withFields(grayscale)},
      {"time increment resolution 0", withFields(noResolution)},
      {"width 0", withFields(Sized(0, 288))},
      {"height 0", withFields(Sized(352, 0))},
      {"a VOP before the layer", vopFirst},
      {"no start code at the beginning", garbageFirst},
      {"no layer header", headersWithoutLayer},
      {"nothing", Bytes()},
      {"a bare start code prefix", Bytes{0x00, 0x00, 0x01}},
      {"a bare layer start code", Bytes{0x00, 0x00, 0x01, 0x20}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    korvel::Mpeg4PictureSize size;
    EXPECT_FALSE(Read(test.data, size));
  }
}

TEST(Mpeg4Header, HeaderCutShortAnywhereIsRefused) {
  simulator::VolFields fields = Sized(1280, 720);
  fields.objectLayerIdentifier = true;
  fields.controlParameters = true;
  fields.vbvParameters = true;
  const Bytes layer = simulator::Mpeg4StreamBuilder::VideoObjectLayer(fields);
  // Bits from the start code to the end of the height, for these fields.
  const size_t bitsToHeight =
      1 + 8 + 1 + 7 + 4 + 1 + 3 + 1 + 79 + 2 + 1 + 16 + 1 + 1 + 1 + 13 + 1 + 13;
  // The fields add up to 154 bits, which round up to 20 bytes; with the 4 bytes of the start code
  // that makes 24. A cut to 23 bytes leaves 152 bits and so lacks just the last two bits of the
  // height.
  const size_t bytesToHeight = 4 + (bitsToHeight + 7) / 8;
  // The iterator arithmetic below would run past the end of a shorter layer.
  ASSERT_GE(layer.size(), bytesToHeight);
  for (size_t length = 0; length < bytesToHeight; ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
    Bytes cut(layer.begin(), layer.begin() + static_cast<std::ptrdiff_t>(length));
    korvel::Mpeg4PictureSize size;
    EXPECT_FALSE(Read(cut, size));
    // Cut short by the next start code: the layer must not be read on into
    // the VOP that follows.
    const Bytes vop = simulator::Mpeg4StreamBuilder::Vop(40);
    // The same cut is tried again with bytes behind it, so now only the next start code, not the
    // end of the data, marks where the layer stops.
    cut.insert(cut.end(), vop.begin(), vop.end());
    EXPECT_FALSE(Read(cut, size));
  }
  // The counterpart to the loop: exactly 24 bytes are enough, so the refusals above are due to the
  // missing bits, and nothing after the height is needed.
  Bytes whole(layer.begin(), layer.begin() + static_cast<std::ptrdiff_t>(bytesToHeight));
  korvel::Mpeg4PictureSize size;
  ASSERT_TRUE(Read(whole, size));
  EXPECT_EQ(size.width, 1280u);
}

}  // namespace
