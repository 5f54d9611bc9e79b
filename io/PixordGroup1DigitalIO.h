// CPixordGroup1DigitalIO: the digital I/O of a group 1 camera (gpio.cgi).
#pragma once

#include <cstdint>

#include "io/PixordDigitalIo.h"

namespace korvel {

class CPixordGroup1DigitalIO final : public CPixordDigitalIo {
public:
  CPixordGroup1DigitalIO(IDriverContext* driver, uint32_t pollPeriodMs);
  ~CPixordGroup1DigitalIO() override;

  // The group's pages, keys and delimiters.
  static const DigitalIoPages kPages;
};

}  // namespace korvel
