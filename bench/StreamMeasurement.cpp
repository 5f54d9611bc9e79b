/*
 * Measures what a host pays, in lost pictures, CPU time, threads and memory, to receive simulated
 * camera streams. RunStreams starts the cameras, has one throwaway stream run first, takes a
 * baseline of the process, opens the streams and hands over to MeasureWindow. That function reads
 * its counters twice, both times after SilenceAndDrain has brought cameras and host to rest, and
 * stores the differences in the RunResult. The order of readings carries the meaning of the
 * figures: a reading moved across a silence, a drain or the opening of the streams charges the run
 * for different work.
 */
#include "bench/StreamMeasurement.h"

#include <malloc.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "bench/HostedStreams.h"
#include "bench/ProcessStatistics.h"
#include "host/HostTypes.h"
#include "tests/support/LibraryThreads.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned kStreamsPerDriver = korvel::ipcapture::kMaxStreams;
constexpr unsigned kCameraGroup = 1;
constexpr StreamShape kD1Stream{720, 480, kStreamFramePeriodMs, 60};
constexpr const char* kPassword = "b3nch";

// Both sides' counts, read one after the other. They describe the same pictures just when nothing
// is in flight, so a snapshot taken while cameras send must not be used for a loss figure.
struct Snapshot {
  CameraProcessCounts camera;
  FrameSinkCounts sink;
};

// Silences the cameras and waits until neither the cameras' count nor the
// host's changes any more: then nothing is in flight.
bool SilenceAndDrain(SimulatedCameraProcess& cameras, const HostedStreams& host, Snapshot& snapshot,
                     std::string& error) {
  if (!cameras.SetSilent(true, error)) return false;
  const Clock::time_point deadline = Clock::now() + 5s;
  // Two picture periods, 80 ms, pass before the first reading, so that sending already under way
  // can finish.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * kStreamFramePeriodMs));
  Snapshot previous;
  if (!cameras.ReadCounts(previous.camera, error)) return false;
  previous.sink = host.Counts();
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    if (!cameras.ReadCounts(snapshot.camera, error)) return false;
    snapshot.sink = host.Counts();
    // A picture can end up as empty or malformed instead of delivered, so all these counts must
    // stand still across 100 ms. On success `snapshot` holds the later of the two equal readings.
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

// Zero pictures give 0 instead of a division by zero, so a run that delivered nothing shows 0 for
// its per-picture costs.
double PerPicture(uint64_t amount, uint64_t pictures) {
  return pictures == 0 ? 0.0 : static_cast<double>(amount) / static_cast<double>(pictures);
}

// The RTP ports are the even ones from 3556 (each with its RTCP port above it).
bool IsRtpPort(uint16_t port) { return port >= 3556 && port < 4556 && port % 2 == 0; }

// Adds to the totals in `result` instead of setting them, so these must start at zero. A port
// absent from `after` adds nothing.
void CountSocketDrops(const std::map<uint16_t, uint64_t>& before,
                      const std::map<uint16_t, uint64_t>& after, RunResult& result) {
  for (const auto& [port, drops] : after) {
    const auto earlier = before.find(port);
    // A port that is new, or whose count has fallen, is taken as a fresh socket counting from 0;
    // this also keeps the unsigned difference from wrapping. From 7 to 10 adds 3, from 7 to 2 adds
    // 2.
    const uint64_t start =
        earlier != before.end() && earlier->second <= drops ? earlier->second : 0;
    (IsRtpPort(port) ? result.rtpSocketDrops : result.otherSocketDrops) += drops - start;
  }
}

// Starts the host's streams and waits until each delivered two pictures.
bool StartStreams(unsigned streams, const std::vector<std::string>& addresses,
                  const std::vector<uint16_t>& httpPorts, HostedStreams& host, std::string& error) {
  if (!host.Open(streams, addresses, httpPorts, error)) return false;
  // Every stream first configures its camera, then opens RTSP after a pause
  // of a few seconds; all of them run in parallel.
  const Clock::time_point startDeadline =
      Clock::now() + 30s + std::chrono::milliseconds(50 * streams);
  // The time limit grows with the load: 128 streams get 30 s + 128 * 50 ms = 36.4 s.
  while (host.StreamsWithPictures(2) < streams && Clock::now() < startDeadline) {
    std::this_thread::sleep_for(50ms);
  }
  if (host.StreamsWithPictures(2) < streams) {
    error = std::to_string(host.StreamsWithPictures(1)) + " of " + std::to_string(streams) +
            " streams delivered pictures within the start time";
    return false;
  }
  return true;
}

// One measured window: from the end of one silence to the end of the next.
bool MeasureWindow(unsigned streams, const StreamOptions& options, SimulatedCameraProcess& cameras,
                   const HostedStreams& host, RunResult& result, std::string& error) {
  Snapshot before;
  Snapshot after;
  if (!SilenceAndDrain(cameras, host, before, error)) return false;
  const uint64_t noPictureBefore = host.NoPictureCalls();
  const UdpCounters udpBefore = ReadUdpCounters();
  const auto dropsBefore = ReadUdpDropsByLocalPort();
  const auto threadsBefore = ReadThreadCpuTimes();
  // Read last before the start, as its counterpart is read first after the drain, so that
  // collecting the other statistics stays out of the CPU figure.
  const ProcessCpuTimes cpuBefore = ReadProcessCpuTimes();
  const Clock::time_point start = Clock::now();
  if (!cameras.SetSilent(false, error)) return false;
  std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
  // Taken before the second silence: `seconds` covers the sending, while the drain belongs to the
  // longer CPU span.
  const Clock::time_point end = Clock::now();
  if (!SilenceAndDrain(cameras, host, after, error)) return false;
  const ProcessCpuTimes cpuAfter = ReadProcessCpuTimes();
  const Clock::time_point drained = Clock::now();
  const auto threadsAfter = ReadThreadCpuTimes();
  const UdpCounters udpAfter = ReadUdpCounters();
  // First write to `result`. Every failure returns above it, so a failed window leaves the figures
  // as they were.
  CountSocketDrops(dropsBefore, ReadUdpDropsByLocalPort(), result);

  result.seconds = std::chrono::duration<double>(end - start).count();
  result.sent = after.camera.picturesSent - before.camera.picturesSent;
  result.sink = after.sink - before.sink;
  // Signed, so that more delivered than sent shows as a negative loss instead of wrapping to a
  // huge number.
  result.lost = static_cast<int64_t>(result.sent) - static_cast<int64_t>(result.sink.delivered);
  const uint64_t cpu = cpuAfter.TotalMicroseconds() - cpuBefore.TotalMicroseconds();
  // Includes the drain, since the CPU time does too. The drain sleeps at least 80 + 100 ms, so a 5
  // s window spans at least 5.18 s.
  const double spanSeconds = std::chrono::duration<double>(drained - start).count();
  result.cpuMicrosecondsPerPicture = PerPicture(cpu, result.sink.delivered);
  result.hostCores = static_cast<double>(cpu) / 1e6 / spanSeconds;
  result.cameraCores =
      static_cast<double>(after.camera.cpuMicroseconds - before.camera.cpuMicroseconds) / 1e6 /
      spanSeconds;
  // 1.0 means the cameras kept their pace. 4 streams over 5 s should send 4 * 25 * 5 = 500
  // pictures; 490 give 0.98.
  result.cameraPace =
      static_cast<double>(result.sent) / (streams * kStreamPicturesPerSecond * result.seconds);
  // Without valid counters both figures keep their previous value, 0 in a fresh result, so 0 drops
  // can also mean that nothing could be read.
  if (udpBefore.valid && udpAfter.valid) {
    result.kernelDrops = udpAfter.receiveBufferErrors - udpBefore.receiveBufferErrors;
    // All UDP datagrams of the namespace: RTP, and the few RTCP reports.
    result.datagramsPerPicture =
        PerPicture(udpAfter.inDatagrams - udpBefore.inDatagrams, result.sink.delivered);
  }
  result.wakeupsPerPicture =
      PerPicture(cpuAfter.voluntarySwitches - cpuBefore.voluntarySwitches, result.sink.delivered);
  result.noPicture = host.NoPictureCalls() - noPictureBefore;
  const auto spent = ThreadCpuSpentByName(threadsBefore, threadsAfter);
  uint64_t allThreads = 0;
  for (const auto& [name, microseconds] : spent) allThreads += microseconds;
  const auto receive = spent.find("ReceiveService");
  // The share is of the summed thread times, not of the process CPU time above. The name must
  // match the thread's exactly; a miss yields 0 and no error.
  result.receiveShare = Share(receive != spent.end() ? receive->second : 0, allThreads);
  const auto range = host.StreamFrameRange();
  result.fewestPerStream = range.first;
  result.mostPerStream = range.second;
  return true;
}

// What the process holds: its threads and its resident memory.
struct Holdings {
  size_t threads = 0;
  uint64_t residentBytes = 0;

  // The braces fill the fields in declaration order, so reordering the fields would break this.
  static Holdings Now() { return {testsupport::ThreadCount(), ReadResidentBytes()}; }
};

// Runs one stream once per process, before anything is counted: what the
// process sets up for good at its first stream (the transfer library, its
// TLS tables, the first allocator arenas) then counts for no run's streams.
bool PrimeOnce(const std::vector<std::string>& addresses, const std::vector<uint16_t>& httpPorts,
               std::string& error) {
  // Stays false after a failure, so the next run tries again.
  static bool primed = false;
  if (primed) return true;
  HostedStreams host(kD1Stream, kPassword);
  // front() needs an element, so RunStreams must be called with at least one stream. This host is
  // gone on return, before the measured one is made.
  primed = StartStreams(1, {addresses.front()}, {httpPorts.front()}, host, error);
  return primed;
}

// Converts before subtracting, so that a process which shrank gives a negative figure. From 20 to
// 52 threads with 16 streams is 2.0 per stream.
void CountHoldings(const Holdings& before, unsigned streams, RunResult& result) {
  const Holdings now = Holdings::Now();
  result.threadsPerStream =
      (static_cast<double>(now.threads) - static_cast<double>(before.threads)) / streams;
  result.residentPerStream =
      (static_cast<double>(now.residentBytes) - static_cast<double>(before.residentBytes)) /
      streams;
}

}  // namespace

void RunStreams(benchmark::State& state, unsigned streams, const StreamOptions& options,
                SimulatedCameraProcess& cameras, RunResult& result) {
  result.streams = streams;
  // Rounds up: at 16 streams per driver, 16 streams take one camera and 17 take (17 + 15) / 16 =
  // 2.
  const unsigned cameraCount = (streams + kStreamsPerDriver - 1) / kStreamsPerDriver;
  std::vector<std::string> addresses;
  for (unsigned index = 0; index < cameraCount; ++index) addresses.push_back(CameraAddress(index));

  std::string error;
  std::vector<uint16_t> httpPorts;
  if (!cameras.StartCameras(addresses, kCameraGroup, kPassword, httpPorts, error)) {
    result.error = "cameras did not start: " + error;
    return;
  }
  if (!PrimeOnce(addresses, httpPorts, error)) {
    result.error = "the first stream did not start: " + error;
    cameras.StopCameras(error);
    return;
  }
  HostedStreams host(kD1Stream, kPassword);
  // Must precede the baseline below, so that what it allocates is not charged to the streams.
  host.Prepare(cameraCount);
  // What earlier runs freed would otherwise stay resident in the allocator's
  // free lists and serve this run's streams without adding to the count.
  malloc_trim(0);
  const Holdings before = Holdings::Now();
  bool ready = StartStreams(streams, addresses, httpPorts, host, error);
  if (ready) {
    std::this_thread::sleep_for(std::chrono::duration<double>(options.warmupSeconds));
  }
  for (auto _ : state) {
    if (!ready || !MeasureWindow(streams, options, cameras, host, result, error)) {
      ready = false;
      break;
    }
    // Hands over the sending time alone, without the silences and drains around it; Google
    // Benchmark uses it for benchmarks registered with manual time.
    state.SetIterationTime(result.seconds);
    // Has to run while the streams are still open, since closing the host gives up what is being
    // counted.
    CountHoldings(before, streams, result);
    result.completed = true;
  }
  if (!ready) {
    result.completed = false;
    result.error = error;
  }
  // Read before Close, so messages raised while stopping are not included.
  result.failures = host.Failures();
  const std::vector<std::string> texts = host.FailureTexts();
  if (!texts.empty()) result.firstFailure = texts.front();
  const Clock::time_point stopping = Clock::now();
  host.Close();
  result.stopSeconds = std::chrono::duration<double>(Clock::now() - stopping).count();
  // The cameras stop after the host has closed, so they are still there while the streams shut
  // down, and stopping them is not part of `stopSeconds`.
  cameras.StopCameras(error);
}

}  // namespace bench
