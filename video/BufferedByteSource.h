// CBufferedByteSource: a byte source that reads another one in blocks and
// hands the bytes out from a buffer of its own, so that a reader which takes
// one byte at a time costs one receive per block instead of one per byte.
// Bytes a reader leaves unread stay in the buffer for the next reader, just
// as they would have stayed in the connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ByteSource.h"

namespace korvel {

class CBufferedByteSource final : public platform::ByteSource {
public:
  static constexpr size_t kBlockSize = 4096;

  explicit CBufferedByteSource(platform::ByteSource& source) : source_(source) {}
  CBufferedByteSource(const CBufferedByteSource&) = delete;
  CBufferedByteSource& operator=(const CBufferedByteSource&) = delete;

  // Buffered bytes first; with none, one receive of up to a block from the
  // source (which blocks as the source does) and its status.
  platform::ReceiveStatus Receive(uint8_t* buffer, size_t capacity, size_t& received) override;

  // Drops what is buffered (a new connection begins empty).
  void Clear() { begin_ = end_ = 0; }
  size_t Buffered() const { return end_ - begin_; }

private:
  platform::ByteSource& source_;
  std::array<uint8_t, kBlockSize> block_{};
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace korvel
