/*
 * Reads the gateway's configuration and its list of client users from text already in memory.
 * ParseGatewayConfig goes through the lines with ForEachLine, remembers the section it is in, and
 * hands each KEY = VALUE to SetGatewayValue or SetCameraValue, which judge one value at a time.
 * Rules that span several settings are left to CheckGatewayConfig, so it has to run once the
 * configuration is complete. A failure returns false with the reason in the problem text, and
 * whatever was stored before it stays stored.
 */
#include "gst/gateway/GatewayConfig.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <set>

#include "gst/element/SourceProperties.h"
#include "platform/Ipv4Endpoint.h"

namespace gateway {

namespace {

constexpr const char kGatewaySection[] = "gateway";
constexpr const char kCameraSection[] = "camera";

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  // A text of blanks alone has no first character to keep, and the subtraction below would go
  // wrong without this return.
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool ReadNumber(const std::string& value, uint32_t minimum, uint32_t maximum, uint32_t& number,
                std::string& problem) {
  const bool digits = !value.empty() && value.size() <= 10 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  const unsigned long read = digits ? std::strtoul(value.c_str(), nullptr, 10) : 0;
  // The range is checked on the wide value before the cast to 32 bits, so 4294967297 is refused
  // instead of wrapping round to 1.
  if (!digits || read < minimum || read > maximum) {
    problem = "'" + value + "' is no number from " + std::to_string(minimum) + " to " +
              std::to_string(maximum);
    return false;
  }
  number = static_cast<uint32_t>(read);
  return true;
}

bool ReadChoice(const std::string& value, std::initializer_list<const char*> choices,
                std::string& setting, std::string& problem) {
  std::string known;
  for (const char* choice : choices) {
    if (value == choice) {
      setting = value;
      return true;
    }
    // The list of choices grows with each mismatch, so it is complete by the time the message
    // below needs it. The comparison is exact, upper and lower case included.
    known += (known.empty() ? "" : ", ") + std::string(choice);
  }
  problem = "'" + value + "' is none of " + known;
  return false;
}

// Calls `take` with each line of `text` (its line end cut off) and its
// number from 1, until `take` returns false; false then.
bool ForEachLine(const std::string& text,
                 const std::function<bool(size_t number, const std::string& line)>& take) {
  size_t number = 0;
  for (size_t at = 0; at < text.size();) {
    // Without a further newline, find returns npos and the minimum turns it into the text's end,
    // so the last line needs no line end. "a\n" gives one line; "a\n\nb" gives three, because
    // empty lines are passed on too and keep the numbers right.
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!take(++number, line)) return false;
  }
  return true;
}

bool IsDottedAddress(const std::string& value) {
  uint32_t address = 0;
  return platform::ParseIpv4Address(value.c_str(), address);
}

}  // namespace

bool IsCameraName(const std::string& name) {
  // Names like "-v" and ".." are refused by their first character, and "a/b" by the loop below.
  if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-') return false;
  for (const char c : name) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char may
    // hold for bytes above 127.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') {
      return false;
    }
  }
  return true;
}

bool IsLoopback(const std::string& address) {
  uint32_t value = 0;
  return platform::ParseIpv4Address(address.c_str(), value) && (value >> 24) == 127;
}

bool SetGatewayValue(GatewayConfig& config, const std::string& key, const std::string& value,
                     std::string& problem) {
  if (key == "listen") {
    if (value != "0.0.0.0" && !IsDottedAddress(value)) {
      problem = "'" + value + "' is no dotted IPv4 address (0.0.0.0: every address)";
      return false;
    }
    config.listen = value;
    return true;
  }
  if (key == "port") return ReadNumber(value, 1, 65535, config.port, problem);
  if (key == "users-file") {
    config.usersFile = value;
    return true;
  }
  if (key == "authentication") {
    std::string method;
    if (!ReadChoice(value, {"digest", "basic", "both"}, method, problem)) return false;
    // ReadChoice has let through only the three words, so the last branch can only mean "both".
    config.authentication = method == "digest"  ? Authentication::Digest
                            : method == "basic" ? Authentication::Basic
                                                : Authentication::Both;
    return true;
  }
  if (key == "linger") return ReadNumber(value, 0, 3600, config.lingerSeconds, problem);
  // The minimum is 1 because the element takes a time-out of 0 as never, so no configured value
  // makes a camera wait for ever.
  if (key == "timeout") return ReadNumber(value, 1, 3600, config.timeoutSeconds, problem);
  if (key == "library") {
    config.library = value;
    return true;
  }
  problem = "unknown setting " + key;
  return false;
}

bool SetCameraValue(CameraConfig& camera, const std::string& key, const std::string& value,
                    std::string& problem) {
  if (key == "address") {
    if (!IsDottedAddress(value)) {
      problem = "'" + value + "' is no dotted IPv4 address (the driver takes no host names)";
      return false;
    }
    camera.address = value;
    return true;
  }
  if (key == "port") return ReadNumber(value, 1, 65535, camera.port, problem);
  if (key == "user") {
    camera.user = value;
    return true;
  }
  if (key == "password-file") {
    camera.passwordFile = value;
    return true;
  }
  // Group, format and standard are kept as text, which CreateElement later hands to the element's
  // properties. A word added to these lists must therefore be one that the element knows as well.
  if (key == "group") return ReadChoice(value, {"auto", "1", "2"}, camera.group, problem);
  if (key == "format") return ReadChoice(value, {"mjpeg", "mpeg4"}, camera.format, problem);
  if (key == "standard") return ReadChoice(value, {"ntsc", "pal"}, camera.standard, problem);
  if (key == "size") {
    if (!gstelement::ParseResolution(value, camera.width, camera.height)) {
      problem = "'" + value + "' is no size WIDTHxHEIGHT";
      return false;
    }
    return true;
  }
  // A rate of 0 is allowed: FramePeriodMs makes it a period of 0, which leaves the pace to the
  // camera.
  if (key == "rate") return ReadNumber(value, 0, 1000, camera.rate, problem);
  if (key == "quality") return ReadNumber(value, 0, 100, camera.quality, problem);
  problem = "unknown camera setting " + key;
  return false;
}

bool ParseGatewayConfig(const std::string& text, const std::string& origin, GatewayConfig& config,
                        std::string& problem) {
  // The section is held outside the lambda and captured by reference, so it lasts from one line to
  // the next.
  enum class Section { None, Gateway, Camera } section = Section::None;
  return ForEachLine(text, [&](size_t number, const std::string& raw) {
    const std::string line = Trim(raw);
    const std::string where = origin + ":" + std::to_string(number) + ": ";
    if (line.empty() || line[0] == '#' || line[0] == ';') return true;
    if (line.front() == '[') {
      if (line.back() != ']') {
        problem = where + "a section header ends with ]";
        return false;
      }
      // The header has at least two characters here, since a lone "[" fails the test for the
      // closing bracket, so the length cannot drop below 0.
      const std::string header = Trim(line.substr(1, line.size() - 2));
      if (header == kGatewaySection) {
        section = Section::Gateway;
        return true;
      }
      const size_t space = header.find_first_of(" \t");
      const std::string name = space == std::string::npos ? "" : Trim(header.substr(space));
      // "[camera]" has no blank, so its name is empty and refused; "[camera front door]" gives the
      // name "front door", refused for its blank. Comparing only up to the blank also turns away
      // "[cameras x]".
      if (header.compare(0, space, kCameraSection) != 0 || !IsCameraName(name)) {
        problem = where + "[" + header +
                  "] is no section: [gateway] or [camera NAME] (NAME of letters, digits, '.', "
                  "'_' and '-')";
        return false;
      }
      CameraConfig camera;
      camera.name = name;
      // Each header adds an entry, even for a name seen before; CheckGatewayConfig reports the
      // duplicate. The settings that follow go to the entry at the back, so this must come before
      // them.
      config.cameras.push_back(camera);
      section = Section::Camera;
      return true;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      problem = where + "a setting is KEY = VALUE";
      return false;
    }
    // Only the first equals sign splits the line, so a value may contain more of them. A # after
    // the value does not start a comment and becomes part of it.
    const std::string key = Trim(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    // This text survives only when neither setter is called; a setter that fails replaces it with
    // its own reason.
    std::string reason = "a setting before any section";
    const bool set = section == Section::Gateway ? SetGatewayValue(config, key, value, reason)
                     : section == Section::Camera
                         ? SetCameraValue(config.cameras.back(), key, value, reason)
                         : false;
    if (!set) problem = where + key + ": " + reason;
    return set;
  });
}

bool CheckGatewayConfig(const GatewayConfig& config, std::string& problem) {
  if (config.cameras.empty()) {
    problem = "no camera to serve: give a [camera NAME] section or --camera";
    return false;
  }
  std::set<std::string> names;
  for (const CameraConfig& camera : config.cameras) {
    // insert reports false in its second member when the name is already in the set.
    if (!names.insert(camera.name).second) {
      problem = "camera " + camera.name + " is named twice";
      return false;
    }
    if (camera.address.empty()) {
      problem = "camera " + camera.name + " has no address";
      return false;
    }
  }
  if (!IsLoopback(config.listen) && config.usersFile.empty()) {
    problem = "listening on " + config.listen +
              " lets other machines in, so clients must authenticate: give a users-file";
    return false;
  }
  return true;
}

bool ParseClientUsers(const std::string& text, const std::string& origin,
                      std::vector<ClientUser>& users, std::string& problem) {
  const bool read = ForEachLine(text, [&](size_t number, const std::string& line) {
    // Trimming serves only this test. The line itself is split as it stands, so blanks around a
    // password belong to it, while a blank before the name makes the line invalid.
    if (Trim(line).empty() || Trim(line)[0] == '#') return true;
    const size_t colon = line.find(':');
    const std::string name = colon == std::string::npos ? "" : line.substr(0, colon);
    const bool plainName = !name.empty() && name.find_first_of(" \t") == std::string::npos;
    // Without a colon the name is empty and the first test already fails, so colon + 1 is not
    // evaluated on npos, where it would wrap to 0.
    if (!plainName || colon + 1 >= line.size()) {
      problem = origin + ":" + std::to_string(number) +
                ": a user is USER:PASSWORD (a name without blanks, a password not empty)";
      return false;
    }
    // The split is at the first colon, so "ann:x:y" gives the user ann the password "x:y".
    users.push_back({name, line.substr(colon + 1)});
    return true;
  });
  if (!read) return false;
  // A text of comments and empty lines reads without an error, so the empty list has to be refused
  // separately.
  if (users.empty()) {
    problem = origin + " names no user";
    return false;
  }
  return true;
}

}  // namespace gateway
