// CBasePTZComm: the PTZ command thread of one channel. Each pan, tilt, zoom,
// focus and iris request of the host is checked, queued and carried out in
// order on the thread "PixordIPPTZThread", so the host's call returns at
// once; what a command does on the wire is the derived class's
// (HandleCommand), which also answers the preset commands of
// IPrepositionComm on the caller's thread.
//
// Open starts the thread, Close stops it (queued commands are discarded, the
// camera request under way is aborted). While closed, every queuing
// operation gives -1 and a level 1 message.
//
// Movements: consecutive moves and stops that still wait collapse into the
// newest (only where the head was sent last matters), so a burst of moves
// never builds a backlog.
//
// A preset command waits for the commands queued before it to go out first,
// so that the camera gets them in the order the host gave them (a stop, then
// a store, stores where the camera stopped); when they have not gone out
// within kQueuedCommandsWaitTimeouts network time-outs, the preset command is
// withdrawn and fails.
//
// The camera's protocol: while none is known, EnsureProtocol asks the camera
// again, at most once per network time-out, on the command thread, and waits
// for the answer at most one time-out.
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
#include "threading/StopSignal.h"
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
    // Not a host's command: asks the camera for its protocol.
    kCommandLearnProtocol = 6,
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

  // Longest wait of a preset command for the commands queued before it, in
  // network time-outs (10 s with the default time-out).
  static constexpr uint32_t kQueuedCommandsWaitTimeouts = 2;
  // The network time-out when the owner gives none.
  static constexpr uint32_t kFallbackTimeoutMs = 5000;

  explicit CBasePTZComm(IIPDeviceParams& owner);
  ~CBasePTZComm() override;

  // 1, or -1 when the thread could not be started. Refreshes the protocol the
  // commands are built in, also when already open.
  int32_t Open();
  // Always 1. The camera request under way is aborted.
  int32_t Close();
  // The driver's Close, first step: the camera requests under way (the
  // command thread's and a preset command's) are aborted, and so is every
  // later one. Returns at once; Close then stops the thread.
  virtual void AbortForClose();

  // The protocol the commands are built in. While none is known, asks the
  // camera again (see above); the protocol known afterwards.
  int32_t EnsureProtocol();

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

  // Waits, at most kQueuedCommandsWaitTimeouts network time-outs, until the
  // commands queued so far have been carried out; true when they have. False at once while closed;
  // on the command thread itself (a debug receiver that calls back), true
  // only when no other command waits.
  bool WaitForQueuedCommands();

  // Set while the thread is being stopped: the derived class registers each
  // camera request of HandleCommand with it (CStopSignal::AbortScope).
  CStopSignal& CommandStop() { return commandStop_; }
  bool OnCommandThread() const;
  // The protocol the camera said, asking it while none is known; called on
  // the command thread for EnsureProtocol.
  virtual int32_t AskProtocol() = 0;
  // The protocol the camera said last, without asking.
  virtual int32_t DetectedProtocol() const = 0;
  // True when the camera may be asked for its protocol now: never asked, or
  // last asked a network time-out ago or longer. Claims the ask.
  bool ClaimProtocolAsk();

private:
  void HandleWorkItem(IWorkItem& item) final;
  // Posts `item` (a movement in place of a movement still waiting); on
  // refusal reports "cannot send message (number)".
  int32_t Queue(const char* logName, int32_t number, std::unique_ptr<CWorkItem> item);
  // Posts `item` with the next ticket; 0 when the queue refused it.
  uint64_t Post(std::unique_ptr<CWorkItem>& item);
  void MarkDone(uint64_t ticket);
  // Waits until the command of `ticket` and those before it are done, the
  // thread is closed, or `timeoutMs` passes; true when they are done.
  bool WaitForTicket(uint64_t ticket, uint32_t timeoutMs);
  uint32_t NetworkTimeout();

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
  // The ticket of the command being carried out.
  std::atomic<uint64_t> ticketInProgress_{0};
  // When the camera was last asked for its protocol (MonotonicMs), 0 never.
  std::atomic<uint64_t> lastProtocolAskMs_{0};
  CStopSignal commandStop_;
};

}  // namespace korvel
