/*
 * Keeps a channel's preset names in step across three places: the camera's slots, the list in
 * memory and the preset file. A change goes to the camera first where the camera is involved, then
 * to names_ and order_, then to the file when writeThrough_ is set, so a refusal by the camera
 * leaves the names and their order untouched. Methods copy what they need under stateLock_,
 * release it for the slow call and take it again to record the result. That works because names_
 * and order_ change only while commandLock_ is also held.
 */
#include "presets/PrepositionList.h"

#include <algorithm>
#include <utility>

#include "common/FormatString.h"
#include "presets/TextConversion.h"

namespace korvel {

namespace {

constexpr const char* kAddName = "korvel::CPrepositionList::AddPreposition";
constexpr const char* kRenameName = "korvel::CPrepositionList::RenameCurrentPreposition";
constexpr char16_t kForbiddenCharacters[] = u"&!<>'\"";

// The name a free slot is listed under in fixed-slot mode.
std::u16string PlaceholderName(uint32_t slot) {
  // Slot 3 gives "empty p3 ", trailing space included. GotoPreposition compares whole names, so
  // the space is part of what the host must pass.
  return Utf8ToWide(FormatString("empty p%u ", slot));
}

}  // namespace

CPrepositionList::CPrepositionList(uint32_t channel, bool writeThrough)
    : writeThrough_(writeThrough), channel_(channel) {}

CPrepositionList::~CPrepositionList() {
  COptexGuard command(commandLock_);
  if (writeThrough_) {
    presetFile_.Release();
  }
  COptexGuard state(stateLock_);
  Clear();
}

void CPrepositionList::SetCommandThread(IPrepositionComm* commandThread) {
  COptexGuard state(stateLock_);
  commandThread_ = commandThread;
}

void CPrepositionList::SetCapacity(uint32_t capacity) {
  COptexGuard state(stateLock_);
  capacity_ = capacity;
}

void CPrepositionList::SetFixedSlots(bool fixedSlots) {
  COptexGuard state(stateLock_);
  fixedSlots_ = fixedSlots;
}

uint32_t CPrepositionList::GetCapacity() const {
  COptexGuard state(stateLock_);
  return capacity_;
}

// Copies the pointer out so that the caller can send a camera command after the state lock is
// released.
IPrepositionComm* CPrepositionList::CommandThread() const {
  COptexGuard state(stateLock_);
  return commandThread_;
}

bool CPrepositionList::SetReader(TSmartPtr<CXMLPrepositionReader> file) {
  COptexGuard command(commandLock_);
  presetFile_ = std::move(file);
  if (!presetFile_) {
    return false;
  }
  Load();
  return true;
}

// Reads the file between two short holds of the state lock, so another thread that looks at the
// list meanwhile finds it empty, then filled in one step.
void CPrepositionList::Load() {
  uint32_t capacity = 0;
  bool fixedSlots = false;
  {
    COptexGuard state(stateLock_);
    Clear();
    capacity = capacity_;
    fixedSlots = fixedSlots_;
  }
  if (!presetFile_) {
    return;
  }
  // Every index below the capacity is tried: missing ones do not end the scan.
  std::vector<PrepositionRecord> records;
  for (uint32_t index = 0; index < capacity; ++index) {
    PrepositionRecord record;
    if (presetFile_->ReadPreposition(channel_, index, record)) {
      records.push_back(std::move(record));
    } else if (fixedSlots) {
      record.name = PlaceholderName(index);
      record.slot = index;
      records.push_back(std::move(record));
    }
  }
  COptexGuard state(stateLock_);
  for (PrepositionRecord& record : records) {
    // The slot comes from the record, not from its index: a record at index 1 with slot 2 makes
    // host index 1 mean slot 2.
    names_[record.slot] = std::move(record.name);
    order_.push_back(record.slot);
  }
  if (fixedSlots_) {
    // With a position already current, AddPreposition takes its rename path, which is how
    // fixed-slot mode stores a preset.
    current_ = 0;
  }
}

// Appends to order_, so the caller must have emptied names_ and order_ first; otherwise slots
// would be listed twice.
void CPrepositionList::FillPlaceholders() {
  for (uint32_t slot = 0; slot < capacity_; ++slot) {
    names_[slot] = PlaceholderName(slot);
    order_.push_back(slot);
  }
  current_ = 0;
}

bool CPrepositionList::WritePreposition(uint32_t index, uint32_t slot, const std::u16string& name) {
  if (!presetFile_) {
    return false;
  }
  PrepositionRecord record;
  record.name = name;
  record.slot = slot;
  return presetFile_->WritePreposition(channel_, index, record);
}

// Rewrites the channel from index 0 without gaps, which keeps file indexes equal to host indexes
// after a removal. If slot 1 is removed from slots 0, 1, 2, order_ becomes 0, 2 and slot 2 moves
// to index 1.
bool CPrepositionList::SaveAll() {
  if (!presetFile_) {
    return false;
  }
  std::vector<PrepositionRecord> records;
  {
    COptexGuard state(stateLock_);
    for (const uint32_t slot : order_) {
      PrepositionRecord record;
      GetNameBySlot(slot, record.name);
      record.slot = slot;
      records.push_back(std::move(record));
    }
  }
  // Turned off before the clear, so that the emptied channel and the single writes are not saved
  // one by one.
  presetFile_->SetAutoSave(false);
  presetFile_->ClearChannel(channel_);
  bool written = true;
  // Stops at the first failed write but does not return, because autosave still has to be switched
  // back on.
  for (uint32_t index = 0; written && index < records.size(); ++index) {
    written = WritePreposition(index, records[index].slot, records[index].name);
  }
  // The batch goes to the file here, once; a failed save fails the rewrite.
  const bool saved = presetFile_->SetAutoSave(true);
  return written && saved;
}

uint32_t CPrepositionList::GetPrepositionCount() {
  COptexGuard state(stateLock_);
  return fixedSlots_ ? capacity_ : static_cast<uint32_t>(order_.size());
}

// An index past the end leaves `name` as it was.
bool CPrepositionList::GetPrepositionName(uint32_t index, std::u16string& name) {
  COptexGuard state(stateLock_);
  if (index >= order_.size()) {
    return false;
  }
  return GetNameBySlot(order_[index], name);
}

bool CPrepositionList::GetCurrentPrepositionName(std::u16string& name) {
  COptexGuard state(stateLock_);
  name.clear();
  if (current_ < 0 || static_cast<size_t>(current_) >= order_.size()) {
    return false;
  }
  return GetNameBySlot(order_[static_cast<size_t>(current_)], name);
}

void CPrepositionList::ResetCurrent() {
  COptexGuard state(stateLock_);
  // Fixed-slot mode keeps its position, since AddPreposition needs a current slot to store into.
  if (!fixedSlots_) {
    current_ = -1;
  }
}

bool CPrepositionList::GotoPreposition(const std::u16string& name, uint32_t value) {
  COptexGuard command(commandLock_);
  IPrepositionComm* commandThread = nullptr;
  uint32_t slot = 0;
  int32_t position = -1;
  {
    COptexGuard state(stateLock_);
    if (name.empty() || !FindSlotByName(name, slot)) {
      return false;
    }
    const auto found = std::find(order_.begin(), order_.end(), slot);
    if (found == order_.end()) {
      return false;
    }
    position = static_cast<int32_t>(found - order_.begin());
    if (position == current_) {
      return true;  // the camera is there already
    }
    commandThread = commandThread_;
  }
  if (commandThread == nullptr || !commandThread->GotoPreposition(slot, value)) {
    return false;
  }
  COptexGuard state(stateLock_);
  // Recorded only after the camera has accepted the move. The position found earlier still fits,
  // because commandLock_ has kept order_ from changing.
  current_ = position;
  return true;
}

int32_t CPrepositionList::AddPreposition(const std::u16string& name) {
  COptexGuard command(commandLock_);
  IPrepositionComm* commandThread = CommandThread();
  if (commandThread == nullptr) {
    return kFailed;
  }
  if (!IsValidName(name)) {
    commandThread->Message(kLevelFailure,
                           "%s: A preposition \"%s\" cannot be added - the name is invalid.",
                           kAddName, WideToUtf8(name).c_str());
    return kInvalidName;
  }
  bool renames = false;
  bool fixedSlots = false;
  bool full = false;
  bool freeSlot = false;
  uint32_t capacity = 0;
  uint32_t slot = 0;
  {
    COptexGuard state(stateLock_);
    // A current preset turns the call into a rename, and this is decided before the room check, so
    // renaming works in a full list too.
    renames = current_ != -1;
    fixedSlots = fixedSlots_;
    capacity = capacity_;
    full = order_.size() >= capacity_;
    freeSlot = FindFreeSlot(slot);
  }
  if (renames) {
    return RenameCurrentPreposition(*commandThread, name);
  }
  if (fixedSlots) {
    return kFailed;  // a preset is stored into a recalled slot only
  }
  if (full) {
    commandThread->Message(kLevelFailure,
                           "%s: A preposition \"%s\" cannot be added. Camera supports saving "
                           "not more than %u prepositions.",
                           kAddName, WideToUtf8(name).c_str(), capacity);
    return kNoRoom;
  }
  if (!freeSlot) {
    return kNoRoom;
  }
  // Asked before the list changes, so a refusal leaves nothing to undo.
  if (!commandThread->SetPreposition(slot)) {
    return kFailed;
  }
  uint32_t position = 0;
  {
    COptexGuard state(stateLock_);
    // With slots 0, 1 and 3 in use, FindFreeSlot gives 2. The new preset goes to the end of
    // order_, so host index 3 and file index 3 both mean slot 2.
    names_[slot] = name;
    order_.push_back(slot);
    position = static_cast<uint32_t>(order_.size() - 1);
    current_ = static_cast<int32_t>(position);
  }
  // A failed write leaves the preset in the list and in the camera.
  return !writeThrough_ || WritePreposition(position, slot, name) ? kAdded : kFailed;
}

int32_t CPrepositionList::RenameCurrentPreposition(IPrepositionComm& commandThread,
                                                   const std::u16string& name) {
  int32_t position = -1;
  uint32_t slot = 0;
  bool fixedSlots = false;
  std::u16string oldName;
  {
    COptexGuard state(stateLock_);
    // Tested again although AddPreposition has just looked: ResetCurrent takes only the state lock
    // and may have run in between.
    if (current_ == -1) {
      return kFailed;
    }
    if (current_ < 0 || static_cast<size_t>(current_) >= order_.size()) {
      return kInvalidName;
    }
    position = current_;
    slot = order_[static_cast<size_t>(position)];
    fixedSlots = fixedSlots_;
    if (!GetNameBySlot(slot, oldName)) {
      return kFailed;
    }
  }
  // Fixed-slot mode: the camera stores its position in the recalled slot
  // first; when it refuses, nothing changes.
  if (fixedSlots && !commandThread.SetPreposition(slot)) {
    return kFailed;
  }
  {
    COptexGuard state(stateLock_);
    // Slot and position stay the same, so rewriting this one file record is enough and SaveAll is
    // not needed.
    names_[slot] = name;
  }
  commandThread.Message(
      kLevelNotice, "%s: A preposition with index %d was renamed from \"%s\" to \"%s\".",
      kRenameName, position, WideToUtf8(oldName).c_str(), WideToUtf8(name).c_str());
  // The new name goes to the file at once, so that it is not lost at the
  // next start.
  return !writeThrough_ || WritePreposition(static_cast<uint32_t>(position), slot, name) ? kAdded
                                                                                         : kFailed;
}

bool CPrepositionList::RemovePreposition(const std::u16string& name) {
  COptexGuard command(commandLock_);
  IPrepositionComm* commandThread = nullptr;
  bool fixedSlots = false;
  uint32_t slot = 0;
  {
    COptexGuard state(stateLock_);
    commandThread = commandThread_;
    fixedSlots = fixedSlots_;
    if (commandThread == nullptr) {
      return false;
    }
    if (!fixedSlots) {
      if (name.empty() || !FindSlotByName(name, slot)) {
        return false;
      }
      // Removing an entry shifts the later positions in order_, so a kept number could point at
      // another preset. It is dropped before the camera is asked and stays dropped if the camera
      // refuses.
      current_ = -1;
    }
  }
  if (fixedSlots) {
    // The camera clears its whole bank at once; the name is not looked at.
    if (!commandThread->ClearPreposition(0)) {
      return false;
    }
    {
      COptexGuard state(stateLock_);
      // Emptied before SaveAll, so that the file gets no placeholder records; Load makes those up
      // again for missing indexes.
      names_.clear();
      order_.clear();
    }
    const bool saved = !writeThrough_ || SaveAll();
    COptexGuard state(stateLock_);
    // Done even when the save failed, because the camera's bank is already clear.
    FillPlaceholders();
    return saved;
  }
  if (!commandThread->ClearPreposition(slot)) {
    return false;  // still in the camera, so still listed
  }
  {
    COptexGuard state(stateLock_);
    names_.erase(slot);
    order_.erase(std::remove(order_.begin(), order_.end(), slot), order_.end());
  }
  return !writeThrough_ || SaveAll();
}

// Takes the lowest number without a name, so slots freed by a removal are used again.
bool CPrepositionList::FindFreeSlot(uint32_t& slot) const {
  for (uint32_t candidate = 0; candidate < capacity_; ++candidate) {
    if (names_.count(candidate) == 0) {
      slot = candidate;
      return true;
    }
  }
  return false;
}

// Clears `name` first, so a slot without an entry yields an empty name along with false.
bool CPrepositionList::GetNameBySlot(uint32_t slot, std::u16string& name) const {
  name.clear();
  const auto found = names_.find(slot);
  if (found == names_.end()) {
    return false;
  }
  name = found->second;
  return true;
}

bool CPrepositionList::FindSlotByName(const std::u16string& name, uint32_t& slot) const {
  // The map runs in ascending slot order, which is why the lowest slot wins when names repeat.
  for (const auto& entry : names_) {
    if (entry.second == name) {
      slot = entry.first;
      return true;
    }
  }
  return false;
}

void CPrepositionList::Clear() {
  names_.clear();
  order_.clear();
  current_ = -1;
}

bool CPrepositionList::IsValidName(const std::u16string& name) {
  return !name.empty() && name.find_first_of(kForbiddenCharacters) == std::u16string::npos;
}

}  // namespace korvel
