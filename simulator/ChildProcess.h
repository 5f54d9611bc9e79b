// A program run by the tests (fork and exec, no shell), with its standard
// output and error collected and a time limit. The destructor kills and
// reaps a child that still runs, so none outlives its test.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace simulator {

class ChildProcess {
public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // arguments[0] is the program's path. False with `error` set when it
  // cannot be started. The child starts with no signal blocked, whatever
  // the caller blocks.
  bool Start(const std::vector<std::string>& arguments, std::string& error);

  // While set, Wait and WaitForOutput end early (false, the child killed)
  // once *cancel becomes true: another thread's way to cut a run short.
  void SetCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }

  // Waits until the child ends or `limit` passes (then the child is killed
  // and the result is false). While waiting, `extraFd` (when not -1) is
  // watched too and `onExtraReadable` called whenever it is readable.
  bool Wait(std::chrono::milliseconds limit, std::string& error, int extraFd = -1,
            const std::function<void()>& onExtraReadable = {});

  // Waits until the child's output holds `text` (true), or the child ends
  // or `limit` passes (false with `error` set; the child keeps running when
  // only the time ran out).
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit, std::string& error);

  // Sends `signal` to a child that runs; false when none does.
  bool Signal(int signal);
  bool Running() const { return pid_ != -1; }
  // The child's process id while it runs, else -1.
  pid_t Pid() const { return pid_; }

  // Exit status once Wait returned true: 0 for success.
  int ExitCode() const { return exitCode_; }
  // Standard output and error, the first 64 KiB.
  const std::string& Output() const { return output_; }

private:
  void ReadOutput();
  void KillAndReap();
  // Reaps a child that ended (true), recording its exit status.
  bool ReapIfEnded();
  bool Cancelled() const { return cancel_ != nullptr && cancel_->load(); }

  pid_t pid_ = -1;
  int outputFd_ = -1;
  int exitCode_ = -1;
  std::string output_;
  const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace simulator
