// The Motion JPEG receive path without sockets: parse each RTP datagram,
// check its sequence number, join it, count it, and rebuild each complete
// picture into a host frame. Beside it, a plain memcpy of the same bytes as the
// floor of what any receive path costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "host/Frames.h"
#include "host/StreamSettings.h"
#include "simulator/JpegCodec.h"
#include "simulator/JpegRtpPacketizer.h"
#include "video/JpegPictureAssembler.h"
#include "video/PictureBuffer.h"
#include "video/PictureStream.h"
#include "video/RTPPacket.h"

namespace {

constexpr size_t kDatagramSize = 1400;

struct PacketizedStream {
  simulator::DatagramList datagrams;  // one picture
  size_t datagramBytes = 0;
  size_t jpegBytes = 0;
};

// A camera-like picture of the given size, in 1400-byte datagrams.
const PacketizedStream& StreamFor(unsigned width, unsigned height) {
  static std::map<std::pair<unsigned, unsigned>, PacketizedStream> streams;
  PacketizedStream& stream = streams[{width, height}];
  if (stream.datagrams.empty()) {
    simulator::JpegEncodeOptions options;
    options.quality = width > 1280 ? 60 : 80;
    const std::vector<uint8_t> jpeg =
        simulator::JpegCodec::EncodeTestPattern(width, height, options);
    simulator::JpegRtpOptions rtp;
    rtp.maxDatagramSize = kDatagramSize;
    simulator::JpegRtpPacketizer packetizer(rtp);
    packetizer.Packetize(jpeg, stream.datagrams);
    for (const auto& datagram : stream.datagrams) {
      stream.datagramBytes += datagram.size();
    }
    stream.jpegBytes = jpeg.size();
  }
  return stream;
}

// A host frame that is lent again and again, so that the host side costs
// nothing.
class ReusedFrame final : public korvel::ipcapture::IIPFrame {
public:
  NEWORISTRA_OBJECT_SLOT0(ReusedFrame)
  ReusedFrame() : data_(std::make_unique<uint8_t[]>(korvel::kMaxPictureBytes + 512)) {}
  uint8_t* GetData() override { return data_.get(); }
  void SetDataLength(uint32_t length) override { length_ = length; }
  void Finish() override {}
  void SetCode(uint32_t) override {}
  void SetHeight(uint32_t) override {}
  void SetWidth(uint32_t) override {}
  void SetSizeClass(uint32_t) override {}
  uint32_t Length() const { return length_; }

private:
  std::unique_ptr<uint8_t[]> data_;
  uint32_t length_ = 0;
};

class ReusingSink final : public korvel::ipcapture::IIPFrameSink {
public:
  NEWORISTRA_OBJECT_SLOT0(ReusingSink)
  korvel::ipcapture::IIPFrame* LendFrame(uint32_t, uint32_t, const char*) override {
    return &frame_;
  }
  void DeliverFrame(korvel::ipcapture::IIPFrame*) override { ++delivered_; }
  size_t Delivered() const { return delivered_; }
  const ReusedFrame& Frame() const { return frame_; }

private:
  ReusedFrame frame_;
  size_t delivered_ = 0;
};

class QuietCallback final : public korvel::ipcapture::IIPStreamCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(QuietCallback)
  bool OnFrame(korvel::ipcapture::IIPFrame*) override { return true; }
  void OnNoPicture() override {}
};

// What the camera channel does with each datagram: the library's own
// picture stream (sequence check, joining, figures), then the delivery.
class ReceivePath {
public:
  explicit ReceivePath(korvel::ipcapture::IIPFrameSink& sink) : sink_(sink) { stream_.Start(); }

  void Receive(const uint8_t* datagram, size_t length) {
    korvel::RTPPacketInfo packet;
    if (!korvel::ParseRtpPacket(datagram, length, packet)) {
      return;
    }
    if (stream_.Receive(packet)) {
      stream_.Deliver(&sink_, &callback_);
    }
  }

private:
  korvel::CJpegPictureAssembler assembler_{korvel::GroupLayout::Group1};
  korvel::CStreamFigures figures_;
  korvel::CPictureStream stream_{assembler_, figures_};
  korvel::ipcapture::IIPFrameSink& sink_;
  QuietCallback callback_;
};

void SetPictureCounters(benchmark::State& state, size_t pictures, size_t bytes) {
  state.counters["pictures/s"] =
      benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_ReceiveJpegPictures(benchmark::State& state) {
  const PacketizedStream& stream =
      StreamFor(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
  if (stream.datagrams.empty() || stream.jpegBytes >= korvel::kMaxPictureBytes) {
    state.SkipWithError("no test picture within the picture limit");
    return;
  }
  // The datagrams are sent again and again with new sequence numbers, as a
  // camera would send one picture after another.
  simulator::DatagramList datagrams = stream.datagrams;
  ReusingSink sink;
  ReceivePath path(sink);
  uint16_t sequence = 1;
  auto sendPicture = [&] {
    for (auto& datagram : datagrams) {
      datagram[2] = static_cast<uint8_t>(sequence >> 8);
      datagram[3] = static_cast<uint8_t>(sequence);
      ++sequence;
      path.Receive(datagram.data(), datagram.size());
    }
  };
  sendPicture();  // the first picture only ends the wait for a clean start
  for (auto _ : state) {
    sendPicture();
    benchmark::DoNotOptimize(sink.Frame().Length());
  }
  if (sink.Delivered() != static_cast<size_t>(state.iterations())) {
    state.SkipWithError("pictures were lost");
    return;
  }
  SetPictureCounters(state, sink.Delivered(), sink.Delivered() * stream.datagramBytes);
  state.counters["datagrams/picture"] = static_cast<double>(datagrams.size());
  state.counters["JPEG bytes"] = static_cast<double>(stream.jpegBytes);
}

void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
  const PacketizedStream& stream =
      StreamFor(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
  std::vector<uint8_t> source;
  for (const auto& datagram : stream.datagrams) {
    source.insert(source.end(), datagram.begin(), datagram.end());
  }
  std::vector<uint8_t> target(source.size());
  size_t copies = 0;
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::ClobberMemory();
    ++copies;
  }
  SetPictureCounters(state, copies, copies * source.size());
}

BENCHMARK(BM_ReceiveJpegPictures)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_MemcpyOfTheSameBytes)->Args({640, 480})->Args({1920, 1080});

}  // namespace

BENCHMARK_MAIN();
