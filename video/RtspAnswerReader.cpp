#include "video/RtspAnswerReader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "common/NumberText.h"
#include "platform/Clock.h"

namespace korvel {

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A number of a header or of the transport value, as atol reads it, kept in
// the 32-bit range.
int32_t ClampToInt32(long value) {
  return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

// One conversion of a split: a word ("%s") of at most `width` characters
// into `text`, or a number ("%d") into `number`.
struct Field {
  static Field Word(char* text, size_t width) { return Field{text, width, nullptr}; }
  template <size_t Size>
  static Field Word(char (&text)[Size]) {
    return Field{text, Size - 1, nullptr};
  }
  static Field Number(int32_t* number) { return Field{nullptr, 0, number}; }

  char* text;
  size_t width;
  int32_t* number;
};

// Splits a line the way sscanf splits it by "%s %d %s"-like patterns: each
// conversion skips blanks first; a word runs to the next blank; a number is
// a sign and digits and may be followed directly by the next word. Returns
// the number of fields converted; conversion stops at the first field that
// fails (no digits, end of line, or a word longer than its width: such a
// word leaves its field empty instead of overrunning it).
template <size_t Count>
int Split(const char* line, const Field (&fields)[Count]) {
  int converted = 0;
  for (const Field& field : fields) {
    while (IsBlank(*line)) {
      ++line;
    }
    if (*line == '\0') {
      return converted;
    }
    if (field.number != nullptr) {
      const NumberPrefix number = ReadNumberPrefix(line, nullptr);
      if (number.digits == 0) {
        return converted;
      }
      *field.number = ClampToInt32(number.value);
      line = number.next;
    } else {
      size_t length = 0;
      while (line[length] != '\0' && !IsBlank(line[length])) {
        ++length;
      }
      if (length > field.width) {
        field.text[0] = '\0';
        return converted;
      }
      std::memcpy(field.text, line, length);
      field.text[length] = '\0';
      line += length;
    }
    ++converted;
  }
  return converted;
}

bool SameNameIgnoringCase(const char* name, size_t length, const char* wanted) {
  for (size_t index = 0; index < length; ++index) {
    if (wanted[index] == '\0' || std::tolower(static_cast<unsigned char>(name[index])) !=
                                     std::tolower(static_cast<unsigned char>(wanted[index]))) {
      return false;
    }
  }
  return wanted[length] == '\0';
}

// A header line "Name: value": its name (before the colon, blanks after it
// dropped) and where its value begins. False for a line without a colon, or
// one that begins with a blank (a continuation, which no answer here needs).
bool SplitHeaderLine(const char* line, const char*& name, size_t& nameLength, const char*& value) {
  const char* colon = std::strchr(line, ':');
  if (colon == nullptr || colon == line || IsBlank(*line)) {
    return false;
  }
  name = line;
  nameLength = static_cast<size_t>(colon - line);
  while (nameLength > 0 && IsBlank(name[nameLength - 1])) {
    --nameLength;
  }
  value = colon + 1;
  return true;
}

// The header value's first word into `text`; false when there is none.
template <size_t Size>
bool TakeWord(const char* value, char (&text)[Size]) {
  return Split(value, {Field::Word(text)}) == 1;
}

bool TakeNumber(const char* value, int32_t& number) {
  return Split(value, {Field::Number(&number)}) == 1;
}

// "<key>a-b<end>" in a transport value: the first number runs from the key to
// a "-", the second from there to a ";" when `toSemicolon` is set (the ";"
// is required then) or as far as it goes. False when a piece is missing or a
// number is zero.
bool ParsePortPair(const char* transport, const char* key, bool toSemicolon, int32_t& first,
                   int32_t& second) {
  const char* found = std::strstr(transport, key);
  if (found == nullptr) {
    return false;
  }
  const char* firstBegin = found + std::strlen(key);
  const char* dash = std::strchr(firstBegin, '-');
  if (dash == nullptr) {
    return false;
  }
  const char* secondEnd = toSemicolon ? std::strchr(dash + 1, ';') : nullptr;
  if (toSemicolon && secondEnd == nullptr) {
    return false;
  }
  first = ClampToInt32(ReadNumberPrefix(firstBegin, dash).value);
  second = ClampToInt32(ReadNumberPrefix(dash + 1, secondEnd).value);
  return first != 0 && second != 0;
}

}  // namespace

bool CRtspAnswerReader::ReadLine(Line& line, bool& leadingCr) {
  leadingCr = false;
  line[0] = '\0';
  uint8_t byte = 0;
  platform::ReceiveStatus status = ReceiveByte(byte);
  // No first byte, for whatever reason (a close included): no line. An answer
  // cut short by a close thus fails instead of reading as empty lines.
  if (status != platform::ReceiveStatus::Received) {
    return false;
  }
  leadingCr = byte == kCarriageReturn;

  bool result = true;
  size_t length = 0;
  size_t lineBytes = 0;
  while (status == platform::ReceiveStatus::Received && byte != kLineFeed) {
    if (++lineBytes > kMaxLineBytes) {
      result = false;
      break;
    }
    // The line keeps its first characters; the rest of it is dropped.
    if (byte != kCarriageReturn && length < kLineSize - 1) {
      line[length++] = static_cast<char>(byte);
    }
    status = ReceiveByte(byte);
  }
  // A time-out or a close after the first byte ends the line as it stands.
  if (status == platform::ReceiveStatus::Failed) {
    result = false;
  }
  line[length] = '\0';
  return result;
}

platform::ReceiveStatus CRtspAnswerReader::ReceiveByte(uint8_t& byte) {
  size_t received = 0;
  const platform::ReceiveStatus status = Receive(&byte, 1, received);
  if (status == platform::ReceiveStatus::Received && received != 1) {
    return platform::ReceiveStatus::Failed;
  }
  return status;
}

bool CRtspAnswerReader::ReadLine(Line& line) {
  bool leadingCr = false;
  return ReadLine(line, leadingCr);
}

platform::ReceiveStatus CRtspAnswerReader::Receive(uint8_t* buffer, size_t capacity,
                                                   size_t& received) {
  received = 0;
  if (answerDeadlineMs_ != 0 && platform::MonotonicMs() > answerDeadlineMs_) {
    return platform::ReceiveStatus::Failed;
  }
  return source_.Receive(buffer, capacity, received);
}

struct CRtspAnswerReader::Headers {
  bool cseq = false;
  bool contentType = false;
  bool transport = false;
  bool session = false;
  int32_t contentLength = 0;
};

bool CRtspAnswerReader::ReadAnswer(RtspRequest request, GroupLayout /*layout*/,
                                   RtspAnswerFields& fields) {
  answerDeadlineMs_ = platform::MonotonicMs() + answerTimeLimitMs_;
  const bool parsed = ReadAnswerWithinLimit(request, fields);
  answerDeadlineMs_ = 0;
  return parsed;
}

bool CRtspAnswerReader::ReadAnswerWithinLimit(RtspRequest request, RtspAnswerFields& fields) {
  bool lineRead = false;
  const bool accepted = ReadStatusLine(lineRead, fields);
  if (!lineRead) {
    return false;
  }
  // A refused answer is read to its end all the same, into fields of its
  // own: nothing of it counts.
  RtspAnswerFields refused;
  RtspAnswerFields& target = accepted ? fields : refused;
  if (request == RtspRequest::Describe) {
    target.firstDescriptionHeader[0] = '\0';
    target.secondDescriptionHeader[0] = '\0';
    target.contentLength = 0;
  }
  Headers headers;
  if (!ReadHeaders(request, target, headers) ||
      !ReadBody(headers.contentLength,
                request == RtspRequest::Describe && accepted ? &fields : nullptr)) {
    return false;
  }
  if (!accepted || !headers.cseq) {
    return false;
  }
  switch (request) {
    case RtspRequest::Describe:
      return headers.contentType;
    case RtspRequest::Setup:
      return headers.transport && ParseTransportPorts(fields.transport, fields);
    case RtspRequest::Play:
    case RtspRequest::Pause:
      return headers.session;
    case RtspRequest::Teardown:
      return true;
  }
  return false;
}

bool CRtspAnswerReader::ReadStatusLine(bool& lineRead, RtspAnswerFields& fields) {
  Line line;
  bool leadingCr = false;
  lineRead = false;
  if (!ReadLine(line, leadingCr)) {
    return false;
  }
  // An empty line left over from the previous answer comes first.
  if (leadingCr && !ReadLine(line)) {
    return false;
  }
  lineRead = true;
  if (std::strstr(line, "200") == nullptr) {
    return false;
  }
  const Field statusFields[] = {Field::Word(fields.version, RtspAnswerFields::kWordWidth),
                                Field::Number(&fields.statusCode),
                                Field::Word(fields.reason, RtspAnswerFields::kWordWidth)};
  return Split(line, statusFields) == 3;
}

bool CRtspAnswerReader::ReadHeaders(RtspRequest request, RtspAnswerFields& fields,
                                    Headers& headers) {
  for (size_t count = 0;; ++count) {
    Line line;
    if (!ReadLine(line)) {
      return false;  // the answer ended before its empty line
    }
    if (line[0] == '\0') {
      return true;
    }
    const char* name = nullptr;
    size_t nameLength = 0;
    const char* value = nullptr;
    if (count >= kMaxHeaderLines) {
      return false;
    }
    if (!SplitHeaderLine(line, name, nameLength, value)) {
      continue;
    }
    if (SameNameIgnoringCase(name, nameLength, "CSeq")) {
      headers.cseq = TakeNumber(value, fields.sequenceNumber);
    } else if (SameNameIgnoringCase(name, nameLength, "Content-Length")) {
      // A length that does not read leaves no body.
      int32_t length = 0;
      headers.contentLength = TakeNumber(value, length) ? length : 0;
    } else if (request == RtspRequest::Describe &&
               SameNameIgnoringCase(name, nameLength, "Content-Type")) {
      headers.contentType = TakeWord(value, fields.firstDescriptionHeader);
    } else if (request == RtspRequest::Describe &&
               SameNameIgnoringCase(name, nameLength, "Content-Base")) {
      TakeWord(value, fields.secondDescriptionHeader);
    } else if (request == RtspRequest::Setup &&
               SameNameIgnoringCase(name, nameLength, "Transport")) {
      headers.transport = TakeWord(value, fields.transport);
    } else if (SameNameIgnoringCase(name, nameLength, "Session")) {
      // Only SETUP gives the session; later answers must name one.
      char scratch[RtspAnswerFields::kHeaderValueSize];
      headers.session = request == RtspRequest::Setup ? TakeWord(value, fields.session)
                                                      : TakeWord(value, scratch);
    }
  }
}

bool CRtspAnswerReader::ReadBody(int32_t declaredLength, RtspAnswerFields* fields) {
  if (fields != nullptr) {
    fields->contentLength = declaredLength;
    fields->descriptionBody[0] = '\0';
  }
  if (declaredLength < 0 || declaredLength > kMaxContentLength) {
    return false;
  }
  const size_t declared = static_cast<size_t>(declaredLength);
  size_t kept = 0;
  size_t received = 0;
  bool complete = true;
  if (fields != nullptr) {
    kept = std::min(declared, RtspAnswerFields::kBodySize - 1);
    auto* body = reinterpret_cast<uint8_t*>(fields->descriptionBody);
    complete = ReceiveAll(body, kept, received);
    fields->descriptionBody[received] = '\0';
  }
  // The rest of a long body (or all of a body nobody keeps) is read and
  // dropped, so the next answer starts where it should.
  uint8_t scratch[512];
  for (size_t left = declared - kept; complete && left > 0;) {
    const size_t chunk = std::min(left, sizeof(scratch));
    complete = ReceiveAll(scratch, chunk, received);
    left -= chunk;
  }
  return complete;
}

bool CRtspAnswerReader::ReceiveAll(uint8_t* buffer, size_t length, size_t& done) {
  done = 0;
  while (done < length) {
    size_t received = 0;
    if (Receive(buffer + done, length - done, received) != platform::ReceiveStatus::Received ||
        received == 0 || received > length - done) {
      return false;
    }
    done += received;
  }
  return true;
}

bool ParseTransportPorts(const char* transport, RtspAnswerFields& fields) {
  return ParsePortPair(transport, "client_port=", true, fields.clientRtpPort,
                       fields.clientRtcpPort) &&
         ParsePortPair(transport, "server_port=", false, fields.serverRtpPort,
                       fields.serverRtcpPort);
}

}  // namespace korvel
