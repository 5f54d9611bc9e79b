/*
 * Turns environment variables and "--name=value" arguments into calls of the functions registered
 * with Add, and offers strict text-to-number helpers for those functions to use. Parse goes
 * through the environment first and the arguments second, so a later value overwrites an earlier
 * one.
 */
#include "bench/OptionParser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace bench {

void OptionParser::Add(const std::string& name, std::function<bool(const std::string&)> apply) {
  options_.push_back({name, std::move(apply)});
}

bool OptionParser::Parse(int& argc, char** argv, bool keepOthers, std::string& error) const {
  for (const Option& option : options_) {
    // The option "warmup_pictures" is looked up as BENCH_WARMUP_PICTURES. A variable that is set
    // but empty still reaches `apply`.
    std::string variable = "BENCH_" + option.name;
    std::transform(variable.begin(), variable.end(), variable.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (const char* value = std::getenv(variable.c_str())) {
      if (!option.apply(value)) {
        error = "bad value of " + variable + ": \"" + value + "\"";
        return false;
      }
    }
  }
  int kept = 1;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    bool ours = false;
    for (const Option& option : options_) {
      const std::string prefix = "--" + option.name + "=";
      if (argument.rfind(prefix, 0) == 0) {
        ours = true;
        if (!option.apply(argument.substr(prefix.size()))) {
          error = "bad option: " + argument;
          return false;
        }
      }
    }
    if (!ours && !keepOthers) {
      error = "unknown option: " + argument;
      return false;
    }
    // Moves foreign arguments down over the consumed ones. `kept` never exceeds `index`, so no
    // unread argument is overwritten.
    if (!ours) argv[kept++] = argv[index];
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

bool ParseCount(const std::string& text, unsigned smallest, unsigned largest, unsigned& value) {
  char* end = nullptr;
  const unsigned long number = std::strtoul(text.c_str(), &end, 10);
  // The digit test refuses signs and leading blanks, which strtoul would accept: "-1" would wrap
  // to a huge number. `value` is untouched on failure.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end != '\0' ||
      number < smallest || number > largest) {
    return false;
  }
  value = static_cast<unsigned>(number);
  return true;
}

bool ParseCountList(const std::string& text, unsigned largest, std::vector<unsigned>& values) {
  values.clear();
  std::istringstream items(text);
  std::string item;
  // "1,8,16" gives three values and "1,,8" fails on its empty item, but "1,8," passes because
  // getline yields no item after a final comma.
  while (std::getline(items, item, ',')) {
    unsigned number = 0;
    if (!ParseCount(item, 1, largest, number)) return false;
    values.push_back(number);
  }
  return !values.empty();
}

bool ParseSeconds(const std::string& text, double& seconds) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (end == text.c_str() || *end != '\0' || !(value >= 0 && value <= 3600)) return false;
  seconds = value;
  return true;
}

}  // namespace bench
