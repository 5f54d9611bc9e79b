/*
 * Runs a child program and gathers its output through a pipe. Start forks and keeps the read end;
 * Wait and WaitForOutput then loop over reaping, limits and a short poll, while ReadOutput empties
 * the pipe. pid_ and outputFd_ hold -1 when there is nothing to signal or read, and the other
 * methods rely on that. A child is reaped either by ReapIfEnded or by KillAndReap.
 */
#include "simulator/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace simulator {

namespace {

constexpr size_t kOutputLimit = 64 * 1024;

}  // namespace

ChildProcess::~ChildProcess() { KillAndReap(); }

bool ChildProcess::Start(const std::vector<std::string>& arguments, std::string& error) {
  if (pid_ != -1 || arguments.empty()) {
    error = "child already started or no program given";
    return false;
  }
  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are made.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  int pipeFds[2];
  // Close-on-exec keeps the original pipe ends out of the new program; the copies dup2 makes do
  // not inherit the flag and stay open.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  sigset_t noSignals;
  sigemptyset(&noSignals);
  const pid_t pid = fork();
  if (pid == 0) {
    // A blocked mask would outlive exec: a caller that takes its signals
    // with sigwait must not hand that on.
    sigprocmask(SIG_SETMASK, &noSignals, nullptr);
    if (nullFd >= 0) {
      dup2(nullFd, STDIN_FILENO);
    }
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    execv(argv[0], argv.data());
    // Reached only when exec fails, which Start does not see: it shows later as exit status 127.
    // _exit skips the exit handlers and stream buffers copied from the parent.
    _exit(127);
  }
  if (nullFd >= 0) {
    close(nullFd);
  }
  // While the parent held this write end, the pipe would never report end of file.
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  pid_ = pid;
  outputFd_ = pipeFds[0];
  fcntl(outputFd_, F_SETFL, fcntl(outputFd_, F_GETFL) | O_NONBLOCK);
  return true;
}

void ChildProcess::ReadOutput() {
  char buffer[4096];
  while (outputFd_ >= 0) {
    const ssize_t got = read(outputFd_, buffer, sizeof(buffer));
    if (got > 0) {
      // Past the limit keep is 0, yet reading goes on: a full pipe would block the child.
      const size_t keep = std::min(static_cast<size_t>(got), kOutputLimit - output_.size());
      output_.append(buffer, keep);
      continue;
    }
    if (got < 0 && (errno == EINTR)) {
      continue;
    }
    if (got == 0) {
      close(outputFd_);
      outputFd_ = -1;
    }
    return;
  }
}

bool ChildProcess::ReapIfEnded() {
  int status = 0;
  const pid_t ended = waitpid(pid_, &status, WNOHANG);
  if (ended != pid_) {
    return false;
  }
  // Cleared at once, since the system may give a reaped id to another process. The output is read
  // once more for what the child wrote last, and a signal counts as 128 plus its number: SIGKILL
  // gives 137.
  pid_ = -1;
  ReadOutput();
  if (outputFd_ >= 0) {
    close(outputFd_);
    outputFd_ = -1;
  }
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool ChildProcess::Wait(std::chrono::milliseconds limit, std::string& error, int extraFd,
                        const std::function<void()>& onExtraReadable) {
  if (pid_ == -1) {
    error = "no child running";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // Checked before the deadline, so a child that has just ended counts as finished even when
    // time is up.
    if (ReapIfEnded()) {
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || Cancelled()) {
      KillAndReap();
      error = Cancelled() ? "cancelled"
                          : "time limit of " + std::to_string(limit.count()) +
                                " ms passed; output: " + output_;
      return false;
    }
    pollfd fds[2] = {{outputFd_, POLLIN, 0}, {extraFd, POLLIN, 0}};
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // A short wait so that the child's end is seen soon after its output closes.
    poll(fds, 2, static_cast<int>(std::min<long long>(remaining, 20)));
    // A hang-up must be read too, or the closed pipe would end every poll at once; ReadOutput then
    // sets outputFd_ to -1, which poll ignores.
    if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
      ReadOutput();
    }
    if (extraFd >= 0 && (fds[1].revents & POLLIN) != 0 && onExtraReadable) {
      onExtraReadable();
    }
  }
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds limit,
                                 std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Searches everything kept so far, so text printed before the call counts.
  while (output_.find(text) == std::string::npos) {
    if (pid_ == -1 || ReapIfEnded()) {
      error = "the program ended (status " + std::to_string(exitCode_) + ") without printing \"" +
              text + "\"; output: " + output_;
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || Cancelled()) {
      if (Cancelled()) KillAndReap();
      error =
          "no \"" + text + "\" within " + std::to_string(limit.count()) + " ms; output: " + output_;
      return false;
    }
    pollfd entry = {outputFd_, POLLIN, 0};
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    poll(&entry, 1, static_cast<int>(std::min<long long>(remaining, 20)));
    if ((entry.revents & (POLLIN | POLLHUP)) != 0) {
      ReadOutput();
    }
  }
  return true;
}

// The test matters: kill with -1 would signal every process the caller may reach.
bool ChildProcess::Signal(int signal) { return pid_ != -1 && kill(pid_, signal) == 0; }

void ChildProcess::KillAndReap() {
  if (pid_ != -1) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  if (outputFd_ >= 0) {
    close(outputFd_);
    outputFd_ = -1;
  }
}

}  // namespace simulator
