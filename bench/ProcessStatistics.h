// What the system counts for this process and its network: CPU time of the
// whole process and of each of its threads, and the kernel's UDP counters,
// for benchmarks that must tell where time went and where datagrams were
// dropped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace bench {

struct ProcessCpuTimes {
  uint64_t userMicroseconds = 0;
  uint64_t systemMicroseconds = 0;
  uint64_t voluntarySwitches = 0;    // waits for something (a datagram, a lock)
  uint64_t involuntarySwitches = 0;  // preemptions

  uint64_t TotalMicroseconds() const { return userMicroseconds + systemMicroseconds; }
};

// User and system time of this process, its ended threads included.
ProcessCpuTimes ReadProcessCpuTimes();

struct ThreadCpuTime {
  std::string name;           // as the thread named itself (at most 15 characters)
  uint64_t microseconds = 0;  // user + system, in clock ticks of the system (10 ms)
};

// Every live thread of this process by thread id.
std::map<int, ThreadCpuTime> ReadThreadCpuTimes();

// CPU time the threads spent between two readings, summed by thread name.
// Threads that ended in between are left out.
std::map<std::string, uint64_t> ThreadCpuSpentByName(const std::map<int, ThreadCpuTime>& before,
                                                     const std::map<int, ThreadCpuTime>& after);

// What the threads of a process (this one or another) that live now have
// spent, summed: CPU time as the scheduler counts it (nanoseconds, user and
// system), and how often they waited and were preempted. Threads that ended
// are left out, so read it while the threads of interest live.
struct TaskTotals {
  bool valid = false;
  size_t threads = 0;
  uint64_t cpuNanoseconds = 0;
  uint64_t voluntarySwitches = 0;  // waits: each one a wake-up later
  uint64_t involuntarySwitches = 0;
};

TaskTotals ReadTaskTotals(pid_t pid);

// Resident memory of this process in bytes (/proc/self/statm).
uint64_t ReadResidentBytes();

// The kernel's UDP counters of this network namespace (/proc/net/snmp).
struct UdpCounters {
  bool valid = false;
  uint64_t inDatagrams = 0;
  uint64_t receiveBufferErrors = 0;  // datagrams dropped: a receive buffer was full
  uint64_t inErrors = 0;
};

UdpCounters ReadUdpCounters();

// Datagrams each UDP socket of this network namespace dropped, summed by
// local port (/proc/net/udp).
std::map<uint16_t, uint64_t> ReadUdpDropsByLocalPort();

}  // namespace bench
