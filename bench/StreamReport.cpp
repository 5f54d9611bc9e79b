/*
 * Turns the results of runs into output in two ways: SetCounters attaches one run's figures to its
 * benchmark state, and PrintTable prints all runs side by side and derives the largest number of
 * streams that ran without loss. Both only convert units and guard divisions; the measuring is
 * done before they are called. A run that did not complete gets a line with its error in the table
 * and ends the search for that largest number.
 */
#include "bench/StreamReport.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace bench {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// Yields 0 for an empty whole, so a run that sent nothing reports no loss instead of NaN.
double Share(uint64_t part, uint64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

// Fields that a failed run never filled are still at their initial 0 and are reported as such.
void SetCounters(benchmark::State& state, const RunResult& result) {
  auto& counters = state.counters;
  const double delivered = static_cast<double>(result.sink.delivered);
  counters["streams"] = result.streams;
  counters["sent"] = static_cast<double>(result.sent);
  counters["delivered"] = delivered;
  counters["lost"] = static_cast<double>(result.lost);
  // A negative loss is raised to 0 before the cast, which would otherwise turn it into a huge
  // unsigned number. 5 lost of 2000 sent gives 0.25.
  counters["lost%"] =
      100.0 * Share(result.lost > 0 ? static_cast<uint64_t>(result.lost) : 0, result.sent);
  // The seconds are still 0 when no window was measured.
  counters["pictures/s"] = result.seconds > 0 ? delivered / result.seconds : 0;
  counters["CPU_us/picture"] = result.cpuMicrosecondsPerPicture;
  counters["host_cores"] = result.hostCores;
  counters["camera_cores"] = result.cameraCores;
  counters["camera_pace%"] = 100.0 * result.cameraPace;
  // Thousands of bytes, unlike the memory figure below, which is in units of 1024 * 1024.
  counters["kB/picture"] =
      delivered > 0 ? static_cast<double>(result.sink.bytes) / delivered / 1000 : 0;
  counters["kernel_drops"] = static_cast<double>(result.kernelDrops);
  counters["rtp_socket_drops"] = static_cast<double>(result.rtpSocketDrops);
  counters["other_socket_drops"] = static_cast<double>(result.otherSocketDrops);
  counters["refused"] = static_cast<double>(result.sink.refused);
  // Joins two kinds of unusable frames in one counter; refused frames have their own.
  counters["empty"] = static_cast<double>(result.sink.empty + result.sink.malformed);
  counters["no_picture"] = static_cast<double>(result.noPicture);
  counters["receive_thread%"] = 100.0 * result.receiveShare;
  counters["datagrams/picture"] = result.datagramsPerPicture;
  counters["wakeups/picture"] = result.wakeupsPerPicture;
  counters["threads/stream"] = result.threadsPerStream;
  counters["MiB/stream"] = result.residentPerStream / kMiB;
  // The label appears only when the library reported failures, and quotes just the first message
  // to stay on one line.
  if (result.failures > 0) {
    std::string label = std::to_string(result.failures) + " failure messages";
    if (!result.firstFailure.empty()) label += ", first: " + result.firstFailure;
    state.SetLabel(label);
  }
}

// Takes the results by value because it sorts them; the caller's order is untouched.
void PrintTable(std::vector<RunResult> results, const StreamOptions& options) {
  // The search for the largest number without loss relies on this ascending order.
  std::sort(results.begin(), results.end(),
            [](const RunResult& a, const RunResult& b) { return a.streams < b.streams; });
  std::printf("\nD1 720x480 Motion JPEG streams at %.0f pictures/s, %.1f s measured per run%s%s\n",
              kStreamPicturesPerSecond, options.seconds,
              options.cameraCpus.empty() ? "" : ", cameras on CPUs ", options.cameraCpus.c_str());
  // The widths match those of the row format below; a column changed in one must be changed in the
  // other.
  std::printf("%7s %7s %9s %6s %6s %8s %8s %5s %6s %6s %5s %5s %6s %5s %6s %7s %7s %5s %5s %6s\n",
              "streams", "sent", "delivered", "lost", "lost%", "pict/s", "CPUus/p", "host",
              "camera", "pace%", "dg/p", "wk/p", "rx%", "thr/s", "MiB/s", "kdrops", "rtpdrop",
              "amiss", "nopic", "stop_s");
  // Stays 0 when the smallest run already lost pictures or was not measured.
  unsigned largestWithoutLoss = 0;
  bool lossSeen = false;
  for (const RunResult& result : results) {
    // An unmeasured run counts as a loss, since nothing shows that its number of streams works.
    if (!result.completed) {
      std::printf("%7u  not measured: %s\n", result.streams, result.error.c_str());
      lossSeen = true;
      continue;
    }
    // Keeps the sign, so a negative loss shows as a negative percentage here, while the counter of
    // the same name shows 0.
    const double lostShare =
        result.sent == 0 ? 0 : 100.0 * static_cast<double>(result.lost) / result.sent;
    // The casts fit the arguments to %llu and %lld, as the type behind uint64_t differs between
    // platforms.
    std::printf(
        "%7u %7llu %9llu %6lld %6.2f %8.1f %8.1f %5.2f %6.2f %6.1f %5.1f %5.1f %6.1f %5.2f %6.3f "
        "%7llu %7llu %5llu %5llu %6.1f\n",
        result.streams, static_cast<unsigned long long>(result.sent),
        static_cast<unsigned long long>(result.sink.delivered), static_cast<long long>(result.lost),
        lostShare, result.sink.delivered / result.seconds, result.cpuMicrosecondsPerPicture,
        result.hostCores, result.cameraCores, 100.0 * result.cameraPace, result.datagramsPerPicture,
        result.wakeupsPerPicture, 100.0 * result.receiveShare, result.threadsPerStream,
        result.residentPerStream / kMiB, static_cast<unsigned long long>(result.kernelDrops),
        static_cast<unsigned long long>(result.rtpSocketDrops),
        static_cast<unsigned long long>(result.sink.Amiss()),
        static_cast<unsigned long long>(result.noPicture), result.stopSeconds);
    // Refused, empty or malformed frames disqualify a run just as lost pictures do, and so does a
    // negative loss.
    const bool clean = result.lost == 0 && result.sink.Amiss() == 0;
    lossSeen = lossSeen || !clean;
    // Once a loss is seen, later runs no longer count: if 1, 4 and 8 streams lose nothing, 16 do
    // and 32 do not, the answer stays 8.
    if (!lossSeen) largestWithoutLoss = result.streams;
  }
  std::printf(
      "CPUus/p: host CPU time per delivered picture; host, camera: CPU cores each process used;\n"
      "pace: pictures sent of those due; dg/p: UDP datagrams per picture; wk/p: host thread\n"
      "wake-ups per picture; rx: share of host thread time in receive threads; thr/s, MiB/s:\n"
      "threads and resident memory the streams added, per stream; kdrops: datagrams the\n"
      "kernel dropped for a full receive buffer, rtpdrop: of them by the host's RTP sockets;\n"
      "amiss: frames refused, left empty or malformed; nopic: \"no picture\" calls; stop_s:\n"
      "seconds to close all drivers at once (each stops its streams one after the other).\n");
  // The second load average is read at this moment; the first was stored in the options
  // beforehand.
  std::printf("system load average (1, 5, 15 min) at the start: %s, at the end: %s\n",
              options.loadAtStart.c_str(), LoadAverage().c_str());
  std::printf("largest number of streams without loss (every smaller run clean too): %u\n",
              largestWithoutLoss);
}

}  // namespace bench
