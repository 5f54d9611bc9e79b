/*
 * Turns arriving frames into timed packets of a Matroska file. Write opens the file lazily, at the
 * first picture that can begin it, because the track's size and codec data come from that picture.
 * Later calls reuse one packet and one picture buffer. The first failure sets a flag that refuses
 * further pictures, and Close ends the file and frees what FFmpeg allocated.
 */
#include "MatroskaRecording.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>

#include "HostTypes.h"

namespace {

using korvel::ipcapture::kFourCCDivx;
using korvel::ipcapture::kFourCCJpeg;

constexpr AVRational kMilliseconds = {1, 1000};
constexpr uint8_t kEndOfImage[2] = {0xFF, 0xD9};
constexpr uint8_t kVopStartCode[4] = {0x00, 0x00, 0x01, 0xB6};

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// An MPEG-4 key picture's stream headers: everything before its first
// picture (VOP) start code.
size_t HeaderLength(const uint8_t* data, size_t length) {
  const uint8_t* end = data + length;
  const uint8_t* vop = std::search(data, end, std::begin(kVopStartCode), std::end(kVopStartCode));
  // Without a start code no headers are split off and the result is 0. A start code at offset 40
  // gives the 40 bytes before it.
  return vop == end ? 0 : static_cast<size_t>(vop - data);
}

}  // namespace

MatroskaRecording::MatroskaRecording(std::string path, double rate)
    : path_(std::move(path)), rate_(rate) {}

MatroskaRecording::~MatroskaRecording() { Release(); }

void MatroskaRecording::Release() {
  if (context_ != nullptr) {
    // The output is closed first, since avformat_free_context does not close a file opened with
    // avio_open. stream_ belongs to the context and goes with it.
    if (context_->pb != nullptr) avio_closep(&context_->pb);
    avformat_free_context(context_);
    context_ = nullptr;
    stream_ = nullptr;
  }
  av_packet_free(&packet_);
}

// A false return can leave the context, packet or file half set up; Write then calls Release to
// clear them.
bool MatroskaRecording::Open(const HostFrame& frame, const uint8_t* data, size_t length,
                             std::string& error) {
  const bool jpeg = frame.code == kFourCCJpeg;
  int result = avformat_alloc_output_context2(&context_, nullptr, "matroska", path_.c_str());
  if (result < 0 || context_ == nullptr) {
    error = path_ + ": " + AvError(result);
    return false;
  }
  stream_ = avformat_new_stream(context_, nullptr);
  packet_ = av_packet_alloc();
  if (stream_ == nullptr || packet_ == nullptr) {
    error = path_ + ": out of memory";
    return false;
  }
  stream_->time_base = kMilliseconds;
  if (rate_ > 0) {
    // The track's default duration of a picture: what players show as its
    // rate; each picture keeps its own time all the same.
    stream_->avg_frame_rate = av_d2q(rate_, 100000);
  }
  AVCodecParameters* codec = stream_->codecpar;
  codec->codec_type = AVMEDIA_TYPE_VIDEO;
  codec->codec_id = jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG4;
  codec->width = static_cast<int>(frame.width);
  codec->height = static_cast<int>(frame.height);
  if (!jpeg) {
    const size_t headers = HeaderLength(data, length);
    // The context frees extradata itself, so it must come from FFmpeg's allocator. The zeroed
    // padding is for FFmpeg's readers, which may read past the end, and is not counted in
    // extradata_size.
    codec->extradata = static_cast<uint8_t*>(av_mallocz(headers + AV_INPUT_BUFFER_PADDING_SIZE));
    if (codec->extradata == nullptr) {
      error = path_ + ": out of memory";
      return false;
    }
    std::memcpy(codec->extradata, data, headers);
    codec->extradata_size = static_cast<int>(headers);
  }
  result = avio_open(&context_->pb, path_.c_str(), AVIO_FLAG_WRITE);
  // The track must be fully described by now. Writing the header may also change the stream's time
  // base, which is why Write rescales its times.
  if (result >= 0) result = avformat_write_header(context_, nullptr);
  if (result < 0) {
    error = path_ + ": " + AvError(result);
    return false;
  }
  kind_ = std::string(jpeg ? "Motion JPEG " : "MPEG-4 ") + std::to_string(frame.width) + "x" +
          std::to_string(frame.height);
  return true;
}

bool MatroskaRecording::Write(const HostFrame& frame, Clock::time_point arrived,
                              std::string& error) {
  // Bounds the length by the buffer, so a dataLength beyond it cannot cause a read past its end.
  const size_t length = std::min<size_t>(frame.dataLength, frame.data.size());
  const bool jpeg = frame.code == kFourCCJpeg;
  // An empty frame is skipped as a success; after a failure every call returns false and leaves
  // error as it was.
  if (failed_ || length == 0) return !failed_;
  if (context_ == nullptr) {
    // A file begins with a picture that decodes alone, of a known size.
    if ((!jpeg && frame.code != kFourCCDivx) || frame.width == 0 || frame.height == 0) {
      return true;
    }
    if (!Open(frame, frame.data.data(), length, error)) {
      failed_ = true;
      Release();
      return false;
    }
    // Set only once the file is open, so skipped pictures do not delay the recording's time zero.
    first_ = arrived;
  }
  // Copied because the frame is const and an end marker may have to be appended.
  picture_.assign(frame.data.begin(), frame.data.begin() + static_cast<std::ptrdiff_t>(length));
  if (jpeg && FrameStore::LacksEndOfImage(picture_.data(), picture_.size())) {
    picture_.insert(picture_.end(), std::begin(kEndOfImage), std::end(kEndOfImage));
  }
  // Times must grow: two pictures in one millisecond are a millisecond apart.
  const int64_t ms = std::max<int64_t>(
      lastMs_ + 1, std::chrono::duration_cast<std::chrono::milliseconds>(arrived - first_).count());
  // lastMs_ starts at -1, so the first picture gets 0. Arrivals at 0, 40 and 40 ms are written at
  // 0, 40 and 41.
  lastMs_ = ms;
  packet_->data = picture_.data();
  packet_->size = static_cast<int>(picture_.size());
  packet_->stream_index = stream_->index;
  packet_->pts = ms;
  packet_->dts = ms;
  packet_->duration = 0;
  packet_->flags = jpeg || frame.code == kFourCCDivx ? AV_PKT_FLAG_KEY : 0;
  av_packet_rescale_ts(packet_, kMilliseconds, stream_->time_base);
  const int result = av_write_frame(context_, packet_);
  // The packet only borrows picture_, whose memory may move at the next assign, so no pointer to
  // it is kept.
  packet_->data = nullptr;
  packet_->size = 0;
  if (result < 0) {
    error = path_ + ": " + AvError(result);
    failed_ = true;
    return false;
  }
  ++pictures_;
  return true;
}

bool MatroskaRecording::Close(std::string& error) {
  if (context_ == nullptr) {
    return true;
  }
  // After a failed write the trailer is left out, but the file is still closed.
  int result = failed_ ? 0 : av_write_trailer(context_);
  // Closed here rather than in Release so that an error from the last flush is seen. avio_closep
  // clears pb, which keeps Release from closing it again.
  if (result >= 0 && context_->pb != nullptr) result = avio_closep(&context_->pb);
  Release();
  if (result < 0) {
    error = path_ + ": " + AvError(result);
    return false;
  }
  return !failed_;
}

// Gives 0 both before the first picture (-1) and with a single one (0).
double MatroskaRecording::Seconds() const { return lastMs_ > 0 ? lastMs_ / 1000.0 : 0.0; }
