/*
 * Driver messages are searched for stream figures before the level decides whether they are
 * printed, so the figures grow without --verbose too. A fixed sscanf prefix finds the figures
 * line, and small cursor helpers then read its optional tail. One mutex guards the figures map and
 * covers the printing as well; Figures returns a copy made under it, so a caller may read that
 * while messages still arrive.
 */
#include "DebugLog.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/Console.h"

namespace {

// Moves `at` only on a full match, so after a failure the caller can try another token at the same
// place.
bool Skip(const char*& at, const char* text) {
  const size_t length = std::strlen(text);
  if (std::strncmp(at, text, length) != 0) return false;
  at += length;
  return true;
}

// The digit test comes first because strtoull alone would also take leading blanks and a sign.
bool ReadCount(const char*& at, uint64_t& count) {
  if (!std::isdigit(static_cast<unsigned char>(*at))) return false;
  char* end = nullptr;
  count = std::strtoull(at, &end, 10);
  at = end;
  return true;
}

// " (lost 2, size 1)" after the count of dropped pictures.
bool ReadReasons(const char*& at, std::map<std::string, uint64_t>& reasons) {
  const char* from = at;
  if (!Skip(from, " (")) return false;
  // Collected apart and handed over only at the closing bracket: a malformed list changes neither
  // `reasons` nor `at`.
  std::map<std::string, uint64_t> read;
  for (;;) {
    const char* name = from;
    while (std::islower(static_cast<unsigned char>(*from)) || *from == '-') ++from;
    const char* nameEnd = from;
    uint64_t count = 0;
    if (from == name || !Skip(from, " ") || !ReadCount(from, count)) return false;
    read[std::string(name, nameEnd)] = count;
    if (Skip(from, ")")) break;
    if (!Skip(from, ", ")) return false;
  }
  reasons = std::move(read);
  at = from;
  return true;
}

// ", foreign datagrams F (latest from a.b.c.d)" at the end.
void ReadForeign(const char* at, TraceFigures& figure) {
  uint64_t count = 0;
  if (!Skip(at, ", foreign datagrams ") || !ReadCount(at, count)) return;
  figure.foreignDatagrams = count;
  if (!Skip(at, " (latest from ")) return;
  const char* address = at;
  while (std::isdigit(static_cast<unsigned char>(*at)) || *at == '.') ++at;
  if (*at == ')') figure.foreignSource.assign(address, at);
}

}  // namespace

DebugLog::DebugLog(bool verbose) : terminal_(platform::IsTerminal(stderr)), verbose_(verbose) {}

void DebugLog::ReceiveDebugInfo(CDebugInfoIf* info) {
  if (info == nullptr) return;
  const char* text = info->GetText();
  const uint8_t level = info->GetLevel();
  std::lock_guard<std::mutex> lock(mutex_);
  if (text != nullptr) ReadFigures(text, figures_);
  if (level >= korvel::ipcapture::kDebugLevelTrace && !verbose_) return;
  // On a terminal the progress line is cleared first; it is drawn again.
  std::fprintf(stderr, "%s[driver %u] %s\n", terminal_ ? "\r\033[K" : "", level,
               text != nullptr ? text : "");
}

TraceFigures DebugLog::Figures(uint32_t stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = figures_.find(stream);
  return found == figures_.end() ? TraceFigures() : found->second;
}

bool DebugLog::ReadFigures(const std::string& text, std::map<uint32_t, TraceFigures>& figures) {
  // The word may stand earlier in the text for another reason, so its occurrences are tried in
  // turn until one parses.
  for (size_t at = text.find("stream "); at != std::string::npos;
       at = text.find("stream ", at + 1)) {
    unsigned stream = 0;
    uint64_t packets = 0;
    uint64_t gaps = 0;
    uint64_t dropped = 0;
    const char* from = text.c_str() + at;
    int figuresEnd = 0;
    if (std::sscanf(from,
                    "stream %u: RTP packets %" SCNu64 ", sequence gaps %" SCNu64
                    ", pictures dropped as incomplete %" SCNu64 "%n",
                    &stream, &packets, &gaps, &dropped, &figuresEnd) == 4 &&
        figuresEnd > 0) {
      TraceFigures& figure = figures[stream];
      figure.rtpTold = true;
      figure.packets = packets;
      figure.sequenceGaps = gaps;
      figure.droppedIncomplete = dropped;
      // A figures line replaces the one before it, and a part it leaves out means none, so old
      // reasons and sources must go. `reopens` is left alone because it is counted message by
      // message.
      figure.droppedByReason.clear();
      figure.foreignDatagrams = 0;
      figure.foreignSource.clear();
      const char* rest = from + figuresEnd;
      ReadReasons(rest, figure.droppedByReason);
      ReadForeign(rest, figure);
      return true;
    }
    int consumed = 0;
    // sscanf returns 1 once the number is read, whatever follows; %n is stored only if the whole
    // sentence matched.
    if (std::sscanf(from, "stream %u: no datagram in time, reopening%n", &stream, &consumed) == 1 &&
        consumed > 0) {
      ++figures[stream].reopens;
      return true;
    }
  }
  return false;
}
