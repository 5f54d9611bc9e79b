// WinsockSession: keeps Winsock started while any socket object of the
// process holds a session. The first session started in the process starts
// Winsock (WSAStartup, version 2.2), the last one ended cleans it up again,
// so a library that is loaded and unloaded leaves nothing behind. Sessions
// start when a socket is made, never while the library is being loaded.
#pragma once

namespace platform {

class WinsockSession {
public:
  WinsockSession() = default;
  ~WinsockSession() { End(); }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;

  // True when Winsock is ready for this holder (also when it already was).
  bool Start();
  // Gives this holder's share up; nothing to do when it holds none.
  void End();
  bool IsStarted() const { return started_; }

private:
  bool started_ = false;
};

}  // namespace platform
