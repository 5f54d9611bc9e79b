#include "driver/CapabilityQuery.h"

#include "host/CapabilityQuery.h"
#include "http/HttpRequest.h"
#include "platform/Thread.h"
#include "properties/CameraGroupProbe.h"
#include "properties/Group1CameraProperties.h"
#include "properties/Group2CameraProperties.h"
#include "properties/PageAnswer.h"

namespace korvel {

namespace {
// Set on the worker thread, so the exports can tell when the host's callback
// calls them from there (without touching the thread object the starter may
// still be writing).
thread_local bool onQueryWorker = false;
}  // namespace

CCapabilityQuery::CCapabilityQuery() = default;

CCapabilityQuery::~CCapabilityQuery() { Uninit(); }

CCapabilityQuery& CCapabilityQuery::Instance() {
  // Made on first use: loading the library runs no code.
  static CCapabilityQuery query;
  return query;
}

int CCapabilityQuery::Init(ipcapture::IIPCapabilityQueryCallback* callback, uint8_t ntsc) {
  platform::MutexLock guard(lock_);
  if (callback_ != nullptr) {
    return 0;
  }
  callback_ = callback;
  ntsc_ = ntsc > 0 ? 1 : 0;
  return 1;
}

bool CCapabilityQuery::ReapEndedWorker() {
  if (worker_ == nullptr) {
    return true;
  }
  bool finishing = false;
  {
    platform::MutexLock guard(lock_);
    finishing = workerFinishing_;
  }
  // A worker that has made its callback ends right after it.
  if (onQueryWorker || !(finishing || worker_->HasEnded())) {
    return false;
  }
  worker_->Join();
  worker_.reset();
  return true;
}

int CCapabilityQuery::Start(const char* address, uint16_t port, const char* userName,
                            const char* password,
                            ipcapture::IIPCapabilityDescription* description) {
  // A second query while the worker still uses the reader would pull the
  // reader from under it: refused.
  if (!ReapEndedWorker()) {
    return 0;
  }
  uint32_t ntsc = 0;
  {
    platform::MutexLock guard(lock_);
    description_ = description;
    ntsc = ntsc_;
  }

  auto request = std::make_shared<Web::HttpRequest>(kRequestTimeoutMs, kRequestConnectionLimit, 0);
  request->SetHost(address);
  request->SetPort(port);
  request->SetUserName(userName);
  request->SetPassword(password);
  {
    platform::MutexLock guard(lock_);
    request_ = request;
  }

  const uint32_t group = ProbeCameraGroup(*request);
  if (group == kCameraGroupNone) {
    NotifyFailed(kPropertyErrorOther, kProbeFailedText);
    return 0;
  }

  CBasePixordCameraProperties* reader = nullptr;
  {
    platform::MutexLock guard(lock_);
    if (reader_ == nullptr) {
      if (group == kCameraGroup1) {
        reader_ = std::make_unique<CGroup1CameraProperties>(ntsc);
      } else {
        reader_ = std::make_unique<CGroup2CameraProperties>(ntsc);
      }
    }
    reader = reader_.get();
  }

  {
    platform::MutexLock guard(lock_);
    workerFinishing_ = false;
  }
  worker_ = std::make_unique<platform::Thread>();
  const bool started = worker_->Start("CapabilityQuery", [this, reader, request]() mutable {
    RunWorker(*reader, *request);
    request.reset();  // the request belongs to the worker and ends with it
  });
  if (!started) {
    worker_.reset();
    platform::MutexLock guard(lock_);
    reader_.reset();
    return 0;
  }
  return 1;
}

void CCapabilityQuery::RunWorker(CBasePixordCameraProperties& reader, Web::HttpRequest& request) {
  onQueryWorker = true;
  uint32_t error = kPropertyErrorOther;
  if (!reader.ReadProperties(request, reader, error)) {
    NotifyFailed(error, kWorkerFailedText);
    return;
  }
  ipcapture::IIPCapabilityDescription* description = nullptr;
  uint32_t ntsc = 0;
  {
    platform::MutexLock guard(lock_);
    description = description_;
    ntsc = ntsc_;
  }
  if (!reader.DescribeParameters(description, ntsc, &request)) {
    NotifyFailed(error, kWorkerFailedText);
    return;
  }
  NotifySucceeded();
}

void CCapabilityQuery::NotifySucceeded() {
  ipcapture::IIPCapabilityQueryCallback* callback = nullptr;
  {
    platform::MutexLock guard(lock_);
    callback = callback_;
    workerFinishing_ = workerFinishing_ || onQueryWorker;
  }
  // Called without the lock, so the host may call the exports from it.
  if (callback != nullptr) {
    callback->OnQuerySucceeded();
  }
}

void CCapabilityQuery::NotifyFailed(uint32_t code, const char* text) {
  ipcapture::IIPCapabilityQueryCallback* callback = nullptr;
  {
    platform::MutexLock guard(lock_);
    callback = callback_;
    workerFinishing_ = workerFinishing_ || onQueryWorker;
  }
  if (callback != nullptr) {
    callback->OnQueryFailed(code, text);
  }
}

int CCapabilityQuery::Terminate() {
  platform::MutexLock guard(lock_);
  if (reader_ != nullptr) {
    reader_->Terminate();
  }
  if (request_ != nullptr) {
    request_->Abort();
  }
  return 1;
}

int CCapabilityQuery::Uninit() {
  Terminate();
  // Called from the worker itself (the host's callback tearing the query
  // down), the wait is left to the next Start or Uninit: the worker touches
  // nothing of the state after its callback.
  if (worker_ != nullptr && !onQueryWorker) {
    if (!worker_->Join(kStopWaitMs)) {
      worker_->Join();  // never killed; its request is aborted and each is bounded
    }
    worker_.reset();
  }
  platform::MutexLock guard(lock_);
  callback_ = nullptr;
  description_ = nullptr;
  reader_.reset();
  request_.reset();
  return 1;
}

}  // namespace korvel
