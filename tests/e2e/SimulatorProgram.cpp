/*
 * Links a test to a simulator that runs already, through environment variables, a log file read
 * afresh at each look, and a control path that command lines are appended to. The constructor
 * reads the settings once and keeps the first gap it finds as the problem text. Passing the count
 * of lines so far as skip makes a wait ignore the older ones.
 */
#include "tests/e2e/SimulatorProgram.h"

#include <cstdlib>
#include <fstream>

#include "tests/support/Eventually.h"

namespace e2etest {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

SimulatorProgram::SimulatorProgram()
    : user_(Environment("NEWORISTRA_CAMERA_USER")),
      password_(Environment("NEWORISTRA_CAMERA_PASSWORD")),
      logPath_(Environment("NEWORISTRA_CAMERA_LOG")),
      controlPath_(Environment("NEWORISTRA_CAMERA_CONTROL")) {
  const std::string address = Environment("NEWORISTRA_CAMERA_ADDRESS");
  const size_t colon = address.find(':');
  // Without a colon this takes the whole text and the port stays 80. A port without digits becomes
  // 0 and is reported below.
  address_ = address.substr(0, colon);
  if (colon != std::string::npos) {
    httpPort_ = static_cast<uint16_t>(std::atoi(address.c_str() + colon + 1));
  }
  if (address_.empty() || httpPort_ == 0) {
    problem_ = "NEWORISTRA_CAMERA_ADDRESS is not set to the simulator's address";
  } else if (user_.empty() || password_.empty()) {
    problem_ = "NEWORISTRA_CAMERA_USER or NEWORISTRA_CAMERA_PASSWORD is not set";
  } else if (logPath_.empty()) {
    problem_ = "NEWORISTRA_CAMERA_LOG is not set to the simulator's log file";
  }
}

std::vector<std::string> SimulatorProgram::Lines() const {
  std::vector<std::string> lines;
  std::ifstream log(logPath_, std::ios::binary);
  std::string line;
  while (std::getline(log, line)) {
    // Binary mode leaves the carriage return of a CRLF ending in the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

long SimulatorProgram::WaitForLine(const std::string& part, size_t skip,
                                   std::chrono::milliseconds timeout) const {
  long found = -1;
  // The whole log is read at each look: not too often.
  testsupport::Eventually(
      [&] {
        const std::vector<std::string> lines = Lines();
        for (size_t index = skip; index < lines.size(); ++index) {
          if (lines[index].find(part) != std::string::npos) {
            // Counted from the log's start, not from skip, so this index + 1 can be the next
            // call's skip.
            found = static_cast<long>(index);
            return true;
          }
        }
        return false;
      },
      timeout, std::chrono::milliseconds(20));
  return found;
}

bool SimulatorProgram::Command(const std::string& line) const {
  if (controlPath_.empty()) return false;
  std::ofstream control(controlPath_, std::ios::binary | std::ios::app);
  control << line << '\n';
  // Flushed before the state is read, so that a failed write shows in the result.
  control.flush();
  return static_cast<bool>(control);
}

}  // namespace e2etest
