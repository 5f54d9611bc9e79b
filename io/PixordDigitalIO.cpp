/*
 * Turns output commands and input polls into GET requests, using the page texts handed over at
 * construction. A write is judged by the response status alone, while a poll also reads the body,
 * looks up each input's key and passes the resulting state to InputChanged. Both clients are set
 * up alike from the driver's address, credentials and time-out.
 */
#include "io/PixordDigitalIO.h"

#include <vector>

#include "common/DriverContext.h"
#include "common/Trace.h"
#include "http/Utils.h"

namespace korvel {

namespace {

constexpr const char* kSeparator = "=";
constexpr int32_t kAnySuccessStatus = 0;

}  // namespace

CPixordDigitalIO::CPixordDigitalIO(IDriverContext* driver, uint32_t pollPeriodMs,
                                   const DigitalIOPages& pages)
    : CIOBase(driver, pollPeriodMs),
      pages_(pages),
      outputRequest_(driver->GetAddress().c_str(), driver->GetPort(), driver->GetUserName().c_str(),
                     driver->GetPassword().c_str(), driver->GetNetworkTimeout(), kConnectionLimit,
                     kCodePage),
      inputRequest_(driver->GetAddress().c_str(), driver->GetPort(), driver->GetUserName().c_str(),
                    driver->GetPassword().c_str(), driver->GetNetworkTimeout(), kConnectionLimit,
                    kCodePage) {
  outputRequest_.SetTrace(&driver->TracePath());
  inputRequest_.SetTrace(&driver->TracePath());
}

// The threads use the clients: they end before the clients go.
CPixordDigitalIO::~CPixordDigitalIO() { StopThreads(); }

int32_t CPixordDigitalIO::InputStateOf(const std::string& value) {
  return value.find('0') != std::string::npos ? kStateLow : kStateHigh;
}

bool CPixordDigitalIO::WriteOutput(uint32_t index, int32_t state) {
  const int32_t value = state == kStateLow ? 0 : 1;
  // Outputs count from 0 here but from 1 on the camera: index 0 with state 2 asks for number 1 and
  // value 1.
  const std::string path = pages_.writePath(index + 1, value);
  std::vector<char> response;
  // With a null sink a failure shows only in the return value, which ApplyOutput turns into
  // OnIOError.
  return Utils::SendRequest(outputRequest_, path.c_str(), response, nullptr, false,
                            kAnySuccessStatus, kChunkSize);
}

bool CPixordDigitalIO::ReadInputs(uint32_t count) {
  std::vector<char> response;
  const bool answered = Utils::SendRequest(inputRequest_, pages_.readPath, response, nullptr, true,
                                           kAnySuccessStatus, kChunkSize);
  // A successful read ends with a NUL byte added by Utils::SendRequest, so the text can be built
  // from the data pointer alone.
  if (answered && !response.empty()) {
    // The answer as text: up to its first zero byte.
    const std::string text(response.data());
    for (uint32_t number = 1; number <= count; ++number) {
      const std::string value =
          Utils::GetValue(text, pages_.inputKey(number), kSeparator, pages_.entryDelimiters);
      InputChanged(number - 1, InputStateOf(value));
    }
  }
  return answered;
}

}  // namespace korvel
