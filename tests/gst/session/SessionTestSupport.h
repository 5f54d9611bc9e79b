// What the camera session's tests share: a frame provider whose memory is
// plain heap blocks (it counts what it lends and what comes back), and an
// events receiver that records everything a session tells.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gst/session/FrameProvider.h"
#include "gst/session/SessionSettings.h"

namespace gsttest {

class MemoryProvider final : public mediahost::FrameProvider {
public:
  explicit MemoryProvider(size_t limit = 64) : limit_(limit) {}

  bool Take(uint32_t capacity, mediahost::FrameBlock& block) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (out_.size() >= limit_) return false;
    auto memory = std::make_unique<uint8_t[]>(capacity);
    block.data = memory.get();
    block.token = memory.get();
    block.capacity = capacity;
    out_.insert(memory.get());
    blocks_.push_back(std::move(memory));
    ++taken_;
    return true;
  }
  void Give(const mediahost::FrameBlock& block) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (out_.erase(static_cast<uint8_t*>(block.token)) == 0) ++foreign_;
  }
  uint64_t ArrivalTime() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }

  // A block of a picture the test took: back to the provider.
  void Consumed(const mediahost::Picture& picture) { Give(picture.block); }
  bool Lent(const mediahost::FrameBlock& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_.count(static_cast<uint8_t*>(block.token)) > 0;
  }
  size_t Outstanding() {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_.size();
  }
  uint64_t Foreign() {
    std::lock_guard<std::mutex> lock(mutex_);
    return foreign_;
  }

private:
  const size_t limit_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;  // freed with the provider
  std::set<uint8_t*> out_;
  uint64_t taken_ = 0;
  uint64_t foreign_ = 0;
};

class RecordingEvents final : public mediahost::SessionEvents {
public:
  void OnNotice(const mediahost::SessionNotice& notice) override {
    Add([&] { notices.push_back(notice); });
  }
  void OnFailure(const mediahost::SessionFailure& failure) override {
    Add([&] { failures.push_back(failure); });
  }
  void OnInputChanged(uint32_t index, int32_t state) override {
    Add([&] { inputs.emplace_back(index, state); });
  }
  void OnIOError() override {
    Add([&] { ++ioErrors; });
  }

  // Waits until `condition` (called with the lock held) holds.
  template <typename Condition>
  bool WaitFor(Condition condition, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, condition);
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<mediahost::SessionNotice> notices;     // guarded by mutex
  std::vector<mediahost::SessionFailure> failures;   // guarded by mutex
  std::vector<std::pair<uint32_t, int32_t>> inputs;  // guarded by mutex
  uint64_t ioErrors = 0;                             // guarded by mutex

private:
  template <typename Change>
  void Add(Change change) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      change();
    }
    changed.notify_all();
  }
};

}  // namespace gsttest
