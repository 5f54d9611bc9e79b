// CXMLPrepositionReader: the preset file of one camera. It keeps the names of
// the presets of every PTZ channel, one record (name and camera slot) per
// preset, under Pixord/PtzChannelNN/PrepositionNNN. One reader per camera is
// shared by the preset lists of all its channels; its lock serialises them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ThreadSafety.h"
#include "presets/XMLSettingsAPI.h"
#include "threading/Optex.h"

// One preset as the file keeps it.
struct PrepositionRecord {
  std::u16string name;
  uint32_t slot = 0;
};

class CXMLPrepositionReader {
public:
  // What a file that cannot be used is renamed to, after its own name.
  static constexpr const char* kSetAsideSuffix = ".bad";

  explicit CXMLPrepositionReader(std::string rootName);
  virtual ~CXMLPrepositionReader();
  CXMLPrepositionReader(const CXMLPrepositionReader&) = delete;
  CXMLPrepositionReader& operator=(const CXMLPrepositionReader&) = delete;

  // Loads `fileName` from the settings folder. Unless `noCreate`, a file that
  // is missing or empty is created (declaration and root element), and one
  // that cannot be used (not XML, or another root element) is first renamed
  // to its name plus ".bad" and then created afresh; when it cannot be renamed
  // it is left alone and nothing is created. True when the file is open;
  // every change is then saved at once (auto-save). After a failed Open reads
  // find nothing and writes fail.
  bool Open(const std::string& fileName, bool noCreate);

  // The record at `index` of `channel`; false when it is absent, its name is
  // empty or its slot is no number.
  bool ReadPreposition(uint32_t channel, uint32_t index, PrepositionRecord& record);
  // Writes the record (creating its elements as needed) and, with auto-save,
  // saves the file; true when both values were set and the save succeeded.
  bool WritePreposition(uint32_t channel, uint32_t index, const PrepositionRecord& record);
  // Removes every record of `channel` (saved with auto-save).
  void ClearChannel(uint32_t channel);
  // Switches auto-save; switching it on saves the file once. False only when
  // that save failed.
  bool SetAutoSave(bool on);

  // "Pixord/PtzChannel01" for channel 0: the channel index plus 1, at least
  // two digits.
  std::string ChannelPath(uint32_t channel) const;
  // ChannelPath plus "/Preposition000" for index 0: at least three digits.
  std::string RecordPath(uint32_t channel, uint32_t index) const;

private:
  int32_t LoadLocked(const std::string& fileName) REQUIRES(lock_);

  const std::string rootName_;
  korvel::COptex lock_{korvel::COptex::kDefaultSpinCount};
  CXMLSettingsAPI document_ GUARDED_BY(lock_);
  bool autoSave_ GUARDED_BY(lock_) = false;
};
