// Prints the driver's debug messages on standard error: failures and
// notices always, the trace level (kDebugLevelTrace) with --verbose. It also
// reads the stream figures the trace tells, for the summary:
//   "stream N: no datagram in time, reopening the session"  (one reopen)
//   "stream N: RTP packets P, sequence gaps G, pictures dropped as incomplete D
//    (lost 2, size 1), foreign datagrams F (latest from a.b.c.d)"
//       (the latest line of a stream counts; the parenthesis after D is
//       there when D is not 0, the one after F when F is not 0, and a
//       driver before these figures ends its line after D)
//
// The reasons a picture is dropped for, as droppedByReason names them:
//   "lost"          a datagram of it did not arrive (a sequence gap), or the
//                   stream was joined in its middle
//   "fragments"     its RTP/JPEG fragments do not join up (a piece missing,
//                   out of order or repeated, without a sequence gap)
//   "type"          an RTP/JPEG type the driver does not rebuild (it takes 0
//                   and 1, and 64 and 65 with restart markers)
//   "q-reserved"    an RTP/JPEG Q that RFC 2435 reserves (0, 100..127)
//   "header"        headers cut short or unusable (16-bit quantization tables,
//                   a table length other than 64 or 128, tables left out
//                   before they were sent), or no picture data
//   "size"          a width or height of 0: a side above 2040 pixels, more
//                   than RTP/JPEG can tell
//   "too-large"     more than 256000 bytes
//   "awaiting-key"  an MPEG-4 picture before the next key picture (after a
//                   start or a loss)
//   "no-config"     an MPEG-4 key picture without a readable configuration,
//                   neither in the stream before it nor in the session
//                   description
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
  uint64_t droppedIncomplete = 0;  // every dropped picture
  uint64_t reopens = 0;
  uint64_t foreignDatagrams = 0;  // datagrams dropped: their source is not the camera's address
  std::string foreignSource;      // the latest such source, "a.b.c.d" (empty: none)
  std::map<std::string, uint64_t>
      droppedByReason;  // pictures refused, per reason name, e.g. "size", "q-reserved"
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
