/*
 * Reads and writes a camera's preset records through one XML document held in memory. Open names
 * the lock that spans processes, loads the file and, when allowed, makes a new one; a ChangeLock
 * takes that lock and refreshes the document before a change. A write sets name and slot in the
 * document, then saves once. Where both locks are taken, the file's lock comes before the
 * document's, and methods ending in Locked expect the latter to be held. While the unsaved mark is
 * set, a refresh keeps the document as it is.
 */
#include "presets/XMLPrepositionReader.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <set>
#include <utility>

#include "common/DebugMessage.h"
#include "common/FormatString.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "presets/FelnoFileBase.h"
#include "presets/TextConversion.h"

namespace {

constexpr const char* kRecordElement = "Preposition";
constexpr const char* kOpenName = "CXMLPrepositionReader::Open";
constexpr const char* kSaveName = "CXMLPrepositionReader::Save";
// The failure reported for a folder that cannot be written, whatever the
// system's reason of each save.
constexpr const char* kFolderNotWritable = "the folder cannot be written";

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Reads an unsigned decimal number as "%u" does: leading blanks, an optional
// sign, at least one digit; what follows is ignored. A number too large for
// 32 bits reads as the largest one.
bool ReadUnsigned(const std::u16string& text, uint32_t& number) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) {
    ++at;
  }
  const bool negative = at < text.size() && text[at] == u'-';
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) {
    ++at;
  }
  uint64_t value = 0;
  size_t digits = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, ++digits) {
    // The cap is applied at each digit, so the product stays far inside 64 bits however long the
    // text is: 4294967296 becomes 4294967295 at its last digit.
    value =
        std::min<uint64_t>(value * 10 + (text[at] - u'0'), std::numeric_limits<uint32_t>::max());
  }
  if (digits == 0) {
    return false;
  }
  // A minus sign wraps modulo 2^32: "-1" gives 4294967295 and "-0" gives 0.
  number = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value))
                    : static_cast<uint32_t>(value);
  return true;
}

// The number of a record element: "Preposition" and the number as the file
// writes it (at least three digits, no other leading zeros).
bool RecordNumber(const std::string& element, uint32_t& number) {
  const std::string prefix = kRecordElement;
  // Ten digits are enough for the largest 32-bit number, and this limit on the length keeps the
  // sum below within 64 bits.
  if (element.compare(0, prefix.size(), prefix) != 0 || element.size() > prefix.size() + 10) {
    return false;
  }
  uint64_t value = 0;
  for (size_t at = prefix.size(); at < element.size(); ++at) {
    if (element[at] < '0' || element[at] > '9') {
      return false;
    }
    value = value * 10 + static_cast<uint64_t>(element[at] - '0');
  }
  if (value > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  number = static_cast<uint32_t>(value);
  // Writing the number back refuses other spellings: "Preposition7" and "Preposition0007" both
  // give 7, whose element is "Preposition007". The bare prefix gives 0 and fails against
  // "Preposition000".
  return element == prefix + korvel::FormatString("%.3u", number);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// FNV-1a, 64 bits: a short, fixed name for any path.
uint64_t HashOf(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    // The cast keeps bytes above 127 from being sign-extended, so the hash, and with it the lock's
    // name, does not depend on whether char is signed.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::u16string Wide(const std::string& path) { return Utf8ToWide(path); }

}  // namespace

CXMLPrepositionReader::CXMLPrepositionReader(std::string rootName, std::string folder,
                                             IDebugMessage* reporter)
    : rootName_(std::move(rootName)), reporter_(reporter) {
  korvel::COptexGuard guard(lock_);
  document_.SetFolder(folder);
}

CXMLPrepositionReader::~CXMLPrepositionReader() {
  korvel::COptexGuard guard(lock_);
  document_.Close();
}

std::string CXMLPrepositionReader::ChannelPath(uint32_t channel) const {
  return rootName_ + korvel::FormatString("/%s%.2u", "PtzChannel", channel + 1);
}

std::string CXMLPrepositionReader::RecordPath(uint32_t channel, uint32_t index) const {
  return ChannelPath(channel) + korvel::FormatString("/%s%.3u", kRecordElement, index);
}

std::string CXMLPrepositionReader::FilePath() const {
  korvel::COptexGuard guard(lock_);
  return fileName_.empty() ? std::string() : document_.FullPath(fileName_);
}

std::string CXMLPrepositionReader::LockName(const std::string& path) {
  return korvel::FormatString("NewOristraPresets_%016llx",
                              static_cast<unsigned long long>(HashOf(path)));
}

// Until Open has made the named lock, the document's lock stands in. A ChangeLock then enters that
// one lock twice, which relies on it being recursive.
korvel::COptex& CXMLPrepositionReader::FileLock() { return fileLock_ ? *fileLock_ : lock_; }

int32_t CXMLPrepositionReader::LoadLocked(const std::string& fileName) {
  // The false turns off the document's own saving after each change, so that SaveLocked decides
  // when to write and a record's two values go out in one save.
  int32_t status = document_.Load(fileName, false);
  if (status == CXMLSettingsAPI::kStatusOk && !document_.Exists(rootName_)) {
    document_.Close();  // a well-formed file of something else
    status = CXMLSettingsAPI::kStatusFailed;
  }
  return status;
}

bool CXMLPrepositionReader::Open(const std::string& fileName, bool noCreate) {
  if (fileLock_ == nullptr) {
    std::string path;
    {
      korvel::COptexGuard guard(lock_);
      path = document_.FullPath(fileName);
    }
    fileLock_ =
        std::make_unique<korvel::COptex>(korvel::COptex::kDefaultSpinCount, LockName(path).c_str());
  }
  // The file's lock comes first and the document's second, as in ChangeLock; the opposite order in
  // one place could leave two threads waiting for each other.
  korvel::COptexGuard file(*fileLock_);
  korvel::COptexGuard guard(lock_);
  return OpenLocked(fileName, noCreate);
}

bool CXMLPrepositionReader::OpenLocked(const std::string& fileName, bool noCreate) {
  // Kept even when loading fails, because RefreshLocked needs it to try again.
  fileName_ = fileName;
  // Under the file's lock no other save of it runs: a temporary file beside
  // it is what a writer that died left.
  platform::RemoveLeftoverTemporaries(document_.FullPath(fileName));
  int32_t status = LoadLocked(fileName);
  // SetAsideLocked also returns true for a missing or empty file, so these go straight on to
  // Create. Create writes the file without holding it, hence the second load.
  if (status != CXMLSettingsAPI::kStatusOk && !noCreate && SetAsideLocked(fileName)) {
    if (document_.Create(fileName, rootName_) == 1) {
      reportedFailure_.clear();
      status = LoadLocked(fileName);
    } else {
      ReportSaveFailure();
    }
  }
  autoSave_ = status == CXMLSettingsAPI::kStatusOk;
  return autoSave_;
}

bool CXMLPrepositionReader::SetAsideLocked(const std::string& fileName) {
  std::string movedTo;
  const std::string path = document_.FullPath(fileName);
  if (!document_.MoveAside(fileName, kSetAsideSuffix, kMaxSetAsideCopies, movedTo)) {
    if (reporter_ != nullptr) {
      reporter_->Message(kLevelFailure,
                         "%s: the preset file %s cannot be read and cannot be renamed aside; it "
                         "is left as it is and presets are not kept",
                         kOpenName, path.c_str());
    }
    return false;
  }
  if (!movedTo.empty() && reporter_ != nullptr) {
    reporter_->Message(kLevelFailure,
                       "%s: the preset file %s cannot be read; it was renamed to %s and a new "
                       "one is made",
                       kOpenName, path.c_str(), movedTo.c_str());
  }
  return true;
}

bool CXMLPrepositionReader::RefreshLocked() {
  if (fileName_.empty()) {
    return false;  // never opened
  }
  // No path means that no document is held. The retry passes false for noCreate, whatever Open was
  // given, so it may create the file.
  if (document_.OpenPath().empty()) {
    return OpenLocked(fileName_, false);  // it may be possible now
  }
  if (unsaved_) {
    return false;  // the next save writes what the document holds
  }
  // A failed Reload leaves the held document as it was, which is what lets the next save write it
  // back.
  if (document_.Reload() == CXMLSettingsAPI::kStatusOk) {
    return true;
  }
  // A missing or empty file is written anew by the next save; one that
  // cannot be used is kept aside first.
  if (CFelnoFileBase().IsNonEmptyFile(document_.OpenPath())) {
    SetAsideLocked(fileName_);
  }
  return false;
}

bool CXMLPrepositionReader::SaveLocked() {
  // The mark outlives this call: while it is set, RefreshLocked does not reload, as that would
  // drop the changes held in memory.
  unsaved_ = document_.Save() != 1;
  if (!unsaved_) {
    reportedFailure_.clear();
    return true;
  }
  ReportSaveFailure();
  return false;
}

void CXMLPrepositionReader::ReportSaveFailure() {
  const std::string path = document_.FullPath(fileName_);
  const std::string folder = FolderOf(path);
  const bool folderWritable = folder.empty() || platform::IsWritableFolder(folder);
  const std::string failure = folderWritable ? document_.LastSaveFailure() : kFolderNotWritable;
  // The comparison is with the last reason alone: failures A, A, B, A give three messages. A
  // successful save clears the text, so the same reason is told again after it.
  if (failure == reportedFailure_) {
    return;  // told already
  }
  reportedFailure_ = failure;
  if (reporter_ == nullptr) {
    return;
  }
  if (!folderWritable) {
    reporter_->Message(kLevelFailure,
                       "%s: the preset folder %s cannot be written; changes of the presets are "
                       "not kept",
                       kSaveName, folder.c_str());
  } else {
    reporter_->Message(kLevelFailure,
                       "%s: cannot write the preset file %s (%s); it is left as it was", kSaveName,
                       path.c_str(), failure.c_str());
  }
}

bool CXMLPrepositionReader::ReadPreposition(uint32_t channel, uint32_t index,
                                            PrepositionRecord& record) {
  try {
    korvel::COptexGuard guard(lock_);
    const std::string path = RecordPath(channel, index);
    // Both values are fetched before the record is touched, so a false result leaves it unchanged.
    // A slot of "-1" is accepted and reads as 4294967295.
    std::u16string name = document_.GetValue(Wide(path + "/Name"));
    uint32_t slot = 0;
    if (name.empty() || !ReadUnsigned(document_.GetValue(Wide(path + "/Slot")), slot)) {
      return false;
    }
    record.name = std::move(name);
    record.slot = slot;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::vector<NumberedRecord> CXMLPrepositionReader::ReadChannel(uint32_t channel) {
  std::vector<NumberedRecord> records;
  try {
    korvel::COptexGuard guard(lock_);
    // The set sorts the numbers and merges repeated elements, which share one path and would give
    // the same record twice.
    std::set<uint32_t> numbers;
    for (const std::string& element : document_.ChildNames(ChannelPath(channel))) {
      uint32_t number = 0;
      if (RecordNumber(element, number)) {
        numbers.insert(number);
      }
    }
    for (const uint32_t number : numbers) {
      NumberedRecord numbered;
      numbered.number = number;
      if (ReadPreposition(channel, number, numbered.record)) {
        // The number loses the written form: "-1" and "4294967295" both read as slot 4294967295.
        numbered.slotText = document_.GetValue(Wide(RecordPath(channel, number) + "/Slot"));
        records.push_back(std::move(numbered));
      }
    }
  } catch (const std::exception&) {
    records.clear();
  }
  return records;
}

bool CXMLPrepositionReader::WritePreposition(uint32_t channel, uint32_t index,
                                             const PrepositionRecord& record) {
  return WritePreposition(channel, index, record.name, Wide(std::to_string(record.slot)));
}

bool CXMLPrepositionReader::WritePreposition(uint32_t channel, uint32_t index,
                                             const std::u16string& name,
                                             const std::u16string& slotText) {
  try {
    korvel::COptexGuard guard(lock_);
    const std::string path = RecordPath(channel, index);
    // For a new record, setting the name creates the record's element, and setting the slot then
    // finds it as its parent. If the name fails, the slot is not tried.
    const bool written = document_.SetValue(name, Wide(path + "/Name")) == 1 &&
                         document_.SetValue(slotText, Wide(path + "/Slot")) == 1;
    if (!written) {
      return false;
    }
    return !autoSave_ || SaveLocked();
  } catch (const std::exception&) {
    return false;
  }
}

void CXMLPrepositionReader::ClearChannel(uint32_t channel) {
  try {
    korvel::COptexGuard guard(lock_);
    const std::string path = ChannelPath(channel);
    // Removing the channel's element takes its records with it, so one save is enough. A failed
    // save shows in unsaved_ and in the report, not to the caller.
    if (document_.Exists(path) && document_.Delete(path) == 1 && autoSave_) {
      SaveLocked();
    }
  } catch (const std::exception&) {
    // Nothing removed: the next write replaces the records one by one.
  }
}

bool CXMLPrepositionReader::SetAutoSave(bool on) {
  korvel::COptexGuard guard(lock_);
  if (autoSave_ == on) {
    return true;
  }
  autoSave_ = on;
  // Switching off lets several writes go out in the one save made on switching on again. If that
  // save fails, auto-save stays on all the same.
  return !on || SaveLocked();
}

CXMLPrepositionReader::ChangeLock::ChangeLock(CXMLPrepositionReader& reader)
    NO_THREAD_SAFETY_ANALYSIS : reader_(reader) {
  // The file's lock is held until the destructor, but the document's is let go when the
  // constructor ends, so other threads can still read presets during the change.
  reader_.FileLock().Enter();
  korvel::COptexGuard guard(reader_.lock_);
  fileRead_ = reader_.RefreshLocked();
}

CXMLPrepositionReader::ChangeLock::~ChangeLock() NO_THREAD_SAFETY_ANALYSIS {
  // The lock is looked up again here and has to be the one the constructor entered, so the first
  // Open belongs before any ChangeLock.
  reader_.FileLock().Leave();
}
