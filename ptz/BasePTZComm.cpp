/*
 * Turns movement and lens calls into work items that one worker thread carries out, so that those
 * calls return once their item is queued. Post gives each item a rising ticket, HandleWorkItem
 * marks it done, and WaitForTicket compares the two under progressLock_. Open has to start the
 * worker first; Close and AbortForClose end the waits early. When the protocol is not known yet,
 * it is asked for on the same worker.
 */
#include "ptz/BasePTZComm.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <utility>

#include "common/DebugMessage.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

namespace korvel {

namespace {

std::unique_ptr<CBasePTZComm::CWorkItem> MakeItem(IIPParams* params, uint32_t type, uint32_t a = 0,
                                                  uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
  auto item = std::make_unique<CBasePTZComm::CWorkItem>();
  item->type = type;
  item->a = a;
  item->b = b;
  item->c = c;
  item->d = d;
  item->params = params;
  return item;
}

// A negative number survives in the unsigned fields: -1 travels as 4294967295.
uint32_t Value(int32_t value) { return static_cast<uint32_t>(value); }

// Moves and stops: only the newest of those waiting in a row matters.
bool IsMovement(const thread::CWorkItemThread::IWorkItem& item) {
  const auto* command = dynamic_cast<const CBasePTZComm::CWorkItem*>(&item);
  return command != nullptr && (command->type == CBasePTZComm::kCommandMove ||
                                command->type == CBasePTZComm::kCommandStop);
}

}  // namespace

CBasePTZComm::CBasePTZComm(IIPDeviceParams& owner) : owner_(owner) {}

CBasePTZComm::~CBasePTZComm() { Close(); }

// The protocol is refreshed even when already open. The stop mark is cleared before the worker
// starts, because Close leaves it set and waits would end at once.
int32_t CBasePTZComm::Open() {
  builder_.SetProtocol(GetPtzProtocol());
  if (opened_.load()) {
    return 1;
  }
  commandStop_.Reset();
  if (!Start(kThreadName)) {
    Message(kLevelFailure, "%s: unable to create thread", "korvel::CBasePTZComm::Open");
    return -1;
  }
  opened_.store(true);
  return 1;
}

int32_t CBasePTZComm::Close() {
  // The exchange lets just one of several callers stop the worker. Waiters woken below find
  // opened_ false and give up; holding progressLock_ keeps the wake-up from falling between a
  // waiter's check and its wait.
  if (opened_.exchange(false)) {
    commandStop_.Set();  // the request under way ends at once
    Stop();
  }
  {
    platform::MutexLock guard(progressLock_);
    progressChanged_.NotifyAll();  // nothing queued will be carried out any more
  }
  return 1;
}

// Leaves the worker running and opened_ set, so Close still has to follow; only an Open after that
// clears the mark.
void CBasePTZComm::AbortForClose() {
  commandStop_.Set();
  platform::MutexLock guard(progressLock_);
  progressChanged_.NotifyAll();
}

uint32_t CBasePTZComm::NetworkTimeout() {
  const uint32_t timeout = owner_.GetNetworkTimeout();
  return timeout != 0 ? timeout : kFallbackTimeoutMs;
}

bool CBasePTZComm::OnCommandThread() const {
  return platform::CurrentThreadId() == workerThreadId_.load();
}

uint64_t CBasePTZComm::Post(std::unique_ptr<CWorkItem>& item) {
  // The ticket is taken and the item queued under one lock, so that tickets
  // follow the order of the queue.
  platform::MutexLock guard(progressLock_);
  const uint64_t ticket = nextTicket_ + 1;
  item->ticket = ticket;
  const bool movement = item->type == kCommandMove || item->type == kCommandStop;
  const bool posted =
      movement ? PostWorkItemReplacingLast(item, IsMovement) : PostWorkItem(item, false);
  if (!posted) {
    return 0;
  }
  // The number is used up only when the item was queued; 0 means refused. The worker cannot mark
  // the ticket done before it is recorded here, since MarkDone needs the same lock.
  nextTicket_ = ticket;
  lastQueued_ = ticket;
  return ticket;
}

int32_t CBasePTZComm::Queue(const char* logName, int32_t number, std::unique_ptr<CWorkItem> item) {
  if (Post(item) != 0) {
    return 1;
  }
  item.reset();
  Message(kLevelFailure, "%s: cannot send message (%d) to thread", logName, number);
  return -1;
}

// 0 stands for never asked, so a clock of 0 is stored as 1. With a time-out of 5000 ms, an ask at
// 20000 bars the next until 25000. Of two threads that read the same last time, the exchange lets
// one through.
bool CBasePTZComm::ClaimProtocolAsk() {
  const uint64_t now = platform::MonotonicMs();
  uint64_t last = lastProtocolAskMs_.load();
  if (last != 0 && now - last < NetworkTimeout()) {
    return false;
  }
  return lastProtocolAskMs_.compare_exchange_strong(last, now == 0 ? 1 : now);
}

int32_t CBasePTZComm::EnsureProtocol() {
  int32_t protocol = builder_.GetProtocol();
  if (protocol != kProtocolUnknown) {
    return protocol;
  }
  protocol = DetectedProtocol();
  if (protocol != kProtocolUnknown) {
    builder_.SetProtocol(protocol);
    return protocol;
  }
  // The worker must not wait for an item that only it can carry out.
  if (!opened_.load() || OnCommandThread() || !ClaimProtocolAsk()) {
    return kProtocolUnknown;
  }
  auto item = MakeItem(nullptr, kCommandLearnProtocol);
  const uint64_t ticket = Post(item);
  if (ticket != 0) {
    // The wait's result is not needed: an answer that comes too late is still stored by the
    // worker, and a later call finds it in the builder.
    WaitForTicket(ticket, NetworkTimeout());
  }
  return builder_.GetProtocol();
}

int32_t CBasePTZComm::StartMove(IIPParams* params, uint32_t direction, int32_t speed) {
  if (speed < 0 || speed > kHighestSpeed) {
    return -3;
  }
  // Nothing is queued, so a move already under way is not ended by speed 0; that takes StopMove.
  if (speed == 0) {
    return 1;
  }
  return Queue("korvel::CBasePTZComm::StartMove", 1,
               MakeItem(params, kCommandMove, direction, Value(speed)));
}

int32_t CBasePTZComm::StopMove(IIPParams* params) {
  return Queue("korvel::CBasePTZComm::StopMove", 0, MakeItem(params, kCommandStop));
}

int32_t CBasePTZComm::Iris(IIPParams* params, bool open, int32_t start) {
  // `open` does not matter when `start` is 0. Lens items do not count as movements, so a waiting
  // start is not replaced by its stop.
  const uint32_t code = start != 0 ? (open ? kLensIrisOpen : kLensIrisClose) : kLensIrisStop;
  return Queue("korvel::CBasePTZComm::Iris", 2, MakeItem(params, kCommandLens, code));
}

int32_t CBasePTZComm::Focus(IIPParams* params, bool nearFocus, int32_t start) {
  const uint32_t code = start != 0 ? (nearFocus ? kLensFocusNear : kLensFocusFar) : kLensFocusStop;
  return Queue("korvel::CBasePTZComm::Focus", 2, MakeItem(params, kCommandLens, code));
}

int32_t CBasePTZComm::AreaZoom(IIPParams* params, int32_t a, int32_t b, int32_t c, int32_t d) {
  return Queue("korvel::CBasePTZComm::AreaZoom", 3,
               MakeItem(params, kCommandAreaZoom, Value(a), Value(b), Value(c), Value(d)));
}

int32_t CBasePTZComm::Unzoom(IIPParams* params, int32_t a) {
  return Queue("korvel::CBasePTZComm::Unzoom", 5, MakeItem(params, kCommandUnzoom, Value(a)));
}

int32_t CBasePTZComm::Center(IIPParams* params, int32_t a, int32_t b, int32_t c) {
  return Queue("korvel::CBasePTZComm::Center", 4,
               MakeItem(params, kCommandCenter, Value(a), Value(b), Value(c)));
}

void CBasePTZComm::HandleWorkItem(IWorkItem& item) {
  workerThreadId_.store(platform::CurrentThreadId());
  const auto* command = dynamic_cast<const CWorkItem*>(&item);
  if (command == nullptr) {
    return;
  }
  ticketInProgress_.store(command->ticket);
  // Carried out also when the command throws (the worker drops it).
  struct Done {
    CBasePTZComm& comm;
    uint64_t ticket;
    ~Done() { comm.MarkDone(ticket); }
  } done{*this, command->ticket};
  if (command->type == kCommandLearnProtocol) {
    const int32_t protocol = AskProtocol();
    if (protocol != kProtocolUnknown) {
      builder_.SetProtocol(protocol);
    }
    return;
  }
  HandleCommand(*command);
}

// A movement replaced in the queue is never marked itself; the higher ticket covers it. If stop 6
// replaces move 5, marking 6 also releases whoever waits for 5.
void CBasePTZComm::MarkDone(uint64_t ticket) {
  platform::MutexLock guard(progressLock_);
  lastDone_ = std::max(lastDone_, ticket);
  progressChanged_.NotifyAll();
}

bool CBasePTZComm::WaitForQueuedCommands() {
  if (OnCommandThread()) {
    // It cannot wait for itself: only when nothing else waits may the
    // preset command go out now.
    platform::MutexLock guard(progressLock_);
    // While ticket 7 is carried out, a last queued ticket of 7 gives true; 8 gives false.
    return lastQueued_ <= ticketInProgress_.load();
  }
  uint64_t target = 0;
  {
    platform::MutexLock guard(progressLock_);
    // Commands queued after this point do not lengthen the wait. The lock is released first
    // because WaitForTicket takes it itself.
    target = lastQueued_;
  }
  return WaitForTicket(target, kQueuedCommandsWaitTimeouts * NetworkTimeout());
}

bool CBasePTZComm::WaitForTicket(uint64_t ticket, uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  platform::MutexLock guard(progressLock_);
  while (lastDone_ < ticket) {
    // The deadline is a fixed point in time, so wake-ups for other tickets do not extend it. The
    // ticket is compared once more on leaving, as it may have been finished just then.
    if (!opened_.load() || commandStop_.IsSet() || !guard.WaitUntil(progressChanged_, deadline)) {
      return lastDone_ >= ticket;
    }
  }
  return true;
}

void CBasePTZComm::Message(int32_t level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ForwardMessage(owner_, level, format, arguments);
  va_end(arguments);
}

}  // namespace korvel
