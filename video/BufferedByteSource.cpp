/*
 * Serves reads from a buffered block and asks the underlying source for more only once that block
 * is used up.
 */
#include "video/BufferedByteSource.h"

#include <algorithm>
#include <cstring>

namespace korvel {

platform::ReceiveStatus CBufferedByteSource::Receive(uint8_t* buffer, size_t capacity,
                                                     size_t& received) {
  received = 0;
  if (buffer == nullptr || capacity == 0) {
    return platform::ReceiveStatus::Failed;
  }
  if (Buffered() == 0) {
    Clear();
    size_t got = 0;
    const platform::ReceiveStatus status = source_.Receive(block_.data(), block_.size(), got);
    if (status != platform::ReceiveStatus::Received) {
      return status;
    }
    end_ = std::min(got, block_.size());
  }
  // A read may give less than asked: with 10 bytes buffered and a capacity of 64 it returns 10
  // without refilling.
  received = std::min(capacity, Buffered());
  std::memcpy(buffer, block_.data() + begin_, received);
  begin_ += received;
  return platform::ReceiveStatus::Received;
}

}  // namespace korvel
