// CResultDef: the outcome of a camera request, reported through the throttle.
#pragma once

#include <cstdint>
#include <string>

class IDebugMessage;

namespace korvel {

class CResultDef {
public:
  CResultDef(uint32_t level, uint32_t code, std::string text);
  virtual ~CResultDef();

  // Hands the text to `target` unchanged (never as a format). With `throttle`
  // the target's ShouldReport decides and its counter advances; an empty text
  // or no target reports nothing and advances nothing.
  void Report(IDebugMessage* target, bool throttle) const;

  uint32_t level;
  uint32_t code;  // 0 success, otherwise the user's reason code
  std::string text;
};

}  // namespace korvel
