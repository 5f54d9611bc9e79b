#include "tools/camera-simulator/DigitalIoControl.h"

#include <sstream>
#include <utility>
#include <vector>

#include "tools/camera-simulator/StandardInput.h"

namespace {

using simulator::HttpAnswer;
using simulator::SimulatedDigitalIo;

// Longest command line kept; the rest of a longer line is dropped.
constexpr std::size_t kMaxLine = 256;
// How often the reader looks whether it is to stop.
constexpr int kPollMs = 200;

std::vector<std::string> Words(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

bool ReadSmallNumber(const std::string& text, unsigned& number) {
  if (text.empty() || text.size() > 3) return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

bool ReadFault(const std::string& name, HttpAnswer& answer) {
  if (name == "401") {
    answer = HttpAnswer::Text(401, "401 Unauthorized");
  } else if (name == "500") {
    answer = HttpAnswer::Text(500, "500 Internal Server Error");
  } else if (name == "drop") {
    answer = SimulatedDigitalIo::DroppedConnection();
  } else if (name == "silent") {
    answer = SimulatedDigitalIo::NoAnswer();
  } else {
    return false;
  }
  return true;
}

bool ReadPages(const std::string& name, SimulatedDigitalIo::Pages& pages) {
  if (name == "reads") {
    pages = SimulatedDigitalIo::Pages::Reads;
  } else if (name == "writes") {
    pages = SimulatedDigitalIo::Pages::Writes;
  } else if (name == "all") {
    pages = SimulatedDigitalIo::Pages::All;
  } else {
    return false;
  }
  return true;
}

}  // namespace

const char* DigitalIoControl::Usage() {
  return "Commands on standard input, one a line, while it serves (digital I/O):\n"
         "  input N 0|1                        sets input N (counted from 1)\n"
         "  fail reads|writes|all 401|500|drop|silent\n"
         "                                     the GPIO pages answer so from now on (silent:\n"
         "                                     no answer at all)\n"
         "  recover                            the GPIO pages answer again\n"
         "  show                               prints the inputs and relays\n"
         "Every relay write the camera receives is printed.\n";
}

DigitalIoControl::DigitalIoControl(SimulatedDigitalIo& io, Say say)
    : io_(io), say_(std::move(say)) {
  io_.SetWriteListener([this](const simulator::RelayWrite& write) {
    if (write.applied) {
      say_("relay " + std::to_string(write.relay) + " set to " + std::to_string(write.value) +
           " (" + write.target + ")");
    } else {
      say_("relay write not applied: " + write.target);
    }
  });
}

DigitalIoControl::~DigitalIoControl() {
  Stop();
  io_.SetWriteListener(nullptr);
}

void DigitalIoControl::Start() {
  if (!reader_.joinable()) {
    reader_ = std::thread([this] { ReadInput(); });
  }
}

void DigitalIoControl::Stop() {
  stopping_ = true;
  if (reader_.joinable()) reader_.join();
}

void DigitalIoControl::ReadInput() {
  std::string line;
  char buffer[512];
  while (!stopping_.load()) {
    const long got = StandardInput::ReadWithin(buffer, sizeof buffer, kPollMs);
    if (got == 0) continue;
    if (got < 0) return;  // the input has ended: the camera serves on
    for (long i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        Apply(line);
        line.clear();
      } else if (line.size() < kMaxLine) {
        line += buffer[i];
      }
    }
  }
}

void DigitalIoControl::Apply(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  if (words.empty()) return;
  const std::string& command = words[0];
  unsigned number = 0;
  SimulatedDigitalIo::Pages pages;
  HttpAnswer answer;
  if (command == "input" && words.size() == 3 && ReadSmallNumber(words[1], number) &&
      (words[2] == "0" || words[2] == "1")) {
    if (io_.SetInput(number, words[2] == "1" ? 1 : 0)) {
      say_("input " + words[1] + " is now " + words[2]);
    } else {
      say_("there is no input " + words[1] + " (" + Summary() + ")");
    }
  } else if (command == "fail" && words.size() == 3 && ReadPages(words[1], pages) &&
             ReadFault(words[2], answer)) {
    io_.Script(pages, answer);
    say_("the GPIO pages (" + words[1] + ") now fail: " + words[2]);
  } else if (command == "recover" && words.size() == 1) {
    io_.ClearScript();
    say_("the GPIO pages answer again");
  } else if (command == "show" && words.size() == 1) {
    say_("digital I/O: " + Summary());
  } else {
    say_("not understood: \"" + line + "\" (commands: input N 0|1, fail reads|writes|all " +
         "401|500|drop|silent, recover, show)");
  }
}

std::string DigitalIoControl::Summary() const {
  std::string text = "inputs";
  const unsigned inputs = io_.InputCount();
  for (unsigned n = 1; n <= inputs; ++n) {
    text += " " + std::to_string(n) + "=" + std::to_string(io_.Input(n));
  }
  if (inputs == 0) text += " none";
  text += ", relays";
  const unsigned relays = io_.RelayCount();
  for (unsigned n = 1; n <= relays; ++n) {
    text += " " + std::to_string(n) + "=" + std::to_string(io_.Relay(n));
  }
  if (relays == 0) text += " none";
  return text;
}
