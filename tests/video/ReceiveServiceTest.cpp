// The receive service: a few threads serve the UDP ports of many streams.
// One port closed in the middle of a batch, a flooded port beside a quiet
// one, the threads it takes and leaves, and streams of a driver that go on
// while one of them stops and starts again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "simulator/LoopbackAddress.h"
#include "simulator/SimulatedCamera.h"
#include "simulator/SimulatedRtpSender.h"
#include "tests/support/CameraHost.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeStreamSettings.h"
#include "tests/support/LibraryThreads.h"
#include "tests/support/StreamingCamera.h"
#include "tests/video/PortTestUsers.h"
#include "video/ReceiveService.h"
#include "video/UDPPort.h"

namespace {

using korvel::CReceiveService;
using korvel::CUDPPort;
using namespace std::chrono_literals;
using videotest::RecordingPortUser;
using Clock = std::chrono::steady_clock;

constexpr const char* kServiceThread = "ReceiveService";

size_t ServiceThreads() {
  const std::vector<std::string> names = testsupport::ThreadNames();
  return static_cast<size_t>(std::count(names.begin(), names.end(), kServiceThread));
}

std::vector<std::vector<uint8_t>> Datagrams(size_t count, size_t length = 100) {
  return std::vector<std::vector<uint8_t>>(count, std::vector<uint8_t>(length, 0x42));
}

class ReceiveServicePorts : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(camera.IsReady()); }

  void Open(CUDPPort& port, RecordingPortUser& user) {
    port.SetUser(&user);
    ASSERT_EQ(port.Open(nullptr, 0), CUDPPort::kOpenSucceeded);
  }

  simulator::SimulatedRtpSender camera{simulator::LoopbackAddressForTest(0)};
};

// Ports A, B and C hold a batch each; A's callbacks close and destroy B, and
// then close A itself, in the middle of A's batch. Neither gets a datagram
// after its close, and C gets all of its own.
TEST_F(ReceiveServicePorts, CloseUnderABatchEndsOnlyThatPortsDeliveries) {
  RecordingPortUser a;
  RecordingPortUser b;
  RecordingPortUser c;
  CUDPPort portA;
  auto portB = std::make_unique<CUDPPort>();
  CUDPPort portC;
  Open(portA, a);
  Open(*portB, b);
  Open(portC, c);
  const uint16_t numberA = portA.GetLocalPort();
  const uint16_t numberB = portB->GetLocalPort();

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> held{false};
  std::atomic<size_t> bAtClose{0};
  a.onData = [&](CUDPPort& own) {
    const size_t count = a.DatagramCount();
    if (count == 1) {
      // Holds the service thread while every port's batch is queued.
      held.store(true);
      released.wait();
    } else if (count == 1 + 5) {
      // Gone at once, while the service may still hold B's turn of this round.
      portB->Close();
      bAtClose.store(b.DatagramCount());
      portB.reset();
    } else if (count == 1 + 8) {
      own.Close();
    }
  };
  ASSERT_TRUE(camera.SendRtp(numberA, Datagrams(1)));
  ASSERT_TRUE(testsupport::Eventually([&] { return held.load(); }));
  ASSERT_TRUE(camera.SendRtp(numberA, Datagrams(20)));
  ASSERT_TRUE(camera.SendRtp(numberB, Datagrams(20)));
  ASSERT_TRUE(camera.SendRtp(portC.GetLocalPort(), Datagrams(20)));
  release.set_value();

  ASSERT_TRUE(c.WaitForDatagrams(20));
  ASSERT_TRUE(testsupport::Eventually(
      [&] { return a.ClosedThreads().size() == 1 && b.ClosedThreads().size() == 1; }));
  EXPECT_EQ(a.DatagramCount(), 1u + 8u);
  EXPECT_EQ(b.DatagramCount(), bAtClose.load());
  EXPECT_EQ(c.DatagramCount(), 20u);
  const std::thread::id service = a.Datagrams()[0].thread;
  EXPECT_EQ(c.Datagrams()[0].thread, service) << "the ports were not served by one thread";
  EXPECT_EQ(a.ClosedThreads()[0], service);
  EXPECT_EQ(b.ClosedThreads()[0], service);
  EXPECT_FALSE(portA.IsOpen());

  // A opens again, and a new port on B's number, and both receive.
  a.onData = nullptr;
  ASSERT_EQ(portA.Open(nullptr, numberA), CUDPPort::kOpenSucceeded);
  CUDPPort newB;
  newB.SetUser(&b);
  ASSERT_EQ(newB.Open(nullptr, numberB), CUDPPort::kOpenSucceeded);
  const size_t bBefore = b.DatagramCount();
  ASSERT_TRUE(camera.SendRtp(numberA, Datagrams(3)));
  ASSERT_TRUE(camera.SendRtp(numberB, Datagrams(3)));
  EXPECT_TRUE(a.WaitForDatagrams(1u + 8u + 3u));
  EXPECT_TRUE(b.WaitForDatagrams(bBefore + 3u));
}

// Counts datagrams and takes its time over each, so that a flood keeps its
// port's queue full.
class SlowCountingUser : public korvel::IUDPPortUser {
public:
  bool OnData(CUDPPort&, const platform::Ipv4Endpoint&, const uint8_t*, size_t) override {
    const auto until = Clock::now() + 20us;
    while (Clock::now() < until) {
    }
    count_.fetch_add(1);
    thread_.store(std::hash<std::thread::id>()(std::this_thread::get_id()));
    return true;
  }
  void OnTimeout() override {}
  void OnClosed(CUDPPort&) override {}
  size_t Count() const { return count_.load(); }
  size_t ThreadHash() const { return thread_.load(); }

private:
  std::atomic<size_t> count_{0};
  std::atomic<size_t> thread_{0};
};

// A port whose queue never empties gets its share of each turn, and the
// quiet port beside it on the same thread gets every datagram meanwhile.
TEST_F(ReceiveServicePorts, FloodOnOnePortDoesNotStarveTheOthers) {
  SlowCountingUser floodedUser;
  CUDPPort flooded;
  flooded.SetUser(&floodedUser);
  ASSERT_EQ(flooded.Open(nullptr, 0), CUDPPort::kOpenSucceeded);
  RecordingPortUser quietUser;
  CUDPPort quiet;
  Open(quiet, quietUser);

  std::atomic<bool> flooding{true};
  simulator::SimulatedRtpSender flooder(simulator::LoopbackAddressForTest(1));
  ASSERT_TRUE(flooder.IsReady());
  const uint16_t floodedNumber = flooded.GetLocalPort();
  std::thread flood([&] {
    const std::vector<uint8_t> datagram(200, 0x17);
    while (flooding.load()) flooder.SendRtpDatagram(floodedNumber, datagram);
  });
  const bool floodUnderWay =
      testsupport::Eventually([&] { return floodedUser.Count() > 200; }, 10s);
  bool allArrived = false;
  if (floodUnderWay) {
    EXPECT_TRUE(camera.SendRtp(quiet.GetLocalPort(), Datagrams(20), 5ms));
    allArrived = quietUser.WaitForDatagrams(20, 10000ms);
  }
  const size_t floodedWhileQuiet = floodedUser.Count();
  flooding.store(false);
  flood.join();

  ASSERT_TRUE(floodUnderWay);
  ASSERT_TRUE(allArrived) << quietUser.DatagramCount() << " of 20 arrived beside the flood";
  EXPECT_GT(floodedWhileQuiet, 200u);
  EXPECT_EQ(std::hash<std::thread::id>()(quietUser.Datagrams().front().thread),
            floodedUser.ThreadHash())
      << "the ports were not served by one thread";
}

// Many ports share a few threads; the threads end with the last port,
// also when that one is closed from inside its own callback.
TEST_F(ReceiveServicePorts, FewThreadsServeManyPortsAndNoneIsLeft) {
  constexpr size_t kPorts = 24;
  std::vector<std::unique_ptr<RecordingPortUser>> users;
  std::vector<std::unique_ptr<CUDPPort>> ports;
  for (size_t index = 0; index < kPorts; ++index) {
    users.push_back(std::make_unique<RecordingPortUser>());
    ports.push_back(std::make_unique<CUDPPort>());
    Open(*ports.back(), *users.back());
    ASSERT_TRUE(camera.SendRtp(ports.back()->GetLocalPort(), Datagrams(2)));
  }
  std::set<std::thread::id> threads;
  for (const auto& user : users) {
    ASSERT_TRUE(user->WaitForDatagrams(2));
    threads.insert(user->Datagrams()[0].thread);
  }
  const size_t loops = CReceiveService::Instance().LoopCount();
  EXPECT_GE(loops, 1u);
  EXPECT_LE(loops, CReceiveService::kMostLoops);
  EXPECT_LE(threads.size(), loops);
  EXPECT_EQ(ServiceThreads(), threads.size());

  for (auto& port : ports) port->Close();
  EXPECT_EQ(ServiceThreads(), 0u);

  RecordingPortUser last;
  last.onData = [](CUDPPort& own) { own.Close(); };
  CUDPPort lastPort;
  Open(lastPort, last);
  EXPECT_TRUE(testsupport::Eventually([] { return ServiceThreads() == 1; }));
  ASSERT_TRUE(camera.SendRtp(lastPort.GetLocalPort(), Datagrams(1)));
  ASSERT_TRUE(testsupport::Eventually([&] { return last.ClosedThreads().size() == 1; }));
  EXPECT_TRUE(testsupport::Eventually([] { return ServiceThreads() == 0; }));
}

// Counts the pictures of one stream and notes the thread they came on; can
// run an action of the host once, from inside one OnFrame.
class CountingCallback final : public korvel::ipcapture::IIPStreamCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(CountingCallback)
  bool OnFrame(korvel::ipcapture::IIPFrame*) override {
    const size_t frames = frames_.fetch_add(1) + 1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      threads_.insert(std::this_thread::get_id());
    }
    if (frames == actAtFrame_ && action_) {
      const Clock::time_point started = Clock::now();
      action_();
      actionSeconds_.store(std::chrono::duration<double>(Clock::now() - started).count());
      acted_.store(true);
    }
    return true;
  }
  void OnNoPicture() override {}

  void ActAt(size_t frame, std::function<void()> action) {
    actAtFrame_ = frame;
    action_ = std::move(action);
  }
  size_t Frames() const { return frames_.load(); }
  bool Acted() const { return acted_.load(); }
  double ActionSeconds() const { return actionSeconds_.load(); }
  std::set<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

private:
  std::atomic<size_t> frames_{0};
  size_t actAtFrame_ = 0;  // set before the stream starts
  std::function<void()> action_;
  std::atomic<bool> acted_{false};
  std::atomic<double> actionSeconds_{0};
  std::mutex mutex_;
  std::set<std::thread::id> threads_;
};

// True once every stream of `callbacks` but `except` has `frames` more
// pictures than in `before`.
bool OthersDeliveredMore(const std::vector<std::unique_ptr<CountingCallback>>& callbacks,
                         const std::vector<size_t>& before, size_t frames, size_t except) {
  for (size_t index = 0; index < callbacks.size(); ++index) {
    if (index != except && callbacks[index]->Frames() < before[index] + frames) return false;
  }
  return true;
}

std::vector<size_t> FrameCounts(const std::vector<std::unique_ptr<CountingCallback>>& callbacks) {
  std::vector<size_t> counts;
  for (const auto& callback : callbacks) counts.push_back(callback->Frames());
  return counts;
}

// Ten streams of one driver: one stops, the others deliver meanwhile, it
// starts again and delivers; the threads are one per stream and a few for
// the service, and none is left after Close.
TEST(ReceiveServiceStreams, OthersGoOnWhileOneStopsAndStartsAgain) {
  auto camera = testsupport::StartCamera(1);
  testsupport::CameraHost host(*camera, testsupport::kCameraPassword, 1);
  ASSERT_TRUE(host.Open());
  constexpr uint32_t kStreams = 10;
  constexpr uint32_t kStopped = 3;
  testsupport::FakeStreamSettings stream(176, 112, 100, 60);
  std::vector<std::unique_ptr<CountingCallback>> callbacks;
  for (uint32_t index = 0; index < kStreams; ++index) {
    callbacks.push_back(std::make_unique<CountingCallback>());
    ASSERT_TRUE(host.Capture().StartStream(index, callbacks.back().get(), &stream));
  }
  const std::vector<size_t> none(kStreams, 0);
  ASSERT_TRUE(testsupport::Eventually(
      [&] { return OthersDeliveredMore(callbacks, none, 2, kStreams); }, 30s));
  const std::vector<std::string> names = testsupport::ThreadNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "PixordChannel"), kStreams);
  EXPECT_GE(ServiceThreads(), 1u);
  EXPECT_LE(ServiceThreads(), CReceiveService::kMostLoops);

  ASSERT_TRUE(host.Capture().StopStream(kStopped));
  const std::vector<size_t> atStop = FrameCounts(callbacks);
  // Every other stream delivers on while the index is free.
  EXPECT_TRUE(testsupport::Eventually(
      [&] { return OthersDeliveredMore(callbacks, atStop, 3, kStopped); }, 15s));
  EXPECT_EQ(callbacks[kStopped]->Frames(), atStop[kStopped]);

  ASSERT_TRUE(host.Capture().StartStream(kStopped, callbacks[kStopped].get(), &stream));
  EXPECT_TRUE(testsupport::Eventually(
      [&] { return callbacks[kStopped]->Frames() >= atStop[kStopped] + 2; }, 20s));
  const std::vector<size_t> atRestart = FrameCounts(callbacks);
  EXPECT_TRUE(testsupport::Eventually(
      [&] { return OthersDeliveredMore(callbacks, atRestart, 2, kStreams); }, 15s));

  host.Close();
  EXPECT_TRUE(testsupport::LibraryThreadsAlive().empty());
  EXPECT_EQ(host.sink.OutstandingCount(), 0u);
}

// A stream stopped and started again from its own OnFrame, on the receive
// thread that serves the other streams too: the calls return at once, the
// others never stall, and the stream delivers again.
TEST(ReceiveServiceStreams, RestartFromOnFrameLeavesTheOtherStreamsOfItsThreadGoing) {
  auto camera = testsupport::StartCamera(1);
  testsupport::CameraHost host(*camera, testsupport::kCameraPassword, 1);
  ASSERT_TRUE(host.Open());
  constexpr uint32_t kStreams = 4;
  constexpr uint32_t kRestarted = 0;
  testsupport::FakeStreamSettings stream(176, 112, 100, 60);
  korvel::ipcapture::IIPVideoCaptureEx& capture = host.Capture();
  std::vector<std::unique_ptr<CountingCallback>> callbacks;
  for (uint32_t index = 0; index < kStreams; ++index) {
    callbacks.push_back(std::make_unique<CountingCallback>());
  }
  std::vector<bool> results;
  std::vector<size_t> atAction;
  CountingCallback* restarted = callbacks[kRestarted].get();
  restarted->ActAt(2, [&] {
    atAction = FrameCounts(callbacks);
    results.push_back(capture.StopStream(kRestarted));
    results.push_back(capture.StartStream(kRestarted, restarted, &stream));
  });
  for (uint32_t index = 0; index < kStreams; ++index) {
    ASSERT_TRUE(capture.StartStream(index, callbacks[index].get(), &stream));
  }
  ASSERT_TRUE(testsupport::Eventually([&] { return restarted->Acted(); }, 30s));
  EXPECT_LT(restarted->ActionSeconds(), 1.0);
  EXPECT_EQ(results, (std::vector<bool>{true, true}));
  EXPECT_TRUE(testsupport::Eventually(
      [&] { return OthersDeliveredMore(callbacks, atAction, 3, kRestarted); }, 15s));
  EXPECT_TRUE(testsupport::Eventually([&] { return restarted->Frames() >= 2 + 2; }, 20s));
  // They all shared one receive thread (the service takes a second one only
  // for more streams).
  std::set<std::thread::id> threads;
  for (const auto& callback : callbacks) {
    const std::set<std::thread::id> own = callback->Threads();
    threads.insert(own.begin(), own.end());
  }
  EXPECT_EQ(threads.size(), 1u);

  host.Close();
  EXPECT_TRUE(testsupport::LibraryThreadsAlive().empty());
  EXPECT_EQ(host.sink.OutstandingCount(), 0u);
  EXPECT_TRUE(host.debug.Containing("did not stop").empty());
}

}  // namespace
