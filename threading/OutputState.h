// COutputState: one queued request to switch a digital output.
#pragma once

#include <cstdint>

namespace korvel {

class COutputState {
public:
  COutputState() = default;
  COutputState(uint32_t outputIndexValue, int32_t stateValue)
      : outputIndex(outputIndexValue), state(stateValue) {}
  virtual ~COutputState() = default;

  uint32_t outputIndex = 0;  // counted from 0
  int32_t state = 0;         // requested state
};

}  // namespace korvel
