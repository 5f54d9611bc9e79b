// What the library takes from a camera's session description (SDP, RFC
// 4566: the DESCRIBE answer's body), for its first video medium: the
// control URL that SETUP addresses (RFC 2326, C.1.1), the MPEG-4 stream
// configuration of its format parameters (RFC 3016, "config=") and the
// picture size that senders of pictures larger than RTP/JPEG's 2040 pixels
// announce ("a=x-dimensions:W,H"). Everything else is passed over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel {

struct SessionDescription {
  static constexpr size_t kControlSize = 256;        // with its NUL
  static constexpr size_t kConfigurationSize = 512;  // bytes

  // The medium's "a=control:", else the session's; empty: none. Only
  // visible characters (no blank or control character) are ever kept.
  char control[kControlSize] = {};
  uint8_t configuration[kConfigurationSize] = {};
  size_t configurationLength = 0;  // 0: none (or one that was no hexadecimal text)
  uint32_t announcedWidth = 0;     // 0: none announced
  uint32_t announcedHeight = 0;
};

// Reads a description text (NUL-terminated; a cut one reads as far as it
// goes). What it lacks stays empty: any text reads without failing.
SessionDescription ReadSessionDescription(const char* text);

// The URL that SETUP addresses, written into `url` (NUL-terminated; `size`
// at least 1). `groupUrl` is the camera group's own form, which the cameras
// of the group expect; it is taken when there is no control, when the
// control is "trackID=0" (what those cameras announce, set up by the
// group's own form), or when the result would not fit. An absolute control
// ("rtsp://...") is taken as it stands, "*" means `base`, and any other
// control is relative to `base` (the answer's Content-Base, else the
// DESCRIBE URL): appended after a "/".
void ChooseSetupUrl(const char* control, const char* base, const char* groupUrl, char* url,
                    size_t size);

}  // namespace korvel
