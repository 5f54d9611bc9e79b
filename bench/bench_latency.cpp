// How long a picture takes through the library: from the moment the
// sender hands the picture's last (marker) datagram to the system to the
// moment the host's DeliverFrame is called with it, for one stream of the
// replayed 1920x1080 recording (Recording.h) at 100 pictures/s, with the
// datagrams of each picture spaced (as a camera on a 100 Mbit/s link sends
// them: a datagram every 120 us) and back to back, in alternating rounds.
//
// The sender, in the camera process, stamps each picture's number into its
// marker datagram and notes when it sent it; the host's sink reads the
// number back from the end of the delivered picture. Both read the same
// monotonic clock of the machine.
//
// Run it as root or in a private network namespace (RTSP port 554):
//   taskset -c 0,1 tests/run-isolated.sh build/plain/bench/bench_latency --camera_cpus=2-5
// Options (or the environment variable BENCH_<NAME>):
//   --rounds=3             rounds of each kind
//   --pictures=600         pictures per round
//   --warmup_pictures=100  pictures before the first round
//   --gap_us=120           between the datagrams of a picture in the spaced rounds
//   --camera_cpus=LIST     CPUs of the sender
//   --recording=PATH       the recording (made with FFmpeg when missing)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/LibraryReceiver.h"
#include "bench/OptionParser.h"
#include "bench/PooledFrameSink.h"
#include "bench/ReplaySender.h"
#include "bench/StreamOptions.h"
#include "simulator/DatagramReplay.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kQuiet = std::chrono::milliseconds(300);

struct Options {
  bench::ReplayOptions replay;
  unsigned gapMicroseconds = 120;
};

bool ParseOptions(int& argc, char** argv, Options& options, std::string& error) {
  bench::OptionParser parser;
  bench::AddReplayOptions(parser, options.replay);
  parser.Add("gap_us", [&](const std::string& v) {
    // All datagrams of a picture must fit in the picture's period.
    return bench::ParseCount(v, 1, 200, options.gapMicroseconds);
  });
  return parser.Parse(argc, argv, false, error);
}

int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Notes when each stamped picture was delivered, while armed.
class DeliveryTimes : public bench::IPictureObserver {
public:
  explicit DeliveryTimes(size_t pictures) : times_(pictures) {}

  // Forgets the times of the last round.
  void Arm() {
    for (std::atomic<int64_t>& time : times_) time.store(0);
    armed_.store(true);
  }
  void Disarm() { armed_.store(false); }

  void OnPicture(const bench::PooledFrame& frame) override {
    const int64_t now = NowNanoseconds();
    uint32_t number = 0;
    if (!armed_.load() ||
        !simulator::ReadStampedPictureNumber(frame.Data(), frame.Length(), number) ||
        number >= times_.size()) {
      return;
    }
    int64_t unset = 0;
    times_[number].compare_exchange_strong(unset, now);
  }

  int64_t At(size_t picture) const { return times_[picture].load(); }

private:
  std::atomic<bool> armed_{false};
  std::vector<std::atomic<int64_t>> times_;
};

struct RoundLatency {
  size_t unstamped = 0;              // pictures whose last datagram was too short to carry a number
  size_t delivered = 0;              // of the others
  std::vector<double> microseconds;  // sorted
};

double Percentile(const std::vector<double>& sorted, double share) {
  if (sorted.empty()) return 0;
  const size_t rank = static_cast<size_t>(share * static_cast<double>(sorted.size()) + 0.999999);
  return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

bool RunRound(bench::ReplaySender& sender, const bench::LibraryReceiver& library,
              DeliveryTimes& times, unsigned pictures, unsigned gapMicroseconds,
              RoundLatency& latency, std::string& error) {
  simulator::ReplayPlan plan;
  plan.pictures = pictures;
  plan.period = std::chrono::microseconds(1000000 / bench::kRecordingPicturesPerSecond);
  plan.gap = std::chrono::microseconds(gapMicroseconds);
  plan.stampPictureNumbers = true;
  simulator::ReplayResult sent;
  times.Arm();
  const bool replayed =
      sender.Cameras().Replay(0, library.TargetAddress(), library.TargetPort(), plan, sent, error);
  std::this_thread::sleep_for(kQuiet);
  times.Disarm();
  if (!replayed) return false;
  if (sent.markerSentNanoseconds.size() != pictures) {
    error = "the sender noted " + std::to_string(sent.markerSentNanoseconds.size()) + " times";
    return false;
  }
  latency = RoundLatency();
  for (size_t picture = 0; picture < pictures; ++picture) {
    const int64_t delivered = times.At(picture);
    if (sent.markerSentNanoseconds[picture] == 0) {
      ++latency.unstamped;
      continue;
    }
    if (delivered == 0) continue;
    ++latency.delivered;
    latency.microseconds.push_back(
        static_cast<double>(delivered - sent.markerSentNanoseconds[picture]) / 1e3);
  }
  std::sort(latency.microseconds.begin(), latency.microseconds.end());
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return Percentile(values, 0.5);
}

void PrintLatency(const std::string& what, size_t sent, const RoundLatency& latency) {
  const std::vector<double>& values = latency.microseconds;
  std::printf("%-24s %6zu %6zu %6zu %8.1f %8.1f %8.1f %8.1f\n", what.c_str(), sent,
              latency.unstamped, latency.delivered, Percentile(values, 0.5),
              Percentile(values, 0.9), Percentile(values, 0.99),
              values.empty() ? 0.0 : values.back());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  bench::ReplaySender sender;
  if (!sender.Start(options.replay.cameraCpus, options.replay.recording, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::string loadAtStart = bench::LoadAverage();
  DeliveryTimes times(std::max(options.replay.pictures, options.replay.warmupPictures));
  bench::LibraryReceiver library(sender.Cameras(), sender.CameraAddress(), sender.CameraHttpPort(),
                                 sender.Password());
  library.SetPictureObserver(&times);
  if (!library.Open(error)) {
    std::fprintf(stderr, "the stream did not start: %s\n", error.c_str());
    return 1;
  }
  RoundLatency warmup;
  if (!RunRound(sender, library, times, options.replay.warmupPictures, 0, warmup, error)) {
    std::fprintf(stderr, "warm-up: %s\n", error.c_str());
    return 1;
  }

  std::printf(
      "Marker datagram sent -> DeliverFrame, one replayed %ux%u RTP/JPEG stream at %u pictures/s "
      "(%.1f datagrams a picture), %u pictures a round%s%s\n",
      bench::kRecordingWidth, bench::kRecordingHeight, bench::kRecordingPicturesPerSecond,
      static_cast<double>(sender.Facts().datagrams) / static_cast<double>(sender.Facts().pictures),
      options.replay.pictures, options.replay.cameraCpus.empty() ? "" : ", sender on CPUs ",
      options.replay.cameraCpus.c_str());
  std::printf("%-24s %6s %6s %6s %8s %8s %8s %8s\n", "round (us)", "sent", "unst", "deliv", "p50",
              "p90", "p99", "max");
  const std::string spaced = "spaced " + std::to_string(options.gapMicroseconds) + " us";
  RoundLatency allSpaced;
  RoundLatency allBackToBack;
  // Per kind, each round's p50 and p99: one disturbed round moves the
  // pooled p99 but not their median.
  std::vector<double> roundP50[2];
  std::vector<double> roundP99[2];
  bool allDelivered = true;
  for (unsigned round = 1; round <= options.replay.rounds; ++round) {
    for (const bool backToBack : {round % 2 == 0, round % 2 != 0}) {
      RoundLatency latency;
      if (!RunRound(sender, library, times, options.replay.pictures,
                    backToBack ? 0 : options.gapMicroseconds, latency, error)) {
        std::fprintf(stderr, "round %u: %s\n", round, error.c_str());
        return 1;
      }
      PrintLatency(std::to_string(round) + " " + (backToBack ? "back to back" : spaced),
                   options.replay.pictures, latency);
      std::fflush(stdout);
      allDelivered =
          allDelivered && latency.delivered + latency.unstamped == options.replay.pictures;
      roundP50[backToBack].push_back(Percentile(latency.microseconds, 0.5));
      roundP99[backToBack].push_back(Percentile(latency.microseconds, 0.99));
      RoundLatency& all = backToBack ? allBackToBack : allSpaced;
      all.unstamped += latency.unstamped;
      all.delivered += latency.delivered;
      all.microseconds.insert(all.microseconds.end(), latency.microseconds.begin(),
                              latency.microseconds.end());
    }
  }
  std::sort(allSpaced.microseconds.begin(), allSpaced.microseconds.end());
  std::sort(allBackToBack.microseconds.begin(), allBackToBack.microseconds.end());
  const size_t sentPerKind = static_cast<size_t>(options.replay.pictures) * options.replay.rounds;
  PrintLatency("all " + spaced, sentPerKind, allSpaced);
  PrintLatency("all back to back", sentPerKind, allBackToBack);
  for (const bool backToBack : {false, true}) {
    std::printf("median of the rounds, %s: p50 %.1f us, p99 %.1f us\n",
                backToBack ? "back to back" : spaced.c_str(), Median(roundP50[backToBack]),
                Median(roundP99[backToBack]));
  }
  std::printf(
      "sent: pictures replayed; unst: of them with a last datagram too short to carry the "
      "picture's\nnumber (not timed); deliv: of the others, delivered; p50...max: microseconds "
      "from the\nmarker datagram's send to DeliverFrame.\n");
  std::printf("system load average (1, 5, 15 min) at the start: %s, at the end: %s\n",
              loadAtStart.c_str(), bench::LoadAverage().c_str());
  library.Close();
  return allDelivered && library.Failures() == 0 ? 0 : 1;
}
