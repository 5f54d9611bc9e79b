// The host's I/O callback calls back into the I/O object from the library's
// threads: commands, a stop from the input or the output thread, and a host
// that stops or closes while a callback is still stopping. None of it may
// deadlock, and nothing may be used after it is gone (run under the
// sanitizers).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/io/IoCamera.h"
#include "tests/support/Eventually.h"
#include "tests/support/LibraryThreads.h"

namespace {

using iotest::IoCamera;
using iotest::kEventWait;
using simulator::HttpAnswer;
using simulator::SimulatedDigitalIo;
using testsupport::IoEvent;

std::string GroupName(const ::testing::TestParamInfo<unsigned>& caseInfo) {
  return "Group" + std::to_string(caseInfo.param);
}

class CallbackReentry : public ::testing::TestWithParam<unsigned> {};

TEST_P(CallbackReentry, SetsOutputsFromTheInputThread) {
  IoCamera io(GetParam(), 2, 2);
  io.Camera().SetInput(2, 1);
  ASSERT_TRUE(io.Open());
  korvel::ipcapture::ICaptureIOApi* api = &io.IO();
  std::atomic<int> refused{0};
  // Each input drives the output of the same number.
  io.callback.SetHook([api, &refused](const IoEvent& event) {
    if (!event.error && !api->SetOutput(event.index, event.state)) ++refused;
  });
  ASSERT_TRUE(io.Start());
  // Input 1 (state 1) switches output 1 off, input 2 (state 2) output 2 on;
  // a change of input 1 then switches output 1 on.
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(2, kEventWait));
  io.Camera().SetInput(1, 1);
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(3, kEventWait));
  EXPECT_EQ(
      io.Camera().AppliedWriteTargets(),
      (std::vector<std::string>{io.WriteTarget(1, 0), io.WriteTarget(2, 1), io.WriteTarget(1, 1)}));
  EXPECT_EQ(refused.load(), 0);
  EXPECT_TRUE(io.IO().Stop());
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

TEST_P(CallbackReentry, StopFromTheInputThreadIsFalseAndEndsThatThread) {
  IoCamera io(GetParam(), 2, 1);
  ASSERT_TRUE(io.Open());
  korvel::ipcapture::ICaptureIOApi* api = &io.IO();
  std::atomic<int> stopResult{-1};  // -1: not called yet; else the result of Stop
  io.callback.SetHook([api, &stopResult](const IoEvent& event) {
    int expected = -1;
    if (!event.error && stopResult.compare_exchange_strong(expected, -2)) {
      stopResult = api->Stop() ? 1 : 0;
    }
  });
  ASSERT_TRUE(io.Start());
  ASSERT_TRUE(testsupport::Eventually([&] { return stopResult.load() >= 0; }, kEventWait));
  EXPECT_EQ(stopResult.load(), 0);
  // The output thread was stopped with it: commands are refused.
  EXPECT_FALSE(api->SetOutput(0, 2));
  // The input thread ends by itself after its poll; no other poll comes.
  const std::size_t polls = io.ReadCount();
  ASSERT_TRUE(testsupport::Eventually(
      [] {
        for (const std::string& name : testsupport::ThreadNames()) {
          if (name == "Digital Input t") return false;
        }
        return true;
      },
      kEventWait));
  EXPECT_EQ(io.ReadCount(), polls);
  // The host closes without another Stop.
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

TEST_P(CallbackReentry, StopFromTheOutputThreadOnAnIoErrorIsFalse) {
  IoCamera io(GetParam(), 1, 1);
  ASSERT_TRUE(io.Open());
  korvel::ipcapture::ICaptureIOApi* api = &io.IO();
  std::atomic<int> results{-1};  // -1: not called; else the Stop result
  io.callback.SetHook([api, &results](const IoEvent& event) {
    if (event.error && results.load() == -1) results = api->Stop() ? 1 : 0;
  });
  ASSERT_TRUE(io.Start());
  ASSERT_TRUE(io.callback.WaitForInputChanges(1, kEventWait));
  io.Camera().Script(SimulatedDigitalIo::Pages::Writes, HttpAnswer::Text(500, "failed"));
  EXPECT_TRUE(api->SetOutput(0, 2));
  ASSERT_TRUE(testsupport::Eventually([&] { return results.load() != -1; }, kEventWait));
  EXPECT_EQ(results.load(), 0);
  EXPECT_TRUE(io.IO().Stop());
  EXPECT_FALSE(io.IO().SetOutput(0, 1));
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

// The host stops or closes on its own thread while a callback stops the
// object from the input thread: either may come first.
struct RaceCase {
  const char* name;
  unsigned group;
  bool close;  // the host closes the driver; otherwise it calls Stop
};

class HostAndCallbackStop : public ::testing::TestWithParam<RaceCase> {};

TEST_P(HostAndCallbackStop, AtOnceWithoutDeadlockOrUseAfterFree) {
  const RaceCase& c = GetParam();
  IoCamera io(c.group, 2, 1);
  ASSERT_TRUE(io.Open());
  korvel::ipcapture::ICaptureIOApi* api = &io.IO();
  std::atomic<bool> inCallback{false};
  std::atomic<int> calls{0};
  io.callback.SetHook([api, &inCallback, &calls](const IoEvent& event) {
    if (event.error) return;
    inCallback = true;
    api->Stop();
    api->SetOutput(0, 2);
    ++calls;
  });
  ASSERT_TRUE(io.Start());
  ASSERT_TRUE(testsupport::Eventually([&] { return inCallback.load(); }, kEventWait));
  if (c.close) {
    EXPECT_TRUE(io.CloseLeavesNoThread());
  } else {
    EXPECT_TRUE(api->Stop());
    EXPECT_FALSE(api->SetOutput(0, 1));
    EXPECT_TRUE(io.CloseLeavesNoThread());
  }
  EXPECT_GE(calls.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Groups, CallbackReentry, ::testing::Values(1u, 2u), GroupName);

INSTANTIATE_TEST_SUITE_P(Races, HostAndCallbackStop,
                         ::testing::Values(RaceCase{"Group1HostStops", 1, false},
                                           RaceCase{"Group1HostCloses", 1, true},
                                           RaceCase{"Group2HostStops", 2, false},
                                           RaceCase{"Group2HostCloses", 2, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
