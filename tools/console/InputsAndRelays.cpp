/*
 * Keeps a copy of one camera's inputs and relay commands, so that drawing the page asks the driver
 * nothing. Start sizes both lists before it hands this object to the driver; after that the
 * driver's callbacks fill the inputs and SetRelay fills the relays. One mutex guards the lists,
 * the error figures and the driver pointer, and it is let go before the change signal is bumped
 * and before the driver is started or stopped.
 */
#include "InputsAndRelays.h"

#include "IoWatch.h"

InputsAndRelays::~InputsAndRelays() { Stop(); }

bool InputsAndRelays::Start(korvel::ipcapture::ICaptureIOApi* io) {
  if (io == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_.assign(io->GetInputCount(), 0);
    told_.assign(io->GetOutputCount(), 0);
  }
  // Called without the mutex, because a callback may come before Start returns and needs it. io_
  // is still null here, so SetRelay refuses until both calls have succeeded.
  if (!io->SetCallback(this) || !io->Start()) {
    io->Stop();
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  io_ = io;
  return true;
}

void InputsAndRelays::Stop() {
  korvel::ipcapture::ICaptureIOApi* io = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    io = io_;
    io_ = nullptr;
  }
  // Outside the mutex, so that a callback still running on a driver thread can take it and finish.
  if (io != nullptr) io->Stop();
}

bool InputsAndRelays::SetRelay(uint32_t index, bool on) {
  const int32_t state = on ? 2 : 1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (io_ == nullptr || index >= told_.size() || !io_->SetOutput(index, state)) return false;
    told_[index] = state;
  }
  changes_.Bump();
  return true;
}

void InputsAndRelays::OnInputChanged(uint32_t index, int32_t state) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= inputs_.size()) return;
    inputs_[index] = state;
  }
  changes_.Bump();
}

void InputsAndRelays::OnIOError() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The driver forgets every state; it reports each input again once the
    // camera answers.
    inputs_.assign(inputs_.size(), 0);
    ++errors_;
    lastError_ = TimeStamp();
  }
  changes_.Bump();
}

void InputsAndRelays::WriteJson(JsonWriter& json) const {
  std::lock_guard<std::mutex> lock(mutex_);
  json.Key("inputs").BeginArray();
  for (size_t index = 0; index < inputs_.size(); ++index) {
    json.BeginObject();
    json.Key("index").Number(static_cast<uint64_t>(index));
    json.Key("state").Number(static_cast<uint64_t>(inputs_[index]));
    json.Key("meaning").Text(StateName(inputs_[index]));
    json.EndObject();
  }
  json.EndArray();
  json.Key("relays").BeginArray();
  for (size_t index = 0; index < told_.size(); ++index) {
    json.BeginObject();
    json.Key("index").Number(static_cast<uint64_t>(index));
    json.Key("told").Number(static_cast<uint64_t>(told_[index]));
    json.EndObject();
  }
  json.EndArray();
  json.Key("ioErrors").Number(errors_);
  json.Key("lastIOError");
  if (lastError_.empty()) {
    json.Null();
  } else {
    json.Text(lastError_);
  }
}
