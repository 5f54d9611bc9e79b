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
// The host's index i means the preset in slot order_[i]; the file keeps the
// presets under the same indexes. Operations run on the calling thread. Those
// that change presets hold the command lock for their whole run, camera
// request included, so they happen one at a time; the list's state has a lock
// of its own that is held only while it is read or changed, never while the
// camera, the file or a debug message is called. So a host's debug receiver
// (or another thread it waits for) may read the list, or move the camera,
// while a preset command reports.
#pragma once

#include <cstdint>
#include <map>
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

  // Set by the PTZ control before SetReader.
  void SetCommandThread(IPrepositionComm* commandThread);
  void SetCapacity(uint32_t capacity);
  void SetFixedSlots(bool fixedSlots);
  uint32_t GetCapacity() const;

  // Shares `file` and loads the channel's presets from it; false when `file`
  // holds no reader (the list is then empty).
  bool SetReader(TSmartPtr<CXMLPrepositionReader> file);

  // Fixed-slot mode: the capacity; otherwise the number of presets.
  uint32_t GetPrepositionCount();
  bool GetPrepositionName(uint32_t index, std::u16string& name);
  // Sends the camera to the preset of that name (the one in the lowest slot
  // when names repeat). The current preset is not sent again.
  bool GotoPreposition(const std::u16string& name, uint32_t value);
  // Stores the camera's position under `name`, or renames the current preset
  // (the one last recalled or stored). 1, -3 (invalid name), -18 (not
  // possible now, or the camera or the file refused), -26 (no room).
  int32_t AddPreposition(const std::u16string& name);
  // Normal mode: deletes the preset of that name. Fixed-slot mode: clears the
  // camera's whole bank (the name is not looked at). False when the camera
  // refused or the file could not be rewritten.
  bool RemovePreposition(const std::u16string& name);
  bool GetCurrentPrepositionName(std::u16string& name);
  // The camera was moved by hand: no preset is current (normal mode only).
  void ResetCurrent();

  // Not empty, and none of & ! < > ' ".
  static bool IsValidName(const std::u16string& name);

private:
  int32_t RenameCurrentPreposition(IPrepositionComm& commandThread, const std::u16string& name)
      REQUIRES(commandLock_);
  bool WritePreposition(uint32_t index, uint32_t slot, const std::u16string& name)
      REQUIRES(commandLock_);
  bool SaveAll() REQUIRES(commandLock_);
  void Load() REQUIRES(commandLock_);
  IPrepositionComm* CommandThread() const;
  void FillPlaceholders() REQUIRES(stateLock_);
  bool FindFreeSlot(uint32_t& slot) const REQUIRES(stateLock_);
  bool GetNameBySlot(uint32_t slot, std::u16string& name) const REQUIRES(stateLock_);
  bool FindSlotByName(const std::u16string& name, uint32_t& slot) const REQUIRES(stateLock_);
  void Clear() REQUIRES(stateLock_);

  const bool writeThrough_;
  const uint32_t channel_;
  // Taken before stateLock_ when both are held.
  mutable COptex commandLock_{COptex::kDefaultSpinCount};
  TSmartPtr<CXMLPrepositionReader> presetFile_ GUARDED_BY(commandLock_);
  mutable COptex stateLock_{COptex::kDefaultSpinCount};
  IPrepositionComm* commandThread_ GUARDED_BY(stateLock_) = nullptr;  // not owned
  uint32_t capacity_ GUARDED_BY(stateLock_) = 0;
  std::map<uint32_t, std::u16string> names_ GUARDED_BY(stateLock_);  // by slot
  std::vector<uint32_t> order_ GUARDED_BY(stateLock_);               // slots in list order
  int32_t current_ GUARDED_BY(stateLock_) = -1;  // position in order_, -1 for none
  bool fixedSlots_ GUARDED_BY(stateLock_) = false;
};

}  // namespace korvel
