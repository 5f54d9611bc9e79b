#include "ptz/PTZHandler.h"

#include <cstdarg>
#include <exception>
#include <utility>

#include "common/DebugMessage.h"
#include "common/FormatString.h"
#include "common/Trace.h"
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
  std::map<uint32_t, std::unique_ptr<CPTZControl>> controls;
  {
    COptexGuard table(tableLock_);
    controls.swap(controls_);
    presetFile_.Release();
  }
  // Outside the lock, since a command thread may be reporting through this
  // object right now. Every command thread stops before any control goes,
  // so that no report reaches the host while a control it knows is being
  // destroyed.
  for (auto& control : controls) {
    control.second->StopCommandThread();
  }
  controls.clear();
}

std::string CPTZHandler::GetDeviceModel() { return driver_.GetDeviceModel(); }
std::string CPTZHandler::GetAddress() { return driver_.GetAddress(); }
uint16_t CPTZHandler::GetPort() { return driver_.GetPort(); }
std::string CPTZHandler::GetUserName() { return driver_.GetUserName(); }
std::string CPTZHandler::GetPassword() { return driver_.GetPassword(); }

void CPTZHandler::Message(int32_t level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text;
  const bool formatted = TryFormatStringV(text, format, arguments);
  va_end(arguments);
  if (formatted) {
    // Passed on as text: a percent sign in it is not read as a format.
    driver_.DebugPath().Message(level, "%s", text.c_str());
  }
}

IIPPTZApiEx* CPTZHandler::FindControl(uint32_t channel) {
  COptexGuard table(tableLock_);
  const auto found = controls_.find(channel);
  return found != controls_.end() ? found->second.get() : nullptr;
}

IIPPTZApiEx* CPTZHandler::GetPTZApiEx(uint32_t channel) {
  if (channel >= deviceNumber_) {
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
    std::unique_ptr<CBasePTZComm> commandThread = MakeCommandThread();
    TSmartPtr<CXMLPrepositionReader> presetFile = PresetFile();
    auto control = std::make_unique<CPTZControl>(this, channel);
    if (!control->Init(presetFile, std::move(commandThread))) {
      return nullptr;  // Init has stopped and destroyed the command thread
    }
    std::unique_ptr<CPTZControl> surplus;
    IIPPTZApiEx* result = nullptr;
    {
      COptexGuard table(tableLock_);
      std::unique_ptr<CPTZControl>& entry = controls_[channel];
      // A debug receiver called on this thread may have asked for the channel
      // meanwhile: the first control made stays.
      if (entry != nullptr) {
        surplus = std::move(control);
      } else {
        entry = std::move(control);
      }
      result = entry.get();
    }
    return result;
  } catch (const std::exception&) {
    return nullptr;  // out of memory
  }
}

void CPTZHandler::ForgetControl(uint32_t channel, CPTZControl* control) {
  COptexGuard table(tableLock_);
  const auto found = controls_.find(channel);
  if (found != controls_.end() && found->second.get() == control) {
    found->second.release();  // the host is destroying it
    controls_.erase(found);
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
  auto reader = std::make_unique<CXMLPrepositionReader>(kPresetRootName);
  std::string fileName;
  if (!MakePresetFileName(macAddress, fileName)) {
    // Kept unopened: the presets start empty and every write fails.
    Message(kLevelFailure,
            "%s: the MAC text holds a path separator, \"..\", a control byte or a character "
            "that file names may not hold; presets are not kept",
            kOpenPresetFileName);
    return reader;
  }
  if (!reader->Open(fileName, false)) {
    Message(kLevelFailure, "%s: cannot open or create the preset file %s; presets are not kept",
            kOpenPresetFileName, CXMLSettingsAPI::PathInFolder(fileName).c_str());
  }
  return reader;
}

}  // namespace korvel
