#include "io/PixordGroup2DigitalIO.h"

#include "common/FormatString.h"

namespace korvel {

namespace {

std::string WritePath(uint32_t number, int32_t value) {
  return FormatString("/SetGPIO.cgi?Out%uSTA=%d", number, value);
}

std::string InputKey(uint32_t number) { return FormatString("Input%u_Sensor", number); }

}  // namespace

// The answer's entries end at "<" or ">" (its entries are parted by "<br>").
const DigitalIoPages CPixordGroup2DigitalIO::kPages = {&WritePath, "/GetGPIO.cgi", &InputKey, "<>"};

CPixordGroup2DigitalIO::CPixordGroup2DigitalIO(IDriverContext* driver, uint32_t pollPeriodMs)
    : CPixordDigitalIo(driver, pollPeriodMs, kPages) {}

// The threads end here, in the most derived class, so that nothing they run
// (nor a host call made from their callbacks) meets a part already destroyed.
CPixordGroup2DigitalIO::~CPixordGroup2DigitalIO() { StopThreads(); }

}  // namespace korvel
