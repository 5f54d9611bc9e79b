// The options of a benchmark program: each "--name=value" on the command
// line, or the environment variable BENCH_NAME (the command line wins).
// Arguments that are no option of the program are left in argv, in order,
// for Google Benchmark's own flags, or refused.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

class OptionParser {
public:
  // `apply` takes the value's text and tells whether it was a valid value.
  void Add(const std::string& name, std::function<bool(const std::string&)> apply);

  // False with `error` set for a bad value, or, unless `keepOthers`, for an
  // argument that is none of the options.
  bool Parse(int& argc, char** argv, bool keepOthers, std::string& error) const;

private:
  struct Option {
    std::string name;
    std::function<bool(const std::string&)> apply;
  };
  std::vector<Option> options_;
};

// Values of options.
bool ParseCountList(const std::string& text, unsigned largest, std::vector<unsigned>& values);
bool ParseCount(const std::string& text, unsigned smallest, unsigned largest, unsigned& value);
bool ParseSeconds(const std::string& text, double& seconds);

}  // namespace bench
