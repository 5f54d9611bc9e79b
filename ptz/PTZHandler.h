// CPTZHandler: the PTZ driver object. The driver makes it at Open and
// destroys it at Close; the host asks it for the control of a PTZ channel,
// made on the first request with a command thread of the camera's group and
// the camera's preset file, and the same control on every later request.
// Its IIPDeviceParams face is what the command threads read the camera's
// address and credentials from and report through.
//
// Controls: a control handed out lives until the host deletes it (slot 0).
// The driver's Close (AbortForClose, StopCommandThreads, then the
// destructor) detaches every control it still holds: each control's command
// thread ends and is destroyed, and it lets go of the preset file; the
// control itself stays a valid object whose calls fail, until the host
// deletes it or the library unloads (CControlRegistry). Each control dies
// exactly once, whichever side ends first.
//
// The preset file is "Pixord_<MAC>.preset" in the preset folder (the
// executable's, or the one the integrator named, IDriverContext), one per
// camera, shared by the channels. A MAC text that could not name a plain
// file there (a path separator, "..", a control byte) gives no file: the
// controls still work, their presets start empty and every preset write
// fails with -18. No MAC text at all gives no control (as a missing file
// object always does).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
  // Detaches the controls the host has not destroyed (their threads stop).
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
  uint32_t GetNetworkTimeout() override;
  void Message(int32_t level, const char* format, ...) override
      __attribute__((format(printf, 3, 4)));

  // IIPPTZDriverEx (its slot 1, GetPTZApi, answers with this). Null for a
  // channel at or above the device number, a camera without PTZ (group 2), a
  // control that could not be made (the next request tries again), and once
  // the driver's Close has begun.
  IIPPTZApiEx* GetPTZApiEx(uint32_t channel) override;

  // The driver's Close, first step: no control is made any more, and every
  // control's camera requests under way are aborted. Returns at once.
  void AbortForClose();
  // Second step: every control's command thread has ended.
  void StopCommandThreads();

  // Called, under the registry's lock, by a control the host destroys.
  void ForgetControlLocked(uint32_t channel, CPTZControl* control);

private:
  std::unique_ptr<CBasePTZComm> MakeCommandThread();
  // The camera's reader, opened on the first call (serialised by
  // creationLock_); empty without a MAC text.
  TSmartPtr<CXMLPrepositionReader> PresetFile();
  std::unique_ptr<CXMLPrepositionReader> OpenPresetFile();
  IIPPTZApiEx* FindControl(uint32_t channel);
  // Moves the controls of the table to detaching_, each marked as being
  // detached.
  void TakeControlsForClose();

  IDriverContext& driver_;
  const uint32_t deviceNumber_;
  std::atomic<bool> closing_{false};
  // Held while a control is made (camera request, thread start, file), so
  // that a channel and the preset file are made once; never taken under
  // tableLock_ or the registry's lock.
  COptex creationLock_{COptex::kDefaultSpinCount};
  // Held only to read or change the file pointer.
  COptex tableLock_{COptex::kDefaultSpinCount};
  // The controls handed out and not destroyed, under the registry's lock
  // (CControlRegistry), not owned.
  std::map<uint32_t, CPTZControl*> controls_;
  // The controls the driver's Close detaches; used by the closing thread
  // only.
  std::vector<CPTZControl*> detaching_;
  TSmartPtr<CXMLPrepositionReader> presetFile_ GUARDED_BY(tableLock_);
};

}  // namespace korvel
