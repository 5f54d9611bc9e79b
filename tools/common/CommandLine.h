// What the command lines of both programs share: getopt_long with exact
// option names, numbers checked against their range, the first line of a
// file with the system's reason when it cannot be read, and a one-line hint
// after a mistake instead of the whole help.
#pragma once

#include <getopt.h>

#include <functional>
#include <string>
#include <vector>

namespace tools {

// Options of a program for getopt_long. Each option is taken by its whole
// name only ("--out" is not "--output"), with its value as the next
// argument or after "=".
class OptionReader {
public:
  OptionReader(int argc, char** argv, std::vector<option> options);

  enum class Step {
    Option,   // Code() and Value() tell which and its value
    End,      // every argument is read
    Problem,  // Problem() says what is wrong
  };
  Step Next();
  int Code() const { return code_; }
  const char* Value() const { return value_ != nullptr ? value_ : ""; }
  // The option as the user wrote it ("--streams").
  const std::string& Name() const { return name_; }
  const std::string& Problem() const { return problem_; }

private:
  int argc_;
  char** argv_;
  std::vector<option> options_;
  int code_ = 0;
  const char* value_ = nullptr;
  std::string name_;
  std::string problem_;
};

enum class ReadOutcome {
  Run,    // every option is good
  Done,   // --help or --version was printed: the program ends with 0
  Error,  // a problem and the hint were printed: the program ends with 64
};

// Reads a whole command line: `options` (codes below 0x100 other than 'h'
// and 'V' are not used) and -h or --help and -V or --version, which print `usage` or
// `versionLine` and end the reading. `take` gets every other option with
// its code, its name as written and its value, and returns a problem text
// or an empty one.
ReadOutcome ReadOptions(
    int argc, char** argv, std::vector<option> options,
    const std::function<void(const char* program)>& usage, const std::string& versionLine,
    const std::function<std::string(int code, const std::string& name, const char* value)>& take);

// A whole decimal number from `minimum` to `maximum`.
bool ReadNumber(const char* text, unsigned long minimum, unsigned long maximum,
                unsigned long& value);
// "bad value for --streams: 17 (a number from 1 to 16)".
std::string RangeProblem(const std::string& option, const std::string& value, unsigned long minimum,
                         unsigned long maximum);
// "bad value for --format: h264 (mjpeg or mpeg4)".
std::string ValueProblem(const std::string& option, const std::string& value,
                         const std::string& expected);
// The first line of the file at `path` without its line end. False with
// `problem` set ("cannot read the password file F: No such file or
// directory"); `what` names the file's purpose.
bool ReadFirstLine(const std::string& path, const std::string& what, std::string& line,
                   std::string& problem);
// Prints "program: problem" and the hint to the help on standard error.
void PrintProblem(const char* program, const std::string& problem);

}  // namespace tools
