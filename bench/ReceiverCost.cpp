/*
 * Measures a receiver from outside by taking three readings of its process around a replay. The
 * first two enclose a stretch without traffic and give the idle rates; the second also opens the
 * window that the third closes, so no time falls between the two. A failed replay or an unreadable
 * process returns early, with `error` set and `measured` still false. Camera 0 must have been
 * started and the recording loaded beforehand, since nothing here does either.
 */
#include "bench/ReceiverCost.h"

#include <thread>

#include "bench/ProcessStatistics.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

struct Reading {
  Clock::time_point time;
  TaskTotals totals;
};

// The braces evaluate left to right, so the clock is read just before the counters.
Reading Read(pid_t pid) { return {Clock::now(), ReadTaskTotals(pid)}; }

double Seconds(const Reading& from, const Reading& to) {
  return std::chrono::duration<double>(to.time - from.time).count();
}

// A thread that ended in between takes its time along: never below zero.
double Spent(uint64_t from, uint64_t to) {
  return to >= from ? static_cast<double>(to - from) : 0.0;
}

// A port without an entry in the table counts as no drops.
uint64_t SocketDrops(uint16_t port) {
  const auto drops = ReadUdpDropsByLocalPort();
  const auto found = drops.find(port);
  return found == drops.end() ? 0 : found->second;
}

bool Replay(SimulatedCameraProcess& cameras, const ReceiverUnderTest& receiver,
            const CostPlan& plan, unsigned pictures, simulator::ReplayResult& result,
            std::string& error) {
  simulator::ReplayPlan replay;
  replay.pictures = pictures;
  replay.period = plan.period;
  replay.gap = plan.gap;
  if (!cameras.Replay(0, receiver.address, receiver.port, replay, result, error)) return false;
  // A datagram that never left would make the receiver look cheaper, so even one failed send voids
  // the run.
  if (result.failedSends > 0) {
    error = std::to_string(result.failedSends) + " datagrams could not be sent";
    return false;
  }
  return true;
}

}  // namespace

ReceiverCost MeasureReceiverCost(SimulatedCameraProcess& cameras, const ReceiverUnderTest& receiver,
                                 const CostPlan& plan) {
  ReceiverCost cost;
  simulator::ReplayResult replayed;
  if (!Replay(cameras, receiver, plan, plan.warmupPictures, replayed, cost.error)) return cost;
  std::this_thread::sleep_for(plan.quiet);

  const Reading idleStart = Read(receiver.pid);
  std::this_thread::sleep_for(plan.idle);
  const Reading idleEnd = Read(receiver.pid);
  const uint64_t dropsBefore = SocketDrops(receiver.port);
  const uint64_t deliveredBefore = receiver.deliveredPictures ? receiver.deliveredPictures() : 0;
  if (!Replay(cameras, receiver, plan, plan.pictures, replayed, cost.error)) return cost;
  std::this_thread::sleep_for(plan.quiet);
  const Reading end = Read(receiver.pid);
  if (!idleStart.totals.valid || !end.totals.valid) {
    cost.error = "the receiver's process could not be read";
    return cost;
  }

  cost.sent = plan.pictures;
  cost.picturesLate = replayed.picturesLate;
  cost.socketDrops = SocketDrops(receiver.port) - dropsBefore;
  // The callback counts from the receiver's start, so the warm-up's pictures are subtracted.
  cost.delivered =
      receiver.deliveredPictures ? receiver.deliveredPictures() - deliveredBefore : cost.sent;
  cost.threads = end.totals.threads;
  const double idleSeconds = Seconds(idleStart, idleEnd);
  const double idleCpu =
      Spent(idleStart.totals.cpuNanoseconds, idleEnd.totals.cpuNanoseconds) / 1e3;
  const double idleWakeups =
      Spent(idleStart.totals.voluntarySwitches, idleEnd.totals.voluntarySwitches);
  cost.idleCpuPerSecond = idleCpu / idleSeconds;
  cost.idleWakeupsPerSecond = idleWakeups / idleSeconds;
  const double windowSeconds = Seconds(idleEnd, end);
  // With 606300 us spent in a window of 6.3 s and an idle rate of 1000 us/s, 6300 us are taken
  // off; the remaining 600000 us over 600 pictures give 1000 us each.
  const double cpu = Spent(idleEnd.totals.cpuNanoseconds, end.totals.cpuNanoseconds) / 1e3 -
                     cost.idleCpuPerSecond * windowSeconds;
  const double wakeups = Spent(idleEnd.totals.voluntarySwitches, end.totals.voluntarySwitches) -
                         cost.idleWakeupsPerSecond * windowSeconds;
  // At least 1, so that a receiver that delivered nothing causes no division by zero.
  const double pictures = static_cast<double>(cost.delivered > 0 ? cost.delivered : 1);
  cost.cpuPerPicture = cpu / pictures;
  cost.wakeupsPerPicture = wakeups / pictures;
  cost.measured = true;
  return cost;
}

}  // namespace bench
