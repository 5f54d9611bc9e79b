// Closes camera sessions on a thread of its own, so that the media
// framework's state change waits for a camera at most a bounded time: a
// session's Close waits for what may be under way at the camera (a digital
// input poll, a preset command, the diagnosis's probes), each bounded by the
// network time-out but together longer than a state change may take.
//
// The thread runs while sessions are to be closed and ends once none is
// left; the object of the process waits for it when the process ends
// (each wait of a closing session is bounded by the driver's network
// time-out).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "gst/session/CameraSession.h"

namespace mediahost {

class SessionCloser {
public:
  static SessionCloser& OfProcess();

  SessionCloser() = default;
  // Waits for the sessions still closing.
  ~SessionCloser();
  SessionCloser(const SessionCloser&) = delete;
  SessionCloser& operator=(const SessionCloser&) = delete;

  // Closes `session`, waiting for it at most `bound`; true when it was
  // closed within it (otherwise its closing goes on).
  bool Close(std::shared_ptr<CameraSession> session, std::chrono::milliseconds bound);
  // Waits until every session handed over is closed, at most `bound`.
  bool WaitForAll(std::chrono::milliseconds bound);

private:
  void Work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<CameraSession>> pending_;  // guarded by mutex_
  uint64_t handedOver_ = 0;                             // guarded by mutex_
  uint64_t closed_ = 0;                                 // guarded by mutex_
  bool working_ = false;                                // guarded by mutex_
  std::thread worker_;                                  // guarded by mutex_
};

}  // namespace mediahost
