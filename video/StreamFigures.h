// CStreamFigures: what a stream's RTP brought since the stream started: the
// packets, the sequence gaps and the pictures that were dropped because they
// could not be whole (a picture ended by the camera that the assembler did
// not finish). Counted on the receive thread without a lock; read for the
// trace on the channel's thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace korvel {

class CTrace;

class CStreamFigures {
public:
  // One packet: whether a gap came before it, whether it ends a picture and
  // whether that picture was whole.
  void CountPacket(bool gap, bool endsPicture, bool pictureWhole) {
    packets_.fetch_add(1, std::memory_order_relaxed);
    if (gap) {
      gaps_.fetch_add(1, std::memory_order_relaxed);
    }
    if (endsPicture && !pictureWhole) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
    }
  }

  // "stream N: RTP packets P, sequence gaps G, pictures dropped as
  // incomplete D" on the trace's RTP topic.
  void Trace(CTrace& trace, uint32_t streamIndex) const;

private:
  std::atomic<uint64_t> packets_{0};
  std::atomic<uint64_t> gaps_{0};
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace korvel
