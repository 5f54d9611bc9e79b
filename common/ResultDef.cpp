/*
 * Carries one request's level, code and text, and passes the text to a message target on demand.
 */
#include "common/ResultDef.h"

#include <utility>

#include "common/DebugMessage.h"

namespace korvel {

CResultDef::CResultDef(uint32_t level_, uint32_t code_, std::string text_)
    : level(level_), code(code_), text(std::move(text_)) {}

CResultDef::~CResultDef() = default;

void CResultDef::Report(IDebugMessage* target, bool throttle) const {
  if (text.empty() || target == nullptr) {
    return;
  }
  // Without `throttle` the || stops early, so ShouldReport is not asked.
  if (!throttle || target->ShouldReport()) {
    target->Message(static_cast<int32_t>(level), "%s", text.c_str());
  }
}

}  // namespace korvel
