#include "ptz/PTZControl.h"

#include <cstring>
#include <exception>
#include <utility>

#include "presets/TextConversion.h"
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
    return failure;
  }
}

}  // namespace

CPTZControl::CPTZControl(CPTZHandler* owner, uint32_t channel)
    : owner_(owner), channel_(channel), presets_(channel, true) {}

CPTZControl::~CPTZControl() {
  // A control the host destroys leaves its PTZ driver object's table before
  // anything else goes, so that the driver's Close never sees it again.
  if (owner_ != nullptr) {
    owner_->ForgetControl(channel_, this);
  }
  DropCommandThread();
  // The preset list, and with it its share of the preset file, goes last.
}

void CPTZControl::StopCommandThread() {
  if (commandThread_ != nullptr) {
    commandThread_->Close();
  }
}

void CPTZControl::DropCommandThread() {
  StopCommandThread();
  commandThread_.reset();
}

bool CPTZControl::Init(TSmartPtr<CXMLPrepositionReader> presetFile,
                       std::unique_ptr<CBasePTZComm> commandThread) {
  commandThread_ = std::move(commandThread);
  if (commandThread_ == nullptr) {
    return false;
  }
  const bool fixedSlots = commandThread_->GetPtzProtocol() == kProtocolShort;
  const uint32_t capacity = fixedSlots ? kFixedSlotCapacity : kNormalCapacity;
  presets_.SetFixedSlots(fixedSlots);
  commandThread_->SetPresetCapacity(capacity);
  if (commandThread_->Open() != 1 || !presetFile) {
    DropCommandThread();
    return false;
  }
  presets_.SetCommandThread(commandThread_.get());
  presets_.SetCapacity(capacity);
  presets_.SetReader(presetFile);
  return true;
}

int32_t CPTZControl::AfterMovement(int32_t result) {
  if (result == PTZ_OK) {
    presets_.ResetCurrent();
  }
  return result;
}

int32_t CPTZControl::IsPtzSupported() {
  return NoThrow([this] { return commandThread_->IsPtzSupported() ? 1 : 0; }, 0);
}

int32_t CPTZControl::StartMove(uint32_t direction, int32_t speed) {
  return NoThrow([&] { return AfterMovement(commandThread_->StartMove(this, direction, speed)); },
                 PTZ_ERR_QUEUE);
}

int32_t CPTZControl::StopMove() {
  return NoThrow([&] { return AfterMovement(commandThread_->StopMove(this)); }, PTZ_ERR_QUEUE);
}

int32_t CPTZControl::Center(int32_t a, int32_t b, int32_t c) {
  return NoThrow([&] { return AfterMovement(commandThread_->Center(this, a, b, c)); },
                 PTZ_ERR_QUEUE);
}

int32_t CPTZControl::ZoomIn(int32_t speed) { return StartMove(kZoomTele, speed); }

int32_t CPTZControl::ZoomOut(int32_t speed) { return StartMove(kZoomWide, speed); }

int32_t CPTZControl::Unzoom(int32_t a) {
  return NoThrow([&] { return AfterMovement(commandThread_->Unzoom(this, a)); }, PTZ_ERR_QUEUE);
}

int32_t CPTZControl::AreaZoom(int32_t a, int32_t b, int32_t c, int32_t d) {
  return NoThrow([&] { return AfterMovement(commandThread_->AreaZoom(this, a, b, c, d)); },
                 PTZ_ERR_QUEUE);
}

int32_t CPTZControl::FocusNear(int32_t start) {
  return NoThrow([&] { return AfterMovement(commandThread_->Focus(this, true, start)); },
                 PTZ_ERR_QUEUE);
}

int32_t CPTZControl::FocusFar(int32_t start) {
  return NoThrow([&] { return AfterMovement(commandThread_->Focus(this, false, start)); },
                 PTZ_ERR_QUEUE);
}

int32_t CPTZControl::IrisOpen(int32_t start) {
  return NoThrow([&] { return AfterMovement(commandThread_->Iris(this, true, start)); },
                 PTZ_ERR_QUEUE);
}

int32_t CPTZControl::IrisClose(int32_t start) {
  return NoThrow([&] { return AfterMovement(commandThread_->Iris(this, false, start)); },
                 PTZ_ERR_QUEUE);
}

int32_t CPTZControl::GetCapabilities(PTZCapabilities* record) {
  if (record == nullptr) {
    return PTZ_ERR_ARGUMENT;
  }
  return NoThrow(
      [&] {
        const int32_t result = commandThread_->GetCapabilities(record);
        if (result == PTZ_OK) {
          record->field[kCapacityField] = presets_.GetCapacity() + 1;
          record->field[kCountField] = presets_.GetPrepositionCount();
        }
        return result;
      },
      PTZ_ERR_FAILED);
}

uint32_t CPTZControl::GetPrepositionCount() { return presets_.GetPrepositionCount(); }

int32_t CPTZControl::CopyToBuffer(const std::u16string& name, char* buffer, uint32_t size) {
  const std::string text = WideToUtf8(name);
  if (buffer == nullptr || text.size() >= size) {
    return PTZ_ERR_ARGUMENT;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return PTZ_OK;
}

int32_t CPTZControl::GetPrepositionName(uint32_t index, char* buffer, uint32_t size) {
  return NoThrow(
      [&] {
        std::u16string name;
        return presets_.GetPrepositionName(index, name) ? CopyToBuffer(name, buffer, size)
                                                        : PTZ_ERR_PRESET;
      },
      PTZ_ERR_PRESET);
}

int32_t CPTZControl::GetCurrentPrepositionName(char* buffer, uint32_t size) {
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
  return NoThrow(
      [&] { return presets_.GotoPreposition(Utf8ToWide(name), value) ? PTZ_OK : PTZ_ERR_PRESET; },
      PTZ_ERR_PRESET);
}

int32_t CPTZControl::AddPreposition(const char* name) {
  if (name == nullptr) {
    return PTZ_ERR_ARGUMENT;
  }
  return NoThrow([&] { return presets_.AddPreposition(Utf8ToWide(name)); }, PTZ_ERR_FAILED);
}

int32_t CPTZControl::RemovePreposition(const char* name) {
  if (name == nullptr) {
    return PTZ_ERR_ARGUMENT;
  }
  return NoThrow(
      [&] { return presets_.RemovePreposition(Utf8ToWide(name)) ? PTZ_OK : PTZ_ERR_PRESET; },
      PTZ_ERR_PRESET);
}

bool CPTZControl::QueryFeature(uint32_t value) { return value != 0; }

}  // namespace korvel
