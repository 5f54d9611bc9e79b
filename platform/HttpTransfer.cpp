// What both backends of HttpTransfer share: the checks a request passes
// before it goes out, and those of a read of the body. The transfers are in
// platform/posix/ (libcurl) and platform/windows/ (WinHTTP).
#include "platform/HttpTransfer.h"

#include <algorithm>

#include "platform/HttpText.h"

namespace platform {

bool HttpTransfer::IsSendable(const Request& request) {
  return IsValidHttpHost(request.host) && IsValidHttpVerb(request.verb) &&
         IsValidHttpTarget(request.target) &&
         std::all_of(request.headers.begin(), request.headers.end(), IsValidHttpHeaderLine) &&
         IsValidHttpHeaderLine("User-Agent: " + request.userAgent);
}

std::size_t HttpTransfer::Available() { return EndIfAborted() ? 0 : WaitForBody(); }

bool HttpTransfer::Read(char* buffer, std::size_t size, std::size_t& bytesRead) {
  bytesRead = 0;
  if (buffer == nullptr || !HasTransfer() || EndIfAborted()) {
    return false;
  }
  return size == 0 || TakeBody(buffer, size, bytesRead);
}

}  // namespace platform
