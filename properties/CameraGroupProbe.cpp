/*
 * Tells a camera's group by trying two clock pages in turn. The first is judged by its status
 * alone, the second by its content, so a camera that answers both counts as group 2.
 */
#include "properties/CameraGroupProbe.h"

#include <vector>

#include "http/HttpRequest.h"
#include "http/HttpStatus.h"
#include "http/Utils.h"

namespace korvel {

namespace {
constexpr uint32_t kChunkSize = 8096;
constexpr const char* kSeparator = "=";
constexpr const char* kDelimiters = "\r\n &";
}  // namespace

uint32_t ProbeCameraGroup(Web::HttpRequest& request) {
  if (request.SendRequest("GET", "GetTime.cgi", false) &&
      request.GetStatusCode() == kHttpStatusOk) {
    return kCameraGroup2;
  }
  std::vector<char> response;
  if (!Utils::SendRequest(request, "time.cgi?action=retrieve", response, nullptr, true, 0,
                          kChunkSize)) {
    return kCameraGroupNone;
  }
  return IsGroup1ClockAnswer(response.data()) ? kCameraGroup1 : kCameraGroupNone;
}

bool IsGroup1ClockAnswer(const char* answer) {
  // The keys below are lower case, so the answer is lowered first: "ServerTime=" matches
  // "servertime". Null counts as empty text and gives false.
  const std::string text = Utils::ToLower(answer != nullptr ? answer : "");
  for (const char* key : {"ret", "method", "servertime", "serverdate"}) {
    if (Utils::GetValue(text, key, kSeparator, kDelimiters).empty()) {
      return false;
    }
  }
  return true;
}

}  // namespace korvel
