// Every command of the host's PTZ interface as the camera's serial port gets
// it, in both protocols: the writes the simulator recorded.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ptz/PtzCommandBuilder.h"
#include "tests/ptz/PtzCamera.h"

namespace {

using korvel::IIPPTZApiEx;
using ptztest::PtzCamera;
using ptztest::PtzCameraOptions;
using Writes = std::vector<std::string>;

// One call and the exact writes it must cause, in order, as hex text. They are compared as
// strings, so letter case counts: a short-protocol move has its direction byte in upper case (0A)
// and its speed byte in lower case (9b).
struct FrameCase {
  const char* what;
  std::function<int32_t(IIPPTZApiEx&)> call;
  // The last byte is the sum of the five bytes after FF, modulo 256, and a move's speed is sent
  // times 4. Left and up at 16 gives 01+00+0C+40+40 = 8D; a speed of 15 is sent as 3C.
  Writes pelcoD;         // serial device 2
  // A move's last byte is hex 80 plus a step for each axis, (speed - 1) / 2 rounded down: pan in
  // the low three bits, tilt in the next three. Left and down at 8 has step 3 on both, so 80+18+03
  // = 9b; up at 16 has step 7 in tilt alone, so b8.
  Writes shortProtocol;  // serial device 1
};

// In this order: the lens commands leave focus and iris manual, so the last
// move sends the automatic-focus and automatic-iris commands before itself.
const FrameCase kFrames[] = {
    {"move left 16",
     [](IIPPTZApiEx& c) { return c.StartMove(0, 16); },
     {"FF010004400045"},
     {"010287"}},
    {"move right 16",
     [](IIPPTZApiEx& c) { return c.StartMove(1, 16); },
     {"FF010002400043"},
     {"010187"}},
    {"move right 1",
     [](IIPPTZApiEx& c) { return c.StartMove(1, 1); },
     {"FF010002040007"},
     {"010180"}},
    {"move up 1", [](IIPPTZApiEx& c) { return c.StartMove(2, 1); }, {"FF01000800040D"}, {"010480"}},
    {"move up 16",
     [](IIPPTZApiEx& c) { return c.StartMove(2, 16); },
     {"FF010008004049"},
     {"0104b8"}},
    {"move down 8",
     [](IIPPTZApiEx& c) { return c.StartMove(3, 8); },
     {"FF010010002031"},
     {"010898"}},
    {"move left and up 16",
     [](IIPPTZApiEx& c) { return c.StartMove(4, 16); },
     {"FF01000C40408D"},
     {"0106bf"}},
    {"move right and up 4",
     [](IIPPTZApiEx& c) { return c.StartMove(5, 4); },
     {"FF01000A10102B"},
     {"010589"}},
    {"move left and down 8",
     [](IIPPTZApiEx& c) { return c.StartMove(6, 8); },
     {"FF010014202055"},
     {"010A9b"}},
    {"move right and down 15",
     [](IIPPTZApiEx& c) { return c.StartMove(7, 15); },
     {"FF0100123C3C8B"},
     {"0109bf"}},
    {"zoom in", [](IIPPTZApiEx& c) { return c.ZoomIn(4); }, {"FF010020000021"}, {"0110FF"}},
    {"zoom out", [](IIPPTZApiEx& c) { return c.ZoomOut(16); }, {"FF010040000041"}, {"0120FF"}},
    {"move in no direction",
     [](IIPPTZApiEx& c) { return c.StartMove(10, 5); },
     {"FF010000000001"},
     {"01"}},
    {"stop", [](IIPPTZApiEx& c) { return c.StopMove(); }, {"FF010000000001"}, {"0100FF"}},
    {"focus far", [](IIPPTZApiEx& c) { return c.FocusFar(1); }, {"FF010080000081"}, {"0140FF"}},
    {"focus near", [](IIPPTZApiEx& c) { return c.FocusNear(1); }, {"FF010100000002"}, {"0180FF"}},
    {"focus stop", [](IIPPTZApiEx& c) { return c.FocusFar(0); }, {"FF010027000028"}, {"0100FF"}},
    {"iris close", [](IIPPTZApiEx& c) { return c.IrisClose(1); }, {"FF010400000005"}, {"010001"}},
    {"iris open", [](IIPPTZApiEx& c) { return c.IrisOpen(1); }, {"FF010200000003"}, {"010000"}},
    {"iris stop", [](IIPPTZApiEx& c) { return c.IrisOpen(0); }, {"FF010000000001"}, {"0100FF"}},
    {"move with focus and iris manual",
     [](IIPPTZApiEx& c) { return c.StartMove(1, 16); },
     {"FF01002B00002C", "FF01002D00002E", "FF010002400043"},
     {"0100D5", "0100D4", "010187"}},
    {"move with focus and iris automatic again",
     [](IIPPTZApiEx& c) { return c.StartMove(1, 16); },
     {"FF010002400043"},
     {"010187"}},
};

class ProtocolFrames : public ::testing::TestWithParam<unsigned> {};

// One camera and driver serve the whole table, so the focus and iris state carries from row to
// row. The stop sent between rows leaves that state alone: the move after the iris rows still
// sends three writes, and the same move after it just one.
TEST_P(ProtocolFrames, EachCommandReachesTheSerialPortAsItsProtocolWritesIt) {
  const unsigned serialDevice = GetParam();
  PtzCameraOptions options;
  options.serialDevice = serialDevice;
  PtzCamera camera(options);
  ASSERT_TRUE(camera.OpenDriver());
  IIPPTZApiEx* control = camera.Control();
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(control->IsPtzSupported(), 1);
  const std::string stop = serialDevice == 2 ? "FF010000000001" : "0100FF";

  for (const FrameCase& frame : kFrames) {
    const Writes expected = serialDevice == 2 ? frame.pelcoD : frame.shortProtocol;
    const Writes writes = camera.WritesOf(
        expected.size(), [&] { EXPECT_EQ(frame.call(*control), korvel::PTZ_OK) << frame.what; });
    EXPECT_EQ(writes, expected) << frame.what;
    // A stop given once they are out shows that nothing else came after.
    const Writes after =
        camera.WritesOf(1, [&] { EXPECT_EQ(control->StopMove(), korvel::PTZ_OK); });
    EXPECT_EQ(after, Writes{stop}) << frame.what;
  }
  // The port is 2 in both runs: the serial device changes the protocol, not the port written to.
  for (const simulator::SerialWrite& write : camera.Serial().Writes()) {
    EXPECT_EQ(write.port, "2");
  }
}

INSTANTIATE_TEST_SUITE_P(SerialDevices, ProtocolFrames, ::testing::Values(1u, 2u),
                         [](const auto& caseInfo) {
                           // The suffix becomes part of the running test's name, from which
                           // PtzCamera makes its MAC text, so the two runs have separate preset
                           // files.
                           return caseInfo.param == 2 ? std::string("PelcoD")
                                                      : std::string("ShortProtocol");
                         });

// The bytes of a move in the protocol of `serialDevice`.
std::string MoveBytes(unsigned serialDevice, uint32_t direction, int32_t speed) {
  korvel::CPtzCommandBuilder builder;
  builder.SetProtocol(static_cast<int32_t>(serialDevice));
  const std::string path = builder.BuildMove(direction, speed);
  // Keeps what follows the six characters of "write=". There must be a request: with an empty
  // path, npos + 6 wraps to 5 and substr throws.
  return path.substr(path.find("write=") + 6);
}

// Holding the first write inside the camera makes the later commands pile up behind it. Of the 501
// moves that then wait, only the last, right and up at 9, survives. Focus near ends that run, and
// the move right at 3 gives way to the stop, so 505 commands leave four writes.
TEST_P(ProtocolFrames, MovesWaitingInARowCollapseIntoTheNewestAndOthersKeepTheirOrder) {
  PtzCameraOptions options;
  options.serialDevice = GetParam();
  PtzCamera camera(options);
  ASSERT_TRUE(camera.OpenDriver());
  IIPPTZApiEx* control = camera.Control();
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(control->IsPtzSupported(), 1);

  // The camera holds the first move until every other command was given.
  std::mutex mutex;
  std::condition_variable changed;
  // Stays true once set, so only the first write is held and later ones pass straight through.
  bool release = false;
  camera.Serial().SetWriteListener([&](const simulator::SerialWrite&) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return release; });
  });
  camera.Serial().ClearWrites();
  ASSERT_EQ(control->StartMove(0, 16), korvel::PTZ_OK);
  // Until this write is out, the first move could itself still be waiting and be replaced by the
  // next one.
  ASSERT_TRUE(camera.Serial().WaitForWrites(1, ptztest::kWriteTimeout));
  for (uint32_t round = 0; round < 500; ++round) {
    ASSERT_EQ(control->StartMove(round % 8, static_cast<int32_t>(1 + round % 16)), korvel::PTZ_OK);
  }
  ASSERT_EQ(control->StartMove(5, 9), korvel::PTZ_OK);
  ASSERT_EQ(control->FocusNear(1), korvel::PTZ_OK);  // a lens command is kept, in its place
  ASSERT_EQ(control->StartMove(1, 3), korvel::PTZ_OK);
  ASSERT_EQ(control->StopMove(), korvel::PTZ_OK);
  {
    // Set under the lock, so the listener cannot find the flag false and then miss the
    // notification before it sleeps.
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  const std::string stop = GetParam() == 2 ? "FF010000000001" : "0100FF";
  const std::string focusNear = GetParam() == 2 ? "FF010100000002" : "0180FF";
  EXPECT_EQ(camera.WaitForWrites(4),
            (Writes{MoveBytes(GetParam(), 0, 16), MoveBytes(GetParam(), 5, 9), focusNear, stop}));
  // Nothing else was waiting.
  EXPECT_EQ(camera.WritesOf(1, [&] { EXPECT_EQ(control->StopMove(), korvel::PTZ_OK); }),
            Writes{stop});
}

// Speeds out of range are refused, while speed 0 and the area, centre and unzoom commands are
// accepted and still write nothing. The closing stop supplies the one write waited for, so a
// passing run need not sit out the time-out.
TEST_P(ProtocolFrames, SpeedsOutsideTheRangeAndCommandsGroupOneCannotDoSendNothing) {
  PtzCameraOptions options;
  options.serialDevice = GetParam();
  PtzCamera camera(options);
  ASSERT_TRUE(camera.OpenDriver());
  IIPPTZApiEx* control = camera.Control();
  ASSERT_NE(control, nullptr);
  const std::string stop = GetParam() == 2 ? "FF010000000001" : "0100FF";

  const Writes writes = camera.WritesOf(1, [&] {
    EXPECT_EQ(control->StartMove(0, 17), korvel::PTZ_ERR_ARGUMENT);
    EXPECT_EQ(control->StartMove(0, -1), korvel::PTZ_ERR_ARGUMENT);
    EXPECT_EQ(control->StartMove(0, 0), korvel::PTZ_OK);
    EXPECT_EQ(control->ZoomOut(0), korvel::PTZ_OK);
    EXPECT_EQ(control->AreaZoom(1, 2, 3, 4), korvel::PTZ_OK);
    EXPECT_EQ(control->Center(1, 2, 3), korvel::PTZ_OK);
    EXPECT_EQ(control->Unzoom(1), korvel::PTZ_OK);
    EXPECT_EQ(control->StopMove(), korvel::PTZ_OK);
  });
  EXPECT_EQ(writes, Writes{stop});
}

}  // namespace
