// What both backends of HttpTransfer share: the checks a request passes
// before it goes out. The transfers are in platform/posix/ (libcurl) and
// platform/windows/ (WinHTTP).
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

}  // namespace platform
