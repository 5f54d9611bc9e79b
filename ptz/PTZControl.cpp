/*
 * Carries the host's PTZ calls for one channel to the command thread and the preset list. Init
 * comes first; afterwards a call that uses the command thread takes a pass of gate_, asks for the
 * protocol where it matters and reshapes the preset list when the protocol has changed. An
 * accepted movement also resets the list's current preset. Release closes the gate, waits for the
 * calls under way and only then frees the command thread, so holding a pass is what keeps
 * commandThread_ alive.
 */
#include "ptz/PTZControl.h"

#include <cstring>
#include <exception>
#include <utility>

#include "presets/TextConversion.h"
#include "ptz/ControlRegistry.h"
#include "ptz/PTZHandler.h"

namespace korvel {

namespace {

// Capability record fields the control fills itself.
constexpr size_t kCapacityField = 7;
constexpr size_t kCountField = 8;

// Runs a host call; nothing the library throws (only memory running out can)
// leaves through the host's interface.
template <typename Call>
auto NoThrow(Call call, decltype(call()) failure) -> decltype(call()) {
  try {
    return call();
  } catch (const std::exception&) {
    // Each caller supplies its own code, such as PTZ_ERR_QUEUE in Movement, so the host sees an
    // exception as an ordinary refusal.
    return failure;
  }
}

bool IsFixedSlotProtocol(int32_t protocol) { return protocol == kProtocolShort; }

// An unknown protocol gets the normal capacity, so the list has a size before the camera has
// answered; ConfigurePresets corrects it once a protocol is known.
uint32_t CapacityOf(int32_t protocol) {
  switch (protocol) {
    case kProtocolShort:
      return CPTZControl::kFixedSlotCapacity;
    case kProtocolPelcoD:
      return CPTZControl::kPelcoDCapacity;
    default:
      return CPTZControl::kNormalCapacity;
  }
}

}  // namespace

// commandThread_ stays null until Init, so a control that was only constructed refuses the calls
// that need it.
CPTZControl::CPTZControl(CPTZHandler* owner, uint32_t channel)
    : channel_(channel), owner_(owner), presets_(channel, true) {
  CControlRegistry& registry = CControlRegistry::Instance();
  platform::MutexLock guard(registry.Lock());
  registry.Add(this);
}

CPTZControl::~CPTZControl() {
  {
    // A control the host destroys leaves its PTZ driver object's table
    // before anything else goes, so that the driver's Close never sees it
    // again; one the driver's Close is detaching right now is waited for.
    CControlRegistry& registry = CControlRegistry::Instance();
    platform::MutexLock guard(registry.Lock());
    // Waiting gives up the lock, so that the detaching can finish. The condition is shared by all
    // controls, and a wake-up may be meant for another one; hence the loop.
    while (detaching_) {
      guard.Wait(registry.Detached());
    }
    if (owner_ != nullptr) {
      owner_->ForgetControlLocked(channel_, this);
      owner_ = nullptr;
    }
    // At unload TakeDetached has already taken the control out of the set; erasing a missing entry
    // does nothing.
    registry.Remove(this);
  }
  // Done without the registry lock, which other controls need while this thread stops. Aborting
  // ends the requests under way, and closing the thread releases preset commands that wait for the
  // queue, so Release is not held up at the gate by either.
  AbortForClose();
  StopCommandThread();
  Release();
  // The preset list, and with it its share of the preset file, goes last.
}

// The pointer is null before Init, after a failed Init and after Release, and the closing steps
// may run in each of these states.
void CPTZControl::AbortForClose() {
  if (commandThread_ != nullptr) {
    commandThread_->AbortForClose();
  }
}

void CPTZControl::StopCommandThread() {
  if (commandThread_ != nullptr) {
    commandThread_->Close();
  }
}

void CPTZControl::Release() {
  // The order is fixed: once the gate is closed and empty, no host call can be using the thread
  // object; the preset list then drops its pointer to it, and only after that is it freed. The
  // stop in between repeats harmlessly what the destructor has already done.
  gate_.CloseAndWait();
  presets_.Detach();
  StopCommandThread();
  commandThread_.reset();
}

void CPTZControl::ConfigurePresets(int32_t protocol) {
  const uint32_t capacity = CapacityOf(protocol);
  commandThread_->SetPresetCapacity(capacity);
  presets_.Reconfigure(IsFixedSlotProtocol(protocol), capacity);
  // Stored last: until then another call still sees a difference and configures the list itself,
  // rather than going on with the old layout.
  presetsProtocol_.store(protocol);
}

bool CPTZControl::Init(TSmartPtr<CXMLPrepositionReader> presetFile,
                       std::unique_ptr<CBasePTZComm> commandThread) {
  commandThread_ = std::move(commandThread);
  if (commandThread_ == nullptr) {
    return false;
  }
  // Asked before Open, so the list's slot mode and the capacity are settled before the thread
  // starts.
  const int32_t protocol = commandThread_->GetPtzProtocol();
  const uint32_t capacity = CapacityOf(protocol);
  presets_.SetFixedSlots(IsFixedSlotProtocol(protocol));
  commandThread_->SetPresetCapacity(capacity);
  // Open is tried first, so a missing preset file is found with the thread already running, and it
  // has to be stopped again. commandThread_ is null after a failure, which makes later calls fail
  // cleanly.
  if (commandThread_->Open() != 1 || !presetFile) {
    StopCommandThread();
    commandThread_.reset();
    return false;
  }
  presetsProtocol_.store(protocol);
  // Handed over only after every failure exit, so the list never holds a pointer to a thread
  // object freed above.
  presets_.SetCommandThread(commandThread_.get());
  presets_.SetCapacity(capacity);
  presets_.SetReader(presetFile);
  return true;
}

// Needs a pass and a non-null commandThread_, which the callers check. If the camera was silent
// during Init and names Pelco-D now, the list gets the Pelco-D capacity here, before the caller
// uses it.
bool CPTZControl::EnsureProtocol() {
  const int32_t protocol = commandThread_->EnsureProtocol();
  if (protocol != presetsProtocol_.load()) {
    ConfigurePresets(protocol);
  }
  return protocol != kProtocolUnknown;
}

// Once the head or lens is told to move, the last preset no longer describes the view. A refused
// command leaves the current preset as it was.
int32_t CPTZControl::AfterMovement(int32_t result) {
  if (result == PTZ_OK) {
    presets_.ResetCurrent();
  }
  return result;
}

template <typename Command>
int32_t CPTZControl::Movement(Command command) {
  // The pass lasts until the function returns, so Release cannot free the thread object while the
  // command is using it.
  CCallGate::Pass pass(gate_);
  if (!pass || commandThread_ == nullptr) {
    return PTZ_ERR_QUEUE;
  }
  return NoThrow(
      [&] {
        if (!EnsureProtocol()) {
          return PTZ_ERR_FAILED;  // nothing could reach the camera
        }
        return AfterMovement(command(*commandThread_));
      },
      PTZ_ERR_QUEUE);
}

int32_t CPTZControl::IsPtzSupported() {
  CCallGate::Pass pass(gate_);
  if (!pass || commandThread_ == nullptr) {
    // Zero means no here, not a PTZ_ code; a released control and a camera without a known
    // protocol look the same to the host.
    return 0;
  }
  return NoThrow([this] { return EnsureProtocol() ? 1 : 0; }, 0);
}

int32_t CPTZControl::StartMove(uint32_t direction, int32_t speed) {
  // Tested before the gate, so 17 is an argument error even on a released control, while 16 is
  // still accepted.
  if (speed < 0 || speed > CBasePTZComm::kHighestSpeed) {
    return PTZ_ERR_ARGUMENT;
  }
  if (speed == 0) {
    return AfterMovement(PTZ_OK);  // nothing to send, done all the same
  }
  return Movement([&](CBasePTZComm& thread) { return thread.StartMove(this, direction, speed); });
}

int32_t CPTZControl::StopMove() {
  return Movement([&](CBasePTZComm& thread) { return thread.StopMove(this); });
}

// Centre, unzoom and area zoom are taken and never sent on these cameras,
// whatever their protocol.
int32_t CPTZControl::Center(int32_t a, int32_t b, int32_t c) {
  // Does not go through Movement, because that would refuse the call while no protocol is known,
  // and these commands send nothing that would need one. The same holds for Unzoom and AreaZoom.
  CCallGate::Pass pass(gate_);
  if (!pass || commandThread_ == nullptr) {
    return PTZ_ERR_QUEUE;
  }
  return NoThrow([&] { return AfterMovement(commandThread_->Center(this, a, b, c)); },
                 PTZ_ERR_QUEUE);
}

// Zoom is just another direction to StartMove, with the same speed range and the same handling of
// speed 0.
int32_t CPTZControl::ZoomIn(int32_t speed) { return StartMove(kZoomTele, speed); }

int32_t CPTZControl::ZoomOut(int32_t speed) { return StartMove(kZoomWide, speed); }

int32_t CPTZControl::Unzoom(int32_t a) {
  CCallGate::Pass pass(gate_);
  if (!pass || commandThread_ == nullptr) {
    return PTZ_ERR_QUEUE;
  }
  return NoThrow([&] { return AfterMovement(commandThread_->Unzoom(this, a)); }, PTZ_ERR_QUEUE);
}

int32_t CPTZControl::AreaZoom(int32_t a, int32_t b, int32_t c, int32_t d) {
  CCallGate::Pass pass(gate_);
  if (!pass || commandThread_ == nullptr) {
    return PTZ_ERR_QUEUE;
  }
  return NoThrow([&] { return AfterMovement(commandThread_->AreaZoom(this, a, b, c, d)); },
                 PTZ_ERR_QUEUE);
}

// Focus and iris take the same path as a move, so they too need a known protocol and reset the
// current preset.
int32_t CPTZControl::FocusNear(int32_t start) {
  return Movement([&](CBasePTZComm& thread) { return thread.Focus(this, true, start); });
}

int32_t CPTZControl::FocusFar(int32_t start) {
  return Movement([&](CBasePTZComm& thread) { return thread.Focus(this, false, start); });
}

int32_t CPTZControl::IrisOpen(int32_t start) {
  return Movement([&](CBasePTZComm& thread) { return thread.Iris(this, true, start); });
}

int32_t CPTZControl::IrisClose(int32_t start) {
  return Movement([&](CBasePTZComm& thread) { return thread.Iris(this, false, start); });
}

int32_t CPTZControl::GetCapabilities(PTZCapabilities* record) {
  if (record == nullptr) {
    return PTZ_ERR_ARGUMENT;
  }
  CCallGate::Pass pass(gate_);
  if (!pass || commandThread_ == nullptr) {
    return PTZ_ERR_FAILED;
  }
  return NoThrow(
      [&] {
        // The result is ignored: without a protocol the record is still filled, with the normal
        // capacity.
        EnsureProtocol();  // the capacity follows the protocol
        const int32_t result = commandThread_->GetCapabilities(record);
        if (result == PTZ_OK) {
          // One more than the list's own capacity: a list of 20 is reported as 21.
          record->field[kCapacityField] = presets_.GetCapacity() + 1;
          record->field[kCountField] = presets_.GetPrepositionCount();
        }
        return result;
      },
      PTZ_ERR_FAILED);
}

uint32_t CPTZControl::GetPrepositionCount() {
  CCallGate::Pass pass(gate_);
  // Needs the list alone, so commandThread_ is not tested here or in the two name queries.
  return pass ? presets_.GetPrepositionCount() : 0;
}

int32_t CPTZControl::CopyToBuffer(const std::u16string& name, char* buffer, uint32_t size) {
  const std::string text = WideToUtf8(name);
  // The size counts UTF-8 bytes including the closing zero: "Gate" needs 5, and a buffer of 4 is
  // refused with nothing written. A size of 0 fails for every name.
  if (buffer == nullptr || text.size() >= size) {
    return PTZ_ERR_ARGUMENT;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return PTZ_OK;
}

int32_t CPTZControl::GetPrepositionName(uint32_t index, char* buffer, uint32_t size) {
  CCallGate::Pass pass(gate_);
  if (!pass) {
    return PTZ_ERR_PRESET;
  }
  return NoThrow(
      [&] {
        std::u16string name;
        // The list is asked first, so a name it cannot give is PTZ_ERR_PRESET even with a null
        // buffer; PTZ_ERR_ARGUMENT is about the buffer alone.
        return presets_.GetPrepositionName(index, name) ? CopyToBuffer(name, buffer, size)
                                                        : PTZ_ERR_PRESET;
      },
      PTZ_ERR_PRESET);
}

int32_t CPTZControl::GetCurrentPrepositionName(char* buffer, uint32_t size) {
  CCallGate::Pass pass(gate_);
  if (!pass) {
    return PTZ_ERR_PRESET;
  }
  return NoThrow(
      [&] {
        std::u16string name;
        return presets_.GetCurrentPrepositionName(name) ? CopyToBuffer(name, buffer, size)
                                                        : PTZ_ERR_PRESET;
      },
      PTZ_ERR_PRESET);
}

int32_t CPTZControl::GotoPreposition(uint32_t value, const char* name) {
  if (name == nullptr) {
    return PTZ_ERR_ARGUMENT;
  }
  CCallGate::Pass pass(gate_);
  if (!pass || commandThread_ == nullptr) {
    return PTZ_ERR_PRESET;
  }
  return NoThrow(
      [&] {
        // Called for its effect on the list, whose slot mode and capacity must match the protocol
        // before the name is looked up. Without a protocol the builder has no path, and the
        // command fails further down.
        EnsureProtocol();
        return presets_.GotoPreposition(Utf8ToWide(name), value) ? PTZ_OK : PTZ_ERR_PRESET;
      },
      PTZ_ERR_PRESET);
}

int32_t CPTZControl::AddPreposition(const char* name) {
  if (name == nullptr) {
    return PTZ_ERR_ARGUMENT;
  }
  CCallGate::Pass pass(gate_);
  if (!pass || commandThread_ == nullptr) {
    return PTZ_ERR_FAILED;
  }
  return NoThrow(
      [&] {
        EnsureProtocol();
        // The list's own code goes to the host unchanged, whereas going to a preset and removing
        // one reduce a bool to PTZ_OK or PTZ_ERR_PRESET.
        return presets_.AddPreposition(Utf8ToWide(name));
      },
      PTZ_ERR_FAILED);
}

int32_t CPTZControl::RemovePreposition(const char* name) {
  if (name == nullptr) {
    return PTZ_ERR_ARGUMENT;
  }
  CCallGate::Pass pass(gate_);
  if (!pass || commandThread_ == nullptr) {
    return PTZ_ERR_PRESET;
  }
  return NoThrow(
      [&] {
        EnsureProtocol();
        return presets_.RemovePreposition(Utf8ToWide(name)) ? PTZ_OK : PTZ_ERR_PRESET;
      },
      PTZ_ERR_PRESET);
}

// Touches no state, so it needs no pass and gives the same answer after Release.
bool CPTZControl::QueryFeature(uint32_t value) { return value != 0; }

}  // namespace korvel
