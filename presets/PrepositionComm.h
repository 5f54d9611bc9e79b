// IPrepositionComm: the camera side of a preset list. The camera stores a
// preset as a numbered slot; these commands store the camera's current
// position in a slot, move the camera to a slot and delete a slot. Each
// returns true when the camera took the command. Its debug entry is where
// the list reports.
#pragma once

#include <cstdint>

#include "common/DebugMessage.h"

class IPrepositionComm : public virtual IDebugMessage {
public:
  virtual bool SetPreposition(uint32_t slot) = 0;
  // `value` comes from the host and is not used.
  virtual bool GotoPreposition(uint32_t slot, uint32_t value) = 0;
  virtual bool ClearPreposition(uint32_t slot) = 0;
};
