#include "video/Group2CameraChannel.h"

#include <new>

#include "common/DriverContext.h"
#include "common/Trace.h"
#include "http/HttpRequest.h"

namespace korvel {

CGroup2CameraChannel::CGroup2CameraChannel(uint32_t streamIndex, IDriverContext* driver,
                                           ipcapture::IIPStreamCallback* callback)
    : CBaseCameraChannel(streamIndex, driver, callback, GroupLayout::Group2) {}

CGroup2CameraChannel::~CGroup2CameraChannel() { StopBeforeDestruction(); }

void CGroup2CameraChannel::ConfigureStream() {
  IDriverContext* driver = Driver();
  // Without a driver the configured mark keeps its earlier value.
  if (driver == nullptr) {
    return;
  }
  bool sent = false;
  try {
    const std::string path = BuildGroup2ConfigurationPath(CurrentRequest());
    Web::HttpRequest request(driver->GetAddress().c_str(), driver->GetPort(),
                             driver->GetUserName().c_str(), driver->GetPassword().c_str(),
                             driver->GetNetworkTimeout(), 16, 0);
    request.SetTrace(&driver->TracePath());
    // Declared after the request, so it is destroyed first and its callback never outlives the
    // request it refers to.
    CStopSignal::AbortScope abort(StopSignal(), [&request] { request.Abort(); });
    // Any answer counts: group 2 cameras are configured once the request went out.
    sent = request.SendRequest("GET", path.c_str(), false);
  } catch (const std::bad_alloc&) {
    // Running out of memory counts as not sent, and the exception does not leave the channel
    // thread's call.
    sent = false;
  }
  SetConfigured(sent);
}

}  // namespace korvel
