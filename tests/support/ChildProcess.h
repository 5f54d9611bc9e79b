// A program run by the tests (fork and exec, no shell), with its standard
// output and error collected and a time limit. The destructor kills and
// reaps a child that still runs, so none outlives its test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // arguments[0] is the program's path. False with `error` set when it
  // cannot be started.
  bool Start(const std::vector<std::string>& arguments, std::string& error);

  // Waits until the child ends or `limit` passes (then the child is killed
  // and the result is false). While waiting, `extraFd` (when not -1) is
  // watched too and `onExtraReadable` called whenever it is readable.
  bool Wait(std::chrono::milliseconds limit, std::string& error, int extraFd = -1,
            const std::function<void()>& onExtraReadable = {});

  // Exit status once Wait returned true: 0 for success.
  int ExitCode() const { return exitCode_; }
  // Standard output and error, the first 64 KiB.
  const std::string& Output() const { return output_; }

private:
  void ReadOutput();
  void KillAndReap();

  pid_t pid_ = -1;
  int outputFd_ = -1;
  int exitCode_ = -1;
  std::string output_;
};

}  // namespace testsupport
