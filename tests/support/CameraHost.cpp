#include "tests/support/CameraHost.h"

#include <set>

#include "driver/OristraDriver.h"
#include "host/Exports.h"
#include "tests/support/LibraryThreads.h"

namespace testsupport {

void DriverDeleter::operator()(korvel::ipcapture::IIPCaptureDriverEx3* driver) const {
  DeleteIPCapture(driver);
}

CameraHost::CameraHost(const simulator::SimulatedCamera& camera, const std::string& password,
                       uint32_t videoFormat) {
  if (camera.Group() == 1) {
    settings.SetGroup1Defaults();
  } else {
    settings.SetGroup2Defaults();
  }
  settings.address = camera.Address();
  settings.port = camera.HttpPort();
  settings.password = password;
  settings.videoFormat = videoFormat;
}

bool CameraHost::Open() {
  driver_.reset(CreateIPCapture());
  if (driver_ == nullptr) return false;
  // The exports make a COristraDriver: its trace is the test's seam.
  static_cast<korvel::COristraDriver*>(driver_.get())->TracePath().SetDelivered(deliverTrace);
  return driver_->Open(&debug, &sink, &settings);
}

bool CameraHost::OpenAndStream(uint16_t width, uint16_t height, uint16_t framePeriodMs,
                               uint16_t quality) {
  if (!Open()) return false;
  stream_.emplace(width, height, framePeriodMs, quality);
  return Capture().StartStream(0, &callback, &*stream_);
}

std::vector<std::string> LibraryThreadsAlive() {
  // The names the library gives its threads (as the system keeps them: at
  // most 15 characters).
  static const std::set<std::string> kLibraryThreads = {"PixordChannel",   "ReceiveService",
                                                        "CapabilityQuery", "PixordIPPTZThre",
                                                        "Digital Input t", "Digital Output "};
  // One entry per thread, so a name appears twice when two such threads live.
  std::vector<std::string> alive;
  for (const std::string& name : ThreadNames()) {
    if (kLibraryThreads.count(name) != 0) alive.push_back(name);
  }
  return alive;
}

}  // namespace testsupport
