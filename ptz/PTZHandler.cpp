#include "ptz/PTZHandler.h"

#include <cstdarg>
#include <exception>
#include <utility>

#include "common/DebugMessage.h"
#include "common/Trace.h"
#include "ptz/ControlRegistry.h"
#include "ptz/Group1PTZComm.h"
#include "ptz/PTZControl.h"
#include "ptz/PresetFileName.h"

namespace korvel {

namespace {

constexpr const char* kOpenPresetFileName = "korvel::CPTZHandler::OpenPresetFile";
constexpr uint32_t kPtzCameraGroup = 1;

}  // namespace

CPTZHandler::CPTZHandler(IDriverContext& driver, uint32_t deviceNumber)
    : driver_(driver), deviceNumber_(deviceNumber) {}

CPTZHandler::~CPTZHandler() {
  AbortForClose();
  StopCommandThreads();
  // Every command thread has stopped before any control lets go of
  // anything, so that no report reaches the host meanwhile.
  for (CPTZControl* control : detaching_) {
    control->Release();
  }
  {
    CControlRegistry& registry = CControlRegistry::Instance();
    platform::MutexLock guard(registry.Lock());
    for (CPTZControl* control : detaching_) {
      control->SetOwnerLocked(nullptr);
      control->SetDetachingLocked(false);
    }
  }
  CControlRegistry::Instance().Detached().NotifyAll();
  detaching_.clear();
  COptexGuard table(tableLock_);
  presetFile_.Release();
}

void CPTZHandler::TakeControlsForClose() {
  // Each control is marked, so that a host deleting it now waits until it
  // is detached; from then on it is the host's alone.
  CControlRegistry& registry = CControlRegistry::Instance();
  platform::MutexLock guard(registry.Lock());
  for (const auto& entry : controls_) {
    entry.second->SetDetachingLocked(true);
    detaching_.push_back(entry.second);
  }
  controls_.clear();
}

void CPTZHandler::AbortForClose() {
  closing_.store(true);
  TakeControlsForClose();
  // Outside the locks, since a command thread may be reporting through this
  // object right now.
  for (CPTZControl* control : detaching_) {
    control->AbortForClose();
  }
}

void CPTZHandler::StopCommandThreads() {
  for (CPTZControl* control : detaching_) {
    control->StopCommandThread();
  }
}

std::string CPTZHandler::GetDeviceModel() { return driver_.GetDeviceModel(); }
std::string CPTZHandler::GetAddress() { return driver_.GetAddress(); }
uint16_t CPTZHandler::GetPort() { return driver_.GetPort(); }
std::string CPTZHandler::GetUserName() { return driver_.GetUserName(); }
std::string CPTZHandler::GetPassword() { return driver_.GetPassword(); }
uint32_t CPTZHandler::GetNetworkTimeout() { return driver_.GetNetworkTimeout(); }

void CPTZHandler::Message(int32_t level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ForwardMessage(driver_.DebugPath(), level, format, arguments);
  va_end(arguments);
}

IIPPTZApiEx* CPTZHandler::FindControl(uint32_t channel) {
  CControlRegistry& registry = CControlRegistry::Instance();
  platform::MutexLock guard(registry.Lock());
  const auto found = controls_.find(channel);
  return found != controls_.end() ? found->second : nullptr;
}

IIPPTZApiEx* CPTZHandler::GetPTZApiEx(uint32_t channel) {
  if (channel >= deviceNumber_ || closing_.load()) {
    return nullptr;
  }
  try {
    if (IIPPTZApiEx* control = FindControl(channel)) {
      return control;
    }
    if (driver_.GetCameraGroup() != kPtzCameraGroup) {
      return nullptr;  // only group 1 cameras have PTZ
    }
    COptexGuard creation(creationLock_);
    if (IIPPTZApiEx* control = FindControl(channel)) {
      return control;  // made while this request waited
    }
    if (closing_.load()) {
      return nullptr;
    }
    std::unique_ptr<CBasePTZComm> commandThread = MakeCommandThread();
    TSmartPtr<CXMLPrepositionReader> presetFile = PresetFile();
    auto control = std::make_unique<CPTZControl>(this, channel);
    if (!control->Init(presetFile, std::move(commandThread))) {
      return nullptr;  // Init has stopped and destroyed the command thread
    }
    std::unique_ptr<CPTZControl> surplus;
    IIPPTZApiEx* result = nullptr;
    {
      CControlRegistry& registry = CControlRegistry::Instance();
      platform::MutexLock guard(registry.Lock());
      CPTZControl*& entry = controls_[channel];
      // A debug receiver called on this thread may have asked for the channel
      // meanwhile: the first control made stays.
      if (entry != nullptr) {
        surplus = std::move(control);
      } else {
        entry = control.release();  // the host's from now on
      }
      result = entry;
    }
    return result;
  } catch (const std::exception&) {
    return nullptr;  // out of memory
  }
}

void CPTZHandler::ForgetControlLocked(uint32_t channel, CPTZControl* control) {
  const auto found = controls_.find(channel);
  if (found != controls_.end() && found->second == control) {
    controls_.erase(found);  // the host is destroying it
  }
}

std::unique_ptr<CBasePTZComm> CPTZHandler::MakeCommandThread() {
  return std::make_unique<CGroup1PTZComm>(*this, &driver_.TracePath());
}

TSmartPtr<CXMLPrepositionReader> CPTZHandler::PresetFile() {
  {
    COptexGuard table(tableLock_);
    if (presetFile_) {
      return presetFile_;
    }
  }
  std::unique_ptr<CXMLPrepositionReader> reader = OpenPresetFile();
  COptexGuard table(tableLock_);
  presetFile_.Release();
  presetFile_.Attach(reader);
  return presetFile_;
}

std::unique_ptr<CXMLPrepositionReader> CPTZHandler::OpenPresetFile() {
  const std::string macAddress = driver_.GetMacAddress();
  if (macAddress.empty()) {
    return nullptr;
  }
  auto reader = std::make_unique<CXMLPrepositionReader>(kPresetRootName, driver_.GetPresetFolder(),
                                                        &driver_.DebugPath());
  std::string fileName;
  if (!MakePresetFileName(macAddress, fileName)) {
    // Kept unopened: the presets start empty and every write fails.
    Message(kLevelFailure,
            "%s: the MAC text holds a path separator, \"..\", a control byte or a character "
            "that file names may not hold; presets are not kept",
            kOpenPresetFileName);
    return reader;
  }
  // A file that cannot be opened or made is reported by the reader, with
  // the system's reason.
  reader->Open(fileName, false);
  return reader;
}

}  // namespace korvel
