// CPixordGroup2DigitalIO: the digital I/O of a group 2 camera (GetGPIO.cgi,
// SetGPIO.cgi).
#pragma once

#include <cstdint>

#include "io/PixordDigitalIo.h"

namespace korvel {

class CPixordGroup2DigitalIO final : public CPixordDigitalIo {
public:
  CPixordGroup2DigitalIO(IDriverContext* driver, uint32_t pollPeriodMs);
  ~CPixordGroup2DigitalIO() override;

  // The group's pages, keys and delimiters.
  static const DigitalIoPages kPages;
};

}  // namespace korvel
