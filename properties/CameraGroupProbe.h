// Finds a camera's model group from the page that reports its clock.
#pragma once

#include <cstdint>

namespace Web {
class HttpRequest;
}

namespace korvel {

constexpr uint32_t kCameraGroupNone = 0;
constexpr uint32_t kCameraGroup1 = 1;
constexpr uint32_t kCameraGroup2 = 2;

// 2 when "GetTime.cgi" answers 200; otherwise 1 when "time.cgi?action=retrieve"
// answers with non-empty "ret", "method", "servertime" and "serverdate";
// otherwise 0. At most two requests, each bounded by the request's time-out.
uint32_t ProbeCameraGroup(Web::HttpRequest& request);

// Whether a clock page answer (any letter case) holds the four values.
bool IsGroup1ClockAnswer(const char* answer);

}  // namespace korvel
