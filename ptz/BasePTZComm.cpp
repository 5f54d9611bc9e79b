/*
 * Turns the host's pan, tilt, zoom and lens calls into items that one thread carries out. A call
 * builds its item with MakeItem, and Queue gives it a ticket and posts it; on the thread,
 * HandleWorkItem passes it to the derived class and then marks the ticket done.
 * WaitForQueuedCommands compares the two marks, lastQueued_ and lastDone_, both guarded by
 * progressLock_. Open has to come first, and Close wakes whoever is still waiting.
 */
#include "ptz/BasePTZComm.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <utility>

#include "common/FormatString.h"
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

// Keeps the bits: -5 travels as 4294967291 and is -5 again once cast back to int32_t.
uint32_t Value(int32_t value) { return static_cast<uint32_t>(value); }

}  // namespace

CBasePTZComm::CBasePTZComm(IIPDeviceParams& owner) : owner_(owner) {}

// The derived part is gone by now, so a thread that may still reach HandleCommand has to be closed
// earlier; Close then skips Stop here.
CBasePTZComm::~CBasePTZComm() { Close(); }

int32_t CBasePTZComm::Open() {
  // Asked here rather than in the constructor, where the derived class's GetPtzProtocol cannot be
  // called yet.
  builder_.SetProtocol(GetPtzProtocol());
  if (opened_.load()) {
    return 1;
  }
  if (!Start(kThreadName)) {
    Message(kLevelFailure, "%s: unable to create thread", "korvel::CBasePTZComm::Open");
    return -1;
  }
  opened_.store(true);
  return 1;
}

int32_t CBasePTZComm::Close() {
  if (opened_.exchange(false)) {
    Stop();
  }
  {
    // A waiter tests opened_ under this lock; taking it here keeps the wake-up from falling
    // between that test and the wait.
    platform::MutexLock guard(progressLock_);
    progressChanged_.NotifyAll();  // nothing queued will be carried out any more
  }
  return 1;
}

int32_t CBasePTZComm::Queue(const char* logName, int32_t number, std::unique_ptr<CWorkItem> item) {
  uint64_t ticket = 0;
  {
    platform::MutexLock guard(progressLock_);
    ticket = ++nextTicket_;
  }
  // Written before posting, since the thread may take the item at once.
  item->ticket = ticket;
  if (PostWorkItem(item, false)) {
    platform::MutexLock guard(progressLock_);
    // Only an accepted item raises the mark; if a refused one did, a waiter could sit out the
    // whole time limit. Two callers can arrive here with 6 and then 5, and max keeps 6.
    lastQueued_ = std::max(lastQueued_, ticket);
    return 1;
  }
  item.reset();
  Message(kLevelFailure, "%s: cannot send message (%d) to thread", logName, number);
  return -1;
}

int32_t CBasePTZComm::StartMove(IIPParams* params, uint32_t direction, int32_t speed) {
  if (speed < 0 || speed > kHighestSpeed) {
    return -3;
  }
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
  // A start of 0 gives the stop code whichever direction is named.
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
  // Carried out also when the command throws (the worker drops it).
  struct Done {
    CBasePTZComm& comm;
    uint64_t ticket;
    ~Done() { comm.MarkDone(ticket); }
  } done{*this, command->ticket};
  HandleCommand(*command);
}

void CBasePTZComm::MarkDone(uint64_t ticket) {
  platform::MutexLock guard(progressLock_);
  lastDone_ = std::max(lastDone_, ticket);
  progressChanged_.NotifyAll();
}

void CBasePTZComm::WaitForQueuedCommands() {
  // A ticket is marked done only after HandleCommand returns, so a wait on the command thread
  // could be a wait for itself.
  if (platform::CurrentThreadId() == workerThreadId_.load()) {
    return;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kQueuedCommandsWaitMs);
  platform::MutexLock guard(progressLock_);
  // Fixed at the start: with lastQueued_ at 6 the wait ends once 6 is done, even if 7 has been
  // queued meanwhile. The caller is not told when the time ran out instead.
  const uint64_t target = lastQueued_;
  while (lastDone_ < target && opened_.load()) {
    if (!guard.WaitUntil(progressChanged_, deadline)) {
      return;
    }
  }
}

void CBasePTZComm::Message(int32_t level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text;
  const bool formatted = TryFormatStringV(text, format, arguments);
  va_end(arguments);
  // Text that could not be formatted is dropped without a report.
  if (formatted) {
    // Passed on as text: a percent sign in it is not read as a format.
    owner_.Message(level, "%s", text.c_str());
  }
}

}  // namespace korvel
