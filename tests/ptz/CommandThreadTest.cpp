// The PTZ command thread of a group 1 camera on its own: queuing, its
// messages, the camera's protocol, and the preset commands it sends.
#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/FormatString.h"
#include "ptz/Group1PTZComm.h"
#include "simulator/SimulatedCamera.h"
#include "tests/support/Eventually.h"
#include "tests/support/LibraryThreads.h"

namespace {

using korvel::CGroup1PTZComm;
using namespace std::chrono_literals;

// The command thread, with its wait for the commands queued so far open to
// the tests.
class WaitableComm : public CGroup1PTZComm {
public:
  using CGroup1PTZComm::CGroup1PTZComm;
  // The most derived class stops the thread, which calls into it.
  ~WaitableComm() override { Close(); }
  using CGroup1PTZComm::WaitForQueuedCommands;
};

// Gives the command thread the simulator's address and records what the thread reports. Messages
// arrive from the command thread while a test reads them, so the list is guarded by a mutex.
// Address and port are asked of the camera at each call, because the fixture builds this object
// before SetUp starts the camera.
class CameraParams : public IIPDeviceParams {
public:
  // The camera's port is known once it serves.
  explicit CameraParams(simulator::SimulatedCamera& camera) : camera_(camera) {}
  std::string GetDeviceModel() override { return "P-463"; }
  std::string GetAddress() override { return camera_.Address(); }
  uint16_t GetPort() override { return camera_.HttpPort(); }
  std::string GetUserName() override { return "admin"; }
  std::string GetPassword() override { return "secret"; }
  // Short, so that a camera that named no protocol is asked again soon.
  uint32_t GetNetworkTimeout() override { return 200; }
  // The level is put in front of the text, so an expected string such as "1 korvel::..." checks
  // both at once.
  void Message(int32_t level, const char* format, ...) override {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = korvel::FormatStringV(format, arguments);
    va_end(arguments);
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::to_string(level) + " " + text);
  }
  // Returns a copy, so a test can walk the messages while the thread adds more.
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

private:
  simulator::SimulatedCamera& camera_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

class Flags : public IIPParams {
public:
  uint32_t GetChannel() override { return 0; }
  bool IsManualIris() override { return iris; }
  void SetManualIris(bool manual) override { iris = manual; }
  bool IsManualFocus() override { return focus; }
  void SetManualFocus(bool manual) override { focus = manual; }
  bool iris = false;
  bool focus = false;
};

// Owns the simulated camera, its parameters and the manual flags. Each test builds its own comm
// object as a local, which is destroyed before these members and so never outlives the objects it
// refers to.
class CommandThread : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(camera_.Start()); }
  size_t SerialRequests() {
    size_t count = 0;
    for (const std::string& target : camera_.Http().RequestTargets()) {
      // rfind with position 0 is a prefix test: requests for other pages, such as /comport.cgi,
      // are not counted.
      count += target.rfind("/serial.cgi", 0) == 0 ? 1 : 0;
    }
    return count;
  }
  static simulator::SimulatedCameraOptions Options() {
    simulator::SimulatedCameraOptions options;
    // Device 2 is Pelco-D, so the writes expected below are its seven-byte frames in hex. The last
    // byte is the sum of bytes 2 to 6: FF010002400043 ends in 01+00+02+40+00 = 43.
    options.description.serialDevice = 2;
    return options;
  }

  // Declared before params_, which keeps a reference to it; members are destroyed in reverse
  // order.
  simulator::SimulatedCamera camera_{Options()};
  CameraParams params_{camera_};
  Flags flags_;
};

// Each queuing operation with the number its refusal message carries.
void ExpectEveryQueuingCallRefused(CGroup1PTZComm& comm, Flags& flags, CameraParams& params) {
  struct Case {
    const char* name;
    int number;
    std::function<int32_t()> call;
  };
  const Case cases[] = {
      {"StartMove", 1, [&] { return comm.StartMove(&flags, 1, 5); }},
      {"StopMove", 0, [&] { return comm.StopMove(&flags); }},
      {"Iris", 2, [&] { return comm.Iris(&flags, true, 1); }},
      {"Focus", 2, [&] { return comm.Focus(&flags, false, 0); }},
      {"AreaZoom", 3, [&] { return comm.AreaZoom(&flags, 1, 2, 3, 4); }},
      {"Unzoom", 5, [&] { return comm.Unzoom(&flags, 1); }},
      {"Center", 4, [&] { return comm.Center(&flags, 1, 2, 3); }},
  };
  // The count is taken before each call because messages pile up: the second round, after Close,
  // starts with those of the first. Exactly one new message is allowed for each refusal.
  for (const Case& c : cases) {
    const size_t before = params.Messages().size();
    EXPECT_EQ(c.call(), -1) << c.name;
    const std::vector<std::string> messages = params.Messages();
    ASSERT_EQ(messages.size(), before + 1) << c.name;
    EXPECT_EQ(messages.back(), "1 korvel::CBasePTZComm::" + std::string(c.name) +
                                   ": cannot send message (" + std::to_string(c.number) +
                                   ") to thread");
  }
  // The speed is checked before anything is queued.
  EXPECT_EQ(comm.StartMove(&flags, 1, 17), -3);
  // Speed 0 gives 1 even though no thread runs and speed 5 was refused above, so this result does
  // not depend on the queue.
  EXPECT_EQ(comm.StartMove(&flags, 1, 0), 1);
}

// The same refusals are expected in both closed states. The accepted stop in between shows that it
// is the missing thread, not the arguments, that makes the calls fail.
TEST_F(CommandThread, QueuingBeforeOpenAndAfterCloseIsRefusedWithAMessage) {
  CGroup1PTZComm comm(params_);
  ExpectEveryQueuingCallRefused(comm, flags_, params_);
  ASSERT_EQ(comm.Open(), 1);
  EXPECT_EQ(comm.StopMove(&flags_), 1);
  ASSERT_EQ(comm.Close(), 1);
  ExpectEveryQueuingCallRefused(comm, flags_, params_);
  // Polls rather than looking once, so a thread entry that lingers for a moment after Close does
  // not fail the test.
  EXPECT_TRUE(testsupport::Eventually([] {
    for (const std::string& name : testsupport::ThreadNames()) {
      // This is 15 characters, the longest thread name Linux keeps, so a longer name would not be
      // found here.
      if (name == "PixordIPPTZThre") return false;
    }
    return true;
  }));
}

TEST_F(CommandThread, CloseFinishesTheCommandInProgressAndDiscardsTheQueue) {
  CGroup1PTZComm comm(params_);
  ASSERT_EQ(comm.Open(), 1);
  simulator::HttpAnswer slow = simulator::HttpAnswer::Text(200, "ret=200");
  // The delay holds the first move in progress while the other four wait. With a quick answer,
  // several could be sent before Close.
  slow.delay = 500ms;
  camera_.Http().Script("/serial.cgi", slow);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(comm.StartMove(&flags_, 1, 1 + i), 1);
  }
  ASSERT_TRUE(testsupport::Eventually([&] { return SerialRequests() == 1; }));
  comm.Close();
  // One request before Close and one after it: the move in progress was the last, and the waiting
  // ones were dropped.
  EXPECT_EQ(SerialRequests(), 1u);
}

TEST_F(CommandThread, APresetCommandGoesOutAfterTheCommandsQueuedBeforeIt) {
  CGroup1PTZComm comm(params_);
  ASSERT_EQ(comm.Open(), 1);
  // 150 ms is chosen to fit the preset command's wait of two network time-outs, 400 ms: what is
  // left of the first move plus the stop take at most about 300 ms.
  camera_.Serial().Script("", [] {
    simulator::HttpAnswer slow = simulator::HttpAnswer::Text(200, "ret=200");
    slow.delay = 150ms;
    return slow;
  }());
  ASSERT_EQ(comm.StartMove(&flags_, 1, 16), 1);
  // Without this wait the first move could still be in the queue and collapse into the stop with
  // the others, leaving two writes instead of three.
  ASSERT_TRUE(camera_.Serial().WaitForWrites(1, 10s));  // the first move is under way
  ASSERT_EQ(comm.StartMove(&flags_, 0, 16), 1);
  ASSERT_EQ(comm.StartMove(&flags_, 2, 16), 1);
  ASSERT_EQ(comm.StopMove(&flags_), 1);
  // Slot 4 goes out as preset 5, since Pelco-D counts presets from 1: FF010003000509 is command
  // 03, number 05 and sum 01+03+05 = 09.
  EXPECT_TRUE(comm.SetPreposition(4));
  // The moves that waited collapsed into the stop, which the store follows.
  EXPECT_EQ(camera_.Serial().WrittenBytes(),
            (std::vector<std::string>{"FF010002400043", "FF010000000001", "FF010003000509"}));
}

TEST_F(CommandThread, APresetCommandThatWouldOvertakeQueuedMovesIsWithdrawn) {
  CGroup1PTZComm comm(params_);
  ASSERT_EQ(comm.Open(), 1);
  // Each move takes the camera longer than a preset command may wait (two
  // network time-outs, 400 ms here).
  simulator::HttpAnswer slow = simulator::HttpAnswer::Text(200, "ret=200");
  slow.delay = 1500ms;
  camera_.Serial().Script("pan", slow);
  ASSERT_EQ(comm.StartMove(&flags_, 1, 16), 1);
  ASSERT_TRUE(camera_.Serial().WaitForWrites(1, 10s));
  ASSERT_EQ(comm.StartMove(&flags_, 0, 16), 1);
  // The second move is still queued when the wait runs out. Sending the store now would save a
  // position before that move, so the call fails instead.
  EXPECT_FALSE(comm.SetPreposition(4));
  const std::vector<std::string> messages = params_.Messages();
  ASSERT_FALSE(messages.empty());
  // Compares the start of the message only; what follows "have not gone out" is left open.
  EXPECT_EQ(messages.back().find("1 korvel::CGroup1PTZComm::ProcessPresetCommand: the commands "
                                 "queued before /serial.cgi?action=apply&port=2&write="
                                 "FF010003000509 have not gone out"),
            0u)
      << messages.back();
  // The second move goes out; the store never does.
  ASSERT_TRUE(camera_.Serial().WaitForWrites(2, 20s));
  // Closing first makes the list of writes final, so a store sent late would show up in the
  // comparison.
  comm.Close();
  EXPECT_EQ(camera_.Serial().WrittenBytes(),
            (std::vector<std::string>{"FF010002400043", "FF010004400045"}));
}

// Goes through three stages: a camera with an unknown device, the same camera once it names device
// 2, and a second Open that lets commands be built in the new protocol.
TEST_F(CommandThread, ASecondOpenStartsNoThreadAndTakesTheProtocolKnownNow) {
  simulator::CameraDescription description = camera_.Http().GetDescription();
  description.serialDevice = 7;  // no protocol this library knows
  camera_.Http().SetDescription(description);
  WaitableComm comm(params_);
  ASSERT_EQ(comm.Open(), 1);
  EXPECT_EQ(comm.GetPtzProtocol(), korvel::kProtocolUnknown);
  EXPECT_FALSE(comm.IsPtzSupported());
  // A stop is accepted for the queue although there is no protocol to send it in; the serial port
  // sees nothing of it, as the single write checked further down shows.
  EXPECT_EQ(comm.StopMove(&flags_), 1);
  EXPECT_FALSE(comm.SetPreposition(0));  // nothing to send in no protocol
  // The stop is carried out in no protocol before the protocol changes.
  EXPECT_TRUE(comm.WaitForQueuedCommands());

  // The camera names its protocol now: it is asked again, on the command
  // thread, once a network time-out has passed since the last ask.
  description.serialDevice = 2;
  camera_.Http().SetDescription(description);
  ASSERT_TRUE(testsupport::Eventually([&] { return comm.IsPtzSupported(); }, 10s));
  // Commands are built in the protocol known at Open, so the support noticed above is not enough:
  // this second call must come before the stop.
  ASSERT_EQ(comm.Open(), 1);
  EXPECT_EQ(comm.StopMove(&flags_), 1);
  EXPECT_TRUE(camera_.Serial().WaitForWrites(1, 10s));
  EXPECT_EQ(camera_.Serial().WrittenBytes(), std::vector<std::string>{"FF010000000001"});
  // Counts threads by name: the second Open must have kept the running one.
  size_t threads = 0;
  for (const std::string& name : testsupport::ThreadNames()) {
    threads += name == "PixordIPPTZThre" ? 1 : 0;
  }
  EXPECT_EQ(threads, 1u);
}

// The value is found wherever its key stands, with spaces around the equals sign and with text
// after the digits, as in "2<br>". A missing key or an unknown device gives 0 without a message,
// while an error status or a dropped connection gives 0 and a message. The 500 answer shows that a
// good body does not count under a bad status.
TEST_F(CommandThread, TheProtocolComesFromTheComportAnswer) {
  struct Case {
    const char* name;
    simulator::HttpAnswer answer;
    int32_t protocol;
    const char* message;  // part of the level 1 message, or empty for none
  };
  simulator::HttpAnswer dropped;
  dropped.drop = simulator::HttpAnswer::Drop::BeforeHead;
  const Case cases[] = {
      {"Pelco-D", simulator::HttpAnswer::Text(200, "comport_num=2\r\nserial_device=2<br>"), 2, ""},
      {"short", simulator::HttpAnswer::Text(200, "serial_device = 1\r\nbaudrate=9600"), 1, ""},
      {"unknown device", simulator::HttpAnswer::Text(200, "serial_device=5"), 0, ""},
      {"no key", simulator::HttpAnswer::Text(200, "baudrate=9600\r\n"), 0, ""},
      {"empty answer", simulator::HttpAnswer::Text(200, ""), 0, ""},
      {"error status", simulator::HttpAnswer::Text(500, "serial_device=2"), 0,
       "korvel::CGroup1PTZComm::UpdatePtzProtocol: HTTP message to "},
      {"no answer", dropped, 0, "korvel::CGroup1PTZComm::UpdatePtzProtocol: cannot send HTTP"},
  };
  for (const Case& c : cases) {
    camera_.Http().Script("/comport.cgi?action=retrieve", c.answer);
    // Fresh parameters for each case, so that messages[0] belongs to this case and not to an
    // earlier one.
    CameraParams params(camera_);
    // The object is not opened: the protocol can be asked for without a running thread.
    CGroup1PTZComm comm(params);
    EXPECT_EQ(comm.GetPtzProtocol(), c.protocol) << c.name;
    EXPECT_EQ(comm.IsPtzSupported(), c.protocol != 0) << c.name;
    const std::vector<std::string> messages = params.Messages();
    if (*c.message == '\0') {
      EXPECT_TRUE(messages.empty()) << c.name << ": " << testing::PrintToString(messages);
    } else {
      ASSERT_FALSE(messages.empty()) << c.name;
      EXPECT_EQ(messages[0].find(std::string("1 ") + c.message), 0u) << messages[0];
    }
  }
  // A bare line feed separates lines as well as CR LF does, and a key without an equals sign
  // counts as absent.
  EXPECT_EQ(CGroup1PTZComm::ParseSerialDevice("a=1\nserial_device=2\r\nx"), 2);
  EXPECT_EQ(CGroup1PTZComm::ParseSerialDevice("serial_device"), 0);
}

TEST_F(CommandThread, PresetCommandsTheCameraDoesNotTakeFailAndAreReportedThrottled) {
  CGroup1PTZComm comm(params_);
  ASSERT_EQ(comm.Open(), 1);  // commands are built in the protocol known at Open
  // Pelco-D carries presets 1 to 20 only: slot 20 sends nothing.
  EXPECT_FALSE(comm.GotoPreposition(20, 0));
  // Slot 20 would be preset 21. These two refusals add no message either, since messages[0] below
  // already belongs to the first clear.
  EXPECT_FALSE(comm.SetPreposition(20));
  EXPECT_EQ(SerialRequests(), 0u);
  EXPECT_TRUE(comm.GotoPreposition(19, 0));
  // Slot 19 is the last one within reach: preset 20 is 14 in hex, and the sum is 01+07+14 = 1C.
  EXPECT_EQ(camera_.Serial().WrittenBytes(), std::vector<std::string>{"FF01000700141C"});

  simulator::HttpAnswer dropped;
  dropped.drop = simulator::HttpAnswer::Drop::BeforeHead;
  camera_.Http().Script("/serial.cgi", dropped);
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(comm.ClearPreposition(0)) << i;
  }
  camera_.Http().Script("/serial.cgi", simulator::HttpAnswer::Text(401, "401 Unauthorized"));
  EXPECT_FALSE(comm.SetPreposition(0));
  // The first 14 failures are reported, then the 16th (and the 21st is not).
  const std::vector<std::string> messages = params_.Messages();
  // Twenty clears and one store fail, 21 in all. Reports 1 to 14 and number 16 make 15 messages.
  ASSERT_EQ(messages.size(), 15u);
  EXPECT_EQ(messages[0],
            "1 korvel::CGroup1PTZComm::ProcessPresetCommand: cannot send HTTP message to " +
                camera_.Address() + ":" + std::to_string(camera_.HttpPort()) +
                ", message=/serial.cgi?action=apply&port=2&write=FF010005000107, http "
                "status=200");
}

TEST_F(CommandThread, ARequestThatCannotBeMadeIsReported) {
  CGroup1PTZComm comm(params_);
  ASSERT_EQ(comm.Open(), 1);
  simulator::HttpAnswer dropped;
  dropped.drop = simulator::HttpAnswer::Drop::BeforeHead;
  camera_.Http().Script("/serial.cgi", dropped);
  ASSERT_EQ(comm.StartMove(&flags_, 1, 16), 1);
  // StartMove has already returned 1 for the queuing; the failure happens later on the command
  // thread, so the message has to be waited for.
  ASSERT_TRUE(testsupport::Eventually([&] { return !params_.Messages().empty(); }, 10s));
  // The expected text stops before the status number, which is not checked.
  EXPECT_EQ(params_.Messages()[0].find(
                "1 korvel::CGroup1PTZComm::HandleWorkItem: cannot send HTTP message to " +
                camera_.Address() + ":" + std::to_string(camera_.HttpPort()) +
                ", message=/serial.cgi?action=apply&port=2&write=FF010002400043, http status="),
            0u)
      << params_.Messages()[0];
}

}  // namespace
