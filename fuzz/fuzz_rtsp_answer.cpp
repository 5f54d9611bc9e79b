// Feeds arbitrary bytes to the RTSP answer reader as a camera's answers,
// and the body of every DESCRIBE answer read to the session description
// reader and the choice of the SETUP URL, which must never let the
// description change what a request says (a URL of visible characters
// only, within its buffer).
//
// Input: one selector byte, then (when bit 5 is set) two bytes giving the
// offset of a one-time receive time-out, then the answer bytes.
//   bits 0-2: first request kind (modulo 5); later answers take the next kinds
//   bit 3:    object path (group 1 layout) instead of the group 2 layout
//   bit 4:    the source ends with time-outs instead of a close
//   bit 5:    one receive time-out at the given offset
//   bits 6-7: bytes handed out per receive (1, 3, 64 or 4096)
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/ByteSource.h"
#include "video/BufferedByteSource.h"
#include "video/RtspAnswerReader.h"
#include "video/SessionDescription.h"

namespace {

using platform::ReceiveStatus;

class FuzzSource : public platform::ByteSource {
public:
  FuzzSource(const uint8_t* data, size_t size, size_t chunk, ReceiveStatus end, size_t timeOutAt)
      : data_(data), size_(size), chunk_(chunk), end_(end), timeOutAt_(timeOutAt) {}

  ReceiveStatus Receive(uint8_t* buffer, size_t capacity, size_t& received) override {
    received = 0;
    if (capacity == 0) {
      __builtin_trap();  // the reader never asks for nothing
    }
    if (position_ == timeOutAt_) {
      timeOutAt_ = SIZE_MAX;
      return ReceiveStatus::TimedOut;
    }
    if (position_ >= size_) {
      return end_;
    }
    size_t count = capacity < chunk_ ? capacity : chunk_;
    count = count < size_ - position_ ? count : size_ - position_;
    if (timeOutAt_ > position_ && timeOutAt_ - position_ < count) {
      count = timeOutAt_ - position_;
    }
    std::memcpy(buffer, data_ + position_, count);
    position_ += count;
    received = count;
    return ReceiveStatus::Received;
  }
  bool UsedUp() const { return position_ >= size_; }

private:
  const uint8_t* data_;
  size_t size_;
  size_t chunk_;
  ReceiveStatus end_;
  size_t timeOutAt_;
  size_t position_ = 0;
};

template <size_t Size>
void RequireTerminated(const char (&text)[Size]) {
  if (std::memchr(text, '\0', Size) == nullptr) {
    __builtin_trap();
  }
}

void CheckFields(const korvel::RtspAnswerFields& fields) {
  RequireTerminated(fields.version);
  RequireTerminated(fields.reason);
  RequireTerminated(fields.firstDescriptionHeader);
  RequireTerminated(fields.secondDescriptionHeader);
  RequireTerminated(fields.transport);
  RequireTerminated(fields.session);
  RequireTerminated(fields.descriptionBody);
  // Version and reason words are at most 14 characters.
  if (std::strlen(fields.version) > korvel::RtspAnswerFields::kWordWidth ||
      std::strlen(fields.reason) > korvel::RtspAnswerFields::kWordWidth) {
    __builtin_trap();
  }
}

void CheckSetupUrl(const korvel::RtspAnswerFields& fields) {
  const korvel::SessionDescription description =
      korvel::ReadSessionDescription(fields.descriptionBody);
  RequireTerminated(description.control);
  if (description.configurationLength > sizeof(description.configuration)) {
    __builtin_trap();
  }
  const char* base = fields.secondDescriptionHeader[0] != '\0' ? fields.secondDescriptionHeader
                                                               : "rtsp://10.0.0.9:554/object.sdp";
  char url[korvel::SessionDescription::kControlSize];
  korvel::ChooseSetupUrl(description.control, base, "rtsp://10.0.0.9:554/object.sdp/trackID=0", url,
                         sizeof(url));
  RequireTerminated(url);
  for (const char* at = url; *at != '\0'; ++at) {
    if (*at <= ' ' || *at >= 0x7F) {
      __builtin_trap();  // a blank, CR or LF would change the request
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  const uint8_t selector = data[0];
  ++data;
  --size;
  size_t timeOutAt = SIZE_MAX;
  if ((selector & 0x20) != 0) {
    if (size < 2) {
      return 0;
    }
    timeOutAt = static_cast<size_t>(data[0]) << 8 | data[1];
    data += 2;
    size -= 2;
  }
  static const size_t kChunks[] = {1, 3, 64, 4096};
  const korvel::GroupLayout layout =
      (selector & 0x08) != 0 ? korvel::GroupLayout::Group1 : korvel::GroupLayout::Group2;
  const ReceiveStatus end =
      (selector & 0x10) != 0 ? ReceiveStatus::TimedOut : ReceiveStatus::Closed;
  FuzzSource source(data, size, kChunks[selector >> 6], end, timeOutAt);

  // Through the connection's buffer, as the client reads.
  korvel::CBufferedByteSource buffered(source);
  korvel::RtspAnswerFields fields;
  korvel::CRtspAnswerReader reader(buffered);
  unsigned request = (selector & 0x07) % 5;
  // Every answer read takes at least one byte or ends on the source's end.
  for (int answer = 0; answer < 32 && !(source.UsedUp() && buffered.Buffered() == 0); ++answer) {
    const bool parsed =
        reader.ReadAnswer(static_cast<korvel::RtspRequest>(request), layout, fields);
    CheckFields(fields);
    if (parsed && request == static_cast<unsigned>(korvel::RtspRequest::Describe)) {
      CheckSetupUrl(fields);
    }
    if (parsed && request == static_cast<unsigned>(korvel::RtspRequest::Setup) &&
        (fields.clientRtpPort == 0 || fields.clientRtcpPort == 0 || fields.serverRtpPort == 0 ||
         fields.serverRtcpPort == 0)) {
      __builtin_trap();  // a parsed SETUP answer holds non-zero ports
    }
    request = (request + 1) % 5;
  }
  return 0;
}
