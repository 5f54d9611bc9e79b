#include "video/SessionDescription.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/NumberText.h"

namespace korvel {

namespace {

constexpr const char kTrackOfTheCameras[] = "trackID=0";
constexpr const char kAggregateControl[] = "*";
constexpr const char kRtspScheme[] = "rtsp://";

bool StartsWith(const char* text, size_t length, const char* prefix) {
  const size_t prefixLength = std::strlen(prefix);
  return length >= prefixLength && std::memcmp(text, prefix, prefixLength) == 0;
}

bool StartsWithIgnoringCase(const char* text, size_t length, const char* prefix) {
  const size_t prefixLength = std::strlen(prefix);
  if (length < prefixLength) {
    return false;
  }
  for (size_t index = 0; index < prefixLength; ++index) {
    if (std::tolower(static_cast<unsigned char>(text[index])) !=
        std::tolower(static_cast<unsigned char>(prefix[index]))) {
      return false;
    }
  }
  return true;
}

bool IsVisible(char c) { return c > ' ' && c < 0x7F; }

// True for a non-empty text of visible characters only: it can stand in a
// request line without changing what the request says.
bool IsVisibleText(const char* text) {
  if (text == nullptr || *text == '\0') {
    return false;
  }
  for (; *text != '\0'; ++text) {
    if (!IsVisible(*text)) {
      return false;
    }
  }
  return true;
}

// The value of an attribute line ("a=name:value") as one word of visible
// characters into `out`; left empty when it is none or does not fit.
void TakeControl(const char* value, size_t length, char (&out)[SessionDescription::kControlSize]) {
  out[0] = '\0';
  if (length == 0 || length >= sizeof(out)) {
    return;
  }
  for (size_t index = 0; index < length; ++index) {
    if (!IsVisible(value[index])) {
      return;
    }
  }
  std::memcpy(out, value, length);
  out[length] = '\0';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "config=<hex>" among the ';'-separated parameters of an fmtp line.
void TakeConfiguration(const char* parameters, size_t length, SessionDescription& description) {
  constexpr const char kKey[] = "config=";
  size_t at = 0;
  while (at < length) {
    while (at < length && (parameters[at] == ' ' || parameters[at] == ';')) {
      ++at;
    }
    size_t end = at;
    while (end < length && parameters[end] != ';') {
      ++end;
    }
    if (StartsWithIgnoringCase(parameters + at, end - at, kKey)) {
      const char* hex = parameters + at + std::strlen(kKey);
      size_t digits = end - at - std::strlen(kKey);
      while (digits > 0 && hex[digits - 1] == ' ') {
        --digits;
      }
      description.configurationLength = 0;
      if (digits == 0 || digits % 2 != 0 || digits / 2 > SessionDescription::kConfigurationSize) {
        return;
      }
      for (size_t index = 0; index < digits; index += 2) {
        const int high = HexDigit(hex[index]);
        const int low = HexDigit(hex[index + 1]);
        if (high < 0 || low < 0) {
          return;
        }
        description.configuration[index / 2] = static_cast<uint8_t>(high << 4 | low);
      }
      description.configurationLength = digits / 2;
      return;
    }
    at = end;
  }
}

// "W,H" of an x-dimensions attribute.
void TakeDimensions(const char* value, size_t length, SessionDescription& description) {
  const NumberPrefix width = ReadNumberPrefix(value, value + length);
  if (width.digits == 0 || width.next >= value + length || *width.next != ',') {
    return;
  }
  const NumberPrefix height = ReadNumberPrefix(width.next + 1, value + length);
  if (height.digits == 0 || width.value <= 0 || height.value <= 0 || width.value > 65535 ||
      height.value > 65535) {
    return;
  }
  description.announcedWidth = static_cast<uint32_t>(width.value);
  description.announcedHeight = static_cast<uint32_t>(height.value);
}

}  // namespace

SessionDescription ReadSessionDescription(const char* text) {
  SessionDescription description;
  if (text == nullptr) {
    return description;
  }
  char sessionControl[SessionDescription::kControlSize] = {};
  bool inMedia = false;
  bool inVideo = false;
  bool videoSeen = false;
  while (*text != '\0') {
    size_t length = 0;
    while (text[length] != '\0' && text[length] != '\n') {
      ++length;
    }
    const char* next = text[length] == '\n' ? text + length + 1 : text + length;
    if (length > 0 && text[length - 1] == '\r') {
      --length;
    }
    if (StartsWith(text, length, "m=")) {
      inMedia = true;
      inVideo = !videoSeen && StartsWith(text, length, "m=video ");
      videoSeen = videoSeen || inVideo;
    } else if (StartsWith(text, length, "a=control:")) {
      const size_t skip = std::strlen("a=control:");
      if (!inMedia) {
        TakeControl(text + skip, length - skip, sessionControl);
      } else if (inVideo) {
        TakeControl(text + skip, length - skip, description.control);
      }
    } else if (inVideo && StartsWith(text, length, "a=fmtp:")) {
      // "a=fmtp:<format> <parameters>"
      size_t at = std::strlen("a=fmtp:");
      while (at < length && text[at] != ' ') {
        ++at;
      }
      TakeConfiguration(text + at, length - at, description);
    } else if ((inVideo || !inMedia) && StartsWith(text, length, "a=x-dimensions:")) {
      const size_t skip = std::strlen("a=x-dimensions:");
      TakeDimensions(text + skip, length - skip, description);
    }
    text = next;
  }
  if (description.control[0] == '\0') {
    std::memcpy(description.control, sessionControl, sizeof(sessionControl));
  }
  return description;
}

void ChooseSetupUrl(const char* control, const char* base, const char* groupUrl, char* url,
                    size_t size) {
  int written = -1;
  const size_t controlLength = control != nullptr ? std::strlen(control) : 0;
  if (!IsVisibleText(control) || std::strcmp(control, kTrackOfTheCameras) == 0) {
    written = -1;
  } else if (StartsWithIgnoringCase(control, controlLength, kRtspScheme)) {
    written = std::snprintf(url, size, "%s", control);
  } else if (IsVisibleText(base) && std::strcmp(control, kAggregateControl) == 0) {
    written = std::snprintf(url, size, "%s", base);
  } else if (IsVisibleText(base)) {
    const size_t baseLength = std::strlen(base);
    written =
        std::snprintf(url, size, "%s%s%s", base, base[baseLength - 1] == '/' ? "" : "/", control);
  }
  if (written < 0 || static_cast<size_t>(written) >= size) {
    std::snprintf(url, size, "%s", groupUrl);
  }
}

}  // namespace korvel
