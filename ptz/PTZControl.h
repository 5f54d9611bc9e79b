// CPTZControl: what the host gets for one PTZ channel. Movement and lens
// requests go to the channel's command thread, which queues them; preset
// requests go to the channel's preset list, which asks the camera on the
// caller's thread and keeps the names in the camera's preset file. Names
// cross to the host as UTF-8.
//
// Life: a control handed to the host lives until the host deletes it (slot
// 0), also after the driver's Close. Close detaches it from its PTZ driver
// object: its command thread is stopped and destroyed and its preset list
// lets go of the preset file; every call then fails cleanly (-1 for moves,
// -18 or -23 for presets, 0 for counts). A control the host deletes while
// its driver is open leaves its PTZ driver object's table first. Controls
// never deleted are freed when the library unloads (CControlRegistry).
//
// The protocol: while the camera has named none (its comport page failed),
// each call asks again (at most once per network time-out, the host's thread
// waiting at most one time-out); a move that cannot be sent fails with -18.
// Once the protocol is known, the preset list takes its mode and capacity.
//
// The host may call a control from several threads at once; each call
// passes the control's gate, which detaching closes and waits on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "host/Ptz.h"
#include "presets/PrepositionList.h"
#include "presets/SmartPtr.h"
#include "presets/XMLPrepositionReader.h"
#include "ptz/BasePTZComm.h"
#include "ptz/IPParams.h"
#include "threading/CallGate.h"

namespace korvel {

class CPTZHandler;

class CPTZControl : public IIPPTZApiEx, public IIPParams {
public:
  // Presets a camera keeps: a fixed bank with the short protocol, the 20
  // Pelco-D presets (slots 0 to 19), and as many as the list has room for
  // while no protocol is known.
  static constexpr uint32_t kFixedSlotCapacity = 64;
  static constexpr uint32_t kPelcoDCapacity = 20;
  static constexpr uint32_t kNormalCapacity = 32;

  CPTZControl(CPTZHandler* owner, uint32_t channel);
  ~CPTZControl() override;
  NEWORISTRA_OBJECT_SLOT0(CPTZControl)
  CPTZControl(const CPTZControl&) = delete;
  CPTZControl& operator=(const CPTZControl&) = delete;

  // IIPPTZApi, in slot order.
  int32_t IsPtzSupported() override;
  int32_t StartMove(uint32_t direction, int32_t speed) override;
  int32_t StopMove() override;
  int32_t Center(int32_t a, int32_t b, int32_t c) override;
  int32_t ZoomIn(int32_t speed) override;
  int32_t ZoomOut(int32_t speed) override;
  int32_t Unzoom(int32_t a) override;
  int32_t AreaZoom(int32_t a, int32_t b, int32_t c, int32_t d) override;
  int32_t FocusNear(int32_t start) override;
  int32_t FocusFar(int32_t start) override;
  int32_t IrisOpen(int32_t start) override;
  int32_t IrisClose(int32_t start) override;
  int32_t GetCapabilities(PTZCapabilities* record) override;
  uint32_t GetPrepositionCount() override;
  int32_t GetPrepositionName(uint32_t index, char* buffer, uint32_t size) override;
  int32_t GotoPreposition(uint32_t value, const char* name) override;
  int32_t AddPreposition(const char* name) override;
  int32_t RemovePreposition(const char* name) override;
  int32_t GetCurrentPrepositionName(char* buffer, uint32_t size) override;
  // IIPPTZApiEx.
  bool QueryFeature(uint32_t value) override;

  // Takes the command thread (in every case), learns the camera's protocol,
  // starts the thread and loads the channel's presets from `presetFile`.
  // False, with the command thread stopped and destroyed, when there is none,
  // it cannot be started, or `presetFile` holds no reader.
  bool Init(TSmartPtr<CXMLPrepositionReader> presetFile,
            std::unique_ptr<CBasePTZComm> commandThread);

  // The driver's Close, in three steps for all its controls together: the
  // camera requests under way are aborted; the command thread ends; the
  // control lets go of everything (after the calls in progress have left)
  // and its calls fail from then on.
  void AbortForClose();
  void StopCommandThread();
  void Release();

  // IIPParams: the command thread's view of this control.
  uint32_t GetChannel() override { return channel_; }
  bool IsManualIris() override { return manualIris_; }
  void SetManualIris(bool manual) override { manualIris_ = manual; }
  bool IsManualFocus() override { return manualFocus_; }
  void SetManualFocus(bool manual) override { manualFocus_ = manual; }

  // The UTF-8 form of `name` with its terminating zero into `buffer`: 1, or
  // -3 (buffer untouched) when `buffer` is null or not longer than the text.
  static int32_t CopyToBuffer(const std::u16string& name, char* buffer, uint32_t size);

  // Under the registry's lock: the PTZ driver object that holds this
  // control (null once detached), and whether it is detaching it now.
  CPTZHandler* OwnerLocked() const { return owner_; }
  void SetOwnerLocked(CPTZHandler* owner) { owner_ = owner; }
  bool IsDetachingLocked() const { return detaching_; }
  void SetDetachingLocked(bool detaching) { detaching_ = detaching; }
  bool IsDetachedLocked() const { return owner_ == nullptr && !detaching_; }

private:
  // A movement or lens command's result; an accepted one leaves no preset
  // current.
  int32_t AfterMovement(int32_t result);
  // Runs a movement or lens command once a protocol is known; -18 while
  // none is (nothing could be sent).
  template <typename Command>
  int32_t Movement(Command command);
  // The camera's protocol, asked again while none is known; the preset list
  // follows a protocol learned.
  bool EnsureProtocol();
  void ConfigurePresets(int32_t protocol);

  const uint32_t channel_;
  // Guarded by the registry's lock (CControlRegistry).
  CPTZHandler* owner_;
  bool detaching_ = false;
  CCallGate gate_;
  std::unique_ptr<CBasePTZComm> commandThread_;
  CPrepositionList presets_;
  // The protocol the preset list is set up for.
  std::atomic<int32_t> presetsProtocol_{kProtocolUnknown};
  // Read and written on the command thread only.
  bool manualIris_ = false;
  bool manualFocus_ = false;
};

}  // namespace korvel
