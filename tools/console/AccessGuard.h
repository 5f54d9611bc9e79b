// Who may use the console's page, and which requests may change something.
//
// - The Host header must name the console itself (its address, localhost
//   when it serves on loopback, or a name it was given), so that a web page
//   of another name that a DNS answer points at this address (DNS
//   rebinding) is turned away.
// - Served beyond the loopback network, every request needs the access
//   token printed at start: given once in the address (?token=), it is kept
//   in a cookie.
// - Every page load opens a session (a cookie) with a token of its own that
//   the page holds; a request that changes something must carry that token
//   in a header, which no page of another site can read or send.
// Tokens are 128 random bits, compared in constant time. The sessions kept
// are bounded: the oldest goes when a new one would pass the bound.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class AccessGuard {
public:
  static constexpr size_t kMostSessions = 64;

  struct Settings {
    std::string listenAddress;  // dotted IPv4, or 0.0.0.0
    uint16_t listenPort = 0;
    bool tokenRequired = false;
    std::vector<std::string> allowedHosts;
  };

  AccessGuard(Settings settings, std::string accessToken);

  // Whether a request with this Host header is for this console.
  bool HostAllowed(const std::string& host) const;
  bool TokenRequired() const { return settings_.tokenRequired; }
  bool AccessTokenMatches(const std::string& candidate) const;
  const std::string& AccessToken() const { return accessToken_; }

  // A new session: its id (the cookie's value) and its change token.
  void OpenSession(std::string& id, std::string& changeToken);
  bool SessionKnown(const std::string& id) const;
  // Whether `changeToken` is the token of session `id`.
  bool ChangeAllowed(const std::string& id, const std::string& changeToken) const;

  // The names of the console's cookies: with the port, since browsers keep
  // cookies per host and not per port.
  std::string AccessCookieName() const;
  std::string SessionCookieName() const;

  static std::string RandomToken();
  static bool SameText(const std::string& a, const std::string& b);
  // The value of cookie `name` in a Cookie header; empty when there is none.
  static std::string CookieValue(const std::string& header, const std::string& name);

private:
  struct Session {
    std::string id;
    std::string changeToken;
  };

  const Settings settings_;
  const std::string accessToken_;
  mutable std::mutex mutex_;
  std::deque<Session> sessions_;  // oldest first
};
