/*
 * Keeps preset records as "Name" and "Slot" elements of an XML settings document, found by a path
 * built from channel and index. Open loads the document, replacing an unusable file if allowed,
 * and sets whether changes are saved at once. The other operations build a path and work on the
 * document while holding lock_, which makes the two values of a record one unit to other threads.
 */
#include "presets/XMLPrepositionReader.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "common/FormatString.h"
#include "presets/TextConversion.h"

namespace {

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
    // Clamping in every round keeps value at or below 4294967295, so the next value * 10 + 9 fits
    // in 64 bits however many digits follow; "99999999999" ends as 4294967295.
    value =
        std::min<uint64_t>(value * 10 + (text[at] - u'0'), std::numeric_limits<uint32_t>::max());
  }
  if (digits == 0) {
    return false;
  }
  // A minus sign wraps modulo 2 to the power 32, so "-1" reads as 4294967295.
  number = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value))
                    : static_cast<uint32_t>(value);
  return true;
}

std::u16string Wide(const std::string& path) { return Utf8ToWide(path); }

}  // namespace

CXMLPrepositionReader::CXMLPrepositionReader(std::string rootName)
    : rootName_(std::move(rootName)) {}

CXMLPrepositionReader::~CXMLPrepositionReader() {
  korvel::COptexGuard guard(lock_);
  document_.Close();
}

std::string CXMLPrepositionReader::ChannelPath(uint32_t channel) const {
  return rootName_ + korvel::FormatString("/%s%.2u", "PtzChannel", channel + 1);
}

std::string CXMLPrepositionReader::RecordPath(uint32_t channel, uint32_t index) const {
  // Only the channel is shifted by one: channel 0, index 7 ends in "/PtzChannel01/Preposition007".
  return ChannelPath(channel) + korvel::FormatString("/%s%.3u", "Preposition", index);
}

int32_t CXMLPrepositionReader::LoadLocked(const std::string& fileName) {
  // The document's own saving stays off, so the two SetValue calls of one record do not each write
  // the file; this class saves once after both. The Close below undoes this Load, since Create
  // refuses while the document is open.
  int32_t status = document_.Load(fileName, false);
  if (status == CXMLSettingsAPI::kStatusOk && !document_.Exists(rootName_)) {
    document_.Close();  // a well-formed file of something else
    status = CXMLSettingsAPI::kStatusFailed;
  }
  return status;
}

bool CXMLPrepositionReader::Open(const std::string& fileName, bool noCreate) {
  korvel::COptexGuard guard(lock_);
  int32_t status = LoadLocked(fileName);
  // The order matters: Create replaces whatever is under the name, so the old file must be out of
  // the way first, and a failed rename ends the chain before Create can run.
  if (status != CXMLSettingsAPI::kStatusOk && !noCreate &&
      document_.MoveAside(fileName, kSetAsideSuffix) &&
      document_.Create(fileName, rootName_) == 1) {
    status = LoadLocked(fileName);
  }
  autoSave_ = status == CXMLSettingsAPI::kStatusOk;
  return autoSave_;
}

bool CXMLPrepositionReader::ReadPreposition(uint32_t channel, uint32_t index,
                                            PrepositionRecord& record) {
  try {
    korvel::COptexGuard guard(lock_);
    const std::string path = RecordPath(channel, index);
    std::u16string name = document_.GetValue(Wide(path + "/Name"));
    uint32_t slot = 0;
    if (name.empty() || !ReadUnsigned(document_.GetValue(Wide(path + "/Slot")), slot)) {
      return false;
    }
    // The caller's record is touched only once both values have been read.
    record.name = std::move(name);
    record.slot = slot;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CXMLPrepositionReader::WritePreposition(uint32_t channel, uint32_t index,
                                             const PrepositionRecord& record) {
  try {
    korvel::COptexGuard guard(lock_);
    const std::string path = RecordPath(channel, index);
    const bool written =
        document_.SetValue(record.name, Wide(path + "/Name")) == 1 &&
        document_.SetValue(Wide(std::to_string(record.slot)), Wide(path + "/Slot")) == 1;
    if (!written) {
      return false;
    }
    return !autoSave_ || document_.Save() == 1;
  } catch (const std::exception&) {
    return false;
  }
}

void CXMLPrepositionReader::ClearChannel(uint32_t channel) {
  try {
    korvel::COptexGuard guard(lock_);
    const std::string path = ChannelPath(channel);
    if (document_.Exists(path) && document_.Delete(path) == 1 && autoSave_) {
      document_.Save();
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
  // Saving here writes out the changes made while auto-save was off.
  return !on || document_.Save() == 1;
}
