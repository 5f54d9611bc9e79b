#include "video/Group1CameraChannel.h"

#include <cstring>
#include <new>

#include "common/DriverContext.h"
#include "common/Trace.h"
#include "http/HttpRequest.h"
#include "platform/Clock.h"

namespace korvel {

namespace {

// The answer by which a group 1 camera accepts the settings.
constexpr char kAccepted[] = "ret=200";
constexpr uint32_t kAcceptedLength = sizeof(kAccepted) - 1;

// Reads the first 7 bytes of the answer, however the camera cuts them into
// pieces, until they are in, the body ends, a read fails or the request's
// time-out has passed.
bool ReadAcceptance(Web::HttpRequest& request) {
  char answer[kAcceptedLength] = {};
  uint32_t length = 0;
  const uint64_t deadline = platform::MonotonicMs() + request.GetTimeout();
  while (length < kAcceptedLength) {
    uint32_t bytesRead = 0;
    if (!request.ReadData(answer + length, kAcceptedLength - length, bytesRead) || bytesRead == 0) {
      return false;
    }
    length += bytesRead;
    if (length < kAcceptedLength && platform::MonotonicMs() >= deadline) {
      return false;
    }
  }
  return std::memcmp(answer, kAccepted, kAcceptedLength) == 0;
}

}  // namespace

CGroup1CameraChannel::CGroup1CameraChannel(uint32_t streamIndex, IDriverContext* driver,
                                           ipcapture::IIPStreamCallback* callback)
    : CBaseCameraChannel(streamIndex, driver, callback, GroupLayout::Group1) {}

CGroup1CameraChannel::~CGroup1CameraChannel() { StopBeforeDestruction(); }

void CGroup1CameraChannel::ConfigureStream() {
  IDriverContext* driver = Driver();
  if (driver == nullptr) {
    return;
  }
  std::string path;
  bool accepted = BuildGroup1ConfigurationPath(CurrentRequest(), path);
  if (accepted) {
    try {
      Web::HttpRequest request(driver->GetAddress().c_str(), driver->GetPort(),
                               driver->GetUserName().c_str(), driver->GetPassword().c_str(),
                               driver->GetNetworkTimeout(), 16, 0);
      request.SetTrace(&driver->TracePath());
      CStopSignal::AbortScope abort(StopSignal(), [&request] { request.Abort(); });
      accepted = request.SendRequest("GET", path.c_str(), false) && ReadAcceptance(request);
    } catch (const std::bad_alloc&) {
      accepted = false;
    }
  }
  SetConfigured(accepted);
}

}  // namespace korvel
