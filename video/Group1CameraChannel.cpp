#include "video/Group1CameraChannel.h"

#include <cstring>
#include <new>

#include "common/DriverContext.h"
#include "http/HttpRequest.h"

namespace korvel {

namespace {
// The answer by which a group 1 camera accepts the settings.
constexpr char kAccepted[] = "ret=200";
constexpr uint32_t kAcceptedLength = sizeof(kAccepted) - 1;
}  // namespace

CGroup1CameraChannel::CGroup1CameraChannel(uint32_t streamIndex, IDriverContext* driver,
                                           ipcapture::IIPStreamCallback* callback)
    : CBaseCameraChannel(streamIndex, driver, callback, true) {}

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
      accepted = request.SendRequest("GET", path.c_str(), false);
      if (accepted) {
        // The camera's answer is read with a single read of at most 7 bytes.
        char answer[kAcceptedLength] = {};
        uint32_t bytesRead = 0;
        accepted = request.ReadData(answer, kAcceptedLength, bytesRead) &&
                   bytesRead == kAcceptedLength &&
                   std::memcmp(answer, kAccepted, kAcceptedLength) == 0;
      }
    } catch (const std::bad_alloc&) {
      accepted = false;
    }
  }
  SetConfigured(accepted);
}

}  // namespace korvel
