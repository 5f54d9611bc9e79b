#include "gst/session/SessionCloser.h"

namespace mediahost {

SessionCloser& SessionCloser::OfProcess() {
  static SessionCloser closer;
  return closer;
}

SessionCloser::~SessionCloser() {
  std::thread worker;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !working_; });
    worker = std::move(worker_);
  }
  if (worker.joinable()) worker.join();
}

bool SessionCloser::Close(std::shared_ptr<CameraSession> session, std::chrono::milliseconds bound) {
  if (!session) return true;
  std::unique_lock<std::mutex> lock(mutex_);
  pending_.push_back(std::move(session));
  const uint64_t mine = ++handedOver_;
  if (!working_) {
    // The thread of an earlier round has ended, or is about to.
    if (worker_.joinable()) worker_.join();
    working_ = true;
    worker_ = std::thread([this] { Work(); });
  }
  changed_.notify_all();
  return changed_.wait_for(lock, bound, [&] { return closed_ >= mine; });
}

bool SessionCloser::WaitForAll(std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, bound, [this] { return closed_ == handedOver_; });
}

void SessionCloser::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!pending_.empty()) {
    std::shared_ptr<CameraSession> session = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    session->Close();
    session.reset();  // the owner may have let go of it already
    lock.lock();
    ++closed_;
    changed_.notify_all();
  }
  working_ = false;
  changed_.notify_all();
}

}  // namespace mediahost
