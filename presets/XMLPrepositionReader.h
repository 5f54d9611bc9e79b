// CXMLPrepositionReader: the preset file of one camera. It keeps the names of
// the presets of every PTZ channel, one record (name and camera slot) per
// preset, under Pixord/PtzChannelNN/PrepositionNNN, NNN being the record's
// number. One reader per camera is shared by the preset lists of all its
// channels; its lock serialises them.
//
// The file is only ever replaced whole (a save that fails leaves it as it
// was), and every change of it is made under a lock that spans drivers and
// processes (a named COptex, one per file): a ChangeLock holds it and reads
// the file again first, so that a change starts from what another driver of
// the same camera wrote. A save that fails is reported at level 1 with the
// file and the system's reason (once while the same reason lasts; a folder
// that cannot be written is reported once).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ThreadSafety.h"
#include "presets/XMLSettingsAPI.h"
#include "threading/Optex.h"

class IDebugMessage;

// One preset as the file keeps it.
struct PrepositionRecord {
  std::u16string name;
  uint32_t slot = 0;
};

// A record of a channel as it stands in the file: its number, its preset,
// and the slot's text exactly as written (so that it is written back as it
// was, "-1" staying "-1").
struct NumberedRecord {
  uint32_t number = 0;
  PrepositionRecord record;
  std::u16string slotText;
};

class CXMLPrepositionReader {
public:
  // What a file that cannot be used is renamed to, after its own name; when
  // such a copy exists, a number follows (".bad.1", ".bad.2", ...).
  static constexpr const char* kSetAsideSuffix = ".bad";
  // Copies kept at most; the newest then replaces the last one.
  static constexpr unsigned kMaxSetAsideCopies = 10;

  // The file lies in `folder` (empty: the settings folder, the executable's);
  // failures are reported to `reporter` when given (it must outlive this
  // object).
  explicit CXMLPrepositionReader(std::string rootName, std::string folder = std::string(),
                                 IDebugMessage* reporter = nullptr);
  virtual ~CXMLPrepositionReader();
  CXMLPrepositionReader(const CXMLPrepositionReader&) = delete;
  CXMLPrepositionReader& operator=(const CXMLPrepositionReader&) = delete;

  // Loads `fileName` from the folder, under the file's lock. Unless
  // `noCreate`, a file that is missing or empty is created (declaration and
  // root element), and one that cannot be used (not XML, or another root
  // element) is first renamed aside (kSetAsideSuffix, with a level 1 message
  // naming both files) and then created afresh; when it cannot be renamed it
  // is left alone and nothing is created. True when the file is open; every
  // change is then saved at once (auto-save). After a failed Open reads find
  // nothing and writes fail, until a ChangeLock opens it.
  bool Open(const std::string& fileName, bool noCreate);

  // The record at `index` of `channel`; false when it is absent, its name is
  // empty or its slot is no number.
  bool ReadPreposition(uint32_t channel, uint32_t index, PrepositionRecord& record);
  // Every record of `channel` that ReadPreposition would find, by ascending
  // number, whatever the numbers (gaps and numbers of any size included).
  std::vector<NumberedRecord> ReadChannel(uint32_t channel);
  // Writes the record (creating its elements as needed) and, with auto-save,
  // saves the file; true when both values were set and the save succeeded.
  bool WritePreposition(uint32_t channel, uint32_t index, const PrepositionRecord& record);
  // The same with the slot's text as it is to stand in the file.
  bool WritePreposition(uint32_t channel, uint32_t index, const std::u16string& name,
                        const std::u16string& slotText);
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
  // The full name of the file; empty before Open.
  std::string FilePath() const;

  // The name of the lock that spans processes for the file at `path`.
  static std::string LockName(const std::string& path);

  // Holds the file's lock (recursive: a thread may hold it more than once)
  // and, when taken, reads the file again: what another driver saved since
  // is what the next change starts from. A file that has become unusable is
  // set aside (as at Open) and the document held is written in its place by
  // the next save. The document is not read again while it holds changes
  // that a failed save could not write (they go with the next save), nor
  // when no document could be opened.
  class ChangeLock {
  public:
    explicit ChangeLock(CXMLPrepositionReader& reader);
    ~ChangeLock();
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

    // True when the document now holds what the file holds.
    bool FileRead() const { return fileRead_; }

  private:
    CXMLPrepositionReader& reader_;
    bool fileRead_ = false;
  };

private:
  int32_t LoadLocked(const std::string& fileName) REQUIRES(lock_);
  bool OpenLocked(const std::string& fileName, bool noCreate) REQUIRES(lock_);
  // Reads the file again for a ChangeLock; true when the document holds
  // what the file holds afterwards.
  bool RefreshLocked() REQUIRES(lock_);
  // Moves an unusable file aside and reports it; false when it could not be.
  bool SetAsideLocked(const std::string& fileName) REQUIRES(lock_);
  bool SaveLocked() REQUIRES(lock_);
  void ReportSaveFailure() REQUIRES(lock_);
  korvel::COptex& FileLock();

  const std::string rootName_;
  IDebugMessage* const reporter_;
  mutable korvel::COptex lock_{korvel::COptex::kDefaultSpinCount};
  CXMLSettingsAPI document_ GUARDED_BY(lock_);
  bool autoSave_ GUARDED_BY(lock_) = false;
  // The last save failed: the document holds changes the file does not.
  bool unsaved_ GUARDED_BY(lock_) = false;
  std::string fileName_ GUARDED_BY(lock_);
  // The reason of the last save failure reported; empty after a save that
  // worked.
  std::string reportedFailure_ GUARDED_BY(lock_);
  // Made by Open (it names the file), never replaced afterwards.
  std::unique_ptr<korvel::COptex> fileLock_;
};
