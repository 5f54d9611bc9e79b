// The digital I/O of a simulated camera: its sensor inputs and relay outputs
// behind the GPIO pages of its group, served by its SimulatedHttpCamera
// (behind the same authentication as every other page).
//
//   group 1  "/gpio.cgi?action=retrieve"                  gpio1=0&gpio2=1&relay1=0
//            "/gpio.cgi?action=apply&relayid=N&value=V"   ret=200
//   group 2  "/GetGPIO.cgi"                               Input1_Sensor=0<br>Out1STA=0<br>
//            "/SetGPIO.cgi?OutNSTA=V"                     OK
//
// Inputs and relays are counted from 1, as the camera counts them; a value
// is 0 or 1. A test (or the simulator program) changes the inputs while a
// driver polls, and reads back every relay write the camera received. For
// group 1 the description's gpio answer always equals what the read page
// answers, so the capability query counts the same inputs and relays.
//
// Faults: a scripted answer for the reads, the writes or both (status 401 or
// 500, a dropped connection, no answer at all) until it is cleared. While a
// fault is scripted, the pages change nothing. Or the pages answer as they
// would, but trickle their answer one byte at a time (Trickle).
//
// Build it after its camera's HTTP side and destroy it only once that side
// has stopped (its pages call into this object).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "simulator/SimulatedHttpCamera.h"

namespace simulator {

// One relay write as the camera received it.
struct RelayWrite {
  std::string target;    // the request target
  unsigned relay = 0;    // from 1; 0 when the target names none
  int value = -1;        // 0 or 1; -1 when the target gives none
  bool applied = false;  // false: refused (no such relay or value) or met a scripted fault
};

class SimulatedDigitalIo {
public:
  enum class Pages { Reads, Writes, All };
  using WriteListener = std::function<void(const RelayWrite&)>;

  // Installs the GPIO pages of the camera's group on `http`. The inputs and
  // relays start as the description has them: group 1 from its gpio answer,
  // group 2 by camera type (types 81 and 67: one input, one relay; others
  // none).
  explicit SimulatedDigitalIo(SimulatedHttpCamera& http);
  SimulatedDigitalIo(const SimulatedDigitalIo&) = delete;
  SimulatedDigitalIo& operator=(const SimulatedDigitalIo&) = delete;

  // How many inputs and relays the camera has; new ones start at 0.
  void SetPortCounts(unsigned inputs, unsigned relays);
  unsigned InputCount() const;
  unsigned RelayCount() const;

  // Sets input `number` (from 1) to `value` (0, anything else is 1); false
  // when the camera has no such input.
  bool SetInput(unsigned number, int value);
  // The value of an input or relay (from 1); -1 when there is none.
  int Input(unsigned number) const;
  int Relay(unsigned number) const;
  // What the read page answers now: "gpio1=0&gpio2=1&relay1=0".
  std::string ReadAnswer() const;

  // Every relay write received, oldest first.
  std::vector<RelayWrite> RelayWrites() const;
  // The targets of the writes that changed or set a relay.
  std::vector<std::string> AppliedWriteTargets() const;
  void ClearRelayWrites();
  // Waits until at least `count` writes (applied or not) were received.
  bool WaitForRelayWrites(std::size_t count, std::chrono::milliseconds timeout) const;
  // Told of every write, on the camera's connection thread, with no lock
  // of this object held.
  void SetWriteListener(WriteListener listener);

  // The pages of `pages` answer `answer` instead, until ClearScript.
  void Script(Pages pages, HttpAnswer answer);
  // The pages of `pages` work as before, but each answer's body goes out one
  // byte every `interval`, until ClearScript.
  void Trickle(Pages pages, std::chrono::milliseconds interval);
  // The pages of `pages` work as before, but each answer comes only after
  // `delay`, until ClearScript.
  void Delay(Pages pages, std::chrono::milliseconds delay);
  void ClearScript();
  // A camera that takes the request and never answers: the connection is
  // held without a word for a minute (or until the camera stops), then
  // closed.
  static HttpAnswer NoAnswer();
  // A connection closed without any answer.
  static HttpAnswer DroppedConnection();

  unsigned Group() const { return group_; }

private:
  HttpAnswer AnswerRead();
  HttpAnswer AnswerWrite(const ReceivedRequest& request);
  bool ParseWrite(const std::string& target, RelayWrite& write) const;
  std::string ReadAnswerLocked() const;
  // Keeps the group 1 description's gpio answer equal to the read page.
  void MirrorIntoDescription(const std::string& answer);

  SimulatedHttpCamera& http_;
  const unsigned group_;

  mutable std::mutex mutex_;
  mutable std::condition_variable written_;
  std::vector<int> inputs_;
  std::vector<int> relays_;
  std::vector<RelayWrite> writes_;
  std::optional<HttpAnswer> readScript_;
  std::optional<HttpAnswer> writeScript_;
  std::chrono::milliseconds readTrickle_{0};
  std::chrono::milliseconds writeTrickle_{0};
  std::chrono::milliseconds readDelay_{0};
  std::chrono::milliseconds writeDelay_{0};
  WriteListener listener_;
};

}  // namespace simulator
