// Reads one RTSP answer in the fixed line layout of the Pixord cameras from a
// byte source and fills the client's answer fields. The reader keeps no state
// of its own between answers, so it can be made for each answer.
//
// Lines are read byte by byte up to LF; CR bytes are dropped. A line keeps its
// first 255 characters; the rest of it is read and dropped, and a line of more
// than 64 KiB fails. A DESCRIBE body keeps its first 1023 bytes; the rest is
// read and dropped, and a declared length above 64 KiB (or below 0) fails.
// A whole answer must arrive within its time limit, so a camera that sends
// one byte at a time just inside the receive time-out cannot hold a start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ByteSource.h"
#include "video/RTSPAnswerFields.h"

namespace korvel {

class CRTSPAnswerReader {
public:
  static constexpr size_t kLineSize = 256;            // line buffer with its NUL
  static constexpr size_t kMaxLineBytes = 64 * 1024;  // bytes of one line before its LF
  static constexpr int32_t kMaxContentLength = 64 * 1024;
  static constexpr uint32_t kAnswerTimeLimitMs = 10000;

  using Line = char[kLineSize];

  explicit CRTSPAnswerReader(platform::ByteSource& source,
                             uint32_t answerTimeLimitMs = kAnswerTimeLimitMs)
      : source_(source), answerTimeLimitMs_(answerTimeLimitMs) {}

  // Reads the answer to `request`. `useObjectPath` clear (group 2 cameras)
  // means one extra header line follows the CSeq line. True when the answer
  // parsed (for SETUP: and held non-zero client and server ports) within
  // the answer time limit.
  bool ReadAnswer(RTSPRequest request, bool useObjectPath, RTSPAnswerFields& fields);

  // Reads one line into `line`. False when the first byte cannot be received
  // (time-out or close included), on any other receive error, or for a line
  // of more than 64 KiB (its bytes before LF, CR included). A time-out or a
  // close after the first byte ends the line. `leadingCR` tells whether the
  // line began with CR.
  bool ReadLine(Line& line, bool& leadingCR);

private:
  bool ReadAnswerWithinLimit(RTSPRequest request, bool useObjectPath, RTSPAnswerFields& fields);
  bool ReadLine(Line& line);
  platform::ReceiveStatus ReceiveByte(uint8_t& byte);
  bool ReadHead(bool useObjectPath, RTSPAnswerFields& fields);
  bool ReadDescribeRest(RTSPAnswerFields& fields);
  bool ReadSetupRest(RTSPAnswerFields& fields);
  bool ReadPlayOrPauseRest();
  bool ReadBody(RTSPAnswerFields& fields);
  // Receives exactly `length` bytes; `done` tells how many arrived.
  bool ReceiveAll(uint8_t* buffer, size_t length, size_t& done);

  // Receives from the source unless the answer's time is up.
  platform::ReceiveStatus Receive(uint8_t* buffer, size_t capacity, size_t& received);

  platform::ByteSource& source_;
  const uint32_t answerTimeLimitMs_;
  uint64_t answerDeadlineMs_ = 0;  // 0: no answer under way
};

// Picks the client and server ports out of a SETUP answer's transport value
// ("...client_port=a-b;...server_port=c-d..."). False when a piece is
// missing or a port is zero.
bool ParseTransportPorts(const char* transport, RTSPAnswerFields& fields);

}  // namespace korvel
