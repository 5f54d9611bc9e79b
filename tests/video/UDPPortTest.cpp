/*
 * Exercises CUDPPort over real sockets: opening and its failure codes, delivery, time-outs, buffer
 * growth, and closing from different threads. The fixture's port is opened on a free number, the
 * simulated sender sends to that number, and the recording user notes what the port reports.
 * Datagrams are reported on the port's own receive thread, so tests wait for an expected count,
 * with a time limit, before they read the records. The closing tests pin down which thread gets
 * the closed notice and that no datagram is delivered after Close has returned.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/Ipv4Endpoint.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/SimulatedRtpSender.h"
#include "tests/support/Eventually.h"
#include "tests/video/PortTestUsers.h"
#include "video/UDPPort.h"

namespace {

using korvel::CUDPPort;
using namespace std::chrono_literals;
using simulator::SimulatedRtpSender;
using videotest::Clock;
using videotest::RecordingPortUser;

std::vector<uint8_t> Bytes(size_t length, uint8_t fill = 0x5A) {
  return std::vector<uint8_t>(length, fill);
}

uint32_t AddressOf(const std::string& text) {
  uint32_t address = 0;
  EXPECT_TRUE(platform::ParseIpv4Address(text.c_str(), address)) << text;
  return address;
}

// A port opened on any free port, with a recording user and a camera
// simulator that sends to it.
class UDPPortTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(camera.IsReady());
    port.SetUser(&user);
  }
  void OpenAnyPort() {
    ASSERT_EQ(port.Open(nullptr, 0), CUDPPort::kOpenSucceeded);
    ASSERT_NE(port.GetLocalPort(), 0);
  }
  bool Send(const std::vector<uint8_t>& datagram) {
    return camera.SendRtp(port.GetLocalPort(), {datagram});
  }

  // Declared before port and so destroyed after it: the port's destructor closes an open port and
  // notifies this user.
  RecordingPortUser user;
  CUDPPort port;
  simulator::SimulatedRtpSender camera{simulator::LoopbackAddressForTest(0)};
};

struct LocalAddressCase {
  const char* address;
  int result;
};

void PrintTo(const LocalAddressCase& c, std::ostream* out) {
  *out << '"' << c.address << "\" gives " << c.result;
}

class UDPPortLocalAddress : public testing::TestWithParam<LocalAddressCase> {};

TEST_P(UDPPortLocalAddress, OpensOnlyOnAUsableAddress) {
  CUDPPort port;
  EXPECT_EQ(port.Open(GetParam().address, 0), GetParam().result);
  const bool opened = GetParam().result == CUDPPort::kOpenSucceeded;
  EXPECT_EQ(port.IsOpen(), opened);
  EXPECT_EQ(port.GetLocalPort() != 0, opened);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UDPPortLocalAddress,
    testing::Values(LocalAddressCase{"", CUDPPort::kOpenInvalidAddress},
                    LocalAddressCase{"1.2.3", CUDPPort::kOpenInvalidAddress},
                    LocalAddressCase{"1.2.3.", CUDPPort::kOpenInvalidAddress},
                    LocalAddressCase{"localhost", CUDPPort::kOpenInvalidAddress},
                    LocalAddressCase{"127.000.000.0001", CUDPPort::kOpenInvalidAddress},
                    LocalAddressCase{"255.255.255.255", CUDPPort::kOpenInvalidAddress},
                    LocalAddressCase{"1.2.3.4.5.6.7.8", CUDPPort::kOpenInvalidAddress},
                    LocalAddressCase{"192.0.2.1", CUDPPort::kOpenBindFailed},
                    LocalAddressCase{"127.0.0.1", CUDPPort::kOpenSucceeded},
                    LocalAddressCase{"0.0.0.0", CUDPPort::kOpenSucceeded},
                    LocalAddressCase{"127.1.1", CUDPPort::kOpenSucceeded}),
    [](const testing::TestParamInfo<LocalAddressCase>& param) {
      // The index keeps names unique and gives the empty address a name too: case 0 becomes 0_,
      // and 1.2.3. at index 2 becomes 2_1_2_3_. Characters other than letters and digits turn into
      // underscores because GoogleTest does not accept them in names.
      std::string name = std::to_string(param.index) + "_";
      for (const char* c = param.param.address; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

TEST_F(UDPPortTest, DeliversDatagramsWithTheirSenderOnTheReceiveThread) {
  OpenAnyPort();
  ASSERT_TRUE(camera.SendRtp(port.GetLocalPort(), {Bytes(1, 1), Bytes(100, 2), Bytes(1400, 3)}));
  ASSERT_TRUE(user.WaitForDatagrams(3));
  const auto datagrams = user.Datagrams();
  ASSERT_EQ(datagrams.size(), 3u);
  EXPECT_EQ(datagrams[0].bytes, Bytes(1, 1));
  EXPECT_EQ(datagrams[1].bytes, Bytes(100, 2));
  EXPECT_EQ(datagrams[2].bytes, Bytes(1400, 3));
  for (const auto& datagram : datagrams) {
    EXPECT_EQ(datagram.sender.address, AddressOf(camera.Address()));
    EXPECT_EQ(datagram.sender.port, camera.RtpSourcePort());
    EXPECT_EQ(datagram.thread, datagrams[0].thread);
    EXPECT_NE(datagram.thread, std::this_thread::get_id());
  }
}

TEST_F(UDPPortTest, OpenOnAnOpenPortChangesNothing) {
  OpenAnyPort();
  const uint16_t bound = port.GetLocalPort();
  EXPECT_EQ(port.Open("127.0.0.1", 0), CUDPPort::kOpenAlreadyOpen);
  EXPECT_EQ(port.Open(nullptr, static_cast<uint16_t>(bound + 1)), CUDPPort::kOpenAlreadyOpen);
  EXPECT_EQ(port.GetLocalPort(), bound);
  ASSERT_TRUE(Send(Bytes(20)));
  EXPECT_TRUE(user.WaitForDatagrams(1));
}

TEST_F(UDPPortTest, PortInUseFailsToBind) {
  OpenAnyPort();
  CUDPPort second;
  EXPECT_EQ(second.Open(nullptr, port.GetLocalPort()), CUDPPort::kOpenBindFailed);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(second.GetLocalPort(), 0);
}

TEST_F(UDPPortTest, NoSocketWhenTheProcessHasNoDescriptorLeft) {
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
  // open returns the lowest free descriptor, and the soft limit is one above the highest number
  // allowed. If lowestFree is 7, descriptors 0 to 6 are taken and a limit of 7 leaves none for the
  // port's socket.
  const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit exhausted = original;
  exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &exhausted), 0);
  const int result = port.Open(nullptr, 0);
  // Restored before the result is checked, since reopening the port below and any later test need
  // descriptors again.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
  EXPECT_EQ(result, CUDPPort::kOpenSocketFailed);
  EXPECT_FALSE(port.IsOpen());
  // Nothing was left behind: the port opens once descriptors are back.
  EXPECT_EQ(port.Open(nullptr, 0), CUDPPort::kOpenSucceeded);
}

// A receive call returns 0 for an empty datagram, the value that means end of stream on TCP. The
// second datagram shows that the thread went on receiving after it.
TEST_F(UDPPortTest, EmptyDatagramIsADatagramAndNotAClose) {
  OpenAnyPort();
  ASSERT_TRUE(Send({}));
  ASSERT_TRUE(user.WaitForDatagrams(1));
  ASSERT_TRUE(Send(Bytes(30)));
  ASSERT_TRUE(user.WaitForDatagrams(2));
  const auto datagrams = user.Datagrams();
  EXPECT_TRUE(datagrams[0].bytes.empty());
  EXPECT_EQ(datagrams[1].bytes.size(), 30u);
  EXPECT_TRUE(user.ClosedThreads().empty());
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(UDPPortTest, DefaultWaitReportsATimeoutAfterFiveSeconds) {
  // Taken before Open, so the measured time includes the opening; the bounds accept a first
  // time-out from 4.9 s up to 8 s after this point.
  const auto opened = Clock::now();
  OpenAnyPort();
  ASSERT_TRUE(testsupport::Eventually([&] { return !user.Timeouts().empty(); }, 9000ms));
  const auto waited = user.Timeouts().front() - opened;
  EXPECT_GE(waited, 4900ms);
  EXPECT_LT(waited, 8000ms);
}

TEST_F(UDPPortTest, TimeoutsRepeatWhileSilentAndStopWhileDatagramsFlow) {
  port.SetWaitTimeout(300);
  OpenAnyPort();
  ASSERT_TRUE(testsupport::Eventually([&] { return user.Timeouts().size() >= 3; }));
  const auto timeouts = user.Timeouts();
  for (size_t i = 1; i < timeouts.size(); ++i) {
    EXPECT_GE(timeouts[i] - timeouts[i - 1], 250ms);
  }
  // Datagrams every 50 ms keep a 1000 ms wait from ever running out.
  port.SetWaitTimeout(1000);
  ASSERT_TRUE(Send(Bytes(12)));  // ends the running 300 ms wait
  ASSERT_TRUE(user.WaitForDatagrams(1));
  const size_t before = user.Timeouts().size();
  // 30 datagrams 50 ms apart last about 1.5 s, longer than the 1000 ms wait, so a wait that
  // datagrams did not restart would run out within the series.
  ASSERT_TRUE(
      camera.SendRtp(port.GetLocalPort(), std::vector<std::vector<uint8_t>>(30, Bytes(12)), 50ms));
  EXPECT_TRUE(user.WaitForDatagrams(31));
  EXPECT_EQ(user.Timeouts().size(), before);
}

TEST_F(UDPPortTest, ZeroWaitTimeoutWaitsWithoutTimeouts) {
  port.SetWaitTimeout(0);
  OpenAnyPort();
  ASSERT_TRUE(Send(Bytes(8)));
  ASSERT_TRUE(user.WaitForDatagrams(1));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(user.Timeouts().empty());
  // The thread now waits without a limit, so Close has to wake it and cannot count on a time-out
  // to end the wait.
  const auto started = Clock::now();
  port.Close();
  EXPECT_LT(Clock::now() - started, 2000ms);
}

// One step of the buffer rules: optionally a new buffer size, then one
// datagram; the buffer size afterwards.
struct BufferStep {
  uint32_t newSize;  // 0: leave the size alone
  size_t length;
  uint32_t sizeAfter;
};

// Every datagram arrives whole, also one that sets a new largest size (a
// camera of one datagram per picture loses none while the buffer grows).
TEST_F(UDPPortTest, OversizedDatagramArrivesAndGrowsTheBufferToItsSize) {
  port.SetBufferSize(4096);
  OpenAnyPort();
  // Sizes carry over from step to step: the 4097 byte datagram raises 4096 to 4097, the first of
  // 60000 raises it again, and the later one of 7168 leaves it at 60000, so a smaller datagram
  // does not shrink it.
  const std::vector<BufferStep> steps = {
      {0, 4096, 4096},                          // fits exactly
      {0, 4097, 4097},                          // the buffer takes its size at once
      {0, 4097, 4097},      {0, 60000, 60000},  // however much larger it is
      {0, 60000, 60000},    {0, 7168, 60000},
      {58000, 7000, 58000},  // shrinking by 2000 keeps the buffer of 60000
      {5119, 7000, 7000},    // shrinking by 2049 or more makes a new buffer of 5119
      {0, 7000, 7000},       // a larger size makes a new buffer
  };
  std::vector<size_t> sent;
  for (size_t index = 0; index < steps.size(); ++index) {
    const BufferStep& step = steps[index];
    SCOPED_TRACE("step " + std::to_string(index));
    if (step.newSize != 0) {
      port.SetBufferSize(step.newSize);
    }
    ASSERT_TRUE(Send(Bytes(step.length, static_cast<uint8_t>(index))));
    sent.push_back(step.length);
    ASSERT_TRUE(testsupport::Eventually([&] {
      return user.DatagramCount() == sent.size() && port.GetBufferSize() == step.sizeAfter;
    })) << "datagrams "
        << user.DatagramCount() << ", buffer size " << port.GetBufferSize();
  }
  std::vector<size_t> lengths;
  for (const auto& datagram : user.Datagrams()) lengths.push_back(datagram.bytes.size());
  // Equal lengths in equal order show that no datagram was cut, dropped or doubled, including the
  // first ones of 4097 and 60000 bytes, which were larger than the buffer size when sent.
  EXPECT_EQ(lengths, sent);
}

TEST_F(UDPPortTest, CloseFromAnotherThreadEndsTheThreadPromptly) {
  OpenAnyPort();  // waits 5 s at a time
  const uint16_t bound = port.GetLocalPort();
  ASSERT_TRUE(Send(Bytes(16)));
  ASSERT_TRUE(user.WaitForDatagrams(1));  // the thread now waits in poll

  // A camera that keeps sending must not hold the close.
  std::atomic<bool> flooding{true};
  // Sends to the saved number because GetLocalPort gives 0 once the port is closed, while the
  // flood goes on past that moment.
  std::thread flood([&] {
    while (flooding.load()) camera.SendRtp(bound, {Bytes(200)});
  });
  ASSERT_TRUE(testsupport::Eventually([&] { return user.DatagramCount() > 10; }));
  const auto started = Clock::now();
  EXPECT_TRUE(port.Close());
  const auto closing = Clock::now() - started;
  // Read right after Close, with the flood running for another 100 ms: a receive thread that was
  // still delivering would raise the count.
  const size_t deliveredAtClose = user.DatagramCount();
  std::this_thread::sleep_for(100ms);
  flooding.store(false);
  flood.join();

  EXPECT_LT(closing, 2000ms);
  EXPECT_EQ(user.DatagramCount(), deliveredAtClose) << "a callback ran after Close returned";
  // The notice comes once, on the thread that called Close, which here is the test's own.
  EXPECT_EQ(user.ClosedThreads(), std::vector<std::thread::id>{std::this_thread::get_id()});
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.GetLocalPort(), 0);
  EXPECT_TRUE(port.Close());  // nothing more to do
  EXPECT_EQ(user.ClosedThreads().size(), 1u);
  // The port number is free again.
  EXPECT_EQ(port.Open(nullptr, bound), CUDPPort::kOpenSucceeded);
}

TEST_F(UDPPortTest, CloseWaitsForACallbackInProgress) {
  std::atomic<bool> entered{false};
  std::atomic<bool> finished{false};
  // Holds the receive thread in the callback for 300 ms. Close is called once entered is set, so
  // it must not return before finished is set too.
  user.onData = [&](CUDPPort&) {
    entered.store(true);
    std::this_thread::sleep_for(300ms);
    finished.store(true);
  };
  OpenAnyPort();
  ASSERT_TRUE(Send(Bytes(10)));
  ASSERT_TRUE(testsupport::Eventually([&] { return entered.load(); }));
  port.Close();
  EXPECT_TRUE(finished.load()) << "Close returned while a callback still ran";
  EXPECT_EQ(user.ClosedThreads().size(), 1u);
}

TEST_F(UDPPortTest, DestructionClosesTheOpenPort) {
  // Outlives temporary, whose destructor still notifies it at the end of the inner block.
  RecordingPortUser ownUser;
  {
    CUDPPort temporary;
    temporary.SetUser(&ownUser);
    ASSERT_EQ(temporary.Open(nullptr, 0), CUDPPort::kOpenSucceeded);
  }
  EXPECT_EQ(ownUser.ClosedThreads().size(), 1u);
}

TEST_F(UDPPortTest, CloseFromInsideACallbackEndsTheThread) {
  // Here Close runs on the receive thread, which cannot wait for its own end. The notice then
  // comes on that same thread, which the comparison with the datagram's thread checks.
  user.onData = [](CUDPPort& own) { own.Close(); };
  OpenAnyPort();
  ASSERT_TRUE(Send(Bytes(10)));
  ASSERT_TRUE(testsupport::Eventually([&] { return !user.ClosedThreads().empty(); }));
  EXPECT_FALSE(port.IsOpen());
  const auto closed = user.ClosedThreads();
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0], user.Datagrams()[0].thread);
  // The port opens again on a new thread once the old one has ended.
  user.onData = nullptr;
  ASSERT_EQ(port.Open(nullptr, 0), CUDPPort::kOpenSucceeded);
  ASSERT_TRUE(Send(Bytes(11)));
  ASSERT_TRUE(user.WaitForDatagrams(2));
}

TEST_F(UDPPortTest, CallbackThatClosesWhileAnotherThreadClosesDoesNotDeadlock) {
  RecordingPortUser otherUser;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> callbackEntered{false};
  // Holds the receive thread while the other thread enters Close, then calls SetUser and Close
  // itself. If Close waited for the thread while holding a lock these calls need, neither side
  // could go on.
  user.onData = [&](CUDPPort& own) {
    callbackEntered.store(true);
    released.wait();
    own.SetUser(&otherUser);
    own.Close();
  };
  OpenAnyPort();
  ASSERT_TRUE(Send(Bytes(10)));
  ASSERT_TRUE(testsupport::Eventually([&] { return callbackEntered.load(); }));
  std::future<bool> closer = std::async(std::launch::async, [&] { return port.Close(); });
  // Give the closer time to take the port and start waiting for the thread.
  std::this_thread::sleep_for(100ms);
  release.set_value();
  if (closer.wait_for(5s) != std::future_status::ready) {
    ADD_FAILURE() << "the closer and the callback wait for each other";
    // Returning is no way out: the future from std::async blocks in its destructor until the
    // closer ends, so the test would hang instead of failing.
    std::abort();
  }
  EXPECT_TRUE(closer.get());
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(otherUser.ClosedThreads().size(), 1u);
}

}  // namespace
