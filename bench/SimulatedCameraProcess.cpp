/*
 * Both ends of a line protocol between a benchmark and its forked camera process. The parent's
 * methods turn a call into one line of words, Exchange sends it and waits for one line back, and
 * the child's CameraServer runs the command and answers "ok ..." or "error ...". Commands are
 * served strictly one after another, so a long replay holds up whatever follows it. Start must
 * succeed before the other commands work, cameras must be started before a replay, and the
 * recording must be loaded. Closing the parent's socket is the signal to end.
 */
#include "bench/SimulatedCameraProcess.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "simulator/RtpDatagramList.h"
#include "simulator/SimulatedCamera.h"
#include "simulator/SimulatedRtpSender.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAnswerTimeoutMs = 60000;
constexpr auto kEndTimeout = std::chrono::seconds(20);

// A stream socket may take only part of the text, so this loops until the rest is gone.
// MSG_NOSIGNAL turns a vanished peer into a plain false instead of a SIGPIPE that would end the
// process.
bool SendAll(int descriptor, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t written = send(descriptor, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    sent += static_cast<size_t>(written);
  }
  return true;
}

// One line from `descriptor` (without its end), waiting at most `timeoutMs`
// (-1: without limit). False on end of input, an error or the time-out.
bool ReceiveLine(int descriptor, std::string& buffer, std::string& line, int timeoutMs) {
  // With -1 this deadline already lies in the past, but it is never looked at: `wait` then stays
  // -1 and poll blocks without limit.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The buffer is searched before the socket is read, because an earlier recv may have brought
    // more than one line. What follows the line end stays in `buffer` for the next call, so the
    // caller must pass the same buffer each time.
    const size_t end = buffer.find('\n');
    if (end != std::string::npos) {
      line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      return true;
    }
    int wait = -1;
    if (timeoutMs >= 0) {
      // Worked out anew on each pass, so that interrupted polls and lines arriving in pieces
      // cannot stretch the total wait beyond `timeoutMs`.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      wait = static_cast<int>(left);
    }
    pollfd entry{descriptor, POLLIN, 0};
    const int ready = poll(&entry, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char chunk[4096];
    const ssize_t got = recv(descriptor, chunk, sizeof(chunk), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(got));
  }
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  std::string word;
  while (stream >> word) words.push_back(word);
  return words;
}

// Words are separated by white space and commands end at a line feed, so an argument holding
// either would be split or cut the command short.
bool HasWhiteSpace(const std::string& text) {
  return text.find_first_of(" \t\r\n") != std::string::npos;
}

// "2-5,8" into a CPU set; false for anything else.
bool ParseCpuList(const std::string& list, cpu_set_t& set) {
  // For "2-5,8" the first item sets CPUs 2 to 5 and the second sets 8. "5-2", "2-" and "3x" are
  // refused, as is a number from CPU_SETSIZE up, which would not fit the set. An empty list has no
  // item and gives false, so callers test for it first. After a false return the set may be partly
  // filled.
  CPU_ZERO(&set);
  std::istringstream items(list);
  std::string item;
  bool any = false;
  while (std::getline(items, item, ',')) {
    char* end = nullptr;
    const long first = std::strtol(item.c_str(), &end, 10);
    long last = first;
    if (end == item.c_str()) return false;
    if (*end == '-') {
      // `end` is reused for the second number, so the start of its text is kept to notice a dash
      // with no number behind it.
      const char* lastText = end + 1;
      last = std::strtol(lastText, &end, 10);
      if (end == lastText) return false;
    }
    if (*end != '\0' || first < 0 || last < first || last >= CPU_SETSIZE) return false;
    for (long cpu = first; cpu <= last; ++cpu) CPU_SET(static_cast<int>(cpu), &set);
    any = true;
  }
  return any;
}

// Called in the child, where RUSAGE_SELF covers the camera process with its threads and not the
// parent. 1 s and 250000 us become 1250000; a failed call reads as 0.
uint64_t OwnCpuMicroseconds() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  const auto microseconds = [](const timeval& time) {
    return static_cast<uint64_t>(time.tv_sec) * 1000000u + static_cast<uint64_t>(time.tv_usec);
  };
  return microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
}

// The child's side: serves commands until the parent closes its end.
class CameraServer {
public:
  explicit CameraServer(int descriptor) : socket_(descriptor) {}

  // Waits without limit for the next command, since only the parent knows when the benchmark is
  // over. Each command gets exactly one line in return, which keeps the two sides in step.
  void Run() {
    std::string buffer;
    std::string line;
    while (ReceiveLine(socket_, buffer, line, -1)) {
      if (!SendAll(socket_, Answer(Words(line)) + "\n")) break;
    }
    cameras_.clear();  // stops every session
  }

private:
  // A known command with the wrong number of words matches no branch and ends up as "unknown
  // command". The word counts include the command itself: "replay" and its seven arguments make 8.
  std::string Answer(const std::vector<std::string>& words) {
    if (words.empty()) return "error empty command";
    const std::string& command = words[0];
    if (command == "start" && words.size() >= 3) return StartCameras(words);
    if (command == "stop") {
      cameras_.clear();
      return "ok";
    }
    if (command == "silent" && words.size() == 2) {
      for (auto& camera : cameras_) camera->SetSilent(words[1] == "1");
      return "ok";
    }
    if (command == "load" && words.size() == 2) return LoadRecording(words[1]);
    if (command == "target" && words.size() == 2) return SessionTarget(words[1]);
    if (command == "replay" && words.size() == 8) return Replay(words);
    if (command == "counts") {
      uint64_t sent = 0;
      size_t playing = 0;
      for (auto& camera : cameras_) {
        sent += camera->PicturesSent();
        playing += camera->PlayingSessions();
      }
      return "ok " + std::to_string(sent) + " " + std::to_string(playing) + " " +
             std::to_string(OwnCpuMicroseconds());
    }
    return "error unknown command: " + command;
  }

  // "start <group> <password> <address>...": "ok <http port>..."
  std::string StartCameras(const std::vector<std::string>& words) {
    // The old cameras go before the table is reset, and outside the lock: their listeners write to
    // the table by index and take the same mutex.
    cameras_.clear();
    {
      std::lock_guard<std::mutex> lock(targetsMutex_);
      // Words 0 to 2 are the command, the group and the password, so "start 1 pw A B" has 5 words
      // and makes 2 entries. The table has its full size before the first camera starts, because a
      // listener may fire from then on.
      targets_.assign(words.size() - 3, SessionTargetInfo());
    }
    std::string answer = "ok";
    for (size_t index = 3; index < words.size(); ++index) {
      simulator::SimulatedCameraOptions options;
      options.description.group = static_cast<unsigned>(std::atoi(words[1].c_str()));
      options.description.password = words[2];
      options.address = words[index];
      auto camera = std::make_unique<simulator::SimulatedCamera>(options);
      const size_t cameraIndex = index - 3;
      // The listener is set before Start so that no early session is missed. It captures the index
      // and not the camera, which is still to be moved into `cameras_`.
      camera->SetEventListener([this, cameraIndex](const simulator::CameraEvent& event) {
        NoteSession(cameraIndex, event);
      });
      if (!camera->Start()) {
        const std::string error = camera->Error();
        // All or nothing: one camera that fails also takes down those already started, so the
        // parent never has to deal with a partial set.
        cameras_.clear();
        return "error camera on " + words[index] + ": " + error;
      }
      answer += " " + std::to_string(camera->HttpPort());
      cameras_.push_back(std::move(camera));
    }
    return answer;
  }

  struct SessionTargetInfo {
    bool playing = false;
    std::string address;
    int port = 0;
  };

  // On a camera's server thread.
  void NoteSession(size_t camera, const simulator::CameraEvent& event) {
    std::lock_guard<std::mutex> lock(targetsMutex_);
    if (camera >= targets_.size()) return;
    if (event.kind == simulator::CameraEvent::Kind::Playing) {
      targets_[camera] = {true, event.clientAddress, event.clientRtpPort};
    } else if (event.kind == simulator::CameraEvent::Kind::Stopped) {
      // The address and port stay in the entry, but SessionTarget refuses it while `playing` is
      // false.
      targets_[camera].playing = false;
    }
  }

  // "load <path>": "ok <pictures>"
  std::string LoadRecording(const std::string& path) {
    simulator::DatagramList datagrams;
    if (!simulator::LoadDatagrams(path, datagrams)) return "error cannot load " + path;
    // Replaces an earlier recording only once the new file has loaded; after a failed load the old
    // one can still be replayed.
    replay_ = std::make_unique<simulator::DatagramReplay>(datagrams);
    return "ok " + std::to_string(replay_->PictureCount());
  }

  // "target <camera>": "ok <address> <port>"
  std::string SessionTarget(const std::string& cameraText) {
    const size_t camera = static_cast<size_t>(std::atoi(cameraText.c_str()));
    // Camera threads change the entries while this thread reads, so the check and both fields are
    // read under one lock.
    std::lock_guard<std::mutex> lock(targetsMutex_);
    if (camera >= targets_.size() || !targets_[camera].playing) return "error no session plays";
    return "ok " + targets_[camera].address + " " + std::to_string(targets_[camera].port);
  }

  // "replay <camera> <address> <port> <pictures> <period us> <gap us> <stamp 0|1>":
  // "ok <datagrams> <failed sends> <pictures late> <marker send time ns>..."
  std::string Replay(const std::vector<std::string>& words) {
    const size_t camera = static_cast<size_t>(std::atoi(words[1].c_str()));
    if (!replay_ || replay_->PictureCount() == 0) return "error no recording loaded";
    if (camera >= cameras_.size()) return "error no camera " + words[1];
    simulator::SimulatedRtpSender sender(cameras_[camera]->Address());
    if (!sender.IsReady()) return "error no sender on " + cameras_[camera]->Address();
    sender.SetClientAddress(words[2]);
    simulator::ReplayPlan plan;
    plan.pictures = static_cast<size_t>(std::atol(words[4].c_str()));
    plan.period = std::chrono::microseconds(std::atol(words[5].c_str()));
    plan.gap = std::chrono::microseconds(std::atol(words[6].c_str()));
    plan.stampPictureNumbers = words[7] == "1";
    // Runs on the thread that serves the commands, so the answer, and with it the parent's wait,
    // comes only after Send returns.
    const simulator::ReplayResult result =
        replay_->Send(sender, static_cast<uint16_t>(std::atoi(words[3].c_str())), plan);
    std::string answer = "ok " + std::to_string(result.datagrams) + " " +
                         std::to_string(result.failedSends) + " " +
                         std::to_string(result.picturesLate);
    // The times come last because their number varies: the parent reads three fixed fields and
    // then takes numbers until the line ends.
    for (const int64_t sent : result.markerSentNanoseconds) answer += " " + std::to_string(sent);
    return answer;
  }

  int socket_;
  // Independent of the cameras: "start" and "stop" leave it loaded.
  std::unique_ptr<simulator::DatagramReplay> replay_;
  // Before the cameras, whose listeners write them: they go after the cameras.
  std::mutex targetsMutex_;
  std::vector<SessionTargetInfo> targets_;
  // In the order of the addresses in "start"; the position is the camera number that "target" and
  // "replay" use, and the index into `targets_`.
  std::vector<std::unique_ptr<simulator::SimulatedCamera>> cameras_;
};

[[noreturn]] void RunChild(int descriptor, pid_t parent, const std::string& cpuList) {
  // The child must not outlive the parent, whatever ends it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The death signal covers only a parent that dies after the prctl call. If it died between fork
  // and prctl, the child already has another parent, and this comparison catches it.
  if (getppid() != parent) _exit(1);
  signal(SIGPIPE, SIG_IGN);
  if (!cpuList.empty()) {
    cpu_set_t set;
    // An exit here closes the child's end of the socket, which the parent's Start notices as a
    // missing first answer.
    if (!ParseCpuList(cpuList, set) || sched_setaffinity(0, sizeof(set), &set) != 0) _exit(2);
  }
  int status = 0;
  try {
    CameraServer(descriptor).Run();
  } catch (...) {
    status = 3;
  }
  // No exit handlers of the parent's copy run here.
  _exit(status);
}

}  // namespace

SimulatedCameraProcess::~SimulatedCameraProcess() { End(); }

bool SimulatedCameraProcess::Start(const std::string& cpuList, std::string& error) {
  if (pid_ > 0) {
    error = "the camera process runs already";
    return false;
  }
  if (!cpuList.empty()) {
    cpu_set_t set;
    // The child parses the list again for itself; checking it here first allows a clear message,
    // where the child could only exit with a status.
    if (!ParseCpuList(cpuList, set)) {
      error = "not a CPU list: \"" + cpuList + "\"";
      return false;
    }
  }
  int pair[2];
  // Close-on-exec keeps the ends out of programs this process may run later. A copy held there
  // would keep the connection open after End, and the child would not see its input end.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = std::string("socketpair: ") + std::strerror(errno);
    return false;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  if (child == 0) {
    // If the child kept its copy of the parent's end, the connection would stay open after the
    // parent closed its own, and the child would wait forever.
    close(pair[0]);
    RunChild(pair[1], parent, cpuList);
  }
  // Likewise here: with this copy open, the death of the child would not show as end of input, and
  // Exchange would wait for its full time-out.
  close(pair[1]);
  pid_ = child;
  socket_ = pair[0];
  // The first answer shows that the child runs (and took the CPU list).
  CameraProcessCounts counts;
  if (!ReadCounts(counts, error)) {
    error = "the camera process did not answer: " + error;
    // Reaps the child and resets `pid_`, so that Start can be tried again.
    End();
    return false;
  }
  return true;
}

// Sends one command and takes one line as its answer. Nothing here locks, so two threads must not
// call it at once, or each could get the other's answer.
bool SimulatedCameraProcess::Exchange(const std::string& command, std::string& answer,
                                      std::string& error, int timeoutMs) {
  if (pid_ <= 0) {
    error = "the camera process does not run";
    return false;
  }
  std::string line;
  if (!SendAll(socket_, command + "\n") || !ReceiveLine(socket_, received_, line, timeoutMs)) {
    error = "the camera process ended or did not answer \"" + command.substr(0, 40) + "\"";
    return false;
  }
  if (line.rfind("ok", 0) == 0) {
    // Drops "ok" and the space: "ok 8080 8081" leaves "8080 8081", and a bare "ok" leaves an empty
    // answer.
    answer = line.size() > 3 ? line.substr(3) : std::string();
    return true;
  }
  error = line.rfind("error ", 0) == 0 ? line.substr(6) : line;
  return false;
}

bool SimulatedCameraProcess::StartCameras(const std::vector<std::string>& addresses, unsigned group,
                                          const std::string& password,
                                          std::vector<uint16_t>& httpPorts, std::string& error) {
  // A password "a b" would reach the child as password "a" and a first address "b".
  if (password.empty() || HasWhiteSpace(password)) {
    error = "the password must be a single word";
    return false;
  }
  std::string command = "start " + std::to_string(group) + " " + password;
  for (const std::string& address : addresses) {
    if (address.empty() || HasWhiteSpace(address)) {
      error = "not an address: \"" + address + "\"";
      return false;
    }
    command += " " + address;
  }
  std::string answer;
  if (!Exchange(command, answer, error, kAnswerTimeoutMs)) {
    return false;
  }
  httpPorts.clear();
  for (const std::string& port : Words(answer)) {
    httpPorts.push_back(static_cast<uint16_t>(std::atoi(port.c_str())));
  }
  // Callers match ports to addresses by position, so a different number of ports makes the whole
  // answer unusable.
  if (httpPorts.size() != addresses.size()) {
    error = "the camera process answered \"" + answer + "\"";
    return false;
  }
  return true;
}

bool SimulatedCameraProcess::StopCameras(std::string& error) {
  std::string answer;
  return Exchange("stop", answer, error, kAnswerTimeoutMs);
}

bool SimulatedCameraProcess::SetSilent(bool silent, std::string& error) {
  std::string answer;
  return Exchange(silent ? "silent 1" : "silent 0", answer, error, kAnswerTimeoutMs);
}

bool SimulatedCameraProcess::ReadCounts(CameraProcessCounts& counts, std::string& error) {
  std::string answer;
  if (!Exchange("counts", answer, error, kAnswerTimeoutMs)) {
    return false;
  }
  std::istringstream fields(answer);
  if (!(fields >> counts.picturesSent >> counts.playingSessions >> counts.cpuMicroseconds)) {
    error = "the camera process answered \"" + answer + "\"";
    return false;
  }
  return true;
}

bool SimulatedCameraProcess::LoadRecording(const std::string& path, size_t& pictures,
                                           std::string& error) {
  if (path.empty() || HasWhiteSpace(path)) {
    error = "the recording's path must be a single word";
    return false;
  }
  std::string answer;
  if (!Exchange("load " + path, answer, error, kAnswerTimeoutMs)) return false;
  pictures = static_cast<size_t>(std::atol(answer.c_str()));
  return true;
}

bool SimulatedCameraProcess::SessionTarget(size_t camera, std::string& address, uint16_t& port,
                                           std::string& error) {
  std::string answer;
  if (!Exchange("target " + std::to_string(camera), answer, error, kAnswerTimeoutMs)) {
    return false;
  }
  const std::vector<std::string> words = Words(answer);
  if (words.size() != 2) {
    error = "the camera process answered \"" + answer + "\"";
    return false;
  }
  address = words[0];
  port = static_cast<uint16_t>(std::atoi(words[1].c_str()));
  return true;
}

bool SimulatedCameraProcess::Replay(size_t camera, const std::string& address, uint16_t port,
                                    const simulator::ReplayPlan& plan,
                                    simulator::ReplayResult& result, std::string& error) {
  if (address.empty() || HasWhiteSpace(address)) {
    error = "not an address: \"" + address + "\"";
    return false;
  }
  const std::string command =
      "replay " + std::to_string(camera) + " " + address + " " + std::to_string(port) + " " +
      std::to_string(plan.pictures) + " " + std::to_string(plan.period.count()) + " " +
      std::to_string(plan.gap.count()) + " " + (plan.stampPictureNumbers ? "1" : "0");
  // The answer comes only after the last picture, so the sending time is added to the usual limit,
  // allowing 64 gaps a picture. 600 pictures at 10000 us without gaps take 6 s, which makes 66000
  // ms in all.
  const auto sending = plan.period * plan.pictures + plan.gap * plan.pictures * 64;
  const int timeoutMs =
      kAnswerTimeoutMs +
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sending).count());
  std::string answer;
  if (!Exchange(command, answer, error, timeoutMs)) return false;
  std::istringstream fields(answer);
  // Callers may pass the result of an earlier replay; without the reset, the new marker times
  // would be appended to the old ones.
  result = simulator::ReplayResult();
  if (!(fields >> result.datagrams >> result.failedSends >> result.picturesLate)) {
    error = "the camera process answered \"" + answer.substr(0, 80) + "\"";
    return false;
  }
  int64_t sent = 0;
  while (fields >> sent) result.markerSentNanoseconds.push_back(sent);
  return true;
}

// Safe to call twice, as Start's failure path and the destructor may do: the socket and the
// process are each skipped once they are reset.
void SimulatedCameraProcess::End() {
  if (socket_ >= 0) {
    close(socket_);  // the child sees the end of its input, stops its cameras and ends
    socket_ = -1;
  }
  if (pid_ <= 0) {
    return;
  }
  const Clock::time_point deadline = Clock::now() + kEndTimeout;
  int status = 0;
  // WNOHANG returns 0 while the child still runs, so this polls every 10 ms. After 20 s the child
  // is killed, and the blocking waitpid then reaps it so that no zombie stays.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  // Bytes left from this child would otherwise be taken for the first answer of the next one.
  received_.clear();
}

}  // namespace bench
