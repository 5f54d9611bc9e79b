// What the RTSP client keeps from the camera's answers. Every text is a
// fixed-size, always NUL-terminated buffer; header values are single words
// (the first blank ends them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel {

// The requests whose answers the client reads; each has its own layout.
enum class RtspRequest { Describe, Setup, Play, Pause, Teardown };

struct RtspAnswerFields {
  static constexpr size_t kWordSize = 16;          // version, reason
  static constexpr size_t kWordWidth = 14;         // longest version or reason word
  static constexpr size_t kHeaderValueSize = 256;  // header values
  static constexpr size_t kBodySize = 1024;        // description body with its NUL

  char version[kWordSize] = {};  // first word of the last status line
  int32_t statusCode = 0;        // stored, not compared
  char reason[kWordSize] = {};   // third word of the last status line
  int32_t sequenceNumber = 0;    // the CSeq counter; each answer's CSeq replaces it
  // The DESCRIBE answer's Content-Type and Content-Base (empty when it had
  // none): the first and the second header after CSeq of the cameras' own
  // answers.
  char firstDescriptionHeader[kHeaderValueSize] = {};
  char secondDescriptionHeader[kHeaderValueSize] = {};
  int32_t contentLength = 0;  // declared DESCRIBE body length
  char transport[kHeaderValueSize] = {};
  // From the SETUP answer, parameters (";timeout=60") included; echoed whole
  // in later requests.
  char session[kHeaderValueSize] = {};
  int32_t clientRtpPort = 0;
  int32_t clientRtcpPort = 0;
  int32_t serverRtpPort = 0;
  int32_t serverRtcpPort = 0;
  // The DESCRIBE body (its first kBodySize - 1 bytes), NUL-terminated.
  char descriptionBody[kBodySize] = {};
};

}  // namespace korvel
