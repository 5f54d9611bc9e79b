/*
 * Plays the serial port page of a simulated HTTP camera: it records what a client writes and puts
 * the bytes into words. The constructor registers Answer as the page's handler; Answer reads the
 * query, lets Describe decode the bytes by the camera's serial device, stores the write and picks
 * a reply. Scripts match on the decoded wording, so changing a description also changes which
 * scripts apply. Writes, scripts and the listener are shared with test code under mutex_, and
 * changed_ wakes WaitForWrites.
 */
#include "simulator/SimulatedSerialPort.h"

#include <cstdint>
#include <cstdio>
#include <map>

namespace simulator {

namespace {

// Splits the part after '?' at each '&', so "?port=1&write=0100FF" gives port = 1 and write =
// 0100FF. Values are not percent-decoded, items without '=' are ignored, and the last of several
// equal names wins.
std::map<std::string, std::string> QueryItems(const std::string& target) {
  std::map<std::string, std::string> items;
  size_t at = target.find('?');
  if (at == std::string::npos) return items;
  ++at;
  // The bound includes size() because a target may end in '?' or '&'; that yields one empty item,
  // which is ignored. After the last item, at becomes size() + 1 and the loop ends.
  while (at <= target.size()) {
    size_t end = target.find('&', at);
    if (end == std::string::npos) end = target.size();
    const std::string item = target.substr(at, end - at);
    const size_t equals = item.find('=');
    if (equals != std::string::npos) items[item.substr(0, equals)] = item.substr(equals + 1);
    at = end + 1;
  }
  return items;
}

// Empty text succeeds with no bytes, so callers check the length themselves. On failure, bytes may
// hold the pairs converted so far.
bool ParseHex(const std::string& text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    // sscanf alone would accept pairs such as "+1" or " 1", so the second test demands that the
    // first non-hex character lies beyond this pair.
    if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1 ||
        text.find_first_not_of("0123456789abcdefABCDEF", i) < i + 2) {
      return false;
    }
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return true;
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// Checks the frame first: 7 bytes, FF in front, and a last byte equal to the low 8 bits of the sum
// of the five between. "FF010002200023" passes, as 01 + 00 + 02 + 20 + 00 = 23, and reads "Pelco-D
// pan right speed 0x20".
std::string DescribePelcoD(const std::string& text) {
  std::vector<uint8_t> b;
  if (!ParseHex(text, b) || b.size() != 7 || b[0] != 0xFF) {
    return "Pelco-D malformed frame " + text;
  }
  if (static_cast<uint8_t>(b[1] + b[2] + b[3] + b[4] + b[5]) != b[6]) {
    return "Pelco-D bad checksum " + text;
  }
  const uint8_t command1 = b[2];
  const uint8_t command2 = b[3];
  // Tested before the movement bits, because in an extended command the same bits form a code:
  // "FF010003000509" is "store preset 5", not a pan to the right.
  if (command2 & 0x01) {  // extended commands have an odd command 2
    switch (command2) {
      case 0x03:
        return "Pelco-D store preset " + std::to_string(b[5]);
      case 0x05:
        return "Pelco-D clear preset " + std::to_string(b[5]);
      case 0x07:
        return "Pelco-D recall preset " + std::to_string(b[5]);
      case 0x27:
        return "Pelco-D focus stop";
      case 0x2B:
        return "Pelco-D auto focus";
      case 0x2D:
        return "Pelco-D auto iris";
      default:
        return "Pelco-D extended command " + Hex(command2) + " value " + Hex(b[5]);
    }
  }
  // Each set bit adds one part, so a diagonal move lists pan and tilt together, always in the
  // order below. Pan speed comes from byte 4 and tilt speed from byte 5.
  std::vector<std::string> parts;
  if (command2 & 0x02) parts.push_back("pan right speed " + Hex(b[4]));
  if (command2 & 0x04) parts.push_back("pan left speed " + Hex(b[4]));
  if (command2 & 0x08) parts.push_back("tilt up speed " + Hex(b[5]));
  if (command2 & 0x10) parts.push_back("tilt down speed " + Hex(b[5]));
  if (command2 & 0x20) parts.push_back("zoom tele");
  if (command2 & 0x40) parts.push_back("zoom wide");
  if (command2 & 0x80) parts.push_back("focus far");
  if (command1 & 0x01) parts.push_back("focus near");
  if (command1 & 0x02) parts.push_back("iris open");
  if (command1 & 0x04) parts.push_back("iris close");
  if (parts.empty()) return "Pelco-D stop";
  std::string meaning = "Pelco-D";
  for (size_t i = 0; i < parts.size(); ++i) meaning += (i == 0 ? " " : ", ") + parts[i];
  return meaning;
}

// Tries the fixed commands, then moves, then slot recall. The tables are compared as text with
// upper-case digits, so "0100ff" is reported as unknown.
std::string DescribeShort(const std::string& text) {
  static const std::map<std::string, std::string> kFixed = {
      {"0100FF", "stop"},
      {"0110FF", "zoom tele"},
      {"0120FF", "zoom wide"},
      {"0140FF", "focus far"},
      {"0180FF", "focus near"},
      {"010001", "iris close"},
      {"010000", "iris open"},
      {"0100D5", "auto focus"},
      {"0100D4", "auto iris"},
      {"01FFF5", "clear all presets"},
      {"810570", "store at the recalled slot"},
      {"01", "empty command"}};
  static const std::map<std::string, std::string> kDirections = {
      {"02", "left"},          {"01", "right"},         {"04", "up"},
      {"08", "down"},          {"06", "left and up"},   {"05", "right and up"},
      {"0A", "left and down"}, {"09", "right and down"}};
  const auto fixed = kFixed.find(text);
  if (fixed != kFixed.end()) return "short protocol " + fixed->second;
  std::vector<uint8_t> bytes;
  // "010220" splits into the prefix 01, direction 02 and speed 20, giving "short protocol move
  // left speed 0x20".
  if (ParseHex(text, bytes) && bytes.size() == 3 && text.compare(0, 2, "01") == 0) {
    const auto direction = kDirections.find(text.substr(2, 2));
    if (direction != kDirections.end()) {
      return "short protocol move " + direction->second + " speed 0x" + text.substr(4);
    }
  }
  // "410500" recalls slot 5: the middle byte is the slot, shown in decimal.
  if (ParseHex(text, bytes) && bytes.size() == 3 && bytes[0] == 0x41 && bytes[2] == 0x00) {
    return "short protocol recall slot " + std::to_string(bytes[1]);
  }
  return "short protocol unknown bytes " + text;
}

}  // namespace

// The handler keeps a plain pointer to this object, so the object must live as long as the camera
// can still serve the page.
SimulatedSerialPort::SimulatedSerialPort(SimulatedHttpCamera& http) : http_(http) {
  http_.SetPage(kPage, [this](const ReceivedRequest& request) { return Answer(request); });
}

std::string SimulatedSerialPort::Describe(unsigned serialDevice, const std::string& bytes) {
  switch (serialDevice) {
    case 1:
      return DescribeShort(bytes);
    case 2:
      return DescribePelcoD(bytes);
    default:
      return "serial device " + std::to_string(serialDevice) + " bytes " + bytes;
  }
}

HttpAnswer SimulatedSerialPort::Answer(const ReceivedRequest& request) {
  const CameraDescription camera = http_.GetDescription();
  // A camera of another group does not have this page: the request gets 404 and is not recorded.
  if (camera.group != 1) {
    return HttpAnswer::Text(404, "404 Not Found");
  }
  const std::map<std::string, std::string> items = QueryItems(request.target);
  SerialWrite write;
  const auto port = items.find("port");
  const auto bytes = items.find("write");
  if (port != items.end()) write.port = port->second;
  if (bytes != items.end()) write.bytes = bytes->second;
  write.serialDevice = camera.serialDevice;
  write.meaning = Describe(camera.serialDevice, write.bytes);
  std::function<void(const SerialWrite&)> listener;
  HttpAnswer answer = HttpAnswer::Text(200, "ret=200");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.push_back(write);
    // Copied under the lock and called after it is released, so a listener may itself call Writes
    // or Script without locking mutex_ twice.
    listener = listener_;
    // The first script whose text occurs in the meaning wins, in the order added. "zoom tele"
    // matches both protocols, and an empty text matches each write.
    for (const auto& [meaningPart, scripted] : scripts_) {
      if (write.meaning.find(meaningPart) != std::string::npos) {
        answer = scripted;
        break;
      }
    }
  }
  // The write is already stored when waiters wake, but the listener may not have run and the
  // client has not had its answer yet.
  changed_.notify_all();
  if (listener) listener(write);
  return answer;
}

// Appends instead of replacing: a second script for the same text has no effect until ClearScript
// removes the first.
void SimulatedSerialPort::Script(const std::string& meaningPart, HttpAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_.emplace_back(meaningPart, std::move(answer));
}

void SimulatedSerialPort::ClearScript() {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_.clear();
}

std::vector<SerialWrite> SimulatedSerialPort::Writes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writes_;
}

std::vector<std::string> SimulatedSerialPort::WrittenBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> bytes;
  for (const SerialWrite& write : writes_) bytes.push_back(write.bytes);
  return bytes;
}

void SimulatedSerialPort::ClearWrites() {
  std::lock_guard<std::mutex> lock(mutex_);
  writes_.clear();
}

// Counts the writes now stored, so after ClearWrites it starts from zero again. Returns at once if
// there are enough, and false on timeout.
bool SimulatedSerialPort::WaitForWrites(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return writes_.size() >= count; });
}

// Takes effect from the next write; a request already past its copy may still call the previous
// listener after this returns.
void SimulatedSerialPort::SetWriteListener(std::function<void(const SerialWrite&)> listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

}  // namespace simulator
