#include "io/PixordDigitalIo.h"

#include <vector>

#include "common/DriverContext.h"
#include "common/Trace.h"
#include "http/Utils.h"

namespace korvel {

namespace {

constexpr const char* kSeparator = "=";
constexpr int32_t kAnySuccessStatus = 0;

}  // namespace

CPixordDigitalIo::CPixordDigitalIo(IDriverContext* driver, uint32_t pollPeriodMs,
                                   const DigitalIoPages& pages)
    : CIOBase(driver, pollPeriodMs), pages_(pages) {
  output_.request = MakeClient();
  input_.request = MakeClient();
}

std::unique_ptr<Web::HttpRequest> CPixordDigitalIo::MakeClient() const {
  IDriverContext& driver = Driver();
  auto request = std::make_unique<Web::HttpRequest>(
      driver.GetAddress().c_str(), driver.GetPort(), driver.GetUserName().c_str(),
      driver.GetPassword().c_str(), driver.GetNetworkTimeout(), kConnectionLimit, kCodePage);
  request->SetTrace(&driver.TracePath());
  return request;
}

bool CPixordDigitalIo::Send(Client& client, CStopSignal& stop, const std::string& path,
                            bool readBody, std::vector<char>& response) {
  if (client.aborted.load()) {
    // Only this thread uses the client, and the stop that aborted it is over.
    client.request = MakeClient();
    client.aborted.store(false);
  }
  Web::HttpRequest& request = *client.request;
  CStopSignal::AbortScope abort(stop, [&client, &request] {
    client.aborted.store(true);
    request.Abort();
  });
  return Utils::SendRequest(request, path.c_str(), response, nullptr, readBody, kAnySuccessStatus,
                            kChunkSize);
}

// The threads use the clients: they end before the clients go.
CPixordDigitalIo::~CPixordDigitalIo() { StopThreads(); }

int32_t CPixordDigitalIo::InputStateOf(const std::string& value) {
  return value.find('0') != std::string::npos ? kStateLow : kStateHigh;
}

bool CPixordDigitalIo::WriteOutput(uint32_t index, int32_t state) {
  const int32_t value = state == kStateLow ? 0 : 1;
  const std::string path = pages_.writePath(index + 1, value);
  std::vector<char> response;
  return Send(output_, OutputStop(), path, false, response);
}

bool CPixordDigitalIo::ReadInputs(uint32_t count) {
  std::vector<char> response;
  const bool answered = Send(input_, InputStop(), pages_.readPath, true, response);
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
