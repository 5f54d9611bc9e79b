#include "bench/StreamOptions.h"

#include <fstream>

#include "bench/OptionParser.h"

namespace bench {

namespace {

// More streams than the RTP port range holds are refused by the library
// itself, with a message of its own.
constexpr unsigned kMostStreams = 2000;

}  // namespace

bool ParseStreamOptions(int& argc, char** argv, StreamOptions& options, std::string& error) {
  OptionParser parser;
  parser.Add("streams", [&options](const std::string& value) {
    return ParseCountList(value, kMostStreams, options.streamCounts);
  });
  parser.Add("seconds", [&options](const std::string& value) {
    return ParseSeconds(value, options.seconds) && options.seconds > 0;
  });
  parser.Add("warmup_seconds", [&options](const std::string& value) {
    return ParseSeconds(value, options.warmupSeconds);
  });
  parser.Add("camera_cpus", [&options](const std::string& value) {
    options.cameraCpus = value;
    return true;
  });
  return parser.Parse(argc, argv, true, error);
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace bench
