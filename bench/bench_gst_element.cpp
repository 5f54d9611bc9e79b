// The GStreamer element's CPU time and wake-ups per picture beside the
// reference host's, both driving the same library on the very same
// replayed 1920x1080 RTP/JPEG stream (Recording.h) at the very same pace,
// each in a process of its own, in rounds whose order turns, with the ratio
// within each round. ReceiverCost.h tells how it measures.
//   the reference host  neworistra-host --no-query --seconds 0 --quiet
//                       (its frame store counts the pictures)
//   the element         gst-launch-1.0 neworistrasrc ! fakesink (the pictures
//                       in the element's own GstBuffers, pushed through the
//                       pipeline)
// The difference is what each host adds around the driver. The goal: the
// element within 10 % of the reference host.
//
// The camera uses RTSP port 554 and the stream the RTP ports from 3556, so
// run it as root or in a private network namespace:
//   taskset -c 0,1 tests/run-isolated.sh build/plain/bench/bench_gst_element --camera_cpus=2-5
// Options (or BENCH_<NAME>): --rounds=3, --pictures=600, --warmup_pictures=100,
// --idle_seconds=2, --camera_cpus=LIST, --recording=PATH.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/OptionParser.h"
#include "bench/ReceiverCost.h"
#include "bench/ReplaySender.h"
#include "bench/StreamOptions.h"
#include "simulator/ChildProcess.h"
#include "simulator/ProgramSearch.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPlayingTimeLimit = std::chrono::seconds(40);

// The element twice: as it is by default (each picture handed to its
// streaming thread) and pushing from the driver's receive thread.
enum class Receiver { ReferenceHost, Element, ElementReceiveThread };
constexpr unsigned kReceivers = 3;

const char* NameOf(Receiver receiver) {
  switch (receiver) {
    case Receiver::ReferenceHost:
      return "host";
    case Receiver::Element:
      return "element";
    case Receiver::ElementReceiveThread:
      break;
  }
  return "element-rt";
}

struct Options {
  bench::ReplayOptions replay;
  double idleSeconds = 2;
};

// The receiver's program line: both ask for D1 at the recording's rate (a
// camera replaying the recording sends its size all the same).
std::vector<std::string> Command(Receiver receiver, const bench::ReplaySender& sender,
                                 const std::string& passwordFile) {
  const std::string port = std::to_string(sender.CameraHttpPort());
  const std::string period = std::to_string(1000 / bench::kRecordingPicturesPerSecond);
  if (receiver == Receiver::ReferenceHost) {
    return {NEWORISTRA_HOST,
            "--library",
            NEWORISTRA_LIBRARY,
            "--address",
            sender.CameraAddress(),
            "--port",
            port,
            "--password-file",
            passwordFile,
            "--no-query",
            "--group",
            "1",
            "--size",
            "720x480",
            "--period",
            period,
            "--seconds",
            "0",
            "--quiet"};
  }
  return {simulator::FindProgram("gst-launch-1.0"),
          "-q",
          "neworistrasrc",
          "library=" + std::string(NEWORISTRA_LIBRARY),
          "address=" + sender.CameraAddress(),
          "port=" + port,
          "password-file=" + passwordFile,
          "group=1",
          "resolution=720x480",
          "framerate=" + std::to_string(bench::kRecordingPicturesPerSecond) + "/1",
          receiver == Receiver::ElementReceiveThread ? "receive-thread-push=true"
                                                     : "receive-thread-push=false",
          "!",
          "fakesink"};
}

bench::ReceiverCost Measure(Receiver receiver, bench::ReplaySender& sender,
                            const std::string& passwordFile, const bench::CostPlan& plan) {
  bench::ReceiverCost cost;
  // The session of the receiver before must have ended at the camera.
  const Clock::time_point deadline = Clock::now() + kPlayingTimeLimit;
  bench::CameraProcessCounts counts;
  while (sender.Cameras().ReadCounts(counts, cost.error) && counts.playingSessions > 0) {
    if (Clock::now() > deadline) {
      cost.error = "the camera still plays to the receiver before";
      return cost;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  simulator::ChildProcess child;
  if (!child.Start(Command(receiver, sender, passwordFile), cost.error)) return cost;
  bench::ReceiverUnderTest under;
  under.pid = child.Pid();
  std::string notYet;
  while (!sender.Cameras().SessionTarget(0, under.address, under.port, notYet)) {
    if (!child.Running() || Clock::now() > deadline) {
      cost.error = std::string(NameOf(receiver)) + " never played: " + child.Output();
      return cost;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  cost = bench::MeasureReceiverCost(sender.Cameras(), under, plan);
  child.Signal(SIGINT);
  std::string error;
  child.Wait(std::chrono::milliseconds(10000), error);
  return cost;
}

bool Clean(const bench::ReceiverCost& cost) {
  return cost.measured && cost.error.empty() && cost.socketDrops == 0 && cost.picturesLate == 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bench::OptionParser parser;
  bench::AddReplayOptions(parser, options.replay);
  parser.Add("idle_seconds", [&](const std::string& value) {
    return bench::ParseSeconds(value, options.idleSeconds) && options.idleSeconds >= 0.5 &&
           options.idleSeconds <= 4;  // the stream restarts after 5 s without datagrams
  });
  std::string error;
  if (!parser.Parse(argc, argv, false, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  // The element of this build, with a registry of the benchmark's own.
  ::setenv("GST_PLUGIN_PATH", NEWORISTRA_GST_PLUGIN_DIR, 1);
  ::setenv("GST_REGISTRY_1_0", NEWORISTRA_GST_PLUGIN_DIR "/bench-registry.bin", 1);
  if (simulator::FindProgram("gst-launch-1.0").empty()) {
    std::fprintf(stderr, "gst-launch-1.0 not found (gstreamer1.0-tools)\n");
    return 1;
  }
  bench::ReplaySender sender;
  if (!sender.Start(options.replay.cameraCpus, options.replay.recording, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::string passwordFile = "/tmp/bench-gst-" + std::to_string(getpid()) + ".password";
  {
    std::ofstream file(passwordFile, std::ios::trunc);
    file << sender.Password() << "\n";
  }
  ::chmod(passwordFile.c_str(), 0600);

  bench::CostPlan plan;
  plan.warmupPictures = options.replay.warmupPictures;
  plan.pictures = options.replay.pictures;
  plan.period = std::chrono::microseconds(1000000 / bench::kRecordingPicturesPerSecond);
  plan.idle = std::chrono::milliseconds(static_cast<int>(options.idleSeconds * 1000));
  const std::string loadAtStart = bench::LoadAverage();
  std::printf(
      "One replayed %ux%u RTP/JPEG stream at %u/s, %u pictures per receiver and round, "
      "%u rounds\n",
      bench::kRecordingWidth, bench::kRecordingHeight, bench::kRecordingPicturesPerSecond,
      options.replay.pictures, options.replay.rounds);
  std::printf("%5s %-10s %5s %5s %4s %7s %8s %6s %9s\n", "round", "receiver", "sent", "drops",
              "late", "threads", "CPUus/p", "wk/p", "idle_us/s");
  std::fflush(stdout);
  std::vector<double> cpu[kReceivers];
  std::vector<double> ratios[kReceivers];
  bool allClean = true;
  for (unsigned round = 1; round <= options.replay.rounds; ++round) {
    bench::ReceiverCost costs[kReceivers];
    for (unsigned turn = 0; turn < kReceivers; ++turn) {
      // Each round starts with the next receiver, so that none is always first.
      const unsigned which = (turn + round) % kReceivers;
      const auto receiver = static_cast<Receiver>(which);
      costs[which] = Measure(receiver, sender, passwordFile, plan);
      const bench::ReceiverCost& cost = costs[which];
      if (!cost.measured) {
        std::printf("%5u %-10s  not measured: %s\n", round, NameOf(receiver), cost.error.c_str());
      } else {
        std::printf("%5u %-10s %5llu %5llu %4llu %7zu %8.1f %6.2f %9.1f%s\n", round,
                    NameOf(receiver), static_cast<unsigned long long>(cost.sent),
                    static_cast<unsigned long long>(cost.socketDrops),
                    static_cast<unsigned long long>(cost.picturesLate), cost.threads,
                    cost.cpuPerPicture, cost.wakeupsPerPicture, cost.idleCpuPerSecond,
                    Clean(cost) ? "" : "  (not clean)");
      }
      std::fflush(stdout);
    }
    if (!std::all_of(std::begin(costs), std::end(costs), Clean)) {
      allClean = false;
      continue;
    }
    std::printf("      ");
    for (unsigned which = 0; which < kReceivers; ++which) {
      cpu[which].push_back(costs[which].cpuPerPicture);
      ratios[which].push_back(costs[which].cpuPerPicture / costs[0].cpuPerPicture);
      if (which > 0) {
        std::printf(" %s / host: %.2f", NameOf(static_cast<Receiver>(which)), ratios[which].back());
      }
    }
    std::printf("\n");
  }
  ::unlink(passwordFile.c_str());
  if (!cpu[0].empty()) {
    std::printf("median CPU us per picture: host %.1f", Median(cpu[0]));
    for (unsigned which = 1; which < kReceivers; ++which) {
      std::printf(", %s %.1f", NameOf(static_cast<Receiver>(which)), Median(cpu[which]));
    }
    std::printf(" (%zu rounds)\n", cpu[0].size());
    for (unsigned which = 1; which < kReceivers; ++which) {
      const auto [least, most] = std::minmax_element(ratios[which].begin(), ratios[which].end());
      std::printf("%s / host %.2f (%.2f-%.2f; goal: at most 1.10)\n",
                  NameOf(static_cast<Receiver>(which)), Median(ratios[which]), *least, *most);
    }
  }
  std::printf("load average at the start %s, at the end %s\n", loadAtStart.c_str(),
              bench::LoadAverage().c_str());
  return allClean ? 0 : 1;
}
