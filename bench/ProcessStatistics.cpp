/*
 * Reads CPU time, context switches, resident memory and UDP counters from Linux's /proc and
 * getrusage. Apart from the resident size and the thread count, the figures are running totals, so
 * a measurement is the difference of two readings; ThreadCpuSpentByName takes that difference for
 * threads. Threads can end while their files are being read, so an unreadable entry is skipped.
 * Failures show as zeros, empty maps or an unset valid flag instead of errors.
 */
#include "bench/ProcessStatistics.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace bench {

namespace {

uint64_t Microseconds(const timeval& time) {
  return static_cast<uint64_t>(time.tv_sec) * 1000000u + static_cast<uint64_t>(time.tv_usec);
}

// Name, user ticks and system ticks from one /proc/<pid>/task/<tid>/stat.
bool ReadThreadStat(const std::string& path, ThreadCpuTime& thread) {
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line)) {
    return false;
  }
  // The name stands in parentheses and may hold spaces or parentheses itself.
  const size_t open = line.find('(');
  // Searching from the end finds the bracket that closes the name: "(a) b)" yields "a) b".
  const size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return false;
  }
  thread.name = line.substr(open + 1, close - open - 1);
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // After the name: state (3) ... utime (14), stime (15).
  uint64_t user = 0;
  uint64_t system = 0;
  // Numbering starts at 3 because the id and the name are already cut off.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) user = std::strtoull(field.c_str(), nullptr, 10);
    if (number == 15) system = std::strtoull(field.c_str(), nullptr, 10);
  }
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  if (ticksPerSecond <= 0) {
    return false;
  }
  // Multiplying first keeps fractions of a second. At 100 ticks per second, 250 user and 50 system
  // ticks give 3000000 microseconds, in steps of 10000.
  thread.microseconds = (user + system) * 1000000u / static_cast<uint64_t>(ticksPerSecond);
  return true;
}

// The thread ids below /proc/<pid>/task.
std::vector<int> TaskIds(const std::string& taskFolder) {
  std::vector<int> ids;
  DIR* directory = opendir(taskFolder.c_str());
  if (directory == nullptr) {
    return ids;
  }
  while (const dirent* entry = readdir(directory)) {
    const int id = std::atoi(entry->d_name);
    // atoi turns "." and ".." into 0, which drops them.
    if (id > 0) ids.push_back(id);
  }
  closedir(directory);
  return ids;
}

// The number after "<name>:" in a /proc status file.
uint64_t StatusField(const std::string& path, const std::string& name) {
  std::ifstream file(path);
  std::string line;
  const std::string prefix = name + ":";
  while (std::getline(file, line)) {
    // The match must begin the line, so "voluntary_ctxt_switches" does not pick up the
    // "nonvoluntary_ctxt_switches" line.
    if (line.rfind(prefix, 0) == 0) return std::strtoull(line.c_str() + prefix.size(), nullptr, 10);
  }
  return 0;
}

}  // namespace

// Sums living threads only. The time of a thread that ends leaves the total, so a later reading
// can be lower than an earlier one.
TaskTotals ReadTaskTotals(pid_t pid) {
  TaskTotals totals;
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  for (const int id : TaskIds(folder)) {
    const std::string task = folder + "/" + std::to_string(id);
    std::ifstream schedstat(task + "/schedstat");
    uint64_t onCpu = 0;
    // The first number in schedstat is the time spent on the CPU, in nanoseconds.
    if (!(schedstat >> onCpu)) continue;  // ended meanwhile
    ++totals.threads;
    totals.cpuNanoseconds += onCpu;
    totals.voluntarySwitches += StatusField(task + "/status", "voluntary_ctxt_switches");
    totals.involuntarySwitches += StatusField(task + "/status", "nonvoluntary_ctxt_switches");
  }
  totals.valid = totals.threads > 0;
  return totals;
}

uint64_t ReadResidentBytes() {
  std::ifstream file("/proc/self/statm");
  uint64_t size = 0;
  uint64_t resident = 0;
  if (!(file >> size >> resident)) return 0;
  // statm counts pages: 1000 resident pages of 4096 bytes are 4096000 bytes.
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

ProcessCpuTimes ReadProcessCpuTimes() {
  ProcessCpuTimes times;
  rusage usage{};
  // RUSAGE_SELF also covers threads that have already ended, unlike the sums over the task folder.
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    times.userMicroseconds = Microseconds(usage.ru_utime);
    times.systemMicroseconds = Microseconds(usage.ru_stime);
    times.voluntarySwitches = static_cast<uint64_t>(usage.ru_nvcsw);
    times.involuntarySwitches = static_cast<uint64_t>(usage.ru_nivcsw);
  }
  return times;
}

std::map<int, ThreadCpuTime> ReadThreadCpuTimes() {
  std::map<int, ThreadCpuTime> threads;
  for (const int id : TaskIds("/proc/self/task")) {
    ThreadCpuTime thread;
    if (ReadThreadStat("/proc/self/task/" + std::to_string(id) + "/stat", thread)) {
      threads[id] = thread;
    }
  }
  return threads;
}

std::map<std::string, uint64_t> ThreadCpuSpentByName(const std::map<int, ThreadCpuTime>& before,
                                                     const std::map<int, ThreadCpuTime>& after) {
  // If thread 7, "rx", goes from 100 to 180 and a new thread 9, also "rx", stands at 30, the
  // result for "rx" is 110. Threads missing from `after` add nothing.
  std::map<std::string, uint64_t> spent;
  for (const auto& [id, thread] : after) {
    const auto earlier = before.find(id);
    // The kernel can reuse a thread id. A different name under the same id means a new thread,
    // whose whole time counts.
    const uint64_t start = earlier != before.end() && earlier->second.name == thread.name
                               ? earlier->second.microseconds
                               : 0;
    // An id reused under the same name can show less time than before; adding 0 then avoids an
    // unsigned wrap.
    spent[thread.name] += thread.microseconds >= start ? thread.microseconds - start : 0;
  }
  return spent;
}

UdpCounters ReadUdpCounters() {
  UdpCounters counters;
  std::ifstream file("/proc/net/snmp");
  std::string names;
  std::string values;
  std::string line;
  while (std::getline(file, line)) {
    // The file holds two such lines, first names and then values. The colon and space keep
    // "UdpLite:" lines out.
    if (line.rfind("Udp: ", 0) == 0) {
      if (names.empty()) {
        names = line;
      } else {
        values = line;
        break;
      }
    }
  }
  if (values.empty()) {
    return counters;
  }
  std::istringstream nameFields(names);
  std::istringstream valueFields(values);
  std::string name;
  std::string value;
  nameFields >> name;  // "Udp:"
  valueFields >> value;
  // Values are matched to names by position, so the order or number of columns may differ between
  // kernels.
  while (nameFields >> name && valueFields >> value) {
    const uint64_t number = std::strtoull(value.c_str(), nullptr, 10);
    if (name == "InDatagrams") counters.inDatagrams = number;
    if (name == "RcvbufErrors") counters.receiveBufferErrors = number;
    if (name == "InErrors") counters.inErrors = number;
  }
  counters.valid = true;
  return counters;
}

std::map<uint16_t, uint64_t> ReadUdpDropsByLocalPort() {
  std::map<uint16_t, uint64_t> drops;
  std::ifstream file("/proc/net/udp");
  std::string line;
  std::getline(file, line);  // the column names
  while (std::getline(file, line)) {
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ref pointer drops
    std::istringstream fields(line);
    std::vector<std::string> columns;
    std::string column;
    while (fields >> column) columns.push_back(column);
    // drops is the thirteenth column, index 12; shorter lines are skipped.
    if (columns.size() < 13) continue;
    const size_t colon = columns[1].find(':');
    if (colon == std::string::npos) continue;
    // The port is hexadecimal: 1F90 becomes 8080.
    const auto port =
        static_cast<uint16_t>(std::strtoul(columns[1].c_str() + colon + 1, nullptr, 16));
    // Sockets that share a port are added together. A socket without drops still gets an entry,
    // which PortBound in bench/PeerReceiver.cpp relies on.
    drops[port] += std::strtoull(columns[12].c_str(), nullptr, 10);
  }
  return drops;
}

}  // namespace bench
