#include "presets/PrepositionList.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "common/FormatString.h"
#include "presets/TextConversion.h"

namespace korvel {

namespace {

constexpr const char* kAddName = "korvel::CPrepositionList::AddPreposition";
constexpr const char* kGotoName = "korvel::CPrepositionList::GotoPreposition";
constexpr const char* kRenameName = "korvel::CPrepositionList::RenameCurrentPreposition";
constexpr char16_t kForbiddenCharacters[] = u"&!<>'\"";

// The name a free slot is listed under in fixed-slot mode.
std::u16string PlaceholderName(uint32_t slot) {
  // Slot 3 gives "empty p3 ", trailing space included. GotoPreposition compares whole names, so
  // the space is part of what the host must pass.
  return Utf8ToWide(FormatString("empty p%u ", slot));
}

std::u16string SlotText(uint32_t slot) { return Utf8ToWide(std::to_string(slot)); }

// Characters no XML 1.0 document can hold, not even written as a reference:
// the control characters (tab, line feed and carriage return would come back
// as blanks), and U+FFFE and U+FFFF.
bool IsXmlUnfit(char16_t c) { return c < 0x20 || c == 0xFFFE || c == 0xFFFF; }

// The file's lock around a change, when the list has a file.
std::unique_ptr<CXMLPrepositionReader::ChangeLock> LockFile(
    const TSmartPtr<CXMLPrepositionReader>& file) {
  return file ? std::make_unique<CXMLPrepositionReader::ChangeLock>(*file.Get()) : nullptr;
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

void CPrepositionList::Reconfigure(bool fixedSlots, uint32_t capacity) {
  COptexGuard command(commandLock_);
  {
    COptexGuard state(stateLock_);
    fixedSlots_ = fixedSlots;
    capacity_ = capacity;
  }
  Load();
}

void CPrepositionList::Detach() {
  COptexGuard command(commandLock_);
  presetFile_.Release();
  COptexGuard state(stateLock_);
  commandThread_ = nullptr;
  Clear();
}

std::vector<CPrepositionList::Entry> CPrepositionList::EntriesOf(
    const std::vector<NumberedRecord>& records, bool fixedSlots, uint32_t capacity) const {
  std::vector<Entry> entries;
  const auto entryOf = [](const NumberedRecord& numbered) {
    Entry entry;
    entry.name = numbered.record.name;
    entry.slot = numbered.record.slot;
    entry.inFile = true;
    entry.record = numbered.number;
    entry.slotText = numbered.slotText;
    return entry;
  };
  if (!fixedSlots) {
    for (const NumberedRecord& numbered : records) {
      entries.push_back(entryOf(numbered));
    }
    return entries;
  }
  // Every slot of the bank, named by the first record that holds it.
  for (uint32_t slot = 0; slot < capacity; ++slot) {
    const auto found = std::find_if(records.begin(), records.end(), [slot](const auto& numbered) {
      return numbered.record.slot == slot;
    });
    if (found != records.end()) {
      entries.push_back(entryOf(*found));
    } else {
      Entry placeholder;
      placeholder.name = PlaceholderName(slot);
      placeholder.slot = slot;
      placeholder.slotText = SlotText(slot);
      entries.push_back(std::move(placeholder));
    }
  }
  return entries;
}

void CPrepositionList::Load() {
  uint32_t capacity = 0;
  bool fixedSlots = false;
  {
    COptexGuard state(stateLock_);
    capacity = capacity_;
    fixedSlots = fixedSlots_;
  }
  if (!presetFile_) {
    COptexGuard state(stateLock_);
    Clear();
    return;
  }
  std::vector<Entry> entries = EntriesOf(presetFile_->ReadChannel(channel_), fixedSlots, capacity);
  COptexGuard state(stateLock_);
  // The current preset stays current when the file still holds its record.
  int32_t current = fixedSlots ? 0 : -1;
  if (current_ >= 0 && static_cast<size_t>(current_) < entries_.size()) {
    const Entry& was = entries_[static_cast<size_t>(current_)];
    if (fixedSlots) {
      current = current_ < static_cast<int32_t>(entries.size()) ? current_ : 0;
    } else if (was.inFile) {
      for (size_t position = 0; position < entries.size(); ++position) {
        if (entries[position].record == was.record && entries[position].slot == was.slot) {
          current = static_cast<int32_t>(position);
          break;
        }
      }
    }
  }
  entries_ = std::move(entries);
  current_ = current;
}

void CPrepositionList::FillPlaceholders() {
  for (uint32_t slot = 0; slot < capacity_; ++slot) {
    Entry placeholder;
    placeholder.name = PlaceholderName(slot);
    placeholder.slot = slot;
    placeholder.slotText = SlotText(slot);
    entries_.push_back(std::move(placeholder));
  }
  current_ = 0;
}

bool CPrepositionList::WriteEntry(Entry& entry) {
  if (!presetFile_) {
    return false;
  }
  std::u16string name;
  std::u16string slotText;
  uint32_t record = 0;
  {
    COptexGuard state(stateLock_);
    if (!entry.inFile) {
      // Fixed-slot mode numbers a record by its slot; a new preset of normal
      // mode comes after every record, so that the file keeps the list's
      // order.
      entry.record = fixedSlots_ ? FreeRecordNumber(entry.slot) : NextRecordNumber();
      entry.inFile = true;
    }
    name = entry.name;
    slotText = entry.slotText;
    record = entry.record;
  }
  return presetFile_->WritePreposition(channel_, record, name, slotText);
}

bool CPrepositionList::SaveAll() {
  if (!presetFile_) {
    return false;
  }
  // Normal mode: the records are written anew at the list's positions.
  std::vector<std::pair<std::u16string, std::u16string>> records;
  {
    COptexGuard state(stateLock_);
    for (size_t position = 0; position < entries_.size(); ++position) {
      Entry& entry = entries_[position];
      entry.inFile = true;
      entry.record = static_cast<uint32_t>(position);
      records.emplace_back(entry.name, entry.slotText);
    }
  }
  presetFile_->SetAutoSave(false);
  presetFile_->ClearChannel(channel_);
  bool written = true;
  for (uint32_t index = 0; written && index < records.size(); ++index) {
    written =
        presetFile_->WritePreposition(channel_, index, records[index].first, records[index].second);
  }
  // The batch goes to the file here, once; a failed save fails the rewrite.
  const bool saved = presetFile_->SetAutoSave(true);
  return written && saved;
}

uint32_t CPrepositionList::GetPrepositionCount() {
  COptexGuard state(stateLock_);
  return fixedSlots_ ? capacity_ : static_cast<uint32_t>(entries_.size());
}

bool CPrepositionList::GetPrepositionName(uint32_t index, std::u16string& name) {
  COptexGuard state(stateLock_);
  name.clear();
  if (index >= entries_.size()) {
    return false;
  }
  name = entries_[index].name;
  return true;
}

bool CPrepositionList::GetCurrentPrepositionName(std::u16string& name) {
  COptexGuard state(stateLock_);
  name.clear();
  if (current_ < 0 || static_cast<size_t>(current_) >= entries_.size()) {
    return false;
  }
  name = entries_[static_cast<size_t>(current_)].name;
  return true;
}

void CPrepositionList::ResetCurrent() {
  COptexGuard state(stateLock_);
  if (!fixedSlots_) {
    current_ = -1;
    ++movements_;
  }
}

void CPrepositionList::ReportUnreachable(IPrepositionComm& commandThread, const Entry& entry,
                                         uint32_t capacity) {
  commandThread.Message(kLevelFailure,
                        "%s: A preposition \"%s\" is kept in slot %u, which the camera's protocol "
                        "cannot reach (it reaches slots 0 to %u); it can only be removed.",
                        kGotoName, WideToUtf8(entry.name).c_str(), entry.slot,
                        capacity == 0 ? 0u : capacity - 1);
}

bool CPrepositionList::GotoPreposition(const std::u16string& name, uint32_t value) {
  COptexGuard command(commandLock_);
  IPrepositionComm* commandThread = nullptr;
  Entry entry;
  int32_t position = -1;
  uint32_t capacity = 0;
  uint64_t movements = 0;
  {
    COptexGuard state(stateLock_);
    position = name.empty() ? -1 : FindByName(name);
    if (position < 0) {
      return false;
    }
    if (position == current_) {
      return true;  // the camera is there already
    }
    commandThread = commandThread_;
    entry = entries_[static_cast<size_t>(position)];
    capacity = capacity_;
    movements = movements_;
  }
  if (commandThread == nullptr) {
    return false;
  }
  if (entry.slot >= capacity) {
    ReportUnreachable(*commandThread, entry, capacity);
    return false;
  }
  if (!commandThread->GotoPreposition(entry.slot, value)) {
    return false;
  }
  COptexGuard state(stateLock_);
  // A movement that came while the recall was under way went out after it.
  if (movements_ == movements && static_cast<size_t>(position) < entries_.size() &&
      entries_[static_cast<size_t>(position)].slot == entry.slot) {
    current_ = position;
  }
  return true;
}

int32_t CPrepositionList::AddPreposition(const std::u16string& name) {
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
  COptexGuard command(commandLock_);
  const auto fileLock = LockFile(presetFile_);
  if (fileLock != nullptr && fileLock->FileRead()) {
    Load();  // what the file holds now, another driver's presets included
  }
  bool renames = false;
  bool fixedSlots = false;
  {
    COptexGuard state(stateLock_);
    renames = current_ != -1;
    fixedSlots = fixedSlots_;
  }
  if (renames) {
    return RenameCurrentPreposition(*commandThread, name);
  }
  if (fixedSlots) {
    return kFailed;  // a preset is stored into a recalled slot only
  }
  return StoreNew(*commandThread, name);
}

int32_t CPrepositionList::StoreNew(IPrepositionComm& commandThread, const std::u16string& name) {
  uint32_t slot = 0;
  uint32_t capacity = 0;
  bool freeSlot = false;
  uint64_t movements = 0;
  {
    COptexGuard state(stateLock_);
    capacity = capacity_;
    freeSlot = FindFreeSlot(slot);
    movements = movements_;
  }
  if (!freeSlot) {
    commandThread.Message(kLevelFailure,
                          "%s: A preposition \"%s\" cannot be added. Camera supports saving "
                          "not more than %u prepositions.",
                          kAddName, WideToUtf8(name).c_str(), capacity);
    return kNoRoom;
  }
  if (!commandThread.SetPreposition(slot)) {
    return kFailed;
  }
  Entry* added = nullptr;
  {
    COptexGuard state(stateLock_);
    Entry entry;
    entry.name = name;
    entry.slot = slot;
    entry.slotText = SlotText(slot);
    entries_.push_back(std::move(entry));
    added = &entries_.back();
    // Not when a movement overtook the store: the head is elsewhere now.
    if (movements_ == movements) {
      current_ = static_cast<int32_t>(entries_.size() - 1);
    }
  }
  // A failed write leaves the preset in the list and in the camera. The
  // entry stays where it is: every change of the list runs under the
  // command lock, which this call holds.
  return !writeThrough_ || WriteEntry(*added) ? kAdded : kFailed;
}

int32_t CPrepositionList::RenameCurrentPreposition(IPrepositionComm& commandThread,
                                                   const std::u16string& name) {
  int32_t position = -1;
  uint32_t slot = 0;
  bool fixedSlots = false;
  std::u16string oldName;
  {
    COptexGuard state(stateLock_);
    if (current_ == -1) {
      return kFailed;
    }
    if (current_ < 0 || static_cast<size_t>(current_) >= entries_.size()) {
      return kInvalidName;
    }
    position = current_;
    slot = entries_[static_cast<size_t>(position)].slot;
    oldName = entries_[static_cast<size_t>(position)].name;
    fixedSlots = fixedSlots_;
  }
  // Fixed-slot mode: the camera stores its position in the recalled slot
  // first; when it refuses, nothing changes.
  if (fixedSlots && !commandThread.SetPreposition(slot)) {
    return kFailed;
  }
  Entry* renamed = nullptr;
  {
    COptexGuard state(stateLock_);
    renamed = &entries_[static_cast<size_t>(position)];
    renamed->name = name;
  }
  commandThread.Message(
      kLevelNotice, "%s: A preposition with index %d was renamed from \"%s\" to \"%s\".",
      kRenameName, position, WideToUtf8(oldName).c_str(), WideToUtf8(name).c_str());
  // The new name goes to the file at once, under the record's own number,
  // so that it is not lost at the next start.
  return !writeThrough_ || WriteEntry(*renamed) ? kAdded : kFailed;
}

bool CPrepositionList::RemovePreposition(const std::u16string& name) {
  IPrepositionComm* commandThread = CommandThread();
  if (commandThread == nullptr) {
    return false;
  }
  COptexGuard command(commandLock_);
  const auto fileLock = LockFile(presetFile_);
  if (fileLock != nullptr && fileLock->FileRead()) {
    Load();
  }
  bool fixedSlots = false;
  Entry entry;
  int32_t position = -1;
  bool clearOnCamera = false;
  {
    COptexGuard state(stateLock_);
    fixedSlots = fixedSlots_;
    if (!fixedSlots) {
      position = name.empty() ? -1 : FindByName(name);
      if (position < 0) {
        return false;
      }
      entry = entries_[static_cast<size_t>(position)];
      // A slot the protocol cannot reach holds nothing on the camera, and a
      // slot another preset shares is still needed.
      clearOnCamera =
          entry.slot < capacity_ && !SlotShared(entry.slot, static_cast<size_t>(position));
      current_ = -1;
    }
  }
  if (fixedSlots) {
    return RemoveFixed(*commandThread);
  }
  if (clearOnCamera && !commandThread->ClearPreposition(entry.slot)) {
    return false;  // still in the camera, so still listed
  }
  {
    COptexGuard state(stateLock_);
    entries_.erase(entries_.begin() + position);
  }
  return !writeThrough_ || SaveAll();
}

bool CPrepositionList::RemoveFixed(IPrepositionComm& commandThread) {
  // The camera clears its whole bank at once; the name is not looked at.
  if (!commandThread.ClearPreposition(0)) {
    return false;
  }
  {
    COptexGuard state(stateLock_);
    entries_.clear();
  }
  // The bank is empty on the camera: its slots are listed free, and the
  // result says whether the file says so too.
  const bool saved = !writeThrough_ || SaveAll();
  COptexGuard state(stateLock_);
  FillPlaceholders();
  return saved;
}

bool CPrepositionList::FindFreeSlot(uint32_t& slot) const {
  for (uint32_t candidate = 0; candidate < capacity_; ++candidate) {
    const bool taken =
        std::any_of(entries_.begin(), entries_.end(),
                    [candidate](const Entry& entry) { return entry.slot == candidate; });
    if (!taken) {
      slot = candidate;
      return true;
    }
  }
  return false;
}

uint32_t CPrepositionList::NextRecordNumber() const {
  uint64_t next = 0;
  for (const Entry& entry : entries_) {
    if (entry.inFile && entry.record >= next) {
      next = uint64_t{entry.record} + 1;
    }
  }
  if (next <= UINT32_MAX) {
    return static_cast<uint32_t>(next);
  }
  // A record numbered at the very top: the lowest number that is free.
  uint32_t free = 0;
  while (std::any_of(entries_.begin(), entries_.end(),
                     [free](const Entry& entry) { return entry.inFile && entry.record == free; })) {
    ++free;
  }
  return free;
}

uint32_t CPrepositionList::FreeRecordNumber(uint32_t preferred) const {
  const bool taken = std::any_of(entries_.begin(), entries_.end(), [preferred](const Entry& entry) {
    return entry.inFile && entry.record == preferred;
  });
  return taken ? NextRecordNumber() : preferred;
}

int32_t CPrepositionList::FindByName(const std::u16string& name) const {
  int32_t found = -1;
  for (size_t position = 0; position < entries_.size(); ++position) {
    const Entry& entry = entries_[position];
    if (entry.name == name &&
        (found < 0 || entry.slot < entries_[static_cast<size_t>(found)].slot)) {
      found = static_cast<int32_t>(position);
    }
  }
  return found;
}

bool CPrepositionList::SlotShared(uint32_t slot, size_t except) const {
  for (size_t position = 0; position < entries_.size(); ++position) {
    if (position != except && entries_[position].slot == slot) {
      return true;
    }
  }
  return false;
}

void CPrepositionList::Clear() {
  entries_.clear();
  current_ = -1;
}

bool CPrepositionList::IsValidName(const std::u16string& name) {
  return !name.empty() && name.find_first_of(kForbiddenCharacters) == std::u16string::npos &&
         std::none_of(name.begin(), name.end(), IsXmlUnfit);
}

}  // namespace korvel
