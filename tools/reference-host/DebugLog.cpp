#include "DebugLog.h"

#include <cinttypes>
#include <cstdio>

#include "platform/Console.h"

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
  for (size_t at = text.find("stream "); at != std::string::npos;
       at = text.find("stream ", at + 1)) {
    unsigned stream = 0;
    uint64_t packets = 0;
    uint64_t gaps = 0;
    uint64_t dropped = 0;
    const char* from = text.c_str() + at;
    if (std::sscanf(from,
                    "stream %u: RTP packets %" SCNu64 ", sequence gaps %" SCNu64
                    ", pictures dropped as incomplete %" SCNu64,
                    &stream, &packets, &gaps, &dropped) == 4) {
      TraceFigures& figure = figures[stream];
      figure.rtpTold = true;
      figure.packets = packets;
      figure.sequenceGaps = gaps;
      figure.droppedIncomplete = dropped;
      return true;
    }
    int consumed = 0;
    if (std::sscanf(from, "stream %u: no datagram in time, reopening%n", &stream, &consumed) == 1 &&
        consumed > 0) {
      ++figures[stream].reopens;
      return true;
    }
  }
  return false;
}
