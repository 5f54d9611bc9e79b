// CBasePTZComm: the PTZ command thread of one channel. Each pan, tilt, zoom,
// focus and iris request of the host is checked, queued and carried out in
// order on the thread "PixordIPPTZThread", so the host's call returns at
// once; what a command does on the wire is the derived class's
// (HandleCommand), which also answers the preset commands of
// IPrepositionComm on the caller's thread.
//
// Open starts the thread, Close stops it (queued commands are discarded, the
// one in progress is finished). While closed, every queuing operation gives
// -1 and a level 1 message.
//
// A preset command waits for the commands queued before it to go out first,
// so that the camera gets them in the order the host gave them (a stop, then
// a store, stores where the camera stopped).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "host/Ptz.h"
#include "platform/Mutex.h"
#include "presets/PrepositionComm.h"
#include "ptz/DeviceParams.h"
#include "ptz/IPParams.h"
#include "ptz/PtzCommandBuilder.h"
#include "threading/WorkItemThread.h"

namespace korvel {

class CBasePTZComm : public thread::CWorkItemThread, public IPrepositionComm {
public:
  static constexpr const char* kThreadName = "PixordIPPTZThread";
  static constexpr int32_t kHighestSpeed = 16;

  // Command types of a queued item.
  enum CommandType : uint32_t {
    kCommandStop = 0,
    kCommandMove = 1,
    kCommandLens = 2,
    kCommandAreaZoom = 3,
    kCommandCenter = 4,
    kCommandUnzoom = 5,
  };

  // One queued command; values a type does not use are 0.
  struct CWorkItem : public CWorkItemThread::IWorkItem {
    uint32_t type = kCommandStop;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    uint32_t d = 0;
    // The control that queued it; outlives the command thread.
    IIPParams* params = nullptr;
    // Its place in the order of queuing.
    uint64_t ticket = 0;
  };

  // Longest wait of a preset command for the commands queued before it.
  static constexpr uint32_t kQueuedCommandsWaitMs = 10000;

  explicit CBasePTZComm(IIPDeviceParams& owner);
  ~CBasePTZComm() override;

  // 1, or -1 when the thread could not be started. Refreshes the protocol the
  // commands are built in, also when already open.
  int32_t Open();
  // Always 1.
  int32_t Close();

  virtual bool IsPtzSupported() = 0;
  virtual int32_t GetCapabilities(PTZCapabilities* record) = 0;
  virtual int32_t GetPtzProtocol() = 0;

  // The queuing operations: 1 queued, -1 refused (not open). StartMove also
  // gives -3 for a speed outside 0 to 16, and 1 without queuing for speed 0.
  int32_t StartMove(IIPParams* params, uint32_t direction, int32_t speed);
  int32_t StopMove(IIPParams* params);
  int32_t Iris(IIPParams* params, bool open, int32_t start);
  int32_t Focus(IIPParams* params, bool nearFocus, int32_t start);
  int32_t AreaZoom(IIPParams* params, int32_t a, int32_t b, int32_t c, int32_t d);
  int32_t Unzoom(IIPParams* params, int32_t a);
  int32_t Center(IIPParams* params, int32_t a, int32_t b, int32_t c);

  // Presets the channel may keep; set by the PTZ control.
  void SetPresetCapacity(uint32_t capacity) { presetCapacity_.store(capacity); }
  uint32_t GetPresetCapacity() const { return presetCapacity_.load(); }

  // IDebugMessage: formats and passes the text on to the owner's debug path.
  void Message(int32_t level, const char* format, ...) override
      __attribute__((format(printf, 3, 4)));

protected:
  IIPDeviceParams& Owner() { return owner_; }
  const CPtzCommandBuilder& Builder() const { return builder_; }

  // Carries out one command on the command thread.
  virtual void HandleCommand(const CWorkItem& command) = 0;

  // Waits, at most kQueuedCommandsWaitMs, until the commands queued so far
  // have been carried out. Returns at once while closed, and on the command
  // thread itself (a debug receiver that calls back).
  void WaitForQueuedCommands();

private:
  void HandleWorkItem(IWorkItem& item) final;
  // Posts `item`; on refusal reports "cannot send message (number)".
  int32_t Queue(const char* logName, int32_t number, std::unique_ptr<CWorkItem> item);
  void MarkDone(uint64_t ticket);

  IIPDeviceParams& owner_;
  std::atomic<uint32_t> presetCapacity_{0};
  std::atomic<bool> opened_{false};
  CPtzCommandBuilder builder_;

  platform::Mutex progressLock_;
  platform::ConditionVariable progressChanged_;
  uint64_t nextTicket_ GUARDED_BY(progressLock_) = 0;
  uint64_t lastQueued_ GUARDED_BY(progressLock_) = 0;  // ticket of the last command queued
  uint64_t lastDone_ GUARDED_BY(progressLock_) = 0;    // ticket of the last one carried out
  std::atomic<uint32_t> workerThreadId_{0};
};

}  // namespace korvel
