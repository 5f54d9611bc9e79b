#include "io/PixordIOHandler.h"

#include <cstdarg>

#include "common/DebugMessage.h"
#include "common/DriverContext.h"
#include "common/LibraryName.h"

namespace korvel {

CPixordIOHandler::CPixordIOHandler(IDriverContext* driver) : driver_(driver), description_() {
  // Each text pointer gets an empty string, so code reading the description does not meet a null
  // pointer.
  for (const char*& text : description_.texts) {
    text = "";
  }
  description_.numbers[0] = driver_->GetInputCount();
  description_.numbers[1] = driver_->GetOutputCount();
  description_.numbers[2] = kDescriptionNumber3;
}

CPixordIOHandler::~CPixordIOHandler() = default;

const char* CPixordIOHandler::GetDriverName() { return kLibraryName; }

uint16_t CPixordIOHandler::GetPort() { return driver_->GetPort(); }

const char* CPixordIOHandler::GetAddress() { return driver_->GetAddress().c_str(); }

const char* CPixordIOHandler::GetUserName() { return driver_->GetUserName().c_str(); }

const char* CPixordIOHandler::GetPassword() { return driver_->GetPassword().c_str(); }

const ipcapture::IOHandlerDescription* CPixordIOHandler::GetDescription() { return &description_; }

void CPixordIOHandler::DebugMessage(int32_t level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ForwardMessage(driver_->DebugPath(), level, format, arguments);
  va_end(arguments);
}

}  // namespace korvel
