// The simulator program's control of the camera's digital I/O: commands read
// line by line from its standard input while it serves (a terminal, a pipe
// or a FIFO), and a line for every relay write the camera receives.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "simulator/SimulatedDigitalIo.h"

class DigitalIoControl {
public:
  using Say = std::function<void(const std::string&)>;

  // The commands, for --help.
  static const char* Usage();

  // Tells `say` of every relay write of `io` from now on.
  DigitalIoControl(simulator::SimulatedDigitalIo& io, Say say);
  // Stops reading.
  ~DigitalIoControl();
  DigitalIoControl(const DigitalIoControl&) = delete;
  DigitalIoControl& operator=(const DigitalIoControl&) = delete;

  // Reads commands from standard input on a thread of its own, until the
  // input ends or Stop.
  void Start();
  void Stop();

  // Carries out one command line and says what came of it.
  void Apply(const std::string& line);
  // The inputs and relays now: "inputs 1=0 2=1, relays 1=0".
  std::string Summary() const;

private:
  void ReadInput();

  simulator::SimulatedDigitalIo& io_;
  Say say_;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
};
