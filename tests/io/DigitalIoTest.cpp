// The driver's digital I/O object through the exports against the simulated
// camera of each group: what the host hears of the inputs, what reaches the
// camera of the host's commands, and what a failing camera changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/io/IoCamera.h"
#include "tests/support/Eventually.h"
#include "tests/support/LibraryThreads.h"

namespace {

using iotest::IoCamera;
using iotest::kEventWait;
using simulator::HttpAnswer;
using simulator::SimulatedDigitalIo;
using Change = std::pair<uint32_t, int32_t>;

std::string GroupName(const ::testing::TestParamInfo<unsigned>& caseInfo) {
  return "Group" + std::to_string(caseInfo.param);
}

std::vector<std::string> Targets(const std::vector<simulator::RelayWrite>& writes) {
  std::vector<std::string> targets;
  for (const simulator::RelayWrite& write : writes) targets.push_back(write.target);
  return targets;
}

bool ThreadRuns(const std::string& shortName) {
  for (const std::string& name : testsupport::ThreadNames()) {
    if (name == shortName) return true;
  }
  return false;
}

class DigitalIo : public ::testing::TestWithParam<unsigned> {};

TEST_P(DigitalIo, ReportsEveryInputOnceAfterStartThenOnlyChanges) {
  IoCamera io(GetParam(), 2, 0);
  io.Camera().SetInput(1, 0);
  io.Camera().SetInput(2, 1);
  ASSERT_TRUE(io.Open());
  EXPECT_FALSE(io.IO().SetCallback(nullptr));
  ASSERT_TRUE(io.Start());
  EXPECT_EQ(io.IO().GetInputCount(), 2u);
  EXPECT_EQ(io.IO().GetOutputCount(), 0u);

  ASSERT_TRUE(io.callback.WaitForInputChanges(2, kEventWait));
  ASSERT_TRUE(io.WaitForMorePolls(2));
  EXPECT_THAT(io.callback.InputChanges(), ::testing::ElementsAre(Change{0, 1}, Change{1, 2}));

  io.Camera().SetInput(2, 0);
  ASSERT_TRUE(io.callback.WaitForInputChanges(3, kEventWait));
  io.Camera().SetInput(1, 1);
  ASSERT_TRUE(io.callback.WaitForInputChanges(4, kEventWait));
  ASSERT_TRUE(io.WaitForMorePolls(2));
  EXPECT_THAT(io.callback.InputChanges(),
              ::testing::ElementsAre(Change{0, 1}, Change{1, 2}, Change{1, 1}, Change{0, 2}));
  EXPECT_EQ(io.callback.ErrorCount(), 0u);
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

TEST_P(DigitalIo, WritesEachCommandOnceAndIgnoresRepeatsAndUnknownOutputs) {
  IoCamera io(GetParam(), 0, 2);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());

  EXPECT_TRUE(io.IO().SetOutput(0, 2));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(1, kEventWait));
  EXPECT_TRUE(io.IO().SetOutput(0, 2));  // a repeat
  EXPECT_TRUE(io.IO().SetOutput(7, 2));  // no such output: queued, then ignored
  EXPECT_TRUE(io.IO().SetOutput(1, 2));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(2, kEventWait));
  EXPECT_TRUE(io.IO().SetOutput(1, 1));  // the last one: every earlier one is done
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(3, kEventWait));
  ASSERT_TRUE(io.IO().Stop());  // the output thread has ended: nothing more can come

  EXPECT_THAT(
      Targets(io.Camera().RelayWrites()),
      ::testing::ElementsAre(io.WriteTarget(1, 1), io.WriteTarget(2, 1), io.WriteTarget(2, 0)));
  EXPECT_EQ(io.Camera().AppliedWriteTargets().size(), 3u);
  EXPECT_EQ(io.Camera().Relay(1), 1);
  EXPECT_EQ(io.Camera().Relay(2), 0);
  EXPECT_EQ(io.callback.ErrorCount(), 0u);
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

TEST_P(DigitalIo, StopDropsQueuedCommandsAndRefusesLaterOnes) {
  IoCamera io(GetParam(), 0, 2);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());

  // The first write keeps the output thread busy while more commands wait.
  HttpAnswer slow = HttpAnswer::Text(200, "OK");
  slow.delay = std::chrono::milliseconds(700);
  io.Camera().Script(SimulatedDigitalIo::Pages::Writes, slow);
  EXPECT_TRUE(io.IO().SetOutput(0, 2));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(1, kEventWait));
  EXPECT_TRUE(io.IO().SetOutput(1, 2));
  EXPECT_TRUE(io.IO().SetOutput(0, 1));
  EXPECT_TRUE(io.IO().Stop());
  EXPECT_FALSE(io.IO().SetOutput(1, 2));

  io.Camera().ClearScript();
  EXPECT_THAT(Targets(io.Camera().RelayWrites()), ::testing::ElementsAre(io.WriteTarget(1, 1)));
  EXPECT_FALSE(ThreadRuns("Digital Output "));
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

TEST_P(DigitalIo, StartsAgainAfterStopAndForgetsWhatWasWritten) {
  IoCamera io(GetParam(), 1, 1);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  ASSERT_TRUE(io.callback.WaitForInputChanges(1, kEventWait));
  EXPECT_TRUE(io.IO().SetOutput(0, 1));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(1, kEventWait));
  ASSERT_TRUE(io.IO().Stop());

  // After a new start, every input is reported again and the same command
  // reaches the camera again.
  ASSERT_TRUE(io.IO().Start());
  ASSERT_TRUE(io.callback.WaitForInputChanges(2, kEventWait));
  EXPECT_TRUE(io.IO().SetOutput(0, 1));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(2, kEventWait));
  EXPECT_THAT(io.callback.InputChanges(), ::testing::ElementsAre(Change{0, 1}, Change{0, 1}));
  EXPECT_THAT(Targets(io.Camera().RelayWrites()),
              ::testing::ElementsAre(io.WriteTarget(1, 0), io.WriteTarget(1, 0)));
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

// A site's relays keep their state when a driver starts its I/O, and a
// command the host gave before Start is carried out then, not undone.
TEST_P(DigitalIo, StartWritesNothingAndCarriesOutACommandGivenBeforeIt) {
  IoCamera io(GetParam(), 0, 2);
  io.Camera().SetPortCounts(0, 2);
  ASSERT_TRUE(io.Open());
  EXPECT_TRUE(io.IO().SetOutput(0, 2));
  ASSERT_TRUE(io.Start());
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(1, kEventWait));
  EXPECT_TRUE(io.IO().SetOutput(1, 2));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(2, kEventWait));
  ASSERT_TRUE(io.IO().Stop());  // nothing more can come
  EXPECT_THAT(Targets(io.Camera().RelayWrites()),
              ::testing::ElementsAre(io.WriteTarget(1, 1), io.WriteTarget(2, 1)));
  EXPECT_EQ(io.Camera().Relay(1), 1);
  EXPECT_EQ(io.Camera().Relay(2), 1);
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

// Against a relay page that takes its time, a flood of commands costs the
// camera a few writes: the newest command of an output replaces the one
// still waiting, and the relay ends as the host asked last.
TEST_P(DigitalIo, CommandsForAnOutputCollapseIntoTheNewest) {
  IoCamera io(GetParam(), 0, 2);
  io.host.settings.parameters[1] = "30000";  // the held write does not time out
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  // The camera holds the first write until every command has been given.
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  io.Camera().SetWriteListener([&](const simulator::RelayWrite&) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return release; });
  });
  EXPECT_TRUE(io.IO().SetOutput(0, 1));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(1, kEventWait));  // under way
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(io.IO().SetOutput(static_cast<uint32_t>(i % 2), 1 + (i / 2) % 2));
  }
  EXPECT_TRUE(io.IO().SetOutput(0, 2));
  EXPECT_TRUE(io.IO().SetOutput(1, 1));
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  // The first command, then one for each output (relay 2 is off already at
  // the simulator, so its state alone would not show its write).
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(3, kEventWait));
  EXPECT_EQ(io.Camera().Relay(1), 1);
  EXPECT_EQ(io.Camera().Relay(2), 0);
  ASSERT_TRUE(io.IO().Stop());
  EXPECT_EQ(io.Camera().RelayWrites().size(), 3u)
      << testing::PrintToString(Targets(io.Camera().RelayWrites()));
  EXPECT_EQ(io.callback.ErrorCount(), 0u);
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

// A relay page that fails: one I/O error for each write that reached it,
// not one for each command the host gave.
TEST_P(DigitalIo, AFailingRelayPageGivesOneErrorPerWriteThatReachedIt) {
  IoCamera io(GetParam(), 0, 1);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  HttpAnswer failing = HttpAnswer::Text(500, "failed");
  failing.delay = std::chrono::milliseconds(200);
  io.Camera().Script(SimulatedDigitalIo::Pages::Writes, failing);
  const auto loopStart = std::chrono::steady_clock::now();
  for (int i = 0; i < 5000; ++i) {
    ASSERT_TRUE(io.IO().SetOutput(0, 1 + i % 2));
  }
  // Each write holds the output thread for the page's 200 ms, so while the
  // host gives its commands at most one write starts per 200 ms: the rest
  // collapse into the newest (a slow machine only makes the loop longer).
  const auto loopTime = std::chrono::steady_clock::now() - loopStart;
  const size_t writesDuringLoop = 1 + static_cast<size_t>(loopTime / failing.delay);
  ASSERT_TRUE(io.callback.WaitForErrors(1, kEventWait));
  // Once the page works again, a last command goes out after every other.
  io.Camera().ClearScript();
  EXPECT_TRUE(io.IO().SetOutput(0, 2));
  ASSERT_TRUE(testsupport::Eventually([&] { return io.Camera().Relay(1) == 1; }, kEventWait));
  ASSERT_TRUE(io.IO().Stop());
  const size_t writes = io.Camera().RelayWrites().size();
  // Those, the one waiting when the loop ended, and the last command.
  EXPECT_LE(writes, writesDuringLoop + 2);
  EXPECT_EQ(io.callback.ErrorCount(), writes - 1);
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

INSTANTIATE_TEST_SUITE_P(Groups, DigitalIo, ::testing::Values(1u, 2u), GroupName);

// Close ends a driver whose camera holds its I/O requests: the request
// under way is aborted, so Close never waits for the camera's time-out.
struct HoldCase {
  const char* name;
  unsigned group;
  SimulatedDigitalIo::Pages pages;
  bool trickle;  // the page answers one byte a second; otherwise never
};

class HeldRequests : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HeldRequests, CloseEndsWithinTwoSeconds) {
  const HoldCase& c = GetParam();
  IoCamera io(c.group, 1, 1);
  // A time-out far above the bound: only an abort can end the requests.
  io.host.settings.parameters[1] = "30000";
  if (c.trickle) {
    io.Camera().Trickle(c.pages, std::chrono::milliseconds(1000));
  } else {
    io.Camera().Script(c.pages, SimulatedDigitalIo::NoAnswer());
  }
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  const size_t before = io.camera.Http().Requests().size();
  if (c.pages != SimulatedDigitalIo::Pages::Reads) {
    EXPECT_TRUE(io.IO().SetOutput(0, 2));
  }
  // The held requests have reached the camera (a poll, and the write).
  const size_t held = c.pages == SimulatedDigitalIo::Pages::All ? 2 : 1;
  ASSERT_TRUE(io.camera.Http().WaitForRequests(before + held, kEventWait));
  const auto start = std::chrono::steady_clock::now();
  io.host.Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(io.CloseLeavesNoThread());
  // An aborted request is no camera failure.
  EXPECT_EQ(io.callback.ErrorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, HeldRequests,
    ::testing::Values(HoldCase{"Group1HangingPages", 1, SimulatedDigitalIo::Pages::All, false},
                      HoldCase{"Group1TricklingRead", 1, SimulatedDigitalIo::Pages::Reads, true},
                      HoldCase{"Group2HangingWrite", 2, SimulatedDigitalIo::Pages::Writes, false},
                      HoldCase{"Group2TricklingRead", 2, SimulatedDigitalIo::Pages::Reads, true}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A camera with no inputs (or no outputs) gets no thread of that kind.
struct CountsCase {
  const char* name;
  unsigned group;
  uint32_t inputs;
  uint32_t outputs;
};

class PortCounts : public ::testing::TestWithParam<CountsCase> {};

TEST_P(PortCounts, ZeroStartsNoThreadOfThatKindAndStartIsStillTrue) {
  const CountsCase& c = GetParam();
  IoCamera io(c.group, c.inputs, c.outputs);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  if (c.inputs > 0) {
    ASSERT_TRUE(io.callback.WaitForInputChanges(c.inputs, kEventWait));
    // A command with no output thread waits in the queue for good.
    EXPECT_TRUE(io.IO().SetOutput(0, 2));
    ASSERT_TRUE(io.WaitForMorePolls(2));
  }
  EXPECT_EQ(ThreadRuns("Digital Input t"), c.inputs > 0);
  EXPECT_EQ(ThreadRuns("Digital Output "), c.outputs > 0);
  EXPECT_EQ(io.ReadCount() > 0, c.inputs > 0);
  EXPECT_TRUE(io.Camera().RelayWrites().empty());
  EXPECT_TRUE(io.IO().Stop());
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

INSTANTIATE_TEST_SUITE_P(Counts, PortCounts,
                         ::testing::Values(CountsCase{"Group1NoInputs", 1, 0, 2},
                                           CountsCase{"Group1NoOutputs", 1, 2, 0},
                                           CountsCase{"Group2NoInputs", 2, 0, 1},
                                           CountsCase{"Group2NoOutputs", 2, 1, 0}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A camera that fails a poll or a write, then answers again.
enum class Fault { Status401, Status500, DroppedConnection, NoAnswer, CameraGone };

struct FaultCase {
  const char* name;
  unsigned group;
  Fault fault;
  bool onWrite;  // the write fails; otherwise the poll
};

class FailingCamera : public ::testing::TestWithParam<FaultCase> {
protected:
  void Fail(IoCamera& io) {
    const FaultCase& c = GetParam();
    const SimulatedDigitalIo::Pages pages =
        c.onWrite ? SimulatedDigitalIo::Pages::Writes : SimulatedDigitalIo::Pages::Reads;
    switch (c.fault) {
      case Fault::Status401:
        io.Camera().Script(pages, HttpAnswer::Text(401, "401 Unauthorized"));
        break;
      case Fault::Status500:
        io.Camera().Script(pages, HttpAnswer::Text(500, "500 Internal Server Error"));
        break;
      case Fault::DroppedConnection:
        io.Camera().Script(pages, SimulatedDigitalIo::DroppedConnection());
        break;
      case Fault::NoAnswer:
        io.Camera().Script(pages, SimulatedDigitalIo::NoAnswer());
        break;
      case Fault::CameraGone:
        io.camera.Http().Stop();
        break;
    }
  }

  void Recover(IoCamera& io) {
    if (GetParam().fault == Fault::CameraGone) {
      ASSERT_TRUE(io.camera.Http().Start());
    } else {
      io.Camera().ClearScript();
    }
  }
};

TEST_P(FailingCamera, GivesIoErrorThenReportsEveryInputAndWritesTheNextCommandAgain) {
  const FaultCase& c = GetParam();
  IoCamera io(c.group, 2, 1);
  io.Camera().SetInput(1, 1);
  io.Camera().SetInput(2, 0);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  ASSERT_TRUE(io.callback.WaitForInputChanges(2, kEventWait));
  EXPECT_TRUE(io.IO().SetOutput(0, 1));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(1, kEventWait));

  Fail(io);
  if (c.onWrite) {
    EXPECT_TRUE(io.IO().SetOutput(0, 2));
  }
  ASSERT_TRUE(io.callback.WaitForErrors(1, kEventWait));
  Recover(io);
  if (HasFatalFailure()) return;

  // Every input once more, with the states it had before.
  ASSERT_TRUE(io.callback.WaitForInputChanges(4, kEventWait));
  const std::vector<Change> changes = io.callback.InputChanges();
  EXPECT_THAT(std::vector<Change>(changes.begin() + 2, changes.begin() + 4),
              ::testing::ElementsAre(Change{0, 2}, Change{1, 1}));
  // The command before the failure is written again, even a repeat of it.
  const int32_t repeated = c.onWrite ? 2 : 1;
  const size_t writes = io.Camera().RelayWrites().size();
  EXPECT_TRUE(io.IO().SetOutput(0, repeated));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(writes + 1, kEventWait));
  const std::vector<std::string> applied = io.Camera().AppliedWriteTargets();
  EXPECT_EQ(applied.back(), io.WriteTarget(1, repeated == 2 ? 1 : 0));
  EXPECT_EQ(io.Camera().Relay(1), repeated == 2 ? 1 : 0);
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingCamera,
    ::testing::Values(FaultCase{"Group1PollStatus401", 1, Fault::Status401, false},
                      FaultCase{"Group1PollStatus500", 1, Fault::Status500, false},
                      FaultCase{"Group1PollDropped", 1, Fault::DroppedConnection, false},
                      FaultCase{"Group1PollNoAnswer", 1, Fault::NoAnswer, false},
                      FaultCase{"Group1CameraGoneAndBack", 1, Fault::CameraGone, false},
                      FaultCase{"Group1WriteStatus500", 1, Fault::Status500, true},
                      FaultCase{"Group1WriteDropped", 1, Fault::DroppedConnection, true},
                      FaultCase{"Group1WriteNoAnswer", 1, Fault::NoAnswer, true},
                      FaultCase{"Group2PollStatus401", 2, Fault::Status401, false},
                      FaultCase{"Group2PollStatus500", 2, Fault::Status500, false},
                      FaultCase{"Group2PollDropped", 2, Fault::DroppedConnection, false},
                      FaultCase{"Group2PollNoAnswer", 2, Fault::NoAnswer, false},
                      FaultCase{"Group2CameraGoneAndBack", 2, Fault::CameraGone, false},
                      FaultCase{"Group2WriteStatus401", 2, Fault::Status401, true},
                      FaultCase{"Group2WriteDropped", 2, Fault::DroppedConnection, true},
                      FaultCase{"Group2WriteNoAnswer", 2, Fault::NoAnswer, true}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
