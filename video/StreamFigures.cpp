#include "video/StreamFigures.h"

#include <cstdio>
#include <string>

#include "common/Trace.h"
#include "platform/Ipv4Endpoint.h"
#include "video/PictureBuffer.h"

namespace korvel {

namespace {

constexpr uint32_t kLargestSide = 2040;

size_t Index(PictureDrop reason) { return static_cast<size_t>(reason); }

}  // namespace

void CStreamFigures::CountDrop(PictureDrop reason, const PictureDropDetail& detail,
                               uint32_t pictures) {
  const size_t index = Index(reason);
  if (reason == PictureDrop::kNone || index >= kPictureDropKinds) {
    return;
  }
  Detail& latest = details_[index];
  latest.type.store(detail.type, std::memory_order_relaxed);
  latest.q.store(detail.q, std::memory_order_relaxed);
  latest.width.store(detail.width, std::memory_order_relaxed);
  latest.height.store(detail.height, std::memory_order_relaxed);
  drops_[index].fetch_add(pictures, std::memory_order_relaxed);
  dropped_.fetch_add(pictures, std::memory_order_relaxed);
}

uint64_t CStreamFigures::Drops(PictureDrop reason) const {
  const size_t index = Index(reason);
  return index < kPictureDropKinds ? drops_[index].load(std::memory_order_relaxed) : 0;
}

void CStreamFigures::Trace(CTrace& trace, uint32_t streamIndex) const {
  // "(lost 2, size 1)": every reason's name and count fit well in here.
  char reasons[kPictureDropKinds * 36] = "";
  size_t used = 0;
  for (size_t index = 1; index < kPictureDropKinds; ++index) {
    const uint64_t count = drops_[index].load(std::memory_order_relaxed);
    if (count == 0) {
      continue;
    }
    const int written = std::snprintf(
        reasons + used, sizeof(reasons) - used, "%s%s %llu", used == 0 ? " (" : ", ",
        PictureDropName(static_cast<PictureDrop>(index)), static_cast<unsigned long long>(count));
    if (written > 0) {
      used += static_cast<size_t>(written);
    }
  }
  if (used > 0) {
    std::snprintf(reasons + used, sizeof(reasons) - used, ")");
  }
  const uint64_t foreign = foreign_.Total();
  const std::string latest =
      foreign > 0 ? " (latest from " + platform::FormatIpv4Address(foreign_.Latest()) + ")" : "";
  trace.Send(TraceTopic::Rtp,
             "stream %u: RTP packets %llu, sequence gaps %llu, pictures dropped as incomplete "
             "%llu%s, foreign datagrams %llu%s",
             streamIndex, static_cast<unsigned long long>(packets_.load(std::memory_order_relaxed)),
             static_cast<unsigned long long>(gaps_.load(std::memory_order_relaxed)),
             static_cast<unsigned long long>(dropped_.load(std::memory_order_relaxed)), reasons,
             static_cast<unsigned long long>(foreign), latest.c_str());
}

void CStreamFigures::TraceNewRefusals(CTrace& trace, uint32_t streamIndex, uint32_t announcedWidth,
                                      uint32_t announcedHeight) {
  for (size_t index = 1; index < kPictureDropKinds; ++index) {
    const uint32_t bit = 1u << index;
    if ((told_.load(std::memory_order_relaxed) & bit) != 0 ||
        drops_[index].load(std::memory_order_relaxed) == 0) {
      continue;
    }
    told_.fetch_or(bit, std::memory_order_relaxed);
    const Detail& detail = details_[index];
    const unsigned type = detail.type.load(std::memory_order_relaxed);
    const unsigned q = detail.q.load(std::memory_order_relaxed);
    const unsigned width = detail.width.load(std::memory_order_relaxed);
    const unsigned height = detail.height.load(std::memory_order_relaxed);
    switch (static_cast<PictureDrop>(index)) {
      case PictureDrop::kFragments:
        trace.Send(TraceTopic::Refusal,
                   "stream %u: pictures refused: their RTP/JPEG fragments do not join up (a "
                   "piece missing, out of order or repeated)",
                   streamIndex);
        break;
      case PictureDrop::kType:
        trace.Send(TraceTopic::Refusal,
                   "stream %u: pictures refused: camera sends RTP/JPEG type %u; this driver takes "
                   "types 0 and 1, with restart markers 64 and 65",
                   streamIndex, type);
        break;
      case PictureDrop::kQReserved:
        trace.Send(TraceTopic::Refusal,
                   "stream %u: pictures refused: camera sends RTP/JPEG Q %u, which RFC 2435 "
                   "reserves (0 and 100 to 127)",
                   streamIndex, q);
        break;
      case PictureDrop::kHeader:
        trace.Send(TraceTopic::Refusal,
                   "stream %u: pictures refused: their headers are cut short or not usable "
                   "(RTP/JPEG type %u, Q %u: quantization tables of 16 bits, of a length other "
                   "than 64 or 128 bytes, or left out before they were sent)",
                   streamIndex, type, q);
        break;
      case PictureDrop::kSize:
        if (announcedWidth > kLargestSide || announcedHeight > kLargestSide) {
          trace.Send(TraceTopic::Refusal,
                     "stream %u: pictures refused: camera sends %ux%u; this driver takes at most "
                     "%u pixels a side",
                     streamIndex, announcedWidth, announcedHeight, kLargestSide);
        } else {
          trace.Send(TraceTopic::Refusal,
                     "stream %u: pictures refused: camera sends a picture size of %ux%u in its "
                     "RTP/JPEG header (0: above %u pixels); this driver takes 8 to %u pixels a "
                     "side",
                     streamIndex, width, height, kLargestSide, kLargestSide);
        }
        break;
      case PictureDrop::kTooLarge:
        trace.Send(TraceTopic::Refusal,
                   "stream %u: pictures refused: camera sends pictures of more than %u bytes, "
                   "the most this driver takes",
                   streamIndex, static_cast<unsigned>(kMaxPictureBytes));
        break;
      case PictureDrop::kNoConfig:
        trace.Send(TraceTopic::Refusal,
                   "stream %u: pictures refused: MPEG-4 key pictures without a readable "
                   "configuration (none in the stream before them, none in the session "
                   "description)",
                   streamIndex);
        break;
      case PictureDrop::kNone:
      case PictureDrop::kLost:
      case PictureDrop::kAwaitingKey:
        break;  // losses, told by the figures
    }
  }
}

}  // namespace korvel
