// Reads one RTSP answer from a byte source and fills the client's answer
// fields. The reader keeps no state of its own between answers, so it can be
// made for each answer.
//
// An answer is its status line, header lines up to an empty line, and a body
// of Content-Length bytes. Header lines are read by name, in any order and
// whatever else the server sends among them (Server, Date, ...): CSeq,
// Content-Type, Content-Base, Content-Length, Transport and Session. The
// whole answer is read also when it fails, so the connection stays in step.
// An empty line before the status line (left over from an earlier answer)
// is passed over once.
//
// Lines are read byte by byte up to LF; CR bytes are dropped. A line keeps its
// first 255 characters; the rest of it is read and dropped, and a line of more
// than 64 KiB fails, as do more than 64 header lines. A DESCRIBE body keeps
// its first 1023 bytes; the rest is read and dropped, and a declared length
// above 64 KiB (or below 0) fails. A whole answer must arrive within its
// time limit, so a camera that sends one byte at a time just inside the
// receive time-out cannot hold a start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ByteSource.h"
#include "video/GroupLayout.h"
#include "video/RtspAnswerFields.h"

namespace korvel {

class CRtspAnswerReader {
public:
  static constexpr size_t kLineSize = 256;            // line buffer with its NUL
  static constexpr size_t kMaxLineBytes = 64 * 1024;  // bytes of one line before its LF
  static constexpr size_t kMaxHeaderLines = 64;
  static constexpr int32_t kMaxContentLength = 64 * 1024;
  static constexpr uint32_t kAnswerTimeLimitMs = 10000;

  using Line = char[kLineSize];

  explicit CRtspAnswerReader(platform::ByteSource& source,
                             uint32_t answerTimeLimitMs = kAnswerTimeLimitMs)
      : source_(source), answerTimeLimitMs_(answerTimeLimitMs) {}

  // Reads the answer to `request`. True when its status line holds "200"
  // and splits into version, code and reason, it has a CSeq, and it holds
  // what the request needs: DESCRIBE a Content-Type, SETUP a Transport with
  // non-zero client and server ports, PLAY and PAUSE a Session; all within
  // the answer time limit. The camera group's layout does not change how
  // answers are read: the extra header line of group 2 cameras is a header
  // like any other.
  bool ReadAnswer(RtspRequest request, GroupLayout layout, RtspAnswerFields& fields);

  // Reads one line into `line`. False when the first byte cannot be received
  // (time-out or close included), on any other receive error, or for a line
  // of more than 64 KiB (its bytes before LF, CR included). A time-out or a
  // close after the first byte ends the line. `leadingCr` tells whether the
  // line began with CR.
  bool ReadLine(Line& line, bool& leadingCr);

private:
  // What the header lines of one answer held.
  struct Headers;

  bool ReadAnswerWithinLimit(RtspRequest request, RtspAnswerFields& fields);
  // The status line; false (the answer fails) when it is not one of a 200.
  bool ReadStatusLine(bool& lineRead, RtspAnswerFields& fields);
  bool ReadHeaders(RtspRequest request, RtspAnswerFields& fields, Headers& headers);
  bool ReadLine(Line& line);
  platform::ReceiveStatus ReceiveByte(uint8_t& byte);
  bool ReadBody(int32_t declaredLength, RtspAnswerFields* fields);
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
bool ParseTransportPorts(const char* transport, RtspAnswerFields& fields);

}  // namespace korvel
