/*
 * Answers queries about the driver's name, address, credentials and I/O counts, mostly by asking
 * the driver context, and forwards formatted messages to its debug path. The description is filled
 * once in the constructor, so its counts stay as they were then.
 */
#include "io/PixordIOHandler.h"

#include <cstdarg>
#include <string>

#include "common/DebugMessage.h"
#include "common/DriverContext.h"
#include "common/FormatString.h"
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
  if (format == nullptr) {
    return;
  }
  va_list arguments;
  va_start(arguments, format);
  std::string text;
  // The result is kept rather than tested at once, so that va_end runs whether or not formatting
  // succeeded.
  const bool formatted = TryFormatStringV(text, format, arguments);
  va_end(arguments);
  if (formatted) {
    // Passed on as text: a percent sign in it is not read as a format.
    driver_->DebugPath().Message(level, "%s", text.c_str());
  }
}

}  // namespace korvel
