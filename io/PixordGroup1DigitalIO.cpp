#include "io/PixordGroup1DigitalIO.h"

#include "common/FormatString.h"

namespace korvel {

namespace {

std::string WritePath(uint32_t number, int32_t value) {
  return FormatString("/gpio.cgi?action=apply&relayid=%u&value=%d", number, value);
}

std::string InputKey(uint32_t number) { return FormatString("gpio%u", number); }

}  // namespace

const DigitalIoPages CPixordGroup1DigitalIO::kPages = {&WritePath, "/gpio.cgi?action=retrieve",
                                                       &InputKey, "&"};

CPixordGroup1DigitalIO::CPixordGroup1DigitalIO(IDriverContext* driver, uint32_t pollPeriodMs)
    : CPixordDigitalIo(driver, pollPeriodMs, kPages) {}

// The threads end here, in the most derived class, so that nothing they run
// (nor a host call made from their callbacks) meets a part already destroyed.
CPixordGroup1DigitalIO::~CPixordGroup1DigitalIO() { StopThreads(); }

}  // namespace korvel
