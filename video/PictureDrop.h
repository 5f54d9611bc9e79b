// Why a picture the camera sent was not handed to the host, and what it
// showed. The names are those of the stream figures in the trace; hosts and
// their tools read them, so they never change.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel {

enum class PictureDrop : uint8_t {
  kNone = 0,
  kLost,         // "lost": a datagram of it did not arrive (or the stream was joined in its middle)
  kFragments,    // "fragments": RTP/JPEG fragment offsets show a piece missing, swapped or repeated
  kType,         // "type": an RTP/JPEG type this driver does not rebuild
  kQReserved,    // "q-reserved": RTP/JPEG Q of 0 or 100..127
  kHeader,       // "header": headers cut short or unusable, or no scan data
  kSize,         // "size": a width or height of 0 (a side above 2040 pixels)
  kTooLarge,     // "too-large": more than the largest picture (256000 bytes)
  kAwaitingKey,  // "awaiting-key": MPEG-4 picture before the next key picture
  kNoConfig,     // "no-config": MPEG-4 key picture without a readable configuration
};

constexpr size_t kPictureDropKinds = 10;  // kNone included

// "lost", "fragments", ...; "" for kNone.
const char* PictureDropName(PictureDrop reason);

// What the latest refused picture showed, for the message that explains it.
struct PictureDropDetail {
  uint8_t type = 0;     // RTP/JPEG type
  uint8_t q = 0;        // RTP/JPEG Q
  uint32_t width = 0;   // pixels, as its header gives them
  uint32_t height = 0;  // pixels
};

// The result of joining one packet.
struct JoinResult {
  bool pictureReady = false;  // a complete picture waits to be delivered
  // A picture the camera ended (this packet's marker) that will not be
  // delivered, and why; kNone otherwise. One marker may end several
  // pictures (MPEG-4 packets may carry several VOPs): how many were
  // dropped, and the reason of the first.
  PictureDrop dropped = PictureDrop::kNone;
  uint32_t droppedCount = 0;

  static JoinResult Joined() { return JoinResult{}; }
  static JoinResult Ready() { return JoinResult{true, PictureDrop::kNone, 0}; }
  static JoinResult Dropped(PictureDrop reason) {
    return JoinResult{false, reason, reason == PictureDrop::kNone ? 0u : 1u};
  }
};

}  // namespace korvel
