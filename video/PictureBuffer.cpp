/*
 * Gathers a picture's bytes in one block allocated at construction.
 */
#include "video/PictureBuffer.h"

#include <cstring>

#include "common/UnfilledBytes.h"

namespace korvel {

CPictureBuffer::CPictureBuffer(size_t limit) : bytes_(MakeUnfilledBytes(limit)), limit_(limit) {}

bool CPictureBuffer::Append(const uint8_t* bytes, size_t length) {
  // Subtracting cannot wrap, since length_ never exceeds limit_; adding length to length_ could.
  if (length > limit_ - length_) {
    length_ = 0;
    return false;
  }
  if (length > 0) {
    std::memcpy(bytes_.get() + length_, bytes, length);
    length_ += length;
  }
  return true;
}

}  // namespace korvel
