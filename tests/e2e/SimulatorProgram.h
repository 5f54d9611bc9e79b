// The camera simulator program that this test program runs beside, started
// by the test's runner in the same network namespace: its address comes in
// NEWORISTRA_CAMERA_ADDRESS ("A", HTTP port 80, or "A:P"), its user and
// password in NEWORISTRA_CAMERA_USER and NEWORISTRA_CAMERA_PASSWORD, the
// file its lines go to in NEWORISTRA_CAMERA_LOG, and the pipe to its
// standard input (the digital I/O commands) in NEWORISTRA_CAMERA_CONTROL.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace e2etest {

class SimulatorProgram {
public:
  // Reads the environment; Problem() tells what is missing.
  SimulatorProgram();

  // Empty when the runner told everything this class needs.
  const std::string& Problem() const { return problem_; }
  const std::string& Address() const { return address_; }
  uint16_t HttpPort() const { return httpPort_; }
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }

  // The simulator's lines so far.
  std::vector<std::string> Lines() const;
  // Waits until a line after the first `skip` ones contains `part`; gives its
  // index, or -1 when none came within `timeout`.
  long WaitForLine(const std::string& part, size_t skip, std::chrono::milliseconds timeout) const;
  // Sends one command line to the simulator's standard input.
  bool Command(const std::string& line) const;

private:
  std::string address_;
  uint16_t httpPort_ = 80;
  std::string user_;
  std::string password_;
  std::string logPath_;
  std::string controlPath_;
  std::string problem_;
};

}  // namespace e2etest
