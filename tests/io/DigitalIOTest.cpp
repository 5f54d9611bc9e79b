// The driver's digital I/O object through the exports against the simulated
// camera of each group: what the host hears of the inputs, what reaches the
// camera of the host's commands, and what a failing camera changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/io/IOCamera.h"
#include "tests/support/Eventually.h"
#include "tests/support/LibraryThreads.h"

namespace {

using iotest::IOCamera;
using iotest::kEventWait;
using simulator::HttpAnswer;
using simulator::SimulatedDigitalIO;
using Change = std::pair<uint32_t, int32_t>;

// Names the instances, 1 as "Group1", so a failure shows which group's camera was used.
std::string GroupName(const ::testing::TestParamInfo<unsigned>& caseInfo) {
  return "Group" + std::to_string(caseInfo.param);
}

// Keeps the order in which the camera recorded the writes, so that whole sequences can be
// compared.
std::vector<std::string> Targets(const std::vector<simulator::RelayWrite>& writes) {
  std::vector<std::string> targets;
  for (const simulator::RelayWrite& write : writes) targets.push_back(write.target);
  return targets;
}

// The name must be given as the system keeps it. Linux holds at most 15 characters of a thread
// name, and the callers pass exactly 15: "Digital Output " with its closing blank, and "Digital
// Input t". A longer name would not be found.
bool ThreadRuns(const std::string& shortName) {
  for (const std::string& name : testsupport::ThreadNames()) {
    if (name == shortName) return true;
  }
  return false;
}

// The parameter is the camera's group. Expectations are the same for both groups; the text of the
// write page, which differs, comes from WriteTarget.
class DigitalIO : public ::testing::TestWithParam<unsigned> {};

TEST_P(DigitalIO, ReportsEveryInputOnceAfterStartThenOnlyChanges) {
  IOCamera io(GetParam(), 2, 0);
  // The simulator takes an input's number from 1 and its value, 0 or 1. The host gets the index
  // from 0 and the state 1 or 2, so input 1 at 0 is reported as {0, 1} and input 2 at 1 as {1, 2}.
  io.Camera().SetInput(1, 0);
  io.Camera().SetInput(2, 1);
  ASSERT_TRUE(io.Open());
  // A null callback is refused, and the refusal must not keep the Start below from working.
  EXPECT_FALSE(io.IO().SetCallback(nullptr));
  ASSERT_TRUE(io.Start());
  EXPECT_EQ(io.IO().GetInputCount(), 2u);
  EXPECT_EQ(io.IO().GetOutputCount(), 0u);

  ASSERT_TRUE(io.callback.WaitForInputChanges(2, kEventWait));
  // Two more polls with unchanged inputs: a driver that reported on each poll would have sent
  // further changes by now.
  ASSERT_TRUE(io.WaitForMorePolls(2));
  EXPECT_THAT(io.callback.InputChanges(), ::testing::ElementsAre(Change{0, 1}, Change{1, 2}));

  // The inputs are changed one at a time with a wait between. Changed together, they could fall
  // into one poll, and the expected order, index 1 before index 0, would not be certain.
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

TEST_P(DigitalIO, WritesEachCommandOnceAndIgnoresRepeatsAndUnknownOutputs) {
  IOCamera io(GetParam(), 0, 2);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  // Every output is switched to state 1 (the camera's 0) at start.
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(2, kEventWait));

  EXPECT_TRUE(io.IO().SetOutput(0, 2));
  EXPECT_TRUE(io.IO().SetOutput(0, 2));  // a repeat
  EXPECT_TRUE(io.IO().SetOutput(7, 2));  // no such output: queued, then ignored
  EXPECT_TRUE(io.IO().SetOutput(1, 2));
  EXPECT_TRUE(io.IO().SetOutput(1, 1));  // the last one: every earlier one is done
  // Two start-up writes and three of the five commands; the repeat and output 7 cause no request.
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(5, kEventWait));
  ASSERT_TRUE(io.IO().Stop());  // the output thread has ended: nothing more can come

  EXPECT_THAT(
      Targets(io.Camera().RelayWrites()),
      ::testing::ElementsAre(io.WriteTarget(1, 0), io.WriteTarget(2, 0), io.WriteTarget(1, 1),
                             io.WriteTarget(2, 1), io.WriteTarget(2, 0)));
  EXPECT_EQ(io.Camera().AppliedWriteTargets().size(), 5u);
  // Relay 1 keeps the 1 of its first command, while relay 2 went to 1 and back to 0.
  EXPECT_EQ(io.Camera().Relay(1), 1);
  EXPECT_EQ(io.Camera().Relay(2), 0);
  EXPECT_EQ(io.callback.ErrorCount(), 0u);
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

TEST_P(DigitalIO, StopDropsQueuedCommandsAndRefusesLaterOnes) {
  IOCamera io(GetParam(), 0, 2);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  // Once both start-up writes are out, the slow answer scripted below meets the first command and
  // not one of them.
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(2, kEventWait));

  // The next write keeps the output thread busy while more commands wait.
  HttpAnswer slow = HttpAnswer::Text(200, "OK");
  slow.delay = std::chrono::milliseconds(700);
  io.Camera().Script(SimulatedDigitalIO::Pages::Writes, slow);
  EXPECT_TRUE(io.IO().SetOutput(0, 2));
  EXPECT_TRUE(io.IO().SetOutput(1, 2));
  EXPECT_TRUE(io.IO().SetOutput(0, 1));
  // The third write is at the camera and its answer is held back, so Stop finds one write in
  // progress and two commands still queued.
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(3, kEventWait));
  EXPECT_TRUE(io.IO().Stop());
  // A command given before the first start is queued, but one given after Stop is refused through
  // the return value.
  EXPECT_FALSE(io.IO().SetOutput(1, 2));

  io.Camera().ClearScript();
  EXPECT_THAT(
      Targets(io.Camera().RelayWrites()),
      ::testing::ElementsAre(io.WriteTarget(1, 0), io.WriteTarget(2, 0), io.WriteTarget(1, 1)));
  // Asked before the close, because Stop itself must have ended the output thread.
  EXPECT_FALSE(ThreadRuns("Digital Output "));
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

TEST_P(DigitalIO, StartsAgainAfterStopAndWritesEveryOutputAgain) {
  IOCamera io(GetParam(), 1, 1);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  ASSERT_TRUE(io.callback.WaitForInputChanges(1, kEventWait));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(1, kEventWait));
  ASSERT_TRUE(io.IO().Stop());

  ASSERT_TRUE(io.IO().Start());
  // The callback and the camera go on counting across the stop, so 2 here means one new report and
  // one new write.
  ASSERT_TRUE(io.callback.WaitForInputChanges(2, kEventWait));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(2, kEventWait));
  // The input stayed at 0 and is reported again: the second start does not compare with the states
  // seen before the stop.
  EXPECT_THAT(io.callback.InputChanges(), ::testing::ElementsAre(Change{0, 1}, Change{0, 1}));
  EXPECT_THAT(Targets(io.Camera().RelayWrites()),
              ::testing::ElementsAre(io.WriteTarget(1, 0), io.WriteTarget(1, 0)));
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

TEST_P(DigitalIO, CommandsBeforeStartWaitForTheOutputThreadAndComeFirst) {
  IOCamera io(GetParam(), 0, 1);
  ASSERT_TRUE(io.Open());
  // This command is sent as 1 and the start-up 0 follows it, so the output ends at 0: starting
  // overrides a command given earlier.
  EXPECT_TRUE(io.IO().SetOutput(0, 2));
  ASSERT_TRUE(io.Start());
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(2, kEventWait));
  ASSERT_TRUE(io.IO().Stop());
  // The start-up command for every output comes after it.
  EXPECT_THAT(Targets(io.Camera().RelayWrites()),
              ::testing::ElementsAre(io.WriteTarget(1, 1), io.WriteTarget(1, 0)));
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

TEST_P(DigitalIO, CloseWaitsForTheCameraRequestsInProgress) {
  IOCamera io(GetParam(), 1, 1);
  // Scripted before Start, so the first poll and the first write are the ones left without an
  // answer.
  io.Camera().Script(SimulatedDigitalIO::Pages::All, SimulatedDigitalIO::NoAnswer());
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  // A poll and the start-up write both wait for the camera now; their
  // clients must outlive them.
  ASSERT_TRUE(io.camera.Http().WaitForRequests(2, kEventWait));
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

INSTANTIATE_TEST_SUITE_P(Groups, DigitalIO, ::testing::Values(1u, 2u), GroupName);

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
  IOCamera io(c.group, c.inputs, c.outputs);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  // The waits depend on the counts, because waiting for a write or an input report that can't come
  // would run into the timeout.
  if (c.outputs > 0) {
    ASSERT_TRUE(io.Camera().WaitForRelayWrites(c.outputs, kEventWait));
  }
  if (c.inputs > 0) {
    ASSERT_TRUE(io.callback.WaitForInputChanges(c.inputs, kEventWait));
    // A command with no output thread waits in the queue for good.
    EXPECT_TRUE(io.IO().SetOutput(0, 2));
    ASSERT_TRUE(io.WaitForMorePolls(2));
  }
  // Both directions are checked: a thread without ports fails the test just as a missing thread
  // does.
  EXPECT_EQ(ThreadRuns("Digital Input t"), c.inputs > 0);
  EXPECT_EQ(ThreadRuns("Digital Output "), c.outputs > 0);
  EXPECT_EQ(io.ReadCount() > 0, c.inputs > 0);
  // This also covers the command queued above: in the rows without outputs the camera must have
  // received no write.
  EXPECT_EQ(io.Camera().RelayWrites().size(), c.outputs);
  // Stop must succeed although one of the two threads was not started and, in the rows without
  // outputs, a command is still queued.
  EXPECT_TRUE(io.IO().Stop());
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

// Each row has one count at zero and the other above it, so the other kind of thread must still
// run.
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
  void Fail(IOCamera& io) {
    const FaultCase& c = GetParam();
    // The fault is limited to one kind of page, so the other keeps answering. CameraGone does not
    // use this choice: stopping the server cuts off polls and writes alike.
    const SimulatedDigitalIO::Pages pages =
        c.onWrite ? SimulatedDigitalIO::Pages::Writes : SimulatedDigitalIO::Pages::Reads;
    switch (c.fault) {
      case Fault::Status401:
        io.Camera().Script(pages, HttpAnswer::Text(401, "401 Unauthorized"));
        break;
      case Fault::Status500:
        io.Camera().Script(pages, HttpAnswer::Text(500, "500 Internal Server Error"));
        break;
      case Fault::DroppedConnection:
        io.Camera().Script(pages, SimulatedDigitalIO::DroppedConnection());
        break;
      case Fault::NoAnswer:
        io.Camera().Script(pages, SimulatedDigitalIO::NoAnswer());
        break;
      case Fault::CameraGone:
        io.camera.Http().Stop();
        break;
    }
  }

  // A stopped server has to be started again, while the other faults end when the script is
  // cleared. The ASSERT leaves just this method, so the test checks HasFatalFailure after the
  // call.
  void Recover(IOCamera& io) {
    if (GetParam().fault == Fault::CameraGone) {
      ASSERT_TRUE(io.camera.Http().Start());
    } else {
      io.Camera().ClearScript();
    }
  }
};

TEST_P(FailingCamera, GivesIOErrorThenReportsEveryInputAndWritesTheNextCommandAgain) {
  const FaultCase& c = GetParam();
  IOCamera io(c.group, 2, 1);
  // The two inputs differ, so swapped indexes would show: 1 is reported as state 2 and 0 as state
  // 1.
  io.Camera().SetInput(1, 1);
  io.Camera().SetInput(2, 0);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  // A round without a fault comes first, so that the driver has input states and a written command
  // to forget when the error comes.
  ASSERT_TRUE(io.callback.WaitForInputChanges(2, kEventWait));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(1, kEventWait));

  Fail(io);
  // Polls go out by themselves, but a write needs a command before its fault can show.
  if (c.onWrite) {
    EXPECT_TRUE(io.IO().SetOutput(0, 2));
  }
  ASSERT_TRUE(io.callback.WaitForErrors(1, kEventWait));
  Recover(io);
  if (HasFatalFailure()) return;

  // Every input once more, with the states it had before.
  ASSERT_TRUE(io.callback.WaitForInputChanges(4, kEventWait));
  // Entries 0 and 1 date from the start; 2 and 3 are the reports after the recovery. They are
  // expected after a failed write too, so an error on either side makes the driver report the
  // inputs anew.
  const std::vector<Change> changes = io.callback.InputChanges();
  EXPECT_THAT(std::vector<Change>(changes.begin() + 2, changes.begin() + 4),
              ::testing::ElementsAre(Change{0, 2}, Change{1, 1}));
  // The command before the failure is written again, even a repeat of it.
  const int32_t repeated = c.onWrite ? 2 : 1;
  // After a poll fault the last command is the start-up state 1, after a write fault the state 2
  // that failed. The writes are counted at this point so that one more than this number can only
  // be the repeated command.
  const size_t writes = io.Camera().RelayWrites().size();
  EXPECT_TRUE(io.IO().SetOutput(0, repeated));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(writes + 1, kEventWait));
  const std::vector<std::string> applied = io.Camera().AppliedWriteTargets();
  // The repeated command must have taken effect as well as arrived: it is the last one applied,
  // with state 2 as value 1 and state 1 as value 0.
  EXPECT_EQ(applied.back(), io.WriteTarget(1, repeated == 2 ? 1 : 0));
  EXPECT_EQ(io.Camera().Relay(1), repeated == 2 ? 1 : 0);
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

// Both groups get the same five poll faults. The write rows use status 500 for group 1 and 401 for
// group 2.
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
