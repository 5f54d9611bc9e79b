// Many live D1 (720x480) Motion JPEG streams at 25 pictures/s into one host,
// over real sockets on loopback: for each number of streams, how many
// pictures the host got, how many were lost, and what each picture cost the
// host in CPU time.
//
// The simulated cameras run in a child process (forked before this process
// starts any thread), so their encoding and sending never counts in the
// host's CPU time. One camera serves the 16 streams of one driver; more
// streams take more drivers, each on a camera of its own loopback address.
//
// Each measurement window is framed by silence: the cameras stop sending,
// the host drains what is in flight, and both sides' counts are read; then
// the cameras send for the measured time, fall silent again, the host
// drains, and the counts are read again. Pictures sent and pictures
// delivered are thus counted over the same pictures, and
//   lost = sent - delivered.
// The host's CPU time (user + system of this whole process) is taken from
// the end of the first silence to the end of the last drain.
//
// The cameras use RTSP port 554 and the receive side the RTP ports from
// 3556, so run it as root or in a private network namespace:
//   tests/run-isolated.sh build/plain/bench/bench_streams
//   taskset -c 0,1 tests/run-isolated.sh build/plain/bench/bench_streams
// Options (or the environment variable in brackets):
//   --streams=1,4,8,16,32,64,128  numbers of streams, one run each [BENCH_STREAMS]
//   --seconds=5                   measured time of each run [BENCH_SECONDS]
//   --warmup_seconds=1            time between the first pictures and the window
//                                 [BENCH_WARMUP_SECONDS]
//   --camera_cpus=LIST            CPUs of the camera process, e.g. 2-14, so that
//                                 cameras and host do not share CPUs [BENCH_CAMERA_CPUS]
// Google Benchmark's own flags (--benchmark_filter, --benchmark_format...) work too.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/Exports.h"
#include "host/HostTypes.h"
#include "tests/support/FakeCaptureSettings.h"
#include "tests/support/FakeStreamSettings.h"
#include "tests/support/ProcessStatistics.h"
#include "tests/support/SimulatedCameraProcess.h"
#include "video/PictureBuffer.h"

namespace {

using korvel::ipcapture::IIPCaptureDriverEx3;
using korvel::ipcapture::IIPFrame;
using korvel::ipcapture::IIPFrameSink;
using korvel::ipcapture::IIPStreamCallback;
using korvel::ipcapture::kFourCCJpeg;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned kStreamsPerDriver = korvel::ipcapture::kMaxStreams;
constexpr unsigned kCameraGroup = 1;
constexpr uint16_t kWidth = 720;
constexpr uint16_t kHeight = 480;
constexpr uint16_t kFramePeriodMs = 40;
constexpr double kPicturesPerSecond = 1000.0 / kFramePeriodMs;
constexpr uint16_t kQuality = 60;
constexpr const char* kPassword = "b3nch";
// Each stream holds at most one lent frame at a time (lent, filled and
// delivered on its receive thread); the rest is a margin.
constexpr size_t kFramesPerSink = kStreamsPerDriver + 4;
constexpr uint32_t kFrameCapacity = korvel::kMaxPictureBytes + 512;
constexpr size_t kKeptFailureTexts = 8;
// The rebuilt headers alone are about 600 bytes.
constexpr uint32_t kSmallestPicture = 1000;

struct Options {
  std::vector<unsigned> streamCounts{1, 4, 8, 16, 32, 64, 128};
  double seconds = 5;
  double warmupSeconds = 1;
  std::string cameraCpus;
  std::string loadAtStart;  // other work on the machine disturbs the figures
};

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// A reusable host frame; its buffer is made the first time it is lent.
class PooledFrame : public IIPFrame {
public:
  void Prepare() {
    if (!data_) {
      data_ = std::make_unique<uint8_t[]>(kFrameCapacity);
    }
    length_ = 0;
    code_ = 0;
    width_ = 0;
    height_ = 0;
    finished_ = false;
  }
  uint8_t* GetData() override { return data_.get(); }
  void SetDataLength(uint32_t length) override { length_ = length; }
  void Finish() override { finished_ = true; }
  void SetCode(uint32_t fourCC) override { code_ = fourCC; }
  void SetHeight(uint32_t height) override { height_ = height; }
  void SetWidth(uint32_t width) override { width_ = width; }
  void SetSizeClass(uint32_t) override {}

  uint32_t Length() const { return length_; }
  // A JPEG picture of the requested size, as far as a cheap look tells (the
  // rebuilt file ends with the scan data as the camera sent it, without an
  // end-of-image marker).
  bool HoldsExpectedPicture() const {
    return finished_ && code_ == kFourCCJpeg && width_ == kWidth && height_ == kHeight &&
           length_ > kSmallestPicture && length_ <= kFrameCapacity && data_[0] == 0xFF &&
           data_[1] == 0xD8;
  }

  std::atomic<bool> lent{false};

private:
  std::unique_ptr<uint8_t[]> data_;
  uint32_t length_ = 0;
  uint32_t code_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool finished_ = false;
};

struct SinkCounts {
  uint64_t delivered = 0;  // frames holding a whole picture
  uint64_t bytes = 0;      // their data
  uint64_t empty = 0;      // lent and handed back without a picture
  uint64_t malformed = 0;  // handed back with something else
  uint64_t refused = 0;    // a lend answered with no frame
  uint64_t foreign = 0;    // handed a frame this sink never lent

  SinkCounts& operator+=(const SinkCounts& other) {
    delivered += other.delivered;
    bytes += other.bytes;
    empty += other.empty;
    malformed += other.malformed;
    refused += other.refused;
    foreign += other.foreign;
    return *this;
  }
  SinkCounts operator-(const SinkCounts& earlier) const {
    SinkCounts spent = *this;
    spent.delivered -= earlier.delivered;
    spent.bytes -= earlier.bytes;
    spent.empty -= earlier.empty;
    spent.malformed -= earlier.malformed;
    spent.refused -= earlier.refused;
    spent.foreign -= earlier.foreign;
    return spent;
  }
};

// The host's frame sink of one driver: lends frames from a fixed pool,
// looks at each delivered frame, counts it and takes it back. Called on the
// streams' receive threads, several at a time.
class CountingFrameSink : public IIPFrameSink {
public:
  IIPFrame* LendFrame(uint32_t /*fourCC*/, uint32_t capacity, const char* /*owner*/) override {
    if (capacity <= kFrameCapacity) {
      for (PooledFrame& frame : frames_) {
        bool expected = false;
        if (!frame.lent.load(std::memory_order_relaxed) &&
            frame.lent.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
          frame.Prepare();
          return &frame;
        }
      }
    }
    refused_.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }

  void DeliverFrame(IIPFrame* delivered) override {
    PooledFrame* frame = OwnFrame(delivered);
    if (frame == nullptr) {
      foreign_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    if (frame->HoldsExpectedPicture()) {
      delivered_.fetch_add(1, std::memory_order_relaxed);
      bytes_.fetch_add(frame->Length(), std::memory_order_relaxed);
    } else if (frame->Length() == 0) {
      empty_.fetch_add(1, std::memory_order_relaxed);
    } else {
      malformed_.fetch_add(1, std::memory_order_relaxed);
    }
    frame->lent.store(false, std::memory_order_release);
  }

  SinkCounts Counts() const {
    SinkCounts counts;
    counts.delivered = delivered_.load(std::memory_order_relaxed);
    counts.bytes = bytes_.load(std::memory_order_relaxed);
    counts.empty = empty_.load(std::memory_order_relaxed);
    counts.malformed = malformed_.load(std::memory_order_relaxed);
    counts.refused = refused_.load(std::memory_order_relaxed);
    counts.foreign = foreign_.load(std::memory_order_relaxed);
    return counts;
  }

private:
  PooledFrame* OwnFrame(IIPFrame* frame) {
    for (PooledFrame& own : frames_) {
      if (&own == frame) return &own;
    }
    return nullptr;
  }

  std::array<PooledFrame, kFramesPerSink> frames_;
  std::atomic<uint64_t> delivered_{0};
  std::atomic<uint64_t> bytes_{0};
  std::atomic<uint64_t> empty_{0};
  std::atomic<uint64_t> malformed_{0};
  std::atomic<uint64_t> refused_{0};
  std::atomic<uint64_t> foreign_{0};
};

// One stream's callback: counts its pictures and its "no picture" calls.
class CountingStreamCallback : public IIPStreamCallback {
public:
  bool OnFrame(IIPFrame*) override {
    frames_.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  void OnNoPicture() override { noPicture_.fetch_add(1, std::memory_order_relaxed); }

  uint64_t Frames() const { return frames_.load(std::memory_order_relaxed); }
  uint64_t NoPicture() const { return noPicture_.load(std::memory_order_relaxed); }

private:
  std::atomic<uint64_t> frames_{0};
  std::atomic<uint64_t> noPicture_{0};
};

// Counts the library's failure messages and keeps the first few.
class FailureCountingDebugReceiver : public IDebugInfoReceiver {
public:
  void ReceiveDebugInfo(CDebugInfoIf* info) override {
    if (info == nullptr || info->GetLevel() != 1) return;
    failures_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex_);
    if (texts_.size() < kKeptFailureTexts) {
      texts_.emplace_back(info->GetText() != nullptr ? info->GetText() : "");
    }
  }
  uint64_t Failures() const { return failures_.load(std::memory_order_relaxed); }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }

private:
  std::atomic<uint64_t> failures_{0};
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

struct DriverDeleter {
  void operator()(IIPCaptureDriverEx3* driver) const { DeleteIPCapture(driver); }
};
using DriverHandle = std::unique_ptr<IIPCaptureDriverEx3, DriverDeleter>;

// One driver of the host, opened on one camera, with its streams.
struct HostedDriver {
  testsupport::FakeCaptureSettings settings;
  CountingFrameSink sink;
  FailureCountingDebugReceiver debug;
  testsupport::FakeStreamSettings streamSettings{kWidth, kHeight, kFramePeriodMs, kQuality};
  std::vector<std::unique_ptr<CountingStreamCallback>> callbacks;
  DriverHandle driver;  // last: it goes first
};

// The host's side of one run: drivers, their streams, their counts.
class Host {
public:
  bool Open(unsigned streams, const std::vector<std::string>& addresses,
            const std::vector<uint16_t>& httpPorts, std::string& error) {
    for (size_t index = 0; index < addresses.size(); ++index) {
      auto hosted = std::make_unique<HostedDriver>();
      hosted->settings.address = addresses[index];
      hosted->settings.port = httpPorts[index];
      hosted->settings.password = kPassword;
      hosted->settings.videoFormat = korvel::ipcapture::kVideoFormatMotionJpeg;
      hosted->settings.SetGroup1Defaults();
      hosted->driver.reset(CreateIPCapture());
      if (!hosted->driver ||
          !hosted->driver->Open(&hosted->debug, &hosted->sink, &hosted->settings)) {
        error = "driver " + std::to_string(index) + " did not open";
        return false;
      }
      const unsigned first = static_cast<unsigned>(index) * kStreamsPerDriver;
      const unsigned count = std::min(kStreamsPerDriver, streams - first);
      for (unsigned stream = 0; stream < count; ++stream) {
        hosted->callbacks.push_back(std::make_unique<CountingStreamCallback>());
        if (!hosted->driver->GetVideoCaptureEx()->StartStream(
                stream, hosted->callbacks.back().get(), &hosted->streamSettings)) {
          error = "stream " + std::to_string(stream) + " of driver " + std::to_string(index) +
                  " did not start";
          return false;
        }
      }
      drivers_.push_back(std::move(hosted));
    }
    return true;
  }

  // Closes every driver, all at once: each stops its streams one by one.
  void Close() {
    std::vector<std::thread> closers;
    for (auto& hosted : drivers_) {
      closers.emplace_back([&hosted] { hosted->driver.reset(); });
    }
    for (std::thread& closer : closers) closer.join();
    drivers_.clear();
  }

  ~Host() { Close(); }

  // Streams that delivered at least `pictures` pictures.
  size_t StreamsWithPictures(uint64_t pictures) const {
    size_t streams = 0;
    for (const auto& hosted : drivers_) {
      for (const auto& callback : hosted->callbacks) {
        streams += callback->Frames() >= pictures;
      }
    }
    return streams;
  }

  SinkCounts Counts() const {
    SinkCounts counts;
    for (const auto& hosted : drivers_) counts += hosted->sink.Counts();
    return counts;
  }

  uint64_t NoPictureCalls() const {
    uint64_t calls = 0;
    for (const auto& hosted : drivers_) {
      for (const auto& callback : hosted->callbacks) calls += callback->NoPicture();
    }
    return calls;
  }

  // The fewest and the most pictures one stream delivered.
  std::pair<uint64_t, uint64_t> StreamFrameRange() const {
    uint64_t fewest = UINT64_MAX;
    uint64_t most = 0;
    for (const auto& hosted : drivers_) {
      for (const auto& callback : hosted->callbacks) {
        fewest = std::min(fewest, callback->Frames());
        most = std::max(most, callback->Frames());
      }
    }
    return {fewest == UINT64_MAX ? 0 : fewest, most};
  }

  uint64_t Failures() const {
    uint64_t failures = 0;
    for (const auto& hosted : drivers_) failures += hosted->debug.Failures();
    return failures;
  }

  std::vector<std::string> FailureTexts() const {
    std::vector<std::string> texts;
    for (const auto& hosted : drivers_) {
      for (const std::string& text : hosted->debug.Texts()) texts.push_back(text);
    }
    return texts;
  }

private:
  std::vector<std::unique_ptr<HostedDriver>> drivers_;
};

// One camera address per driver: 127.<232 + index / 256>.<index % 256>.<pid>,
// distinct from the addresses the tests take and from other runs.
std::string CameraAddress(unsigned index) {
  const unsigned owner = 1 + static_cast<unsigned>(getpid()) % 254;
  return "127." + std::to_string(232 + index / 256) + "." + std::to_string(index % 256) + "." +
         std::to_string(owner);
}

// What one run measured, for the table at the end.
struct RunResult {
  unsigned streams = 0;
  bool completed = false;
  std::string error;
  double seconds = 0;
  uint64_t sent = 0;
  SinkCounts sink;
  int64_t lost = 0;
  double cpuMicrosecondsPerPicture = 0;
  double hostCores = 0;
  double cameraCores = 0;
  double cameraPace = 0;
  uint64_t kernelDrops = 0;
  uint64_t noPicture = 0;
  uint64_t fewestPerStream = 0;
  uint64_t mostPerStream = 0;
  double receiveShare = 0;
  uint64_t rtpSocketDrops = 0;    // by the host's RTP sockets
  uint64_t otherSocketDrops = 0;  // by any other UDP socket (RTCP, cameras)
  double datagramsPerPicture = 0;
  double wakeupsPerPicture = 0;
  double stopSeconds = 0;  // closing every driver (in parallel), each stopping its streams
};

std::vector<RunResult>& Results() {
  static std::vector<RunResult> results;
  return results;
}

struct Snapshot {
  testsupport::CameraProcessCounts camera;
  SinkCounts sink;
};

// Silences the cameras and waits until neither the cameras' count nor the
// host's changes any more: then nothing is in flight.
bool SilenceAndDrain(testsupport::SimulatedCameraProcess& cameras, const Host& host,
                     Snapshot& snapshot, std::string& error) {
  if (!cameras.SetSilent(true, error)) return false;
  const Clock::time_point deadline = Clock::now() + 5s;
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * kFramePeriodMs));
  Snapshot previous;
  if (!cameras.ReadCounts(previous.camera, error)) return false;
  previous.sink = host.Counts();
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    if (!cameras.ReadCounts(snapshot.camera, error)) return false;
    snapshot.sink = host.Counts();
    if (snapshot.camera.picturesSent == previous.camera.picturesSent &&
        snapshot.sink.delivered == previous.sink.delivered &&
        snapshot.sink.empty == previous.sink.empty &&
        snapshot.sink.malformed == previous.sink.malformed) {
      return true;
    }
    previous = snapshot;
  }
  error = "the counts did not settle after the cameras fell silent";
  return false;
}

double Share(uint64_t part, uint64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

// The RTP ports are the even ones from 3556 (each with its RTCP port above it).
bool IsRtpPort(uint16_t port) { return port >= 3556 && port < 4556 && port % 2 == 0; }

void CountSocketDrops(const std::map<uint16_t, uint64_t>& before,
                      const std::map<uint16_t, uint64_t>& after, RunResult& result) {
  for (const auto& [port, drops] : after) {
    const auto earlier = before.find(port);
    const uint64_t start = earlier != before.end() && earlier->second <= drops ? earlier->second : 0;
    (IsRtpPort(port) ? result.rtpSocketDrops : result.otherSocketDrops) += drops - start;
  }
}

double PerPicture(uint64_t amount, uint64_t pictures) {
  return pictures == 0 ? 0.0 : static_cast<double>(amount) / static_cast<double>(pictures);
}

void Fail(benchmark::State& state, RunResult& result, const std::string& error) {
  result.error = error;
  state.SkipWithError(result.error.c_str());
}

void SetCounters(benchmark::State& state, const RunResult& result) {
  auto& counters = state.counters;
  const double delivered = static_cast<double>(result.sink.delivered);
  counters["streams"] = result.streams;
  counters["sent"] = static_cast<double>(result.sent);
  counters["delivered"] = delivered;
  counters["lost"] = static_cast<double>(result.lost);
  counters["lost%"] = 100.0 * Share(result.lost > 0 ? static_cast<uint64_t>(result.lost) : 0,
                                    result.sent);
  counters["pictures/s"] = result.seconds > 0 ? delivered / result.seconds : 0;
  counters["CPU_us/picture"] = result.cpuMicrosecondsPerPicture;
  counters["host_cores"] = result.hostCores;
  counters["camera_cores"] = result.cameraCores;
  counters["camera_pace%"] = 100.0 * result.cameraPace;
  counters["kB/picture"] = delivered > 0 ? static_cast<double>(result.sink.bytes) / delivered / 1000 : 0;
  counters["kernel_drops"] = static_cast<double>(result.kernelDrops);
  counters["rtp_socket_drops"] = static_cast<double>(result.rtpSocketDrops);
  counters["other_socket_drops"] = static_cast<double>(result.otherSocketDrops);
  counters["refused"] = static_cast<double>(result.sink.refused);
  counters["empty"] = static_cast<double>(result.sink.empty + result.sink.malformed);
  counters["no_picture"] = static_cast<double>(result.noPicture);
  counters["receive_thread%"] = 100.0 * result.receiveShare;
  counters["datagrams/picture"] = result.datagramsPerPicture;
  counters["wakeups/picture"] = result.wakeupsPerPicture;
}

void RunStreams(benchmark::State& state, unsigned streams, const Options& options,
                testsupport::SimulatedCameraProcess& cameras) {
  Results().emplace_back();
  RunResult& result = Results().back();
  result.streams = streams;
  const unsigned cameraCount = (streams + kStreamsPerDriver - 1) / kStreamsPerDriver;
  std::vector<std::string> addresses;
  for (unsigned index = 0; index < cameraCount; ++index) addresses.push_back(CameraAddress(index));

  std::string error;
  std::vector<uint16_t> httpPorts;
  if (!cameras.StartCameras(addresses, kCameraGroup, kPassword, httpPorts, error)) {
    Fail(state, result, "cameras did not start: " + error);
    return;
  }
  Host host;
  if (!host.Open(streams, addresses, httpPorts, error)) {
    Fail(state, result, error);
    host.Close();
    cameras.StopCameras(error);
    return;
  }

  // Every stream first configures its camera, then opens RTSP after a pause
  // of a few seconds; all of them run in parallel.
  const Clock::time_point startDeadline =
      Clock::now() + 30s + std::chrono::milliseconds(50 * streams);
  while (host.StreamsWithPictures(2) < streams && Clock::now() < startDeadline) {
    std::this_thread::sleep_for(50ms);
  }
  bool ready = host.StreamsWithPictures(2) == streams;
  if (!ready) {
    error = std::to_string(host.StreamsWithPictures(1)) + " of " + std::to_string(streams) +
            " streams delivered pictures within the start time";
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(options.warmupSeconds));
  }

  Snapshot before;
  Snapshot after;
  for (auto _ : state) {
    if (!ready || !SilenceAndDrain(cameras, host, before, error)) {
      ready = false;
      break;
    }
    const uint64_t noPictureBefore = host.NoPictureCalls();
    const testsupport::UdpCounters udpBefore = testsupport::ReadUdpCounters();
    const auto dropsBefore = testsupport::ReadUdpDropsByLocalPort();
    const auto threadsBefore = testsupport::ReadThreadCpuTimes();
    const testsupport::ProcessCpuTimes cpuBefore = testsupport::ReadProcessCpuTimes();
    const Clock::time_point start = Clock::now();
    if (!cameras.SetSilent(false, error)) {
      ready = false;
      break;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
    const Clock::time_point end = Clock::now();
    if (!SilenceAndDrain(cameras, host, after, error)) {
      ready = false;
      break;
    }
    const testsupport::ProcessCpuTimes cpuAfter = testsupport::ReadProcessCpuTimes();
    const Clock::time_point drained = Clock::now();
    const auto threadsAfter = testsupport::ReadThreadCpuTimes();
    const testsupport::UdpCounters udpAfter = testsupport::ReadUdpCounters();
    CountSocketDrops(dropsBefore, testsupport::ReadUdpDropsByLocalPort(), result);

    result.seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(result.seconds);
    result.sent = after.camera.picturesSent - before.camera.picturesSent;
    result.sink = after.sink - before.sink;
    result.lost = static_cast<int64_t>(result.sent) - static_cast<int64_t>(result.sink.delivered);
    const uint64_t cpu = cpuAfter.TotalMicroseconds() - cpuBefore.TotalMicroseconds();
    result.cpuMicrosecondsPerPicture = PerPicture(cpu, result.sink.delivered);
    result.hostCores =
        static_cast<double>(cpu) / 1e6 / std::chrono::duration<double>(drained - start).count();
    result.cameraCores =
        static_cast<double>(after.camera.cpuMicroseconds - before.camera.cpuMicroseconds) / 1e6 /
        std::chrono::duration<double>(drained - start).count();
    result.cameraPace =
        static_cast<double>(result.sent) / (streams * kPicturesPerSecond * result.seconds);
    if (udpBefore.valid && udpAfter.valid) {
      result.kernelDrops = udpAfter.receiveBufferErrors - udpBefore.receiveBufferErrors;
      // All UDP datagrams of the namespace: RTP, and the few RTCP reports.
      result.datagramsPerPicture =
          PerPicture(udpAfter.inDatagrams - udpBefore.inDatagrams, result.sink.delivered);
    }
    result.wakeupsPerPicture =
        PerPicture(cpuAfter.voluntarySwitches - cpuBefore.voluntarySwitches, result.sink.delivered);
    result.noPicture = host.NoPictureCalls() - noPictureBefore;
    const auto spent = testsupport::ThreadCpuSpentByName(threadsBefore, threadsAfter);
    uint64_t allThreads = 0;
    for (const auto& [name, microseconds] : spent) allThreads += microseconds;
    const auto receive = spent.find("UDPPort");
    result.receiveShare = Share(receive != spent.end() ? receive->second : 0, allThreads);
    const auto range = host.StreamFrameRange();
    result.fewestPerStream = range.first;
    result.mostPerStream = range.second;
    result.completed = true;
  }
  if (!ready) {
    Fail(state, result, error);
  } else {
    SetCounters(state, result);
    if (host.Failures() > 0) {
      std::string label = std::to_string(host.Failures()) + " failure messages";
      const std::vector<std::string> texts = host.FailureTexts();
      if (!texts.empty()) label += ", first: " + texts.front();
      state.SetLabel(label);
    }
  }
  const Clock::time_point stopping = Clock::now();
  host.Close();
  result.stopSeconds = std::chrono::duration<double>(Clock::now() - stopping).count();
  cameras.StopCameras(error);
}

uint64_t FramesAmiss(const SinkCounts& sink) {
  return sink.empty + sink.malformed + sink.refused + sink.foreign;
}

void PrintTable(std::vector<RunResult> results, const Options& options) {
  std::sort(results.begin(), results.end(),
            [](const RunResult& a, const RunResult& b) { return a.streams < b.streams; });
  std::printf("\nD1 720x480 Motion JPEG streams at %.0f pictures/s, %.1f s measured per run%s%s\n",
              kPicturesPerSecond, options.seconds,
              options.cameraCpus.empty() ? "" : ", cameras on CPUs ", options.cameraCpus.c_str());
  std::printf("%7s %7s %9s %6s %6s %8s %8s %5s %6s %6s %5s %5s %6s %7s %7s %5s %5s %6s\n",
              "streams", "sent", "delivered", "lost", "lost%", "pict/s", "CPUus/p", "host",
              "camera", "pace%", "dg/p", "wk/p", "rx%", "kdrops", "rtpdrop", "amiss", "nopic",
              "stop_s");
  unsigned largestWithoutLoss = 0;
  bool lossSeen = false;
  for (const RunResult& result : results) {
    if (!result.completed) {
      std::printf("%7u  not measured: %s\n", result.streams, result.error.c_str());
      lossSeen = true;
      continue;
    }
    const double lostShare =
        result.sent == 0 ? 0 : 100.0 * static_cast<double>(result.lost) / result.sent;
    std::printf(
        "%7u %7llu %9llu %6lld %6.2f %8.1f %8.1f %5.2f %6.2f %6.1f %5.1f %5.1f %6.1f %7llu %7llu "
        "%5llu %5llu %6.1f\n",
        result.streams, static_cast<unsigned long long>(result.sent),
        static_cast<unsigned long long>(result.sink.delivered), static_cast<long long>(result.lost),
        lostShare, result.sink.delivered / result.seconds, result.cpuMicrosecondsPerPicture,
        result.hostCores, result.cameraCores, 100.0 * result.cameraPace,
        result.datagramsPerPicture, result.wakeupsPerPicture, 100.0 * result.receiveShare,
        static_cast<unsigned long long>(result.kernelDrops),
        static_cast<unsigned long long>(result.rtpSocketDrops),
        static_cast<unsigned long long>(FramesAmiss(result.sink)),
        static_cast<unsigned long long>(result.noPicture), result.stopSeconds);
    const bool clean = result.lost == 0 && FramesAmiss(result.sink) == 0;
    lossSeen = lossSeen || !clean;
    if (!lossSeen) largestWithoutLoss = result.streams;
  }
  std::printf(
      "CPUus/p: host CPU time per delivered picture; host, camera: CPU cores each process used;\n"
      "pace: pictures sent of those due; dg/p: UDP datagrams per picture; wk/p: host thread\n"
      "wake-ups per picture; rx: share of host thread time in receive threads; kdrops: datagrams\n"
      "the kernel dropped for a full receive buffer, rtpdrop: of them by the host's RTP sockets;\n"
      "amiss: frames refused, left empty or malformed; nopic: \"no picture\" calls; stop_s:\n"
      "seconds to close all drivers at once (each stops its streams one after the other).\n");
  std::printf("system load average (1, 5, 15 min) at the start: %s, at the end: %s\n",
              options.loadAtStart.c_str(), LoadAverage().c_str());
  std::printf("largest number of streams without loss (every smaller run clean too): %u\n",
              largestWithoutLoss);
}

bool ParseList(const std::string& text, std::vector<unsigned>& values) {
  values.clear();
  std::istringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(item.c_str(), &end, 10);
    if (end == item.c_str() || *end != '\0' || number == 0 || number > 2000) return false;
    values.push_back(static_cast<unsigned>(number));
  }
  return !values.empty();
}

bool ParseSeconds(const std::string& text, double& seconds) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(value >= 0 && value <= 3600)) return false;
  seconds = value;
  return true;
}

bool ApplyOption(const std::string& name, const std::string& value, Options& options) {
  if (name == "streams") return ParseList(value, options.streamCounts);
  if (name == "seconds") return ParseSeconds(value, options.seconds) && options.seconds > 0;
  if (name == "warmup_seconds") return ParseSeconds(value, options.warmupSeconds);
  if (name == "camera_cpus") {
    options.cameraCpus = value;
    return true;
  }
  return false;
}

// Takes this program's options from the environment, then from the command
// line (which wins), and leaves the rest of the arguments to Google Benchmark.
bool ParseOptions(int& argc, char** argv, Options& options, std::string& error) {
  static const char* const kNames[] = {"streams", "seconds", "warmup_seconds", "camera_cpus"};
  for (const char* name : kNames) {
    std::string variable = std::string("BENCH_") + name;
    std::transform(variable.begin(), variable.end(), variable.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (const char* value = std::getenv(variable.c_str())) {
      if (!ApplyOption(name, value, options)) {
        error = "bad value of " + variable + ": \"" + value + "\"";
        return false;
      }
    }
  }
  int kept = 1;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    bool ours = false;
    for (const char* name : kNames) {
      const std::string prefix = std::string("--") + name + "=";
      if (argument.rfind(prefix, 0) == 0) {
        ours = true;
        if (!ApplyOption(name, argument.substr(prefix.size()), options)) {
          error = "bad option: " + argument;
          return false;
        }
      }
    }
    if (!ours) argv[kept++] = argv[index];
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  // Forked first, while this process has a single thread.
  testsupport::SimulatedCameraProcess cameras;
  if (!cameras.Start(options.cameraCpus, error)) {
    std::fprintf(stderr, "camera process: %s\n", error.c_str());
    return 1;
  }
  options.loadAtStart = LoadAverage();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  for (const unsigned streams : options.streamCounts) {
    const std::string name = "BM_D1MotionJpegStreams/" + std::to_string(streams);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [streams, &options, &cameras](benchmark::State& state) {
                                   RunStreams(state, streams, options, cameras);
                                 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  PrintTable(Results(), options);
  benchmark::Shutdown();
  const bool allMeasured = std::all_of(Results().begin(), Results().end(),
                                       [](const RunResult& result) { return result.completed; });
  return allMeasured ? 0 : 1;
}
