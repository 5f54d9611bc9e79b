// CPixordIOHandler: the host's I/O handler of one camera. It tells which
// library drives the camera, where the camera is and with which credentials,
// describes the camera's digital I/O in a record of the host's layout, and
// passes debug messages on to the driver's debug path. It answers everything
// from the driver and is read-only after construction.
#pragma once

#include <cstdint>

#include "host/IOHandler.h"

namespace korvel {

class IDriverContext;

class CPixordIOHandler final : public ipcapture::CIPCaptureIOBaseHandlerIf {
public:
  // Number 3 of the description.
  static constexpr uint32_t kDescriptionNumber3 = 1000;

  // `driver` must outlive the handler; its counts are copied now.
  explicit CPixordIOHandler(IDriverContext* driver);
  ~CPixordIOHandler();
  NEWORISTRA_OBJECT_SLOT0(CPixordIOHandler)
  CPixordIOHandler(const CPixordIOHandler&) = delete;
  CPixordIOHandler& operator=(const CPixordIOHandler&) = delete;

  const char* GetDriverName() override;
  uint16_t GetPort() override;
  // The driver's own texts: valid while the driver lives and keeps its
  // settings.
  const char* GetAddress() override;
  const char* GetUserName() override;
  const char* GetPassword() override;
  const ipcapture::IOHandlerDescription* GetDescription() override;
  // Formats once; the finished text reaches the driver's debug path as data
  // (a percent sign in it stays as it is), with the level unchanged.
  void DebugMessage(int32_t level, const char* format, ...) override
      __attribute__((format(printf, 3, 4)));

private:
  IDriverContext* const driver_;
  ipcapture::IOHandlerDescription description_;
};

}  // namespace korvel
