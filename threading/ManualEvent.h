// CManualEvent: a manual-reset event, not signalled at first.
#pragma once

#include "threading/Event.h"

namespace korvel {

class CManualEvent : public CEvent {
public:
  CManualEvent() : CEvent(false, true) {}
};

}  // namespace korvel
