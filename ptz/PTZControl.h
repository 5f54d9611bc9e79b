// CPTZControl: what the host gets for one PTZ channel. Movement and lens
// requests go to the channel's command thread, which queues them; preset
// requests go to the channel's preset list, which asks the camera on the
// caller's thread and keeps the names in the camera's preset file. Names
// cross to the host as UTF-8.
//
// A control lives until the host destroys it (slot 0) or the PTZ driver
// object does at the driver's Close, whichever comes first; one the host
// destroys leaves its PTZ driver object's table first. The host may call a
// control from several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/Ptz.h"
#include "presets/PrepositionList.h"
#include "presets/SmartPtr.h"
#include "presets/XMLPrepositionReader.h"
#include "ptz/BasePTZComm.h"
#include "ptz/IPParams.h"

namespace korvel {

class CPTZHandler;

class CPTZControl : public IIPPTZApiEx, public IIPParams {
public:
  // Presets a camera keeps: a fixed bank with the short protocol, otherwise
  // as many as the list has room for.
  static constexpr uint32_t kFixedSlotCapacity = 64;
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

  // Stops the command thread for good: nothing queued is carried out any
  // more, and nothing more is reported from it. The control stays usable as
  // an object; its commands then fail.
  void StopCommandThread();

  // IIPParams: the command thread's view of this control.
  uint32_t GetChannel() override { return channel_; }
  bool IsManualIris() override { return manualIris_; }
  void SetManualIris(bool manual) override { manualIris_ = manual; }
  bool IsManualFocus() override { return manualFocus_; }
  void SetManualFocus(bool manual) override { manualFocus_ = manual; }

  // The UTF-8 form of `name` with its terminating zero into `buffer`: 1, or
  // -3 (buffer untouched) when `buffer` is null or not longer than the text.
  static int32_t CopyToBuffer(const std::u16string& name, char* buffer, uint32_t size);

private:
  // A movement or lens command's result; an accepted one leaves no preset
  // current.
  int32_t AfterMovement(int32_t result);
  void DropCommandThread();

  CPTZHandler* const owner_;
  const uint32_t channel_;
  std::unique_ptr<CBasePTZComm> commandThread_;
  CPrepositionList presets_;
  // Read and written on the command thread only.
  bool manualIris_ = false;
  bool manualFocus_ = false;
};

}  // namespace korvel
