// CDebugInfo: one debug message record handed to the host's receiver.
#pragma once

#include <cstdint>
#include <memory>

#include "host/DebugInfo.h"

namespace korvel {

class CDebugInfo : public CDebugInfoIf {
public:
  // An empty or null text gives a record without text (null).
  CDebugInfo(uint8_t level, const char* text);
  virtual ~CDebugInfo();
  NEWORISTRA_OBJECT_SLOT0(CDebugInfo)

  uint8_t GetLevel() const override { return level_; }
  const char* GetText() const override { return text_.get(); }

private:
  uint8_t level_;
  std::unique_ptr<char[]> text_;
};

}  // namespace korvel
