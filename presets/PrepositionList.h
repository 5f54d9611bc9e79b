// CPrepositionList: the named presets of one PTZ channel. The camera keeps a
// preset as a numbered slot; the list gives each slot the host's name, keeps
// the names in the preset file, and turns the host's requests into the
// camera's store, recall and delete commands (IPrepositionComm).
//
// Normal mode: only the presets the host stored are listed, in the order they
// were stored, each in the lowest free slot. Fixed-slot mode (a camera with a
// fixed bank of slots): every slot is always listed, a free one under a
// placeholder name, and the host stores a preset by recalling a slot and then
// naming it.
//
// The file: each preset is a record with a number of its own (PrepositionNNN)
// and is always written back under that number; a new preset takes a number
// no other record of the channel uses. Every record the file holds is listed
// (normal mode), also records that share a slot or whose slot the camera's
// protocol cannot reach (at or above the capacity): such a preset cannot be
// recalled (a level 1 message says why) but can be removed, and a slot held
// by any record is never given to a new preset. Before each change the list
// reads the channel's records from the file again under the file's lock
// (CXMLPrepositionReader::ChangeLock), so that the presets another driver of
// the same camera stored, and the slots they hold, are seen before a slot is
// chosen or the file written. While the file cannot be read or written (no
// file could be made, a save failed), the list keeps what it holds: a preset
// the file refused stays in the list and the camera, and the next save that
// works writes it.
//
// The current preset is the one the camera was last sent to or stored. A
// movement clears it (normal mode); a recall or store that a movement
// overtook while it was under way does not make its preset current, so the
// current preset is always where the head was last sent.
//
// The host's index i means the preset at position i. Operations run on the
// calling thread. Those that change presets hold the command lock for their
// whole run, camera request included, so they happen one at a time; the
// list's state has a lock of its own that is held only while it is read or
// changed, never while the camera, the file or a debug message is called.
// So a host's debug receiver (or another thread it waits for) may read the
// list, or move the camera, while a preset command reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ThreadSafety.h"
#include "presets/PrepositionComm.h"
#include "presets/SmartPtr.h"
#include "presets/XMLPrepositionReader.h"
#include "threading/Optex.h"

namespace korvel {

class CPrepositionList {
public:
  // Result codes of AddPreposition (the PTZ control's).
  static constexpr int32_t kAdded = 1;
  static constexpr int32_t kInvalidName = -3;
  static constexpr int32_t kFailed = -18;
  static constexpr int32_t kNoRoom = -26;

  // With `writeThrough` every change goes to the preset file.
  CPrepositionList(uint32_t channel, bool writeThrough);
  ~CPrepositionList();
  CPrepositionList(const CPrepositionList&) = delete;
  CPrepositionList& operator=(const CPrepositionList&) = delete;

  // Set by the PTZ control before SetReader. The capacity is the number of
  // slots the camera's protocol reaches (slots 0 to capacity - 1).
  void SetCommandThread(IPrepositionComm* commandThread);
  void SetCapacity(uint32_t capacity);
  void SetFixedSlots(bool fixedSlots);
  uint32_t GetCapacity() const;

  // Shares `file` and loads the channel's presets from it; false when `file`
  // holds no reader (the list is then empty).
  bool SetReader(TSmartPtr<CXMLPrepositionReader> file);
  // The camera's protocol became known: the list takes its mode and capacity
  // and loads the channel's presets again.
  void Reconfigure(bool fixedSlots, uint32_t capacity);
  // Lets go of the file and the command thread: every later request fails
  // (the driver's Close).
  void Detach();

  // Fixed-slot mode: the capacity; otherwise the number of presets.
  uint32_t GetPrepositionCount();
  bool GetPrepositionName(uint32_t index, std::u16string& name);
  // Sends the camera to the preset of that name (the one in the lowest slot
  // when names repeat). The current preset is not sent again. False for a
  // preset whose slot the protocol cannot reach (with a level 1 message).
  bool GotoPreposition(const std::u16string& name, uint32_t value);
  // Stores the camera's position under `name`, or renames the current preset
  // (the one last recalled or stored). 1, -3 (invalid name), -18 (not
  // possible now, or the camera or the file refused), -26 (no free slot the
  // protocol reaches, with a level 1 message).
  int32_t AddPreposition(const std::u16string& name);
  // Normal mode: deletes the preset of that name (a slot the protocol cannot
  // reach, or one another preset shares, is not cleared on the camera).
  // Fixed-slot mode: clears the camera's whole bank (the name is not looked
  // at). False when the camera refused or the file could not be rewritten.
  bool RemovePreposition(const std::u16string& name);
  bool GetCurrentPrepositionName(std::u16string& name);
  // The camera was moved by hand: no preset is current (normal mode only).
  void ResetCurrent();

  // Not empty, none of & ! < > ' ", and no character that an XML 1.0 file
  // cannot hold (control characters, U+FFFE, U+FFFF).
  static bool IsValidName(const std::u16string& name);

private:
  // One listed preset.
  struct Entry {
    std::u16string name;
    uint32_t slot = 0;
    // Its record in the file; a placeholder of fixed-slot mode has none.
    bool inFile = false;
    uint32_t record = 0;
    // The slot as the file is to hold it.
    std::u16string slotText;
  };

  int32_t RenameCurrentPreposition(IPrepositionComm& commandThread, const std::u16string& name)
      REQUIRES(commandLock_);
  int32_t StoreNew(IPrepositionComm& commandThread, const std::u16string& name)
      REQUIRES(commandLock_);
  bool RemoveFixed(IPrepositionComm& commandThread) REQUIRES(commandLock_);
  // Writes the entry as its record (giving it a number when it has none).
  bool WriteEntry(Entry& entry) REQUIRES(commandLock_);
  bool SaveAll() REQUIRES(commandLock_);
  void Load() REQUIRES(commandLock_);
  IPrepositionComm* CommandThread() const;
  void ReportUnreachable(IPrepositionComm& commandThread, const Entry& entry, uint32_t capacity);
  // The entries the file's records make, in the list's order.
  std::vector<Entry> EntriesOf(const std::vector<NumberedRecord>& records, bool fixedSlots,
                               uint32_t capacity) const;
  void FillPlaceholders() REQUIRES(stateLock_);
  bool FindFreeSlot(uint32_t& slot) const REQUIRES(stateLock_);
  // One above the highest record number of the entries (0 for none).
  uint32_t NextRecordNumber() const REQUIRES(stateLock_);
  // A number no record of the entries uses: `preferred` when it is free,
  // otherwise NextRecordNumber.
  uint32_t FreeRecordNumber(uint32_t preferred) const REQUIRES(stateLock_);
  // The position of the preset named `name` in the lowest slot; -1 for none.
  int32_t FindByName(const std::u16string& name) const REQUIRES(stateLock_);
  bool SlotShared(uint32_t slot, size_t except) const REQUIRES(stateLock_);
  void Clear() REQUIRES(stateLock_);

  const bool writeThrough_;
  const uint32_t channel_;
  // Taken before stateLock_ when both are held.
  mutable COptex commandLock_{COptex::kDefaultSpinCount};
  TSmartPtr<CXMLPrepositionReader> presetFile_ GUARDED_BY(commandLock_);
  mutable COptex stateLock_{COptex::kDefaultSpinCount};
  IPrepositionComm* commandThread_ GUARDED_BY(stateLock_) = nullptr;  // not owned
  uint32_t capacity_ GUARDED_BY(stateLock_) = 0;
  std::vector<Entry> entries_ GUARDED_BY(stateLock_);  // in list order
  int32_t current_ GUARDED_BY(stateLock_) = -1;        // position in entries_, -1 for none
  // Counts the movements that cleared the current preset.
  uint64_t movements_ GUARDED_BY(stateLock_) = 0;
  bool fixedSlots_ GUARDED_BY(stateLock_) = false;
};

}  // namespace korvel
