// CPTZHandler: the PTZ driver object. The driver makes it at Open and
// destroys it at Close; the host asks it for the control of a PTZ channel,
// made on the first request with a command thread of the camera's group and
// the camera's preset file, and the same control on every later request.
// Its IIPDeviceParams face is what the command threads read the camera's
// address and credentials from and report through.
//
// Controls: the PTZ driver object owns every control it handed out and
// destroys it when it is destroyed, unless the host destroyed the control
// first (slot 0), in which case the control has left the table already; so
// each control, and its command thread, is destroyed exactly once.
//
// The preset file is "Pixord_<MAC>.preset" in the executable's folder, one
// per camera, shared by the channels. A MAC text that could not name a plain
// file there (a path separator, "..", a control byte) gives no file: the
// controls still work, their presets start empty and every preset write
// fails with -18. No MAC text at all gives no control (as a missing file
// object always does).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/DriverContext.h"
#include "host/Ptz.h"
#include "platform/ThreadSafety.h"
#include "presets/SmartPtr.h"
#include "presets/XMLPrepositionReader.h"
#include "ptz/DeviceParams.h"
#include "threading/Optex.h"

namespace korvel {

class CBasePTZComm;
class CPTZControl;

class CPTZHandler : public IIPDeviceParams, public IIPPTZDriverEx {
public:
  static constexpr const char* kPresetRootName = "Pixord";

  // `deviceNumber`: channel indexes must lie below it.
  CPTZHandler(IDriverContext& driver, uint32_t deviceNumber);
  // Destroys the controls the host has not destroyed (their threads stop).
  ~CPTZHandler() override;
  NEWORISTRA_OBJECT_SLOT0(CPTZHandler)
  CPTZHandler(const CPTZHandler&) = delete;
  CPTZHandler& operator=(const CPTZHandler&) = delete;

  // IIPDeviceParams.
  std::string GetDeviceModel() override;
  std::string GetAddress() override;
  uint16_t GetPort() override;
  std::string GetUserName() override;
  std::string GetPassword() override;
  void Message(int32_t level, const char* format, ...) override
      __attribute__((format(printf, 3, 4)));

  // IIPPTZDriverEx (its slot 1, GetPTZApi, answers with this). Null for a
  // channel at or above the device number, a camera without PTZ (group 2), or
  // a control that could not be made; the next request tries again.
  IIPPTZApiEx* GetPTZApiEx(uint32_t channel) override;

  // Called by a control the host destroys.
  void ForgetControl(uint32_t channel, CPTZControl* control);

private:
  std::unique_ptr<CBasePTZComm> MakeCommandThread();
  // The camera's reader, opened on the first call (serialised by
  // creationLock_); empty without a MAC text.
  TSmartPtr<CXMLPrepositionReader> PresetFile();
  std::unique_ptr<CXMLPrepositionReader> OpenPresetFile();
  IIPPTZApiEx* FindControl(uint32_t channel);

  IDriverContext& driver_;
  const uint32_t deviceNumber_;
  // Held while a control is made (camera request, thread start, file), so
  // that a channel and the preset file are made once; never taken under
  // tableLock_.
  COptex creationLock_{COptex::kDefaultSpinCount};
  // Held only to read or change the table and the file pointer.
  COptex tableLock_{COptex::kDefaultSpinCount};
  std::map<uint32_t, std::unique_ptr<CPTZControl>> controls_ GUARDED_BY(tableLock_);
  TSmartPtr<CXMLPrepositionReader> presetFile_ GUARDED_BY(tableLock_);
};

}  // namespace korvel
