// The serial port of a simulated group 1 camera, with a PTZ head on it: the
// pass-through page "/serial.cgi?action=apply&port=N&write=HEX" writes the
// bytes (as hex text) to the port. Every write is recorded with its meaning
// in the protocol of the camera's serial device (the "serial_device" its
// comport page reports: 1 a protocol of short commands, 2 Pelco-D), for
// example "Pelco-D pan right speed 0x40" or "short protocol recall slot 3".
// Group 2 cameras have no such page (404). Failures are scripted with
// SimulatedHttpCamera::Script on "/serial.cgi" or on one whole target (the
// write is then not recorded), or here by meaning: the write is recorded, and
// answered as scripted (late, never, trickled, with an error status).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "simulator/SimulatedHttpCamera.h"

namespace simulator {

struct SerialWrite {
  std::string port;           // the request's "port" item
  std::string bytes;          // its "write" item, exactly as it came
  unsigned serialDevice = 0;  // the camera's serial device when it came
  std::string meaning;        // the bytes decoded
};

class SimulatedSerialPort {
public:
  static constexpr const char* kPage = "/serial.cgi?action=apply";

  // Installs the page on `http`, which must outlive this object.
  explicit SimulatedSerialPort(SimulatedHttpCamera& http);
  SimulatedSerialPort(const SimulatedSerialPort&) = delete;
  SimulatedSerialPort& operator=(const SimulatedSerialPort&) = delete;

  std::vector<SerialWrite> Writes() const;
  // The "write" items only, in order.
  std::vector<std::string> WrittenBytes() const;
  void ClearWrites();
  // Waits until at least `count` writes have come.
  bool WaitForWrites(size_t count, std::chrono::milliseconds timeout) const;
  // Called on the server's thread for every write, with no lock held.
  void SetWriteListener(std::function<void(const SerialWrite&)> listener);

  // Every write whose meaning contains `meaningPart` ("recall", "pan", or ""
  // for all) is recorded and answered with `answer`, until ClearScript.
  // Scripts are tried in the order they were given.
  void Script(const std::string& meaningPart, HttpAnswer answer);
  void ClearScript();

  // What `bytes` (hex text) mean to a PTZ head on serial device
  // `serialDevice`.
  static std::string Describe(unsigned serialDevice, const std::string& bytes);

private:
  HttpAnswer Answer(const ReceivedRequest& request);

  SimulatedHttpCamera& http_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<SerialWrite> writes_;
  std::function<void(const SerialWrite&)> listener_;
  std::vector<std::pair<std::string, HttpAnswer>> scripts_;
};

}  // namespace simulator
