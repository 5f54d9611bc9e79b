// The MSVC-ABI test host's objects of the capability query: the callback and
// the description with its parts, which keep what the library describes.
#pragma once

#include "HostObjects.h"

namespace msvc {

// Counts outcomes instead of keeping the last one, so a query that is answered twice can be told
// from one answered once.
class QueryCallback final : public IIPCapabilityQueryCallback, Tallied {
public:
  void Slot1() override { WrongSlot("IIPCapabilityQueryCallback slot 1"); }
  void OnQuerySucceeded() override { succeeded_.Add(); }
  void OnQueryFailed(u32 code, const char* text) override;
  u32 Succeeded() const { return succeeded_.Get(); }
  u32 Failed() const { return failed_.Get(); }

private:
  Counter succeeded_;
  Counter failed_;
};

class TextField final : public IIPTextValue, Tallied {
public:
  void SetText(const char* text) override { text_ = Text(text); }
  Text text_;
};

// The flags start at 0, so a flag set to 0 looks the same as one never set. Calls to slots 2 and 3
// are recorded as errors.
class SettingEntry final : public IIPSettingDescription, Tallied {
public:
  void SetDefault(const char* text) override { value_ = Text(text); }
  void Slot2() override { WrongSlot("IIPSettingDescription slot 2"); }
  void Slot3() override { WrongSlot("IIPSettingDescription slot 3"); }
  void SetTextFlag(u32 flag) override { textFlag_ = flag; }
  void SetName(const char* name) override { name_ = Text(name); }
  void SetReservedFlag(u32 flag) override { reservedFlag_ = flag; }
  Text value_;
  Text name_;
  u32 textFlag_ = 0;
  u32 reservedFlag_ = 0;
};

class ResolutionEntry final : public IIPResolutionDescription, Tallied {
public:
  void SetResolution(const char* name, u32 width, u32 height, u32 shortestMs) override;
  Text name_;
  u32 width_ = 0;
  u32 height_ = 0;
  u32 shortestMs_ = 0;
};

// The default is kept apart from the listed values: SetDefault neither adds to values_ nor changes
// count_.
class ValueList final : public IIPValueList, Tallied {
public:
  void SetDefault(u32 value) override { default_ = value; }
  void AddValue(u32 value) override;
  // AddValue drops whatever comes after the 64th value, so count_ never exceeds this.
  static constexpr u32 kRoom = 64;
  u32 default_ = 0;
  u32 values_[kRoom] = {};
  u32 count_ = 0;
};

// Owns its parts and deletes them with itself.
class CapabilityDescription final : public IIPCapabilityDescription, Tallied {
public:
  // These limits are counts, so the valid indexes end one below them: capability ids run from 0 to
  // 15 and address fields from 0 to 4.
  static constexpr u32 kCapabilities = 16;
  static constexpr u32 kFields = 5;
  static constexpr u32 kSettings = 10;
  static constexpr u32 kResolutions = 32;
  static constexpr u32 kLists = 4;

  CapabilityDescription();
  ~CapabilityDescription();
  void SetCapability(u32 id, u32 value) override;
  void SetModelName(const char* name) override { model_ = Text(name); }
  IIPTextValue* GetAddressField(u32 index) override;
  void Slot4() override { WrongSlot("IIPCapabilityDescription slot 4"); }
  IIPSettingDescription* GetSetting(u32 index) override;
  IIPResolutionDescription* AddResolutionEntry() override;
  void Slot7() override { WrongSlot("IIPCapabilityDescription slot 7"); }
  IIPValueList* GetValueList(u32 index) override;

  // A capability's value, or -1 when it was not set.
  i64 Capability(u32 id) const { return id < kCapabilities && set_[id] ? values_[id] : -1; }
  const Text& Model() const { return model_; }
  // Null means either an index out of range or a field the library never asked for. Unlike
  // GetAddressField, this creates nothing, so looking at the results does not change them.
  const TextField* Field(u32 index) const { return index < kFields ? fields_[index] : nullptr; }
  const SettingEntry* Setting(u32 index) const {
    return index < kSettings ? settings_[index] : nullptr;
  }
  u32 ResolutionCount() const { return resolutionCount_; }
  // Makes no range check: the caller keeps the index below ResolutionCount(), as later entries are
  // null and the array ends at 32.
  const ResolutionEntry* ResolutionAt(u32 at) const { return resolutions_[at]; }
  const ValueList* List(u32 index) const { return index < kLists ? lists_[index] : nullptr; }

private:
  // Separates a capability set to 0 from one never set: after SetCapability(3, 0), Capability(3)
  // is 0, while an id not set gives -1. The i64 result leaves room for every u32 value beside -1.
  bool set_[kCapabilities] = {};
  u32 values_[kCapabilities] = {};
  Text model_;
  // The arrays hold the concrete types, because the interfaces offer only setters and the const
  // readers above need the stored members.
  TextField* fields_[kFields] = {};
  SettingEntry* settings_[kSettings] = {};
  ResolutionEntry* resolutions_[kResolutions] = {};
  u32 resolutionCount_ = 0;
  ValueList* lists_[kLists] = {};
};

}  // namespace msvc
