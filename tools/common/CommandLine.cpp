/*
 * Reads a command line through getopt_long, one option a step, and turns a mistake into a one-line
 * problem text. ReadOptions drives an OptionReader, answers help and version itself and passes the
 * other options to `take`; the first problem, from the reader or from `take`, is printed and ends
 * the reading. The reader works on getopt's global state (optind, optarg), so two readers cannot
 * take turns. The remaining functions check numbers, word problems and read the first line of a
 * file.
 */
#include "tools/common/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tools {

namespace {

constexpr size_t kLongestLine = 4096;

}  // namespace

OptionReader::OptionReader(int argc, char** argv, std::vector<option> options)
    : argc_(argc), argv_(argv), options_(std::move(options)) {
  // getopt_long gets no count: this entry of zeros ends the table.
  options_.push_back({nullptr, 0, nullptr, 0});
  optind = 1;
  opterr = 0;  // the problems are told here, in the programs' own words
}

OptionReader::Step OptionReader::Next() {
  // Noted before the call, which moves optind past the option and its value. As "+" keeps argv in
  // its order, argv_[at] is still the option as written.
  const int at = optind;
  int index = -1;
  // "+": options end at the first argument that is none, which is a problem
  // here; ":": a missing value is told apart from an unknown option.
  const int code = getopt_long(argc_, argv_, "+:hV", options_.data(), &index);
  if (code == -1) {
    if (optind < argc_) {
      problem_ =
          std::string("unexpected argument ") + argv_[optind] + " (every value follows its option)";
      return Step::Problem;
    }
    return Step::End;
  }
  const std::string written = at < argc_ ? argv_[at] : "";
  // "--streams=4" becomes "--streams"; without a "=" find gives npos and the whole argument stays.
  name_ = written.substr(0, written.find('='));
  if (code == '?') {
    problem_ = "unknown option " + name_;
    return Step::Problem;
  }
  if (code == ':') {
    problem_ = name_ + " needs a value";
    return Step::Problem;
  }
  // getopt_long also takes an unambiguous beginning of a name, and index then points at the full
  // one, so the two are compared. For -h and -V index stays -1.
  if (index >= 0 && name_ != std::string("--") + options_[static_cast<size_t>(index)].name) {
    problem_ = "unknown option " + name_ + " (did you mean --" +
               options_[static_cast<size_t>(index)].name + "?)";
    return Step::Problem;
  }
  code_ = code;
  value_ = optarg;
  return Step::Option;
}

ReadOutcome ReadOptions(
    int argc, char** argv, std::vector<option> options,
    const std::function<void(const char* program)>& usage, const std::string& versionLine,
    const std::function<std::string(int code, const std::string& name, const char* value)>& take) {
  constexpr int kHelp = 'h';
  constexpr int kVersion = 'V';
  options.push_back({"version", no_argument, nullptr, kVersion});
  options.push_back({"help", no_argument, nullptr, kHelp});
  OptionReader reader(argc, argv, std::move(options));
  for (;;) {
    const OptionReader::Step step = reader.Next();
    if (step == OptionReader::Step::End) return ReadOutcome::Run;
    // Empty or outdated for a good option, for which the answer of `take` replaces it.
    std::string problem = reader.Problem();
    if (step == OptionReader::Step::Option) {
      if (reader.Code() == kHelp) {
        usage(argv[0]);
        return ReadOutcome::Done;
      }
      if (reader.Code() == kVersion) {
        std::printf("%s\n", versionLine.c_str());
        return ReadOutcome::Done;
      }
      problem = take(reader.Code(), reader.Name(), reader.Value());
    }
    if (!problem.empty()) {
      PrintProblem(argv[0], problem);
      return ReadOutcome::Error;
    }
  }
}

bool ReadNumber(const char* text, unsigned long minimum, unsigned long maximum,
                unsigned long& value) {
  // strtoul would skip blanks and take a sign, turning "-1" into a huge number, so the first
  // character must be a digit.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoul(text, &end, 10);
  // errno tells an overflow, and *end refuses a rest as in "12x". `value` has been overwritten
  // even when the result is false.
  return errno == 0 && *end == '\0' && value >= minimum && value <= maximum;
}

std::string RangeProblem(const std::string& option, const std::string& value, unsigned long minimum,
                         unsigned long maximum) {
  return ValueProblem(
      option, value, "a number from " + std::to_string(minimum) + " to " + std::to_string(maximum));
}

std::string ValueProblem(const std::string& option, const std::string& value,
                         const std::string& expected) {
  return "bad value for " + option + ": " + (value.empty() ? "(empty)" : value) + " (" + expected +
         ")";
}

bool ReadFirstLine(const std::string& path, const std::string& what, std::string& line,
                   std::string& problem) {
  FILE* file = std::fopen(path.c_str(), "r");
  line.clear();
  int c = 0;
  // Bounded, so that a file without line ends (a device) cannot hold it.
  while (file != nullptr && line.size() < kLongestLine && (c = std::getc(file)) != EOF &&
         c != '\n') {
    line += static_cast<char>(c);
  }
  // A folder opens, and its reading fails.
  const bool failed = file == nullptr || std::ferror(file) != 0;
  // Kept before fclose, which may change errno.
  const int reason = errno;
  if (file != nullptr) std::fclose(file);
  if (failed) {
    problem = "cannot read the " + what + " " + path + ": " + std::strerror(reason);
    line.clear();
    return false;
  }
  // Drops the rest of a "\r\n" line end. An empty file counts as read and gives an empty line.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void PrintProblem(const char* program, const std::string& problem) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for the options.\n", program, problem.c_str(),
               program);
}

}  // namespace tools
