/*
 * Stores what the library reports during a capability query. The description creates most parts
 * when they are first asked for, keeps them in fixed arrays and deletes them with itself; the
 * library fills them through their interfaces. Requests beyond an array's room get null or are
 * dropped, and a failed query is counted and printed.
 */
#include "CapabilityObjects.h"

namespace msvc {

void QueryCallback::OnQueryFailed(u32 code, const char* text) {
  failed_.Add();
  Print(Text("capability query failed, code ").AddNumber(code).Add(": ").Add(text).Get());
}

void ResolutionEntry::SetResolution(const char* name, u32 width, u32 height, u32 shortestMs) {
  name_ = Text(name);
  width_ = width;
  height_ = height;
  shortestMs_ = shortestMs;
}

void ValueList::AddValue(u32 value) {
  if (count_ < kRoom) values_[count_++] = value;
}

CapabilityDescription::CapabilityDescription() = default;

// Entries that were never requested are still null, and deleting null does nothing.
CapabilityDescription::~CapabilityDescription() {
  // Each part through its slot 0.
  for (IIPTextValue* field : fields_) delete field;
  for (IIPSettingDescription* setting : settings_) delete setting;
  for (IIPResolutionDescription* resolution : resolutions_) delete resolution;
  for (IIPValueList* list : lists_) delete list;
}

void CapabilityDescription::SetCapability(u32 id, u32 value) {
  // Ids 16 and up are recorded as a wrong call instead of being written past the arrays.
  if (id >= kCapabilities) {
    WrongSlot("SetCapability with an unknown capability");
    return;
  }
  set_[id] = true;
  values_[id] = value;
}

IIPTextValue* CapabilityDescription::GetAddressField(u32 index) {
  if (index >= kFields) return nullptr;
  if (fields_[index] == nullptr) fields_[index] = new TextField();
  return fields_[index];
}

IIPSettingDescription* CapabilityDescription::GetSetting(u32 index) {
  if (index >= kSettings) return nullptr;
  if (settings_[index] == nullptr) settings_[index] = new SettingEntry();
  return settings_[index];
}

// Entries fill from index 0 without gaps, and the count rises only once the entry is stored. The
// 33rd request returns null.
IIPResolutionDescription* CapabilityDescription::AddResolutionEntry() {
  if (resolutionCount_ >= kResolutions) return nullptr;
  resolutions_[resolutionCount_] = new ResolutionEntry();
  return resolutions_[resolutionCount_++];
}

IIPValueList* CapabilityDescription::GetValueList(u32 index) {
  if (index >= kLists) return nullptr;
  if (lists_[index] == nullptr) lists_[index] = new ValueList();
  return lists_[index];
}

}  // namespace msvc
