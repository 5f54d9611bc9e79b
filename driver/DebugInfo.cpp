/*
 * Keeps a message's level with its own copy of the text, so the caller's buffer need not outlive
 * it.
 */
#include "driver/DebugInfo.h"

#include <cstring>

namespace korvel {

CDebugInfo::CDebugInfo(uint8_t level, const char* text) : level_(level) {
  if (text != nullptr && *text != '\0') {
    const size_t size = std::strlen(text) + 1;
    text_ = std::make_unique<char[]>(size);
    std::memcpy(text_.get(), text, size);
  }
}

CDebugInfo::~CDebugInfo() = default;

}  // namespace korvel
