#include "http/Utils.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "common/DebugMessage.h"
#include "common/FormatString.h"
#include "common/ResultDef.h"
#include "http/HttpRequest.h"
#include "platform/Clock.h"

namespace korvel {
namespace Utils {

namespace {

constexpr const char* kOperation = "korvel::Utils::SendRequest";

// Appends the body to `response`; false when it is longer than the limit.
bool ReadBody(Web::HttpRequest& request, std::vector<char>& response, uint32_t chunkSize) {
  std::vector<char> chunk(std::min<std::size_t>(chunkSize, kMaxResponseBytes + 1));
  const uint64_t deadline = platform::MonotonicMs() + request.GetTimeout();
  for (;;) {
    uint32_t read = 0;
    if (!request.ReadData(chunk.data(), static_cast<uint32_t>(chunk.size()), read) || read == 0) {
      return true;
    }
    if (response.size() + read > kMaxResponseBytes) {
      return false;
    }
    response.insert(response.end(), chunk.begin(), chunk.begin() + read);
    if (platform::MonotonicMs() >= deadline) {
      return true;  // a body that trickles in for ever keeps what came in time
    }
  }
}

// The first separator at or after `from` that starts before `lineEnd` (npos:
// the end of the text). Only the line is searched, so a long answer of many
// short lines costs one pass.
std::size_t FindSeparatorOnLine(const std::string& text, const std::string& separator,
                                std::size_t from, std::size_t lineEnd) {
  if (lineEnd == std::string::npos) {
    return text.find(separator, from);
  }
  const std::size_t windowEnd = std::min(text.size(), lineEnd + separator.size() - 1);
  const std::size_t found = std::string_view(text).substr(from, windowEnd - from).find(separator);
  return found == std::string_view::npos ? std::string::npos : from + found;
}

}  // namespace

bool SendRequest(Web::HttpRequest& request, const char* path, std::vector<char>& response,
                 IDebugMessage* debugSink, bool readBody, int32_t expectedStatus,
                 uint32_t chunkSize) {
  CResultDef result(kLevelNotice, 0, std::string());
  const char* shownPath = path != nullptr ? path : "";
  const std::string host = FormatString("host %s:%u", request.GetHost().c_str(),
                                        static_cast<unsigned>(request.GetPort()));
  response.clear();

  const bool sent = request.SendRequest("GET", path, false);
  const int32_t status = request.GetStatusCode();
  if (sent && status != 0) {
    const bool accepted = expectedStatus != 0 ? status == expectedStatus : status / 100 == 2;
    if (!accepted) {
      result.text = FormatString("%s: %s sent does not process request \"%s\", status code = %d",
                                 kOperation, host.c_str(), shownPath, status);
      result.level = kLevelFailure;
      result.code = kCodeUnexpectedStatus;
    }
  } else {
    result.text =
        FormatString("%s: can not send request \"%s\" to %s", kOperation, shownPath, host.c_str());
    result.level = kLevelCounted;
    result.code = kCodeNotSent;
  }

  if (readBody && result.code == 0) {
    if (!ReadBody(request, response, chunkSize)) {
      response.clear();  // longer than any camera page: no usable answer
    }
    if (response.empty()) {
      result.text = FormatString("%s: incorrect response for request \"%s\" from %s", kOperation,
                                 shownPath, host.c_str());
      result.level = kLevelFailure;
      result.code = kCodeIncorrectResponse;
    }
    response.push_back('\0');
  }

  if (result.code != 0 && debugSink != nullptr && !result.text.empty()) {
    result.Report(debugSink, true);
  }
  return result.code == 0;
}

std::string GetValue(const std::string& text, const std::string& key, const std::string& separator,
                     const std::string& delimiters) {
  if (key.empty() || separator.empty() || delimiters.empty()) {
    return std::string();
  }
  std::size_t occurrence = text.find(key);
  while (occurrence != std::string::npos) {
    std::size_t start = text.find_last_not_of(delimiters, occurrence);
    if (start == std::string::npos) {
      start = 0;
    }
    const std::size_t lineEnd = text.find_first_of(delimiters, occurrence);
    const std::size_t separatorAt = FindSeparatorOnLine(text, separator, occurrence, lineEnd);
    if (separatorAt != std::string::npos) {
      const std::size_t valueStart = separatorAt + separator.size();
      if (Trim(text.substr(start, separatorAt - start)) == key && valueStart < text.size()) {
        if (lineEnd == std::string::npos) {
          return text.substr(valueStart);
        }
        // A separator of several bytes can reach past the line's end: nothing
        // of the line is left for the value then.
        return lineEnd > valueStart ? text.substr(valueStart, lineEnd - valueStart) : std::string();
      }
    }
    if (lineEnd == std::string::npos) {
      break;
    }
    // A key that begins with a delimiter has its line end at the occurrence
    // itself: search on from the next byte so the search always advances.
    occurrence = text.find(key, std::max(lineEnd, occurrence + 1));
  }
  return std::string();
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return text.empty() ? text : std::string();
  }
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string ToLower(const std::string& text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return lower;
}

}  // namespace Utils
}  // namespace korvel
