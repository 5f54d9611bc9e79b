// CGroup1PTZComm: the PTZ command thread of a group 1 camera. Its PTZ head
// hangs on the camera's serial port; each command goes out as one HTTP GET of
// the serial pass-through page, in the protocol the camera's comport page
// names ("serial_device": 1 short commands, 2 Pelco-D; anything else leaves
// PTZ unavailable and nothing is sent). Movement and lens commands run on the
// command thread, each with a connection of its own; preset commands run on
// the caller's thread with a client of their own, one caller at a time (the
// preset list's lock). The comport page is asked at most once per network
// time-out while it gives no protocol.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http/HttpRequest.h"
#include "ptz/BasePTZComm.h"

namespace korvel {

class CTrace;

class CGroup1PTZComm : public CBasePTZComm {
public:
  static constexpr const char* kComportPath = "/comport.cgi?action=retrieve";
  // Every request of this object: a fixed time-out and connection limit.
  static constexpr uint32_t kRequestTimeoutMs = 5000;
  static constexpr uint32_t kConnectionLimit = 16;
  // Most of the comport answer that is read.
  static constexpr uint32_t kMaxComportAnswer = 64 * 1024;

  // Each request is traced to `trace` when given (it must outlive this object).
  explicit CGroup1PTZComm(IIPDeviceParams& owner, korvel::CTrace* trace = nullptr);
  // Stops the thread first: it calls HandleWorkItem.
  ~CGroup1PTZComm() override;

  // A protocol is known, or the camera named one when asked now
  // (EnsureProtocol).
  bool IsPtzSupported() override;
  int32_t GetCapabilities(PTZCapabilities* record) override;
  // The protocol known; while none is, asks the camera first on the calling
  // thread (unless it was asked less than a network time-out ago).
  int32_t GetPtzProtocol() override;
  // Also aborts a preset command under way, and fails every later one.
  void AbortForClose() override;

  // IPrepositionComm, on the caller's thread.
  bool SetPreposition(uint32_t slot) override;
  bool GotoPreposition(uint32_t slot, uint32_t value) override;
  bool ClearPreposition(uint32_t slot) override;

  // Sends one preset command (kPresetStore, kPresetRecall, kPresetDelete).
  // False when the protocol cannot carry it (nothing is sent), the request
  // could not be made, or the camera answered with an error status.
  bool ProcessPresetCommand(uint32_t kind, uint32_t slot);
  // Reads the camera's serial device from its comport page; a device other
  // than 0, 1 or 2 leaves the known protocol as it was.
  bool UpdatePtzProtocol();

  // The number after "serial_device" and the "=" that follows it, up to "<",
  // a line end or the end of the answer; 0 when there is none.
  static long ParseSerialDevice(const std::string& answer);

protected:
  void HandleCommand(const CWorkItem& command) override;
  int32_t AskProtocol() override;
  int32_t DetectedProtocol() const override { return detectedProtocol_.load(); }

private:
  std::unique_ptr<Web::HttpRequest> MakeRequest();
  // Brings the control's manual focus and iris flags to the values asked
  // for; a flag that goes back to automatic sends the automatic command.
  void SetFocusIris(Web::HttpRequest& request, IIPParams& params, bool manualFocus,
                    bool manualIris);
  // One flag of SetFocusIris: stores `wanted` when it differs from `manual`,
  // and going back to automatic sends `automaticPath`. False when the
  // protocol has no such command: SetFocusIris ends there.
  bool SwitchFlag(Web::HttpRequest& request, bool manual, bool wanted,
                  const std::function<void(bool)>& store, const std::string& automaticPath);
  void ReportNotSent(const char* logName, const std::string& path, int32_t status);
  bool ReadAnswer(Web::HttpRequest& request, std::string& answer);

  // Used by the preset commands only.
  korvel::CTrace* const trace_;
  Web::HttpRequest presetRequest_;
  // Written on the caller's thread; the command thread builds with the copy
  // Open took.
  std::atomic<int32_t> detectedProtocol_{kProtocolUnknown};
};

}  // namespace korvel
