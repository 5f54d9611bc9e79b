// Prints the driver's debug messages on standard error: failures and
// notices always, the trace level (kDebugLevelTrace) with --verbose. It also
// reads the stream figures the trace tells, for the summary:
//   "stream N: no datagram in time, reopening the session"  (one reopen)
//   "stream N: RTP packets P, sequence gaps G, pictures dropped as incomplete D"
//       (the latest line of a stream counts)
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "DebugInfo.h"

struct TraceFigures {
  bool rtpTold = false;  // a line of RTP figures came
  uint64_t packets = 0;
  uint64_t sequenceGaps = 0;
  uint64_t droppedIncomplete = 0;
  uint64_t reopens = 0;
  uint64_t foreignDatagrams = 0;  // datagrams dropped: their source is not the camera's address
  std::string foreignSource;      // the latest such source, "a.b.c.d" (empty: none)
  std::map<std::string, uint64_t> droppedByReason;  // pictures refused, per reason name
};

class DebugLog final : public IDebugInfoReceiver {
public:
  NEWORISTRA_OBJECT_SLOT0(DebugLog)
  explicit DebugLog(bool verbose = false);
  void ReceiveDebugInfo(CDebugInfoIf* info) override;

  // What the trace told of a stream so far.
  TraceFigures Figures(uint32_t stream);
  // Reads one message's text into the figures; false when it tells none.
  static bool ReadFigures(const std::string& text, std::map<uint32_t, TraceFigures>& figures);

private:
  const bool terminal_;
  const bool verbose_;
  std::mutex mutex_;
  std::map<uint32_t, TraceFigures> figures_;
};
