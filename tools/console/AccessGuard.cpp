/*
 * Checks requests to the console against what it was set up with and against the sessions it has
 * opened. The settings and the access token are const and read without a lock; the session list is
 * shared by threads, so OpenSession, which fills it, and SessionKnown and ChangeAllowed, which
 * search it, take mutex_. CookieValue gets an id or a token out of the request's header for these
 * checks.
 */
#include "AccessGuard.h"

#include <algorithm>
#include <cctype>
#include <random>

#include "platform/Ipv4Endpoint.h"

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsDottedAddress(const std::string& text) {
  uint32_t address = 0;
  return platform::ParseIpv4Address(text.c_str(), address);
}

}  // namespace

AccessGuard::AccessGuard(Settings settings, std::string accessToken)
    : settings_(std::move(settings)), accessToken_(std::move(accessToken)) {}

bool AccessGuard::HostAllowed(const std::string& host) const {
  // name[:port]; an IPv6 literal names no address this console serves on.
  if (host.empty() || host[0] == '[') return false;
  // "localhost:8080" gives "localhost" and "8080". Without a colon the port is 80, HTTP's default,
  // so a bare name passes only when the console listens there.
  const size_t colon = host.find(':');
  const std::string name = Lower(host.substr(0, colon));
  const std::string port = colon == std::string::npos ? "80" : host.substr(colon + 1);
  if (port != std::to_string(settings_.listenPort)) return false;
  if (name == settings_.listenAddress) return true;
  // Serving on every address, the console cannot tell which of them was meant, so a dotted address
  // passes; a DNS name still has to be among the allowed ones.
  if (settings_.listenAddress == "0.0.0.0" && IsDottedAddress(name)) return true;
  if (name == "localhost" && settings_.listenAddress.rfind("127.", 0) == 0) return true;
  return std::any_of(settings_.allowedHosts.begin(), settings_.allowedHosts.end(),
                     [&name](const std::string& allowed) { return Lower(allowed) == name; });
}

bool AccessGuard::AccessTokenMatches(const std::string& candidate) const {
  return SameText(candidate, accessToken_);
}

void AccessGuard::OpenSession(std::string& id, std::string& changeToken) {
  id = RandomToken();
  changeToken = RandomToken();
  std::lock_guard<std::mutex> lock(mutex_);
  // With 64 sessions kept, the oldest goes first; its page can then change nothing until it opens
  // a new one.
  if (sessions_.size() >= kMostSessions) sessions_.pop_front();
  sessions_.push_back({id, changeToken});
}

bool AccessGuard::SessionKnown(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !id.empty() && std::any_of(sessions_.begin(), sessions_.end(),
                                    [&id](const Session& s) { return SameText(s.id, id); });
}

bool AccessGuard::ChangeAllowed(const std::string& id, const std::string& changeToken) const {
  if (id.empty() || changeToken.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Both must belong to the same session: the change token of another one does not do.
  return std::any_of(sessions_.begin(), sessions_.end(), [&](const Session& s) {
    return SameText(s.id, id) && SameText(s.changeToken, changeToken);
  });
}

std::string AccessGuard::AccessCookieName() const {
  return "neworistra_access_" + std::to_string(settings_.listenPort);
}

std::string AccessGuard::SessionCookieName() const {
  return "neworistra_session_" + std::to_string(settings_.listenPort);
}

std::string AccessGuard::RandomToken() {
  // The system's random source (getrandom or /dev/urandom on Linux, rand_s
  // on Windows).
  std::random_device random;
  static const char kDigits[] = "0123456789abcdef";
  std::string token;
  // Four words of 32 bits give eight digits each, 32 in all, the lowest four bits first: 0x1F
  // becomes "f1000000".
  for (int word = 0; word < 4; ++word) {
    uint32_t bits = random();
    for (int digit = 0; digit < 8; ++digit, bits >>= 4) token += kDigits[bits & 0xF];
  }
  return token;
}

bool AccessGuard::SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Runs to the end without an early return, so that the time taken does not tell how many
  // characters agree.
  for (size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

std::string AccessGuard::CookieValue(const std::string& header, const std::string& name) {
  size_t at = 0;
  while (at < header.size()) {
    // In "a=1; b=2" the first pair ends at 3 and the next starts at 4, where its blank is dropped.
    // The last pair has no ";", so min turns npos into the header's size.
    const size_t end = std::min(header.find(';', at), header.size());
    std::string pair = header.substr(at, end - at);
    const size_t first = pair.find_first_not_of(' ');
    pair = first == std::string::npos ? std::string() : pair.substr(first);
    // The "=" must follow the name directly, or "b" would also match "bc=3".
    if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 &&
        pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
    at = end + 1;
  }
  return std::string();
}
