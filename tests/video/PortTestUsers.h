// Recording users of the UDP port and the RTP receiver, shared by the video
// tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "video/RTPReceiver.h"
#include "video/RTPReceiverUser.h"
#include "video/UDPPort.h"
#include "video/UDPPortUser.h"

namespace videotest {

using Clock = std::chrono::steady_clock;

// Counts and keeps every event, with the thread it came on.
class RecordingPortUser : public korvel::IUDPPortUser {
public:
  struct Datagram {
    platform::Ipv4Endpoint sender;
    std::vector<uint8_t> bytes;
    std::thread::id thread;
  };

  bool OnData(korvel::CUDPPort& port, const platform::Ipv4Endpoint& sender, const uint8_t* data,
              size_t length) override {
    {
      // The lock covers only the recording and is released before onData runs, so the callback may
      // call Datagrams() or DatagramCount(), which take the same non-recursive mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      // The bytes are copied because a test looks at them from its own thread after this call has
      // returned; a length of 0 is recorded as an empty vector. The thread id lets a test tell
      // which thread delivered the datagram.
      datagrams_.push_back(
          {sender, std::vector<uint8_t>(data, data + length), std::this_thread::get_id()});
      changed_.notify_all();
    }
    // The member is read without the lock, so a test sets it before datagrams can arrive.
    if (onData) onData(port);
    return true;
  }
  void OnTimeout() override {
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts_.push_back(Clock::now());
    changed_.notify_all();
  }
  void OnClosed(korvel::CUDPPort&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    closedThreads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
  }

  // Waits until `condition` (called under the lock) holds or `timeout` passes.
  bool WaitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before the first wait, so an event that came earlier is not missed.
    // After a time-out the result is the condition's last value: false means it still did not
    // hold. The condition runs with mutex_ held, so it must read the members directly; calling
    // DatagramCount() or another locking getter from it would deadlock.
    return changed_.wait_for(lock, timeout, condition);
  }
  bool WaitForDatagrams(size_t count,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    return WaitFor([&] { return datagrams_.size() >= count; }, timeout);
  }

  // Returns a copy, so the caller can walk through it while the receive thread goes on adding.
  std::vector<Datagram> Datagrams() {
    std::lock_guard<std::mutex> lock(mutex_);
    return datagrams_;
  }
  std::vector<Clock::time_point> Timeouts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeouts_;
  }
  std::vector<std::thread::id> ClosedThreads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closedThreads_;
  }
  size_t DatagramCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return datagrams_.size();
  }

  // Run on the receive thread after each datagram is recorded.
  std::function<void(korvel::CUDPPort&)> onData;

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Datagram> datagrams_;
  std::vector<Clock::time_point> timeouts_;
  std::vector<std::thread::id> closedThreads_;
};

// Keeps the packets an RTP receiver passes on (copied out of the datagram).
class RecordingReceiverUser : public korvel::IRTPReceiverUser {
public:
  struct Packet {
    platform::Ipv4Endpoint sender;
    uint16_t sequenceNumber;
    uint32_t timeStamp;
    bool marker;
    std::vector<uint8_t> payload;
    // Kept for comparing addresses; the record may outlive the receiver, so this is not for
    // dereferencing.
    korvel::CRTPReceiver* receiver;
  };

  void OnRTPPacket(korvel::CRTPReceiver& receiver, const platform::Ipv4Endpoint& sender,
                   const korvel::RTPPacketInfo& packet) override {
    std::lock_guard<std::mutex> lock(mutex_);
    packets_.push_back({sender, packet.sequenceNumber, packet.timeStamp, packet.marker,
                        std::vector<uint8_t>(packet.payload, packet.payload + packet.payloadLength),
                        &receiver});
    changed_.notify_all();
  }
  void OnReceiveTimeout() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++timeouts_;
    changed_.notify_all();
  }
  void SocketClosed(korvel::CRTPReceiver& receiver) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // One entry per call, so a test can see both which receiver closed and how often it reported
    // that.
    closedBy_.push_back(&receiver);
    changed_.notify_all();
  }

  bool WaitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, condition);
  }
  bool WaitForPackets(size_t count) {
    // Reads packets_ itself, as Packets() would lock the mutex a second time. More than `count`
    // packets also satisfy it, so a test that needs an exact number checks the size afterwards.
    return WaitFor([&] { return packets_.size() >= count; });
  }
  std::vector<Packet> Packets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
  }
  int Timeouts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeouts_;
  }
  std::vector<korvel::CRTPReceiver*> ClosedBy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closedBy_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Packet> packets_;
  int timeouts_ = 0;
  std::vector<korvel::CRTPReceiver*> closedBy_;
};

}  // namespace videotest
