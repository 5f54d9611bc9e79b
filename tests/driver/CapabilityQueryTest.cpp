// The capability query through the library's exported functions, against
// simulated cameras.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/Exports.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/SimulatedHttpCamera.h"
#include "tests/support/Eventually.h"
#include "tests/support/ExpectedDescription.h"
#include "tests/support/RecordingCapabilityHost.h"

namespace {

using simulator::CameraDescription;
using simulator::HttpAnswer;
using simulator::SimulatedHttpCamera;
using testsupport::RecordingCapabilityDescription;
using testsupport::RecordingQueryCallback;
using Clock = std::chrono::steady_clock;

constexpr auto kCallbackWait = std::chrono::seconds(20);
// The text when the first contact fails inside StartCapabilityQuery. It has no exclamation mark,
// while the worker's failures end in one, so comparing the whole text also tells which of the two
// paths reported.
const std::string kProbeFailed = "OnQueryFailed(3, Failed to get camera properties)";

simulator::CameraDescription Group2Camera(uint32_t type) {
  simulator::CameraDescription description;
  description.group = 2;
  description.cameraType = type;
  return description;
}

// The query is library-wide: every test leaves it torn down.
class CapabilityQueryTest : public ::testing::Test {
protected:
  // Runs before the fixture's members are destroyed, so a query still under way is ended while
  // callback_ and description_ exist. Tests that have already called Uninit rely on a repeated
  // call returning 1 too.
  void TearDown() override { EXPECT_EQ(UninitCapabilityQuery(), 1); }

  // The result is 1 when a worker has taken over the query, and 0 when the call was refused or the
  // first contact failed. The description is filled in later by the worker, so it has to outlive
  // the query.
  int Start(const simulator::SimulatedHttpCamera& camera, const char* password = "secret") {
    return StartCapabilityQuery(camera.Address().c_str(), camera.Port(), "admin", password,
                                &description_);
  }

  RecordingQueryCallback callback_;
  RecordingCapabilityDescription description_;
};

// Takes each row through a full Init, Start, callback and Uninit, then compares the calls on the
// description with those of a built model and the camera's request log with the expected pages.
TEST_F(CapabilityQueryTest, DescribesGroup1AndGroup2CamerasInBothStandards) {
  struct Case {
    const char* name;
    simulator::CameraDescription camera;
    // The argument and its meaning are separate fields because any value but 0 selects NTSC: the
    // third row passes 5 and still expects NTSC.
    uint8_t ntscArgument;
    bool ntsc;
    std::vector<std::string> targets;
  };
  // The first two requests find out the group. A group 1 camera does not serve /GetTime.cgi, so
  // /time.cgi is tried next, and the pages after it are the worker's. The list is compared in
  // order.
  const std::vector<std::string> group1Targets = {"/GetTime.cgi",
                                                  "/time.cgi?action=retrieve",
                                                  "/comport.cgi?action=retrieve",
                                                  "/multimedia.cgi?action=retrieve",
                                                  "/gpio.cgi?action=retrieve",
                                                  "/channel.cgi?action=retrieve&ch_id=all",
                                                  "/network.cgi?action=retrieve"};
  // A group 2 camera answers the first request, so /time.cgi must not appear here.
  const std::vector<std::string> group2Targets = {"/GetTime.cgi", "/GetMAC.cgi",
                                                  "/GetCameraType.cgi"};
  const Case cases[] = {
      {"group 1 NTSC", simulator::CameraDescription(), 1, true, group1Targets},
      {"group 1 PAL", simulator::CameraDescription(), 0, false, group1Targets},
      {"group 2 P-410 NTSC (flag 5)", Group2Camera(81), 5, true, group2Targets},
      {"group 2 P-405M PAL", Group2Camera(68), 0, false, group2Targets},
  };
  unsigned index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulator::SimulatedHttpCamera camera(c.camera, index++);
    ASSERT_TRUE(camera.Start());
    // Fresh objects for each row keep the calls of an earlier row out of the exact comparisons
    // below.
    RecordingQueryCallback callback;
    RecordingCapabilityDescription description;
    ASSERT_EQ(InitCapabilityQuery(&callback, c.ntscArgument), 1);
    ASSERT_EQ(StartCapabilityQuery(camera.Address().c_str(), camera.Port(), "admin", "secret",
                                   &description),
              1);
    ASSERT_TRUE(callback.WaitForCalls(1, kCallbackWait));
    // Has to come before the next row, whose Init would otherwise be refused. Ending the query
    // first also means that the count of one call below is final.
    EXPECT_EQ(UninitCapabilityQuery(), 1);

    const auto calls = callback.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "OnQuerySucceeded()");
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());  // from the worker
    testsupport::ExpectedDescription expected;
    if (c.camera.group == 1) {
      testsupport::Group1Facts facts;
      facts.ntsc = c.ntsc;
      facts.address = camera.Address();
      facts.port = camera.Port();
      expected = testsupport::ExpectedGroup1(facts);
    } else {
      expected =
          testsupport::ExpectedGroup2(c.camera.cameraType, c.ntsc, camera.Address(), camera.Port());
    }
    EXPECT_EQ(description.Calls(), expected.Calls());
    EXPECT_EQ(camera.RequestTargets(), c.targets);
  }
}

// Separates a refused password from an unreachable camera: the failure code is 1 here and 3 in the
// other failure tests.
TEST_F(CapabilityQueryTest, WrongPasswordOnAGroup1CameraFailsOnTheWorkerWithCode1) {
  simulator::CameraDescription description;
  // With the clock page open to everyone, the first contact succeeds despite the wrong password
  // and Start returns 1. The refusal then meets the worker at its next page.
  description.pagesWithoutAuthentication = {"/time.cgi"};
  simulator::SimulatedHttpCamera camera(description);
  ASSERT_TRUE(camera.Start());
  ASSERT_EQ(InitCapabilityQuery(&callback_, 1), 1);
  ASSERT_EQ(Start(camera, "wrong"), 1);
  ASSERT_TRUE(callback_.WaitForCalls(1, kCallbackWait));
  const auto calls = callback_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "OnQueryFailed(1, Failed to get camera properties!)");
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());
  // The failure came before anything was described, so the host is not left with half a
  // description.
  EXPECT_TRUE(description_.Calls().empty());
}

TEST_F(CapabilityQueryTest, CameraWithoutAClockPageFailsOnTheHostThread) {
  simulator::SimulatedHttpCamera camera;
  // Takes away the page a group 1 camera is recognised by. /GetTime.cgi fails on this camera as
  // well, so both attempts at first contact fail.
  camera.Script("/time.cgi", simulator::HttpAnswer::Text(404, "no"));
  ASSERT_TRUE(camera.Start());
  ASSERT_EQ(InitCapabilityQuery(&callback_, 1), 1);
  EXPECT_EQ(Start(camera), 0);
  // Reported before Start returned, on this thread, and no worker asks more.
  const auto calls = callback_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, kProbeFailed);
  EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
  // Leaves a worker started by mistake time to show itself: it would add a request or a second
  // callback to the counts checked next.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(camera.RequestTargets(),
            (std::vector<std::string>{"/GetTime.cgi", "/time.cgi?action=retrieve"}));
  EXPECT_EQ(callback_.Calls().size(), 1u);
  EXPECT_TRUE(description_.Calls().empty());
}

TEST_F(CapabilityQueryTest, AddressWhereNothingListensFailsWithinTheTimeouts) {
  ASSERT_EQ(InitCapabilityQuery(&callback_, 0), 1);
  const std::string address = simulator::LoopbackAddressForTest(5);
  const auto start = Clock::now();
  EXPECT_EQ(StartCapabilityQuery(address.c_str(), 9, "admin", "secret", &description_), 0);
  // Two requests of 5 s make 10 s, and the eleventh second is margin.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(11));  // two requests of 5 s at most
  // No wait is needed, because this failure is reported before StartCapabilityQuery returns.
  EXPECT_EQ(callback_.CallTexts(), std::vector<std::string>{kProbeFailed});
}

TEST_F(CapabilityQueryTest, SecondInitIsRefusedAndTheFirstCallbackStays) {
  simulator::SimulatedHttpCamera camera;
  // The missing clock page makes Start report its failure before it returns, so the test sees at
  // once which callback is registered, without waiting for a worker.
  camera.Script("/time.cgi", simulator::HttpAnswer::Text(404, "no"));
  ASSERT_TRUE(camera.Start());
  RecordingQueryCallback second;
  ASSERT_EQ(InitCapabilityQuery(&callback_, 1), 1);
  EXPECT_EQ(InitCapabilityQuery(&second, 1), 0);
  EXPECT_EQ(Start(camera), 0);
  EXPECT_EQ(callback_.CallTexts(), std::vector<std::string>{kProbeFailed});
  EXPECT_TRUE(second.Calls().empty());

  // After Uninit the sequence may begin again.
  EXPECT_EQ(UninitCapabilityQuery(), 1);
  EXPECT_EQ(InitCapabilityQuery(&second, 1), 1);
  EXPECT_EQ(Start(camera), 0);
  EXPECT_EQ(second.CallTexts(), std::vector<std::string>{kProbeFailed});
}

TEST_F(CapabilityQueryTest, UninitAndTerminateWithoutAQueryReturnAtOnce) {
  const auto start = Clock::now();
  EXPECT_EQ(TerminateCapabilityQuery(), 1);
  EXPECT_EQ(UninitCapabilityQuery(), 1);
  // The second Uninit finds nothing left to tear down and must still return 1.
  EXPECT_EQ(UninitCapabilityQuery(), 1);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(CapabilityQueryTest, QueryWithoutCallbackStillRunsAndDescribes) {
  simulator::SimulatedHttpCamera camera(Group2Camera(71));
  ASSERT_TRUE(camera.Start());
  // The NTSC flag stays from the last Init: make it PAL, then run without a callback.
  ASSERT_EQ(InitCapabilityQuery(&callback_, 0), 1);
  ASSERT_EQ(UninitCapabilityQuery(), 1);
  // Init and Uninit above left no callback registered, yet Start must still accept the query.
  ASSERT_EQ(Start(camera), 1);
  // Uninit would end the query under way: wait for the description first.
  const std::vector<std::string> expected =
      testsupport::ExpectedGroup2(71, false, camera.Address(), camera.Port()).Calls();
  // Without a callback nothing announces the end, so the recorded calls are polled until they
  // equal the complete expected list; a partly filled description just means another look.
  EXPECT_TRUE(testsupport::Eventually([&] { return description_.Calls() == expected; },
                                      std::chrono::seconds(20)));
}

// A null description does not stop Start, which returns 1. The failure arrives later through the
// callback, with code 3 and the worker's form of the text.
TEST_F(CapabilityQueryTest, DescribingIntoNoObjectFailsOnTheWorker) {
  simulator::SimulatedHttpCamera camera(Group2Camera(67));
  ASSERT_TRUE(camera.Start());
  ASSERT_EQ(InitCapabilityQuery(&callback_, 1), 1);
  ASSERT_EQ(
      StartCapabilityQuery(camera.Address().c_str(), camera.Port(), "admin", "secret", nullptr), 1);
  ASSERT_TRUE(callback_.WaitForCalls(1, kCallbackWait));
  EXPECT_EQ(callback_.CallTexts(),
            std::vector<std::string>{"OnQueryFailed(3, Failed to get camera properties!)"});
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The requests a group 1 camera sees up to the page a query reads: the
// group 2 clock (refused), the group 1 clock, then the group 1 pages.
constexpr std::size_t kRequestsToComport = 3;
// Counts the whole group 1 list: two clock requests, then comport, multimedia, gpio, channel and
// network, which is the seventh. A change in the order of the pages has to change these numbers
// too.
constexpr std::size_t kRequestsToNetwork = 7;

// A camera that holds the query: its network page answers after a minute.
simulator::SimulatedHttpCamera& HoldAtTheNetworkPage(simulator::SimulatedHttpCamera& camera) {
  // The answer itself is a good one, so only its delay holds the query. A test that ends sooner
  // than a minute shows that the query was cut short.
  simulator::HttpAnswer late = simulator::HttpAnswer::Text(200, "HWADDR0=00:11:22:33:44:55\r\n");
  late.delay = std::chrono::minutes(1);
  camera.Script("/network.cgi", late);
  return camera;
}

TEST_F(CapabilityQueryTest, TerminateEndsABusyQueryWithinASecond) {
  simulator::SimulatedHttpCamera camera;
  HoldAtTheNetworkPage(camera);
  ASSERT_TRUE(camera.Start());
  ASSERT_EQ(InitCapabilityQuery(&callback_, 1), 1);
  ASSERT_EQ(Start(camera), 1);
  // Once the seventh request has arrived, the worker is waiting for the held page. Terminating
  // earlier could catch it between pages and would not test the blocked read.
  ASSERT_TRUE(camera.WaitForRequests(kRequestsToNetwork, std::chrono::seconds(10)));

  // While the worker reads, a new query would take the reader from under it.
  EXPECT_EQ(Start(camera), 0);
  const Clock::time_point terminated = Clock::now();
  EXPECT_EQ(TerminateCapabilityQuery(), 1);
  // Waits longer than the second that is allowed, so a slow end shows up as a measured time below
  // and not just as a missing callback.
  ASSERT_TRUE(callback_.WaitForCalls(1, std::chrono::seconds(5)));
  const double ended = SecondsSince(terminated);
  std::printf("query ended %.3f s after Terminate\n", ended);
  EXPECT_LT(ended, 1.0);
  // One entry also proves that the refused second Start made no callback of its own.
  EXPECT_EQ(callback_.CallTexts(),
            std::vector<std::string>{"OnQueryFailed(3, Failed to get camera properties!)"});
  // Uninit is timed separately: the query has ended by now, so there should be nothing left for it
  // to wait for.
  const Clock::time_point uninit = Clock::now();
  EXPECT_EQ(UninitCapabilityQuery(), 1);
  EXPECT_LT(SecondsSince(uninit), 1.0);
}

// The camera sends the first byte of a page, then nothing for 4.5 s: Uninit
// does not wait for it.
TEST_F(CapabilityQueryTest, UninitEndsAQueryWhoseCameraTricklesItsAnswer) {
  simulator::SimulatedHttpCamera camera;
  simulator::HttpAnswer trickle =
      simulator::HttpAnswer::Text(200, "comport_num=2\r\nserial_device=1\r\n");
  trickle.splitAfterBytes = 1;
  // 4.5 s is less than the 5 s a request may take, so the read would not time out by itself; a
  // quick end has to come from Uninit.
  trickle.splitDelay = std::chrono::milliseconds(4500);
  camera.Script("/comport.cgi", trickle);
  ASSERT_TRUE(camera.Start());
  ASSERT_EQ(InitCapabilityQuery(&callback_, 1), 1);
  ASSERT_EQ(Start(camera), 1);
  // The third request is the comport page, so the worker is now reading the split answer. The
  // check of the last target confirms that it stopped at that page.
  ASSERT_TRUE(camera.WaitForRequests(kRequestsToComport, std::chrono::seconds(10)));
  ASSERT_EQ(camera.RequestTargets().back(), "/comport.cgi?action=retrieve");
  const Clock::time_point uninit = Clock::now();
  EXPECT_EQ(UninitCapabilityQuery(), 1);
  const double ended = SecondsSince(uninit);
  std::printf("Uninit returned after %.3f s\n", ended);
  EXPECT_LT(ended, 1.0);
  // The worker had called back before Uninit returned.
  EXPECT_EQ(callback_.CallTexts(),
            std::vector<std::string>{"OnQueryFailed(3, Failed to get camera properties!)"});
  // The camera got no page after the one it was trickling.
  EXPECT_EQ(camera.Requests().size(), kRequestsToComport)
      << testing::PrintToString(camera.RequestTargets());
}

// A host that unloads the library (or ends its process) while a query runs:
// the library's teardown ends the query instead of waiting for the camera.
// Loaded as a Linux host loads it; the Windows build's unloading is the
// reference host's and the MSVC-ABI host's (tests/tools/windows,
// tests/abi/msvc-host).
#if !defined(_WIN32)
TEST(CapabilityQueryUnload, UnloadingTheLibraryEndsTheQueryUnderWay) {
  simulator::SimulatedHttpCamera camera;
  HoldAtTheNetworkPage(camera);
  ASSERT_TRUE(camera.Start());
  // The library is opened by path and its functions are fetched by name, so the query runs in what
  // this handle loaded. The pointers from dlsym must not be used after dlclose.
  void* library = dlopen(NEWORISTRA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto init = reinterpret_cast<InitCapabilityQueryFunction>(dlsym(library, "InitCapabilityQuery"));
  auto start =
      reinterpret_cast<StartCapabilityQueryFunction>(dlsym(library, "StartCapabilityQuery"));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(start, nullptr);
  // Both objects stay alive past dlclose, because the library still calls the callback while it is
  // being unloaded.
  RecordingQueryCallback callback;
  RecordingCapabilityDescription description;
  ASSERT_EQ(init(&callback, 1), 1);
  ASSERT_EQ(start(camera.Address().c_str(), camera.Port(), "admin", "secret", &description), 1);
  ASSERT_TRUE(camera.WaitForRequests(kRequestsToNetwork, std::chrono::seconds(10)));
  const Clock::time_point unloading = Clock::now();
  EXPECT_EQ(dlclose(library), 0);
  const double took = SecondsSince(unloading);
  std::printf("unloading took %.3f s\n", took);
  EXPECT_LT(took, 1.0);
  // Read without waiting: the failure must have been reported by the time dlclose returned.
  EXPECT_EQ(callback.CallTexts(),
            std::vector<std::string>{"OnQueryFailed(3, Failed to get camera properties!)"});
}
#endif

// A host that tears the query down from inside its callback.
class UninitInCallback : public RecordingQueryCallback {
public:
  // Runs on the worker's own thread. An Uninit that waited here for the worker to finish would
  // wait for itself and not return.
  void OnQuerySucceeded() override {
    RecordingQueryCallback::OnQuerySucceeded();
    uninitResult = UninitCapabilityQuery();
  }
  // Written by the worker and read by the test thread, hence atomic. -1 means that Uninit has not
  // returned yet.
  std::atomic<int> uninitResult{-1};
};

TEST_F(CapabilityQueryTest, HostMayUninitFromItsCallback) {
  simulator::SimulatedHttpCamera camera(Group2Camera(81));
  ASSERT_TRUE(camera.Start());
  UninitInCallback callback;
  ASSERT_EQ(InitCapabilityQuery(&callback, 1), 1);
  ASSERT_EQ(Start(camera), 1);
  ASSERT_TRUE(callback.WaitForCalls(1, kCallbackWait));

  // The callback records its call before it calls Uninit, so WaitForCalls can return while the
  // result is still -1. The polling closes that gap, and the check after it fails if the value
  // never came.
  testsupport::Eventually([&] { return callback.uninitResult.load() != -1; });
  EXPECT_EQ(callback.uninitResult.load(), 1);
  // The query starts over at once, with a new callback.
  ASSERT_EQ(InitCapabilityQuery(&callback_, 1), 1);
  RecordingCapabilityDescription again;
  ASSERT_EQ(
      StartCapabilityQuery(camera.Address().c_str(), camera.Port(), "admin", "secret", &again), 1);
  ASSERT_TRUE(callback_.WaitForCalls(1, kCallbackWait));
  EXPECT_EQ(callback_.CallTexts(), std::vector<std::string>{"OnQuerySucceeded()"});
  // The second query must report to callback_ alone; the first callback stays at its single call.
  EXPECT_EQ(callback.Calls().size(), 1u);
}

}  // namespace
