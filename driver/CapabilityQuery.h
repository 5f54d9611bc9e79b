// CCapabilityQuery: the state of the library's one capability query and its
// worker thread. The host registers its callback, starts a query for one
// camera (the group is probed on the host's thread, the properties are read
// and described on the worker) and tears the query down again.
//
// The state is locked, so a worker never races the exports; the host is still
// expected to call the exports one at a time. Terminate and Uninit abort the
// request under way, so a query ends at once whatever the camera does.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Mutex.h"

namespace platform {
class Thread;
}

namespace Web {
class HttpRequest;
}

namespace korvel {

namespace ipcapture {
class IIPCapabilityDescription;
class IIPCapabilityQueryCallback;
}  // namespace ipcapture

class CBasePixordCameraProperties;

class CCapabilityQuery {
public:
  static constexpr uint32_t kRequestTimeoutMs = 5000;
  static constexpr uint32_t kRequestConnectionLimit = 16;
  // How long Uninit waits before it says so to itself and goes on waiting:
  // the worker is never killed, and each of its requests is bounded.
  static constexpr uint32_t kStopWaitMs = 10000;

  static constexpr const char* kProbeFailedText = "Failed to get camera properties";
  static constexpr const char* kWorkerFailedText = "Failed to get camera properties!";

  CCapabilityQuery();
  // Tears down as Uninit does.
  ~CCapabilityQuery();
  CCapabilityQuery(const CCapabilityQuery&) = delete;
  CCapabilityQuery& operator=(const CCapabilityQuery&) = delete;

  // The query the exported functions work on.
  static CCapabilityQuery& Instance();

  // 1, or 0 (and nothing changed) when a callback is registered already.
  int Init(ipcapture::IIPCapabilityQueryCallback* callback, uint8_t ntsc);
  // 1 when the worker runs; 0 when no group was found (reported to the
  // callback), the worker could not start, or a worker still runs.
  int Start(const char* address, uint16_t port, const char* userName, const char* password,
            ipcapture::IIPCapabilityDescription* description);
  // Ends the query under way (as Terminate does), waits for the worker and
  // clears everything. Always 1.
  int Uninit();
  // Sets the reader's stop mark and aborts the request under way, so the
  // worker fails at once and calls back. Always 1.
  int Terminate();

private:
  void RunWorker(CBasePixordCameraProperties& reader, Web::HttpRequest& request);
  void NotifySucceeded();
  void NotifyFailed(uint32_t code, const char* text);
  // Joins a worker that has ended; false when one still runs.
  bool ReapEndedWorker();

  platform::Mutex lock_;
  ipcapture::IIPCapabilityQueryCallback* callback_ GUARDED_BY(lock_) = nullptr;
  uint32_t ntsc_ GUARDED_BY(lock_) = 0;
  ipcapture::IIPCapabilityDescription* description_ GUARDED_BY(lock_) = nullptr;
  std::unique_ptr<CBasePixordCameraProperties> reader_ GUARDED_BY(lock_);
  // The request of the last query (probe and worker), for Terminate.
  std::shared_ptr<Web::HttpRequest> request_ GUARDED_BY(lock_);
  // The worker has made (or is making) its callback.
  bool workerFinishing_ GUARDED_BY(lock_) = false;
  // Used by the exports only (never by the worker itself).
  std::unique_ptr<platform::Thread> worker_;
};

}  // namespace korvel
