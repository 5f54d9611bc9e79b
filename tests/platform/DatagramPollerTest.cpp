// The receive seam of the platform layer: batch reads of a UDP socket and
// the poller that waits on many sockets. A backend for another system must
// pass these as they stand.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/DatagramPoller.h"
#include "platform/Event.h"
#include "platform/UdpSocket.h"
#include "tests/support/LoopbackDatagramPair.h"

namespace {

using platform::DatagramPoller;
using platform::Ipv4Endpoint;
using platform::UdpSocket;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using SocketPair = testsupport::LoopbackDatagramPair;

// Reads batches until `count` datagrams came or a read finds nothing for a while.
size_t ReadBatches(const UdpSocket& socket, std::vector<UdpSocket::DatagramSlot>& slots,
                   size_t count) {
  size_t read = 0;
  // One deadline covers the whole call, so lost datagrams end in a short count rather than an
  // endless loop.
  const auto deadline = Clock::now() + 5s;
  while (read < count && Clock::now() < deadline) {
    // Each batch goes behind the slots already filled, and the shrinking limit keeps it within
    // `count`, so `slots` must hold at least that many.
    const UdpSocket::BatchResult batch = socket.ReceiveBatch(slots.data() + read, count - read);
    EXPECT_FALSE(batch.failed);
    read += batch.datagrams;
  }
  return read;
}

TEST(UdpSocketBatch, ReadsQueuedDatagramsInOrderWithTheirRealLength) {
  SocketPair pair;
  // The empty datagram must still count as one, 3000 bytes exceed the 2000-byte buffers below, and
  // the 20 bytes after it show that a cut datagram does not disturb the next.
  const std::vector<size_t> lengths = {0, 1, 1472, 3000, 20};
  for (size_t index = 0; index < lengths.size(); ++index) {
    // The fill byte is the index plus one, so a datagram in the wrong slot shows by its content.
    ASSERT_TRUE(pair.Send(lengths[index], static_cast<uint8_t>(index + 1)));
  }
  std::vector<std::array<uint8_t, 2000>> buffers(lengths.size());
  std::vector<UdpSocket::DatagramSlot> slots(lengths.size());
  for (size_t index = 0; index < slots.size(); ++index) {
    slots[index].buffer = buffers[index].data();
    slots[index].capacity = buffers[index].size();
  }
  ASSERT_EQ(ReadBatches(pair.receiver, slots, slots.size()), lengths.size());
  for (size_t index = 0; index < lengths.size(); ++index) {
    SCOPED_TRACE(index);
    const UdpSocket::DatagramSlot& slot = slots[index];
    // The length is the one sent, even when the buffer is smaller: the fourth slot reports 3000
    // with status Truncated, though only 2000 bytes were stored.
    EXPECT_EQ(slot.result.length, lengths[index]);
    const bool cut = lengths[index] > buffers[index].size();
    EXPECT_EQ(slot.result.status,
              cut ? platform::ReceiveStatus::Truncated : platform::ReceiveStatus::Received);
    EXPECT_EQ(slot.sender.address, pair.from.address);
    EXPECT_EQ(slot.sender.port, pair.from.port);
    // Only the stored part can be compared: min(3000, 2000) = 2000 for the cut datagram, and
    // nothing for the empty one.
    const size_t stored = std::min(lengths[index], buffers[index].size());
    for (size_t at = 0; at < stored; ++at) {
      ASSERT_EQ(slot.buffer[at], index + 1) << "byte " << at;
    }
  }
  // Nothing queued: no datagram, and no failure.
  const UdpSocket::BatchResult empty = pair.receiver.ReceiveBatch(slots.data(), slots.size());
  EXPECT_EQ(empty.datagrams, 0u);
  EXPECT_FALSE(empty.failed);
}

TEST(UdpSocketBatch, ReadsNoMoreThanTheSlotsGiven) {
  SocketPair pair;
  for (uint8_t index = 0; index < 5; ++index) ASSERT_TRUE(pair.Send(10, index));
  std::array<uint8_t, 64> buffer{};
  std::vector<UdpSocket::DatagramSlot> slots(5);
  for (auto& slot : slots) {
    // All slots may share one buffer here, since this test looks at counts and never at content.
    slot.buffer = buffer.data();
    slot.capacity = buffer.size();
  }
  ASSERT_EQ(ReadBatches(pair.receiver, slots, 2), 2u);
  // The three datagrams beyond the first call's limit of two must still be queued, not dropped.
  ASSERT_EQ(ReadBatches(pair.receiver, slots, 3), 3u);
  EXPECT_EQ(pair.receiver.ReceiveBatch(slots.data(), slots.size()).datagrams, 0u);
}

TEST(DatagramPoller, ReportsEachReadySocketByItsToken) {
  DatagramPoller poller;
  ASSERT_TRUE(poller.Open());
  SocketPair first;
  SocketPair second;
  ASSERT_TRUE(poller.Add(first.receiver, 11));
  ASSERT_TRUE(poller.Add(second.receiver, 22));
  std::array<DatagramPoller::Readiness, 8> ready;
  // A limit of 0 polls without blocking; nothing was sent yet, so neither socket may be reported.
  EXPECT_EQ(poller.Wait(ready.data(), ready.size(), 0), 0u);

  ASSERT_TRUE(second.Send(5, 1));
  ASSERT_EQ(poller.Wait(ready.data(), ready.size(), 5000), 1u);
  EXPECT_EQ(ready[0].token, 22u);
  EXPECT_TRUE(ready[0].readable);
  EXPECT_FALSE(ready[0].hungUp);
  // Level-triggered: still reported while the datagram waits.
  ASSERT_EQ(poller.Wait(ready.data(), ready.size(), 0), 1u);

  // A removed socket is not reported any more.
  poller.Remove(second.receiver);
  // The second socket's datagram was never read, so the 0 comes from the removal and not from an
  // empty queue.
  EXPECT_EQ(poller.Wait(ready.data(), ready.size(), 0), 0u);
  // Removing one socket must leave the other watched.
  ASSERT_TRUE(first.Send(5, 2));
  ASSERT_EQ(poller.Wait(ready.data(), ready.size(), 5000), 1u);
  EXPECT_EQ(ready[0].token, 11u);
}

TEST(DatagramPoller, WakeEndsAWaitWithoutLimitAtOnce) {
  DatagramPoller poller;
  ASSERT_TRUE(poller.Open());
  SocketPair pair;
  ASSERT_TRUE(poller.Add(pair.receiver, 1));
  std::promise<void> waiting;
  auto waiter = std::async(std::launch::async, [&] {
    std::array<DatagramPoller::Readiness, 4> ready;
    // This signals just before the wait begins, so the Wake below may come before or during it;
    // either way it must end the wait.
    waiting.set_value();
    return poller.Wait(ready.data(), ready.size(), platform::kWaitForever);
  });
  waiting.get_future().wait();
  poller.Wake();
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready) << "the wait was not woken";
  // A wake is not a ready socket, so it adds nothing to the count.
  EXPECT_EQ(waiter.get(), 0u);
  // A wake before a wait ends that wait, and only that one.
  poller.Wake();
  std::array<DatagramPoller::Readiness, 4> ready;
  auto started = Clock::now();
  EXPECT_EQ(poller.Wait(ready.data(), ready.size(), 5000), 0u);
  // The wait could last 5 s, so returning within 4 s shows the wake ended it, with room for a slow
  // machine.
  EXPECT_LT(Clock::now() - started, 4s) << "the earlier wake did not end the wait";
  started = Clock::now();
  // The wake was used up by the wait before, so this one must run its full 100 ms; the check below
  // allows 10 ms for timer rounding.
  EXPECT_EQ(poller.Wait(ready.data(), ready.size(), 100), 0u);
  EXPECT_GE(Clock::now() - started, 90ms);
}

TEST(DatagramPoller, ASocketAddedDuringAWaitIsWatchedByThatWait) {
  DatagramPoller poller;
  ASSERT_TRUE(poller.Open());
  SocketPair pair;
  std::promise<void> waiting;
  auto waiter = std::async(std::launch::async, [&] {
    std::array<DatagramPoller::Readiness, 4> ready;
    waiting.set_value();
    // The limit is far above the 5 s allowed below, so running out of time cannot pass for
    // noticing the new socket.
    const size_t count = poller.Wait(ready.data(), ready.size(), 60000);
    // 0 stands for any other outcome and cannot be mistaken for the expected token 33.
    return count == 1 ? ready[0].token : 0;
  });
  waiting.get_future().wait();
  std::this_thread::sleep_for(50ms);  // let it wait
  // Add runs on this thread while the other is inside Wait on the same poller, which the poller
  // has to support.
  ASSERT_TRUE(poller.Add(pair.receiver, 33));
  ASSERT_TRUE(pair.Send(5, 1));
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready) << "the new socket was not watched";
  EXPECT_EQ(waiter.get(), 33u);
}

TEST(DatagramPoller, ClosedPollerRefusesSockets) {
  DatagramPoller poller;
  SocketPair pair;
  EXPECT_FALSE(poller.IsOpen());
  // Open was never called, so Add must refuse, and the Wait below must return 0 instead of
  // blocking or failing.
  EXPECT_FALSE(poller.Add(pair.receiver, 1));
  std::array<DatagramPoller::Readiness, 4> ready;
  EXPECT_EQ(poller.Wait(ready.data(), ready.size(), 0), 0u);
}

}  // namespace
