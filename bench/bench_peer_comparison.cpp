// The library's CPU time and wake-ups per delivered picture beside FFmpeg's
// and GStreamer's, all three receiving the very same replayed 1920x1080
// RTP/JPEG stream (Recording.h) at the very same pace from the same sender
// in another process, one after the other, in rounds whose order turns, and
// the ratios within each round. ReceiverCost.h tells how it measures.
//
// The camera uses RTSP port 554 and the stream the RTP ports from 3556, so
// run it as root or in a private network namespace, on the CPUs to measure
// on, the sender elsewhere:
//   taskset -c 0,1 tests/run-isolated.sh build/plain/bench/bench_peer_comparison --camera_cpus=2-5
// Options (or the environment variable BENCH_<NAME>):
//   --rounds=3             rounds, each receiver once in each
//   --pictures=600         pictures measured per receiver and round
//   --warmup_pictures=100  pictures before the measurement
//   --gap_us=0             between the datagrams of a picture (0: back to back)
//   --idle_seconds=2       the idle baseline's length
//   --receivers=library,ffmpeg,gstreamer
//   --camera_cpus=LIST     CPUs of the sender
//   --recording=PATH       the recording (made with FFmpeg when missing)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/LibraryReceiver.h"
#include "bench/OptionParser.h"
#include "bench/PeerReceiver.h"
#include "bench/ReceiverCost.h"
#include "bench/ReplaySender.h"
#include "bench/StreamOptions.h"

namespace {

using bench::ReceiverCost;

constexpr uint16_t kPeerPort = 5004;  // even, with RTCP above it; outside the library's range

// A new value here also needs its case in ReceiverName and Measure, its word in ParseReceivers,
// and a place in main's ratio loop, whose two-way choice would put any third peer's ratio among
// GStreamer's.
enum class Receiver { Library, Ffmpeg, Gstreamer };

const char* ReceiverName(Receiver receiver) {
  switch (receiver) {
    case Receiver::Library:
      return "library";
    case Receiver::Ffmpeg:
      return "FFmpeg";
    case Receiver::Gstreamer:
      return "GStreamer";
  }
  // Reached only by a value outside the enumeration. The switch has no default label, so a
  // compiler that checks for it can warn when a new receiver has no name.
  return "";
}

// The values a run uses where no option overrides them; PlanOf turns them into the plan shared by
// every receiver, which is what makes the rounds comparable.
struct Options {
  bench::ReplayOptions replay;
  unsigned gapMicroseconds = 0;
  double idleSeconds = 2;
  std::vector<Receiver> receivers{Receiver::Library, Receiver::Ffmpeg, Receiver::Gstreamer};
};

// Replaces the default list. Names must match exactly, in lower case, and their order becomes the
// turn order of round 1. A name given twice is kept twice and so measured twice a round. On false
// the list holds just the names before the bad one.
bool ParseReceivers(const std::string& text, std::vector<Receiver>& receivers) {
  static const std::map<std::string, Receiver> kNames = {{"library", Receiver::Library},
                                                         {"ffmpeg", Receiver::Ffmpeg},
                                                         {"gstreamer", Receiver::Gstreamer}};
  receivers.clear();
  size_t at = 0;
  // "Less or equal" lets an empty name after a trailing comma be seen and refused: "ffmpeg," has 7
  // characters, its comma at 6 moves `at` to 7, and the empty rest is no known name. For
  // "library,ffmpeg" the commas are found at 7 and, by the clamp to the text's end, at 14; `at`
  // becomes 15 and the loop ends. An empty text is refused in the same way.
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const auto found = kNames.find(text.substr(at, comma - at));
    if (found == kNames.end()) return false;
    receivers.push_back(found->second);
    at = comma + 1;
  }
  return !receivers.empty();
}

// The handlers write through references straight into the caller's `options`, and a value may be
// stored before its range check refuses it. After false the options are therefore not to be used;
// main leaves at once.
bool ParseOptions(int& argc, char** argv, Options& options, std::string& error) {
  bench::OptionParser parser;
  bench::AddReplayOptions(parser, options.replay);
  parser.Add("gap_us", [&](const std::string& v) {
    return bench::ParseCount(v, 0, 1000, options.gapMicroseconds);
  });
  parser.Add("idle_seconds", [&](const std::string& v) {
    return bench::ParseSeconds(v, options.idleSeconds) && options.idleSeconds >= 0.5 &&
           options.idleSeconds <= 4;  // the stream restarts after 5 s without datagrams
  });
  parser.Add("receivers",
             [&](const std::string& v) { return ParseReceivers(v, options.receivers); });
  return parser.Parse(argc, argv, false, error);
}

// The period is a whole number of microseconds, rounded down: a rate of 30 would give 33333. An
// idle time of 2.5 s becomes 2500 ms, and the range checked in ParseOptions keeps the conversion
// to int far from overflow.
bench::CostPlan PlanOf(const Options& options) {
  bench::CostPlan plan;
  plan.warmupPictures = options.replay.warmupPictures;
  plan.pictures = options.replay.pictures;
  plan.period = std::chrono::microseconds(1000000 / bench::kRecordingPicturesPerSecond);
  plan.gap = std::chrono::microseconds(options.gapMicroseconds);
  plan.idle = std::chrono::milliseconds(static_cast<int>(options.idleSeconds * 1000));
  return plan;
}

// The library runs inside this very process, so the process to measure is our own, while the
// sender's work stays out of the figures because it has a process of its own.
ReceiverCost MeasureLibrary(bench::ReplaySender& sender, const bench::CostPlan& plan) {
  bench::LibraryReceiver library(sender.Cameras(), sender.CameraAddress(), sender.CameraHttpPort(),
                                 sender.Password());
  ReceiverCost cost;
  if (!library.Open(cost.error)) return cost;
  bench::ReceiverUnderTest receiver;
  receiver.pid = getpid();
  receiver.address = library.TargetAddress();
  receiver.port = library.TargetPort();
  // Holds a reference to the local `library`, which is declared before `receiver` and so outlives
  // it.
  receiver.deliveredPictures = [&library] { return library.Counts().delivered; };
  cost = bench::MeasureReceiverCost(sender.Cameras(), receiver, plan);
  const bench::FrameSinkCounts counts = library.Counts();
  // Must follow the measurement, whose result replaces the whole of `cost`. The figures stay and
  // are still printed, but the error text makes Clean refuse them, so frames that arrived damaged
  // never enter a median.
  if (cost.measured && counts.Amiss() > 0) {
    cost.error = std::to_string(counts.Amiss()) + " frames refused, empty or malformed";
  }
  return cost;
}

// Unlike the library, a peer is a process of its own, measured by its process ID, and no
// deliveredPictures function is set for it.
ReceiverCost MeasurePeer(bench::PeerKind kind, bench::ReplaySender& sender,
                         const bench::CostPlan& plan) {
  bench::PeerReceiver peer(kind);
  ReceiverCost cost;
  if (!peer.Start(kPeerPort, cost.error)) return cost;
  bench::ReceiverUnderTest receiver;
  receiver.pid = peer.Pid();
  receiver.address = "127.0.0.1";
  receiver.port = kPeerPort;
  cost = bench::MeasureReceiverCost(sender.Cameras(), receiver, plan);
  // The peer has to run until the measurement has returned, and to be gone before the next turn,
  // since both peers listen on kPeerPort.
  peer.Stop();
  return cost;
}

ReceiverCost Measure(Receiver receiver, bench::ReplaySender& sender, const bench::CostPlan& plan) {
  switch (receiver) {
    case Receiver::Library:
      return MeasureLibrary(sender, plan);
    case Receiver::Ffmpeg:
      return MeasurePeer(bench::PeerKind::Ffmpeg, sender, plan);
    case Receiver::Gstreamer:
      return MeasurePeer(bench::PeerKind::Gstreamer, sender, plan);
  }
  return ReceiverCost();
}

// A measurement fit to compare: nothing lost on the way, the pace kept.
bool Clean(const ReceiverCost& cost) {
  // Equality also refuses a surplus: 599 or 601 pictures delivered of 600 sent are both unfit, as
  // the cost per picture would then rest on a wrong count.
  return cost.measured && cost.error.empty() && cost.socketDrops == 0 &&
         cost.delivered == cost.sent && cost.picturesLate == 0;
}

// The column widths repeat those of the heading printed in main, so change both together. A result
// that isn't clean is still shown with its figures, marked and followed by its error.
void PrintCost(unsigned round, Receiver receiver, const ReceiverCost& cost) {
  if (!cost.measured) {
    std::printf("%5u %-9s  not measured: %s\n", round, ReceiverName(receiver), cost.error.c_str());
    return;
  }
  std::printf("%5u %-9s %5llu %5llu %5llu %4llu %7zu %8.1f %6.2f %9.1f %8.2f%s%s\n", round,
              ReceiverName(receiver), static_cast<unsigned long long>(cost.sent),
              static_cast<unsigned long long>(cost.delivered),
              static_cast<unsigned long long>(cost.socketDrops),
              static_cast<unsigned long long>(cost.picturesLate), cost.threads, cost.cpuPerPicture,
              cost.wakeupsPerPicture, cost.idleCpuPerSecond, cost.idleWakeupsPerSecond,
              Clean(cost) ? "" : "  (not clean) ", cost.error.c_str());
}

// Takes a copy because sorting would reorder the caller's values. An odd count gives the middle
// one, an even count the mean of the middle two: 10, 1, 4, 2 sorts to 1, 2, 4, 10 and gives (2 +
// 4) / 2 = 3. The early return keeps `middle - 1` from wrapping below zero.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintSpread(const char* what, const std::vector<double>& values, const char* unit) {
  if (values.empty()) {
    std::printf("  %-22s no clean round\n", what);
    return;
  }
  // Both are iterators into `values`, dereferenced only because the empty case has returned;
  // Median's sort works on its own copy and leaves them valid.
  const auto [least, most] = std::minmax_element(values.begin(), values.end());
  std::printf("  %-22s %8.2f%s  (%.2f-%.2f, %zu rounds)\n", what, Median(values), unit, *least,
              *most, values.size());
}

}  // namespace

// Exits with 2 for bad options, 1 when the sender didn't start or any measurement wasn't clean,
// and 0 otherwise. One sender serves all rounds, and each line is flushed so that a long run can
// be followed through a pipe.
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
  const bench::CostPlan plan = PlanOf(options);
  const bench::RecordingFacts& facts = sender.Facts();
  // The string built for the gap is a temporary whose characters stay valid until the end of this
  // whole call, so its c_str() may be passed here but not kept.
  std::printf(
      "One replayed %ux%u RTP/JPEG stream: %u pictures at %u/s per receiver and round, %.1f KB "
      "and %.1f datagrams a picture, %s; %u rounds%s%s\n",
      bench::kRecordingWidth, bench::kRecordingHeight, options.replay.pictures,
      bench::kRecordingPicturesPerSecond, facts.bytesPerPicture / 1000,
      static_cast<double>(facts.datagrams) / static_cast<double>(facts.pictures),
      options.gapMicroseconds == 0
          ? "datagrams back to back"
          : ("datagrams " + std::to_string(options.gapMicroseconds) + " us apart").c_str(),
      options.replay.rounds, options.replay.cameraCpus.empty() ? "" : ", sender on CPUs ",
      options.replay.cameraCpus.c_str());
  std::printf("%5s %-9s %5s %5s %5s %4s %7s %8s %6s %9s %8s\n", "round", "receiver", "sent",
              "deliv", "drops", "late", "threads", "CPUus/p", "wk/p", "idle_us/s", "idle_wk/s");
  std::fflush(stdout);

  std::map<Receiver, std::vector<double>> cpu;
  std::map<Receiver, std::vector<double>> wakeups;
  std::vector<double> ffmpegRatios;
  std::vector<double> gstreamerRatios;
  bool allClean = true;
  for (unsigned round = 1; round <= options.replay.rounds; ++round) {
    // Made anew each round, so a ratio never pairs receivers from different rounds, between which
    // the machine's load may have changed.
    std::map<Receiver, ReceiverCost> costs;
    // With three receivers, round 1 takes indexes 0, 1, 2, round 2 takes 1, 2, 0, and round 4 is
    // like round 1 again; a multiple of the receiver count gives each every position equally
    // often.
    for (size_t turn = 0; turn < options.receivers.size(); ++turn) {
      // Each round starts with the next receiver, so that none is always first.
      const Receiver receiver = options.receivers[(turn + round - 1) % options.receivers.size()];
      const ReceiverCost cost = Measure(receiver, sender, plan);
      PrintCost(round, receiver, cost);
      std::fflush(stdout);
      allClean = allClean && Clean(cost);
      if (Clean(cost)) {
        costs[receiver] = cost;
        cpu[receiver].push_back(cost.cpuPerPicture);
        wakeups[receiver].push_back(cost.wakeupsPerPicture);
      }
    }
    const auto library = costs.find(Receiver::Library);
    for (const Receiver peer : {Receiver::Ffmpeg, Receiver::Gstreamer}) {
      const auto other = costs.find(peer);
      // The cost has the idle rate taken off, so it can come out as zero or less, and dividing by
      // that would give a meaningless ratio.
      if (library == costs.end() || other == costs.end() || other->second.cpuPerPicture <= 0) {
        continue;
      }
      // Below 1 the library is cheaper: 150 us against 300 us gives 0.50.
      const double ratio = library->second.cpuPerPicture / other->second.cpuPerPicture;
      (peer == Receiver::Ffmpeg ? ffmpegRatios : gstreamerRatios).push_back(ratio);
      std::printf("      round %u: library / %s = %.2f\n", round, ReceiverName(peer), ratio);
    }
  }
  std::printf(
      "CPUus/p: CPU time per picture (all threads of the receiver's process, the idle rate taken "
      "off);\nwk/p: wake-ups (voluntary context switches) per picture; idle: the same per second "
      "doing nothing;\ndrops: datagrams its socket dropped; late: pictures the sender sent "
      "late.\n");
  std::printf("median of the clean rounds (least-most):\n");
  for (const Receiver receiver : options.receivers) {
    // Indexing the map creates an empty list for a receiver without a clean round, which
    // PrintSpread reports as such.
    PrintSpread((std::string(ReceiverName(receiver)) + " CPU").c_str(), cpu[receiver],
                " us/picture");
    PrintSpread((std::string(ReceiverName(receiver)) + " wake-ups").c_str(), wakeups[receiver],
                " /picture");
  }
  // The median of the per-round ratios, not the ratio of the medians above, so the two can differ.
  // Both lines appear even when a peer was left out by --receivers.
  PrintSpread("library / FFmpeg", ffmpegRatios, "");
  PrintSpread("library / GStreamer", gstreamerRatios, "");
  std::printf("system load average (1, 5, 15 min) at the start: %s, at the end: %s\n",
              loadAtStart.c_str(), bench::LoadAverage().c_str());
  return allClean ? 0 : 1;
}
