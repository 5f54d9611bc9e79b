// Blocks of bytes that are not zeroed when they are made, as
// std::make_unique_for_overwrite makes them: the system gives a large block
// memory only where it is written, so a buffer sized for the largest case
// costs what is used of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace korvel {

inline std::unique_ptr<uint8_t[]> MakeUnfilledBytes(size_t count) {
  // Default-initialised: no byte is written here.
  return std::unique_ptr<uint8_t[]>(new uint8_t[count]);
}

}  // namespace korvel
