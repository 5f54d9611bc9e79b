// CStreamFigures: what a stream's RTP brought since the stream started: the
// packets, the sequence gaps, the pictures that were dropped (each with its
// reason, PictureDrop) and the datagrams dropped because they came from
// another address than the camera's. Counted on the receive threads without
// a lock; read for the trace on the channel's thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "video/ForeignDatagrams.h"
#include "video/PictureDrop.h"

namespace korvel {

class CTrace;

class CStreamFigures {
public:
  // One packet, and whether a gap came before it.
  void CountPacket(bool gap) {
    packets_.fetch_add(1, std::memory_order_relaxed);
    if (gap) {
      gaps_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  // Pictures the camera ended that were not delivered.
  void CountDrop(PictureDrop reason, const PictureDropDetail& detail, uint32_t pictures = 1);

  CForeignDatagrams& Foreign() { return foreign_; }

  uint64_t Packets() const { return packets_.load(std::memory_order_relaxed); }
  uint64_t Gaps() const { return gaps_.load(std::memory_order_relaxed); }
  uint64_t Drops(PictureDrop reason) const;

  // On the trace's RTP topic, one line:
  //   "stream N: RTP packets P, sequence gaps G, pictures dropped as
  //   incomplete D (lost 2, size 1), foreign datagrams F (latest from a.b.c.d)"
  // D counts every dropped picture; the parenthesis, there when D is not 0,
  // gives them by reason (PictureDropName, in the order of PictureDrop);
  // "(latest from ...)" is there when F is not 0.
  void Trace(CTrace& trace, uint32_t streamIndex) const;

  // On the trace's refusal topic, what the pictures refused for a reason not
  // told before showed, once for each reason, so a support engineer reads
  // what the camera sends and what this driver takes. `announcedWidth` and
  // `announcedHeight`: the picture size the session description announced
  // (0: none). One thread at a time.
  void TraceNewRefusals(CTrace& trace, uint32_t streamIndex, uint32_t announcedWidth,
                        uint32_t announcedHeight);
  // The next session tells every reason again.
  void ForgetToldRefusals() { told_.store(0, std::memory_order_relaxed); }

private:
  struct Detail {
    std::atomic<uint8_t> type{0};
    std::atomic<uint8_t> q{0};
    std::atomic<uint32_t> width{0};
    std::atomic<uint32_t> height{0};
  };

  std::atomic<uint64_t> packets_{0};
  std::atomic<uint64_t> gaps_{0};
  std::atomic<uint64_t> dropped_{0};
  std::array<std::atomic<uint64_t>, kPictureDropKinds> drops_{};
  std::array<Detail, kPictureDropKinds> details_{};
  CForeignDatagrams foreign_;
  std::atomic<uint32_t> told_{0};  // a bit for each reason told
};

}  // namespace korvel
