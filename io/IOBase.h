// CIOBase: the camera-independent half of the digital I/O object that the
// host drives as ICaptureIOApi. It keeps the last known state of every input
// and output, polls the inputs on the "Digital Input thread" and reports each
// change to the host's callback, and carries the host's output commands to
// the camera on the "Digital Output thread", so that SetOutput returns at
// once. The derived class says how one output is written and how all inputs
// are read (WriteOutput, ReadInputs).
//
// States: 0 not known (at start and after a reset), 1 the camera's value 0,
// 2 the camera's value 1. Start writes nothing to the camera: an output's
// state is not known until the host sets it, so the host's first command for
// each output always reaches the camera. After a failed camera access every
// state is 0 again, so the next poll reports every input and the next command
// for any output is written, whatever was written before.
//
// Commands: only the newest command for an output waits; a newer one
// replaces it in the queue. So the queue holds at most one command per
// output, the camera ends in the state the host asked for last, and a slow
// relay page never builds a backlog.
//
// Threads: the host's callback is called from either thread, with no lock of
// this object held, so it may call SetOutput, Start or Stop. Stop on one of
// this object's own threads returns false; that thread then ends by itself
// after its current work. No lock is held while the camera is asked; a stop
// aborts the camera request under way (the derived class registers each with
// the thread's stop signal), so that it never waits for a camera that hangs
// or trickles. A request cut short by a stop is no I/O error.
//
// The driver's Close ends the object for good (AbortForClose, then
// StopThreads): from then on Start and SetOutput are refused. The most
// derived class calls StopThreads in its own destructor, before anything the
// threads use is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "host/DigitalIO.h"
#include "platform/ThreadSafety.h"
#include "threading/Optex.h"
#include "threading/StopSignal.h"
#include "threading/TOutputHandler.h"
#include "threading/TTickThread.h"

namespace korvel {

class IDriverContext;

class CIOBase : public ipcapture::ICaptureIOApi {
public:
  static constexpr const char* kInputThreadName = "Digital Input thread";
  static constexpr const char* kOutputThreadName = "Digital Output thread";
  // How long Stop waits for each thread.
  static constexpr uint32_t kStopTimeoutMs = 5000;

  static constexpr int32_t kStateUnknown = 0;
  static constexpr int32_t kStateLow = 1;   // the camera's value 0
  static constexpr int32_t kStateHigh = 2;  // the camera's value 1

  // `driver` gives the counts (and the derived class the camera's address);
  // it must outlive this object. `pollPeriodMs` is the pause after each poll.
  CIOBase(IDriverContext* driver, uint32_t pollPeriodMs);
  virtual ~CIOBase();
  NEWORISTRA_OBJECT_SLOT0(CIOBase)
  CIOBase(const CIOBase&) = delete;
  CIOBase& operator=(const CIOBase&) = delete;

  // ICaptureIOApi, in slot order.
  // False for null (nothing changes).
  bool SetCallback(ipcapture::ICaptureIOCallback* callback) override;
  // Starts the output thread when there are outputs and the input thread
  // when there are inputs (the first poll at once); nothing is written to
  // the outputs. True when every thread that had to start did; false after
  // the driver's Close.
  bool Start() override;
  // Stops both threads (commands still queued are dropped) and forgets every
  // state. False on one of this object's own threads, or when a thread could
  // not be stopped.
  bool Stop() override;
  uint32_t GetInputCount() override;
  uint32_t GetOutputCount() override;
  // Queues the command, in place of one for the same output still waiting;
  // true when it was queued (also before Start), false after Stop and after
  // the driver's Close. The index is checked only when the command is
  // applied: one without an output is ignored then.
  bool SetOutput(uint32_t index, int32_t state) override;

  // The driver's Close, first step: Start and SetOutput are refused from now
  // on, and the camera requests under way are aborted. Returns at once; any
  // thread may call it.
  void AbortForClose();
  // Stops the input thread, then the output thread (its queued commands are
  // dropped), aborting what they wait for. For the driver's Close and the
  // destructor of the most derived class.
  void StopThreads();

protected:
  // Applies one queued command on the output thread: only a change of the
  // recorded state is written; a failed write resets every state and tells
  // the host OnIOError.
  virtual void ApplyOutput(uint32_t index, int32_t state);
  // Writes one output to the camera (output thread); true on success.
  virtual bool WriteOutput(uint32_t index, int32_t state) = 0;
  // Reads inputs 0 to count - 1 from the camera (input thread) and calls
  // InputChanged for each input it could read; false when the camera could
  // not be asked.
  virtual bool ReadInputs(uint32_t count) = 0;

  // Records a freshly read input state and reports it when it changed.
  void InputChanged(uint32_t index, int32_t state);
  // The input thread's tick: one poll; a failed one resets every state and
  // tells the host OnIOError.
  void PollInputs();
  // Forgets every state: each input and output is 0 (not known) again.
  void ResetStates();

  IDriverContext& Driver() const { return *driver_; }
  // Set while each thread is being stopped: the derived class registers the
  // camera request of WriteOutput (output thread) and ReadInputs (input
  // thread) with it (CStopSignal::AbortScope).
  CStopSignal& OutputStop() { return outputStop_; }
  CStopSignal& InputStop() { return inputStop_; }

private:
  class WorkerScope;

  // Takes the control lock. On one of this object's own threads it only
  // tries: the thread that holds it may be waiting for this very thread.
  bool EnterControl() TRY_ACQUIRE(true, controlLock_);
  bool StartThreads() REQUIRES(controlLock_);
  bool StopThreadsAndForget() REQUIRES(controlLock_);
  // Sets both stop signals: what the threads wait on the camera for ends.
  void SignalStop();
  // The output thread's entry for each queued command.
  void HandleOutputCommand(uint32_t index, int32_t state);
  void ReportIoError();

  IDriverContext* const driver_;
  // Set by AbortForClose, never cleared.
  std::atomic<bool> closed_{false};
  CStopSignal outputStop_;
  CStopSignal inputStop_;
  TOutputHandler<CIOBase> outputThread_;
  TTickThread<CIOBase> inputThread_;
  // Start, Stop and StopThreads one at a time: each of them starts or joins
  // the threads.
  COptex controlLock_{COptex::kDefaultSpinCount};
  // The callback and the states, touched by the host's thread and both
  // workers; never held while the camera is asked or the host is called.
  COptex stateLock_{COptex::kDefaultSpinCount};
  ipcapture::ICaptureIOCallback* callback_ GUARDED_BY(stateLock_) = nullptr;
  std::map<uint32_t, int32_t> inputStates_ GUARDED_BY(stateLock_);
  std::map<uint32_t, int32_t> outputStates_ GUARDED_BY(stateLock_);
};

}  // namespace korvel
