// CPictureBuffer: the bytes of the picture being joined, kept in one block
// that is reserved once, so that joining packets never allocates. The block
// is not zeroed (every picture overwrites what it uses of it), so only the
// part that pictures have used is resident.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace korvel {

// Largest picture a channel joins, in bytes (decimal, not 256 KiB).
constexpr size_t kMaxPictureBytes = 256000;

class CPictureBuffer {
public:
  explicit CPictureBuffer(size_t limit = kMaxPictureBytes);

  // Appends `length` bytes. When the picture would grow beyond the limit the
  // buffer is emptied instead and the result is false.
  bool Append(const uint8_t* bytes, size_t length);
  void Clear() { length_ = 0; }

  const uint8_t* Data() const { return bytes_.get(); }
  size_t Length() const { return length_; }
  size_t Limit() const { return limit_; }

private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t limit_;
  size_t length_ = 0;
};

}  // namespace korvel
