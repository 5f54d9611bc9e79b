// The serial pass-through requests of the PTZ commands as built, before any
// camera sees them.
#include <gtest/gtest.h>

#include "ptz/PtzCommandBuilder.h"

namespace {

// The builder keeps the protocol last set, so the order of these calls matters.
TEST(CommandBuilder, CommandsAProtocolCannotCarryGiveNoRequest) {
  korvel::CPtzCommandBuilder builder;
  EXPECT_EQ(builder.BuildMove(1, 16), "");  // no protocol known
  EXPECT_EQ(builder.BuildPreset(korvel::kPresetStore, 0), "");
  builder.SetProtocol(korvel::kProtocolPelcoD);
  // An unknown lens command is not refused: it gives the same bytes as a stop.
  EXPECT_EQ(builder.BuildLens(99), "/serial.cgi?action=apply&port=2&write=FF010000000001");
  // Presets count from 0 here and from 1 in the frame: 19 is sent as hex 14, which is 20.
  EXPECT_EQ(builder.BuildPreset(korvel::kPresetRecall, 19),
            "/serial.cgi?action=apply&port=2&write=FF01000700141C");
  EXPECT_EQ(builder.BuildPreset(korvel::kPresetRecall, 20), "");
  // Adding one to this number in 32 bits would wrap to 0.
  EXPECT_EQ(builder.BuildPreset(korvel::kPresetStore, 0xFFFFFFFF), "");
  EXPECT_EQ(builder.BuildPreset(3, 0), "");
  builder.SetProtocol(korvel::kProtocolShort);
  EXPECT_EQ(builder.BuildLens(99), "/serial.cgi?action=apply&port=2&write=01");
  EXPECT_EQ(builder.BuildPreset(3, 0), "");
  builder.SetProtocol(5);
  EXPECT_EQ(builder.BuildStop(), "");
}

}  // namespace
