// The simulator's reading of the serial writes it records, as its log
// shows them.
#include <gtest/gtest.h>

#include "simulator/SimulatedSerialPort.h"

namespace {

// The device number alone picks the reading: 2 is read as Pelco-D, 1 as the short protocol, and 0
// has its bytes quoted undecoded. Hence 0100FF appears twice with different meanings.
TEST(SimulatedSerialPort, DescribesEachWriteInTheProtocolOfItsSerialDevice) {
  struct Case {
    unsigned device;
    const char* bytes;
    const char* meaning;
  };
  // The last byte of a Pelco-D frame is the sum of the five bytes after FF, modulo 256:
  // 01+00+02+40+00 gives 43, so the row ending in 44 is the bad checksum.
  const Case cases[] = {
      {2, "FF010002400043", "Pelco-D pan right speed 0x40"},
      {2, "FF01000C40408D", "Pelco-D pan left speed 0x40, tilt up speed 0x40"},
      {2, "FF010000000001", "Pelco-D stop"},
      {2, "FF010100000002", "Pelco-D focus near"},
      {2, "FF01002B00002C", "Pelco-D auto focus"},
      {2, "FF010007000109", "Pelco-D recall preset 1"},
      {2, "FF010002400044", "Pelco-D bad checksum FF010002400044"},
      {2, "FF0100", "Pelco-D malformed frame FF0100"},
      {1, "0104b8", "short protocol move up speed 0xb8"},
      {1, "410300", "short protocol recall slot 3"},
      {1, "810570", "short protocol store at the recalled slot"},
      {1, "01FFF5", "short protocol clear all presets"},
      {1, "0100FF", "short protocol stop"},
      {1, "zz", "short protocol unknown bytes zz"},
      {0, "0100FF", "serial device 0 bytes 0100FF"},
  };
  for (const Case& c : cases) {
    // The bytes are streamed so that a failure names its row, since EXPECT_EQ lets the loop go on.
    EXPECT_EQ(simulator::SimulatedSerialPort::Describe(c.device, c.bytes), c.meaning) << c.bytes;
  }
}

}  // namespace
