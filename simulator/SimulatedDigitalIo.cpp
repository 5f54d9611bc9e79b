/*
 * Keeps the input and relay states of a simulated camera in two vectors and serves them as GPIO
 * pages in the format of the camera's group. The constructor fills the vectors from the camera's
 * description and gives the HTTP camera two handlers; from then on requests arrive on connection
 * threads while a test calls the public methods. Both sides meet under mutex_, which guards the
 * ports, the write log, the scripted faults and the listener. A write is parsed, then applied or
 * refused, logged and told to the listener. For group 1 a change of state is copied into the HTTP
 * camera's description before mutex_ is released.
 */
#include "simulator/SimulatedDigitalIo.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace simulator {

namespace {

// These are prefixes: the HTTP camera matches a page by the start of the target, so the apply page
// also gets "/gpio.cgi?action=apply&relayid=1&value=1".
constexpr const char* kGroup1ReadPage = "/gpio.cgi?action=retrieve";
constexpr const char* kGroup1WritePage = "/gpio.cgi?action=apply";
constexpr const char* kGroup2ReadPage = "/GetGPIO.cgi";
constexpr const char* kGroup2WritePage = "/SetGPIO.cgi";
// More inputs or relays than any camera has.
constexpr unsigned kMaxPorts = 64;

// A decimal number of a few digits, the whole text; 0 when it is none.
unsigned SmallNumber(const std::string& text) {
  // Four digits at most keep atoi far from overflow. Ports count from 1, so 0 is free to mean "no
  // number".
  if (text.empty() || text.size() > 4 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  return static_cast<unsigned>(std::atoi(text.c_str()));
}

// Accepts exactly "0" or "1"; other text, such as "01" or an empty value, gives -1, which
// ParseWrite takes as no value.
int ValueOf(const std::string& text) {
  if (text == "0") return 0;
  if (text == "1") return 1;
  return -1;
}

// The items of a query or answer, split at `delimiter`, as name and value.
std::vector<std::pair<std::string, std::string>> Items(const std::string& text, char delimiter) {
  std::vector<std::pair<std::string, std::string>> items;
  std::size_t at = 0;
  // With <= a trailing delimiter yields one last empty item, which is dropped because it has no
  // '='. After the last item `at` is size + 1, which ends the loop.
  while (at <= text.size()) {
    std::size_t end = text.find(delimiter, at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const std::size_t equals = item.find('=');
    if (equals != std::string::npos) {
      items.emplace_back(item.substr(0, equals), item.substr(equals + 1));
    }
    at = end + 1;
  }
  return items;
}

// The number after `prefix` in `name` ("gpio12" -> 12); 0 when it is none.
unsigned NumberAfter(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  return SmallNumber(name.substr(prefix.size()));
}

// Number 0 is ignored, so the constructor can offer each item to both vectors and only the one
// whose prefix matched grows. Ports skipped on the way start at 0: "gpio3=1" on an empty vector
// gives 0, 0, 1.
void Grow(std::vector<int>& ports, unsigned number, int value) {
  if (number == 0 || number > kMaxPorts) return;
  if (ports.size() < number) ports.resize(number, 0);
  ports[number - 1] = value;
}

}  // namespace

SimulatedDigitalIo::SimulatedDigitalIo(SimulatedHttpCamera& http)
    : http_(http), group_(http.GetDescription().group) {
  const CameraDescription description = http_.GetDescription();
  if (group_ == 1) {
    for (const auto& [name, value] : Items(description.gpioAnswer, '&')) {
      // Looks for a '0' anywhere in the value, so text left around the digit, such as a line
      // ending in "0\r\n", does not turn the port on.
      const int port = value.find('0') != std::string::npos ? 0 : 1;
      Grow(inputs_, NumberAfter(name, "gpio"), port);
      Grow(relays_, NumberAfter(name, "relay"), port);
    }
  } else if (description.cameraType == 81 || description.cameraType == 67) {
    inputs_.assign(1, 0);
    relays_.assign(1, 0);
  }
  {
    // Writes the parsed state back, so the description has the read page's own form from the
    // start: "gpio2=1" becomes "gpio1=0&gpio2=1".
    std::lock_guard<std::mutex> lock(mutex_);
    MirrorIntoDescription(ReadAnswerLocked());
  }
  const auto read = [this](const ReceivedRequest&) { return AnswerRead(); };
  const auto write = [this](const ReceivedRequest& request) { return AnswerWrite(request); };
  // For group 1 this replaces the read page the HTTP camera installed itself, since both use the
  // same prefix. The handlers hold `this`, and a running camera may call them as soon as they are
  // set.
  http_.SetPage(group_ == 1 ? kGroup1ReadPage : kGroup2ReadPage, read);
  http_.SetPage(group_ == 1 ? kGroup1WritePage : kGroup2WritePage, write);
}

void SimulatedDigitalIo::SetPortCounts(unsigned inputs, unsigned relays) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Ports that remain keep their values; a port that is cut off and added again later starts at 0.
  inputs_.resize(std::min(inputs, kMaxPorts), 0);
  relays_.resize(std::min(relays, kMaxPorts), 0);
  MirrorIntoDescription(ReadAnswerLocked());
}

unsigned SimulatedDigitalIo::InputCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<unsigned>(inputs_.size());
}

unsigned SimulatedDigitalIo::RelayCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<unsigned>(relays_.size());
}

bool SimulatedDigitalIo::SetInput(unsigned number, int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (number == 0 || number > inputs_.size()) {
    return false;
  }
  inputs_[number - 1] = value == 0 ? 0 : 1;
  MirrorIntoDescription(ReadAnswerLocked());
  return true;
}

int SimulatedDigitalIo::Input(unsigned number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return number == 0 || number > inputs_.size() ? -1 : inputs_[number - 1];
}

int SimulatedDigitalIo::Relay(unsigned number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return number == 0 || number > relays_.size() ? -1 : relays_[number - 1];
}

std::string SimulatedDigitalIo::ReadAnswer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadAnswerLocked();
}

std::vector<RelayWrite> SimulatedDigitalIo::RelayWrites() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writes_;
}

std::vector<std::string> SimulatedDigitalIo::AppliedWriteTargets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> targets;
  for (const RelayWrite& write : writes_) {
    if (write.applied) targets.push_back(write.target);
  }
  return targets;
}

void SimulatedDigitalIo::ClearRelayWrites() {
  std::lock_guard<std::mutex> lock(mutex_);
  writes_.clear();
}

// Counts what is in the log now, so ClearRelayWrites starts the count again from 0.
bool SimulatedDigitalIo::WaitForRelayWrites(std::size_t count,
                                            std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return written_.wait_for(lock, timeout, [&] { return writes_.size() >= count; });
}

void SimulatedDigitalIo::SetWriteListener(WriteListener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

void SimulatedDigitalIo::Script(Pages pages, HttpAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // "Not Writes" means Reads or All, and the next line mirrors it. Trickle and Delay choose their
  // pages the same way.
  if (pages != Pages::Writes) readScript_ = answer;
  if (pages != Pages::Reads) writeScript_ = answer;
}

void SimulatedDigitalIo::Trickle(Pages pages, std::chrono::milliseconds interval) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pages != Pages::Writes) readTrickle_ = interval;
  if (pages != Pages::Reads) writeTrickle_ = interval;
}

void SimulatedDigitalIo::Delay(Pages pages, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pages != Pages::Writes) readDelay_ = delay;
  if (pages != Pages::Reads) writeDelay_ = delay;
}

void SimulatedDigitalIo::ClearScript() {
  std::lock_guard<std::mutex> lock(mutex_);
  readScript_.reset();
  writeScript_.reset();
  readTrickle_ = writeTrickle_ = std::chrono::milliseconds(0);
  readDelay_ = writeDelay_ = std::chrono::milliseconds(0);
}

HttpAnswer SimulatedDigitalIo::NoAnswer() { return HttpAnswer::Hanging(); }

HttpAnswer SimulatedDigitalIo::DroppedConnection() {
  HttpAnswer answer;
  answer.drop = HttpAnswer::Drop::BeforeHead;
  return answer;
}

HttpAnswer SimulatedDigitalIo::AnswerRead() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A scripted answer goes out as it was given: the intervals set by Trickle and Delay apply only
  // to the page's normal answer.
  if (readScript_) {
    return *readScript_;
  }
  HttpAnswer answer = HttpAnswer::Text(200, ReadAnswerLocked());
  answer.trickleInterval = readTrickle_;
  answer.delay = readDelay_;
  return answer;
}

HttpAnswer SimulatedDigitalIo::AnswerWrite(const ReceivedRequest& request) {
  RelayWrite write;
  write.target = request.target;
  // Runs before the lock is taken, which is fine because ParseWrite reads only the constant
  // group_.
  const bool understood = ParseWrite(request.target, write);
  HttpAnswer answer;
  WriteListener listener;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (writeScript_) {
      // ParseWrite accepts no relay 0, so relay - 1 is a valid index here once the upper bound
      // holds.
      answer = *writeScript_;
    } else if (understood && write.relay <= relays_.size()) {
      relays_[write.relay - 1] = write.value;
      write.applied = true;
      MirrorIntoDescription(ReadAnswerLocked());
      answer = HttpAnswer::Text(200, group_ == 1 ? "ret=200" : "OK");
      answer.trickleInterval = writeTrickle_;
      answer.delay = writeDelay_;
    } else {
      answer = HttpAnswer::Text(400, "400 Bad Request");
    }
    // Scripted and refused writes are logged too, with `applied` still false. Logging under the
    // same lock as the relay change means whoever sees the write also sees its effect.
    writes_.push_back(write);
    listener = listener_;
  }
  written_.notify_all();
  // Called on a copy and after unlocking, so the listener may call this object, even to replace
  // itself. The answer is sent only after it returns.
  if (listener) listener(write);
  return answer;
}

bool SimulatedDigitalIo::ParseWrite(const std::string& target, RelayWrite& write) const {
  const std::size_t question = target.find('?');
  if (question == std::string::npos) {
    return false;
  }
  for (const auto& [name, value] : Items(target.substr(question + 1), '&')) {
    if (group_ == 1 && name == "relayid") {
      write.relay = SmallNumber(value);
    } else if (group_ == 1 && name == "value") {
      // When a name occurs twice, the last one decides.
      write.value = ValueOf(value);
    } else if (group_ == 2 && name.size() > 6 && name.compare(name.size() - 3, 3, "STA") == 0) {
      write.relay = NumberAfter(name.substr(0, name.size() - 3), "Out");
      write.value = ValueOf(value);
    }
  }
  return write.relay != 0 && write.value >= 0;
}

// The caller must hold mutex_, which is not recursive; ReadAnswer is the variant that locks.
std::string SimulatedDigitalIo::ReadAnswerLocked() const {
  std::string answer;
  if (group_ == 1) {
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      // The '&' goes before every item but the first. Testing the answer rather than the index
      // lets relay1 come first when there are no inputs.
      answer += (answer.empty() ? "gpio" : "&gpio") + std::to_string(i + 1) + "=" +
                std::to_string(inputs_[i]);
    }
    for (std::size_t i = 0; i < relays_.size(); ++i) {
      answer += (answer.empty() ? "relay" : "&relay") + std::to_string(i + 1) + "=" +
                std::to_string(relays_[i]);
    }
    return answer;
  }
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    answer += "Input" + std::to_string(i + 1) + "_Sensor=" + std::to_string(inputs_[i]) + "<br>";
  }
  for (std::size_t i = 0; i < relays_.size(); ++i) {
    answer += "Out" + std::to_string(i + 1) + "STA=" + std::to_string(relays_[i]) + "<br>";
  }
  return answer;
}

// Callers hold mutex_, and the HTTP camera's own lock is taken inside it. That order works because
// the HTTP camera calls page handlers with its lock released; a handler called under that lock
// could deadlock here.
void SimulatedDigitalIo::MirrorIntoDescription(const std::string& answer) {
  if (group_ != 1) {
    return;
  }
  CameraDescription description = http_.GetDescription();
  if (description.gpioAnswer != answer) {
    description.gpioAnswer = answer;
    http_.SetDescription(description);
  }
}

}  // namespace simulator
