// DatagramPoller: one thread waits here until any of many UDP sockets has a
// datagram to read, or until another thread wakes it. Any thread may add and
// remove sockets meanwhile. Each socket is known by a token of the caller's
// choice, which every report carries.
//
// A socket removed while a Wait is under way may still be reported by that
// Wait: the caller tells by the token that it is gone. No later Wait reports
// it. Remove a socket before closing it.
//
// Sockets are watched level-triggered: a socket that still holds datagrams
// after a Wait is reported again by the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class UdpSocket;

class DatagramPoller {
public:
  struct Readiness {
    uint64_t token = 0;
    bool readable = false;  // a datagram (or an error) can be read
    bool hungUp = false;    // the socket was shut down or broke: it delivers nothing more
  };

  DatagramPoller();
  ~DatagramPoller();
  DatagramPoller(const DatagramPoller&) = delete;
  DatagramPoller& operator=(const DatagramPoller&) = delete;

  // Makes what the poller needs of the system; false when it refuses (no
  // descriptor left). True at once when already open.
  bool Open();
  bool IsOpen() const;

  bool Add(const UdpSocket& socket, uint64_t token);
  void Remove(const UdpSocket& socket);

  // Waits up to `timeoutMs` (kWaitForever: without limit, 0: not at all) for
  // ready sockets and stores at most `capacity` reports. Returns their
  // number: 0 after the time-out, a Wake or an interruption.
  size_t Wait(Readiness* ready, size_t capacity, uint32_t timeoutMs);

  // Ends the Wait under way, or else the next one, at once.
  void Wake();

private:
  // The system's objects the poller waits with (platform/posix/,
  // platform/windows/); made by Open.
  struct System;

  // Callers' tokens never take this value: the backends may use it for
  // their own wake-up.
  static constexpr uint64_t kWakeToken = UINT64_MAX;

  // The backend's part of the calls above, once they have checked the
  // poller, the socket and the token.
  bool OpenSystem();
  bool AddSystem(const UdpSocket& socket, uint64_t token);
  void RemoveSystem(const UdpSocket& socket);
  size_t WaitSystem(Readiness* ready, size_t capacity, uint32_t timeoutMs);
  void WakeSystem();

  std::unique_ptr<System> system_;
};

}  // namespace platform
