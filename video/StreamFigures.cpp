/*
 * Writes a stream's counters as one trace line; the three relaxed loads are separate, so counts
 * taken while packets arrive may be from slightly different moments.
 */
#include "video/StreamFigures.h"

#include "common/Trace.h"

namespace korvel {

void CStreamFigures::Trace(CTrace& trace, uint32_t streamIndex) const {
  trace.Send(TraceTopic::Rtp,
             "stream %u: RTP packets %llu, sequence gaps %llu, pictures dropped as incomplete %llu",
             streamIndex, static_cast<unsigned long long>(packets_.load(std::memory_order_relaxed)),
             static_cast<unsigned long long>(gaps_.load(std::memory_order_relaxed)),
             static_cast<unsigned long long>(dropped_.load(std::memory_order_relaxed)));
}

}  // namespace korvel
