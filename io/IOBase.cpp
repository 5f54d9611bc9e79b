#include "io/IOBase.h"

#include <exception>
#include <memory>

#include "common/DriverContext.h"

namespace korvel {

namespace {

// The I/O object whose thread the calling thread is, while it works for it.
thread_local const CIOBase* t_workingFor = nullptr;

// The queue's key of a command: its output, or one key for every index
// without an output (all of them are ignored alike).
uint32_t CommandKey(uint32_t index, uint32_t outputs) { return index < outputs ? index : outputs; }

}  // namespace

// Marks the calling thread as one of this object's own for a scope.
class CIOBase::WorkerScope {
public:
  // Remembers the earlier mark instead of assuming null, so a scope opened inside another one
  // gives the thread back its outer owner.
  explicit WorkerScope(const CIOBase* owner) : previous_(t_workingFor) { t_workingFor = owner; }
  ~WorkerScope() { t_workingFor = previous_; }
  WorkerScope(const WorkerScope&) = delete;
  WorkerScope& operator=(const WorkerScope&) = delete;

private:
  const CIOBase* const previous_;
};

CIOBase::CIOBase(IDriverContext* driver, uint32_t pollPeriodMs)
    : driver_(driver), inputThread_(pollPeriodMs) {
  outputThread_.SetOwner(this, &CIOBase::HandleOutputCommand);
  inputThread_.SetOwner(this, &CIOBase::PollInputs);
  outputThread_.SetReporter(&driver_->DebugPath(), "korvel::CIOBase");
  inputThread_.SetReporter(&driver_->DebugPath(), "korvel::CIOBase");
}

// WriteOutput and ReadInputs are pure virtual at this level, so a thread still running here would
// have no implementation to call; derived destructors therefore stop the threads first.
CIOBase::~CIOBase() { StopThreads(); }

bool CIOBase::SetCallback(ipcapture::ICaptureIOCallback* callback) {
  if (callback == nullptr) {
    return false;
  }
  COptexGuard guard(stateLock_);
  callback_ = callback;
  return true;
}

bool CIOBase::Start() {
  if (!EnterControl()) {
    return false;
  }
  const bool started = StartThreads();
  controlLock_.Leave();
  return started;
}

bool CIOBase::Stop() {
  if (!EnterControl()) {
    return false;
  }
  const bool stopped = StopThreadsAndForget();
  controlLock_.Leave();
  return stopped;
}

uint32_t CIOBase::GetInputCount() { return driver_->GetInputCount(); }

uint32_t CIOBase::GetOutputCount() { return driver_->GetOutputCount(); }

bool CIOBase::SetOutput(uint32_t index, int32_t state) {
  if (closed_.load()) {
    return false;
  }
  const uint32_t outputs = driver_->GetOutputCount();
  return outputThread_.PushReplacing(
      std::make_unique<COutputState>(index, state),
      [outputs](const COutputState& waiting, const COutputState& newer) {
        return CommandKey(waiting.outputIndex, outputs) == CommandKey(newer.outputIndex, outputs);
      });
}

void CIOBase::AbortForClose() {
  closed_.store(true);
  SignalStop();
}

void CIOBase::SignalStop() {
  inputStop_.Set();
  outputStop_.Set();
}

bool CIOBase::EnterControl() {
  // The mark is compared with this object, so a thread working for a different CIOBase still waits
  // for the lock like an outside caller.
  if (t_workingFor == this) {
    return controlLock_.TryEnter();
  }
  controlLock_.Enter();
  return true;
}

bool CIOBase::StartThreads() {
  if (closed_.load()) {
    return false;
  }
  const uint32_t outputs = driver_->GetOutputCount();
  const uint32_t inputs = driver_->GetInputCount();
  bool started = true;
  // Before the output thread runs, so that commands queued before Start
  // find their outputs, in the state "not known": each is carried out.
  ResetStates();
  outputStop_.Reset();
  inputStop_.Reset();
  if (outputs > 0 && !outputThread_.StartQueue(kOutputThreadName)) {
    started = false;
  }
  if (inputs > 0 && !inputThread_.StartTick(kInputThreadName, true)) {
    started = false;
  }
  return started;
}

bool CIOBase::StopThreadsAndForget() {
  SignalStop();
  bool stopped = outputThread_.StopQueue();
  if (!inputThread_.StopTick(kStopTimeoutMs)) {
    stopped = false;
  }
  ResetStates();
  return stopped;
}

void CIOBase::StopThreads() {
  COptexGuard guard(controlLock_);
  SignalStop();
  inputThread_.StopTick(TTickThread<CIOBase>::kDestructionStopTimeoutMs);
  outputThread_.StopQueue();
}

void CIOBase::HandleOutputCommand(uint32_t index, int32_t state) {
  WorkerScope scope(this);
  ApplyOutput(index, state);
}

void CIOBase::ApplyOutput(uint32_t index, int32_t state) {
  {
    COptexGuard guard(stateLock_);
    const auto found = outputStates_.find(index);
    // An output whose state is not known is written whatever the command
    // (a host's state 0 too).
    if (found == outputStates_.end() ||
        (found->second != kStateUnknown && found->second == state)) {
      return;
    }
    found->second = state;
  }
  if (!WriteOutput(index, state) && !outputStop_.IsSet()) {
    ResetStates();
    ReportIoError();
  }
}

void CIOBase::PollInputs() {
  WorkerScope scope(this);
  bool read = false;
  try {
    read = ReadInputs(driver_->GetInputCount());
  } catch (const std::exception&) {
    // Out of memory while reading the answer: a failed poll.
  }
  if (!read && !inputStop_.IsSet()) {
    ResetStates();
    ReportIoError();
  }
}

void CIOBase::InputChanged(uint32_t index, int32_t state) {
  ipcapture::ICaptureIOCallback* callback = nullptr;
  {
    COptexGuard guard(stateLock_);
    const auto found = inputStates_.find(index);
    if (found == inputStates_.end() || found->second == state) {
      return;
    }
    found->second = state;
    // Copied under the lock and called after it is released, so the host can call back into this
    // object without blocking on stateLock_.
    callback = callback_;
  }
  if (callback != nullptr) {
    callback->OnInputChanged(index, state);
  }
}

void CIOBase::ResetStates() {
  const uint32_t outputs = driver_->GetOutputCount();
  const uint32_t inputs = driver_->GetInputCount();
  // The driver's counts are fetched before locking. The rebuilt keys also define which indexes
  // exist: with 2 outputs they are 0 and 1, and ApplyOutput ignores index 2.
  COptexGuard guard(stateLock_);
  outputStates_.clear();
  inputStates_.clear();
  for (uint32_t index = 0; index < outputs; ++index) {
    outputStates_.emplace_hint(outputStates_.end(), index, kStateUnknown);
  }
  for (uint32_t index = 0; index < inputs; ++index) {
    inputStates_.emplace_hint(inputStates_.end(), index, kStateUnknown);
  }
}

void CIOBase::ReportIoError() {
  ipcapture::ICaptureIOCallback* callback = nullptr;
  {
    COptexGuard guard(stateLock_);
    callback = callback_;
  }
  if (callback != nullptr) {
    callback->OnIOError();
  }
}

}  // namespace korvel
