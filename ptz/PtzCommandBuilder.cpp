/*
 * Turns a command into hex bytes by one of two routes and puts them behind the serial write path.
 * Every Build method hands PathFor the protocol and two makers, and PathFor runs just the matching
 * one. An unknown direction or lens code still yields text, a stop frame or "01", while an unknown
 * preset kind yields nothing and so no request. Nothing is kept between builds but the protocol.
 */
#include "ptz/PtzCommandBuilder.h"

#include "common/FormatString.h"
#include "ptz/PelcoDPtzCommand.h"

namespace korvel {

namespace {

// Pelco-D speeds run from 4 to 64, short-protocol speeds from 0 to 7.
uint8_t PelcoDSpeed(int32_t speed) { return static_cast<uint8_t>(60 * speed / 15); }
// Multiplying first keeps the division from cutting too early: 7 * 8 / 15 gives 3, and speeds 1
// and 16 give 0 and 7.
uint32_t ShortSpeed(int32_t speed) { return static_cast<uint32_t>(7 * speed / 15); }

// Example: right-up at speed 16 scales to 0x40, sets the bits 0x02 and 0x08 in command 2 and gives
// FF01000A40408B.
std::string PelcoDMove(uint32_t direction, int32_t speed) {
  CPelcoDPtzCommand frame;
  const uint8_t scaled = PelcoDSpeed(speed);
  switch (direction) {
    case kMoveLeft:
    case kMoveRight:
      frame.SetPan(direction == kMoveRight, scaled);
      break;
    case kMoveUp:
    case kMoveDown:
      frame.SetTilt(direction == kMoveUp, scaled);
      break;
    case kMoveLeftUp:
    case kMoveRightUp:
    case kMoveLeftDown:
    case kMoveRightDown:
      frame.SetPan(direction == kMoveRightUp || direction == kMoveRightDown, scaled);
      frame.SetTilt(direction == kMoveLeftUp || direction == kMoveRightUp, scaled);
      break;
    case kZoomTele:
    case kZoomWide:
      frame.SetZoom(direction == kZoomTele);
      break;
    default:
      break;  // the stop frame
  }
  return frame.ToText();
}

std::string ShortMove(uint32_t direction, int32_t speed) {
  // Direction codes of directions 0 to 7.
  static const char* const kCodes[] = {"02", "01", "04", "08", "06", "05", "0A", "09"};
  const uint32_t scaled = ShortSpeed(speed);
  // Directions 0 to 7 index kCodes, so this test also guards the table. The speed byte has its top
  // bit set, the pan speed in bits 0 to 2 and the tilt speed in bits 3 to 5; a diagonal fills
  // both. Right-up at speed 16 gives 0x80 | 7 | 7 << 3 = 0xBF and the text 0105bf.
  if (direction <= kMoveRightDown) {
    uint32_t speedByte = 0x80;
    if (direction <= kMoveRight) {
      speedByte |= scaled;
    } else if (direction <= kMoveDown) {
      speedByte |= scaled << 3;
    } else {
      speedByte |= scaled | scaled << 3;
    }
    return FormatString("01%s%x", kCodes[direction], speedByte);
  }
  if (direction == kZoomTele) return "0110FF";
  if (direction == kZoomWide) return "0120FF";
  return "01";
}

std::string PelcoDLens(uint32_t code) {
  CPelcoDPtzCommand frame;
  switch (code) {
    case kLensFocusFar:
    case kLensFocusNear:
      frame.SetFocus(code == kLensFocusFar);
      break;
    case kLensIrisClose:
    case kLensIrisOpen:
      frame.SetIris(code == kLensIrisOpen);
      break;
    case kLensFocusStop:
      frame.SetExtended(CPelcoDPtzCommand::kFocusStop, 0);
      break;
    default:
      break;  // iris stop and unknown codes: the stop frame
  }
  return frame.ToText();
}

std::string ShortLens(uint32_t code) {
  switch (code) {
    case kLensFocusFar:
      return "0140FF";
    case kLensFocusNear:
      return "0180FF";
    case kLensIrisClose:
      return "010001";
    case kLensIrisOpen:
      return "010000";
    case kLensFocusStop:
    case kLensIrisStop:
      return "0100FF";
    default:
      return "01";
  }
}

// Slots count from 0 and presets from 1, so slot 19 becomes preset 20 and slot 20 is refused. The
// slot is tested before 1 is added, so the sum cannot wrap.
std::string PelcoDPreset(uint32_t kind, uint32_t slot) {
  uint8_t command = 0;
  switch (kind) {
    case kPresetStore:
      command = CPelcoDPtzCommand::kStorePreset;
      break;
    case kPresetRecall:
      command = CPelcoDPtzCommand::kRecallPreset;
      break;
    case kPresetDelete:
      command = CPelcoDPtzCommand::kClearPreset;
      break;
    default:
      return std::string();
  }
  CPelcoDPtzCommand frame;
  // A slot the frame cannot carry sends nothing (rather than a stop frame
  // that the caller would take as the preset command).
  if (slot >= CPelcoDPtzCommand::kLastPreset || !frame.SetPresetCommand(command, slot + 1)) {
    return std::string();
  }
  return frame.ToText();
}

std::string ShortPreset(uint32_t kind, uint32_t slot) {
  switch (kind) {
    case kPresetDelete:
      return "01FFF5";  // clears the camera's whole bank
    case kPresetRecall:
      // The slot goes out as hex padded to two digits, without the + 1 of Pelco-D: slot 10 gives
      // 410a00.
      return FormatString("41%.2x00", slot);
    case kPresetStore:
      return "810570";  // into the slot recalled last
    default:
      return std::string();
  }
}

// Gives FF010000000001: no command bits, no speeds, and a checksum of the address alone.
std::string PelcoDStop() {
  CPelcoDPtzCommand frame;
  frame.ClearCommand();
  return frame.ToText();
}

std::string PelcoDExtended(uint8_t command) {
  CPelcoDPtzCommand frame;
  frame.SetExtended(command, 0);
  return frame.ToText();
}

// The request path of the bytes that `pelcoD` or `shortProtocol` makes for
// `protocol`; empty for another protocol or empty bytes.
template <typename PelcoD, typename ShortProtocol>
std::string PathFor(int32_t protocol, PelcoD pelcoD, ShortProtocol shortProtocol) {
  // Stays empty for an unknown protocol. The protocol arrives by value, read once per build, so a
  // SetProtocol on another thread cannot mix the two formats in one request.
  std::string bytes;
  if (protocol == kProtocolPelcoD) {
    bytes = pelcoD();
  } else if (protocol == kProtocolShort) {
    bytes = shortProtocol();
  }
  return bytes.empty() ? std::string() : CPtzCommandBuilder::kSerialWritePath + bytes;
}

}  // namespace

std::string CPtzCommandBuilder::BuildStop() const {
  return PathFor(GetProtocol(), PelcoDStop, [] { return std::string("0100FF"); });
}

std::string CPtzCommandBuilder::BuildMove(uint32_t direction, int32_t speed) const {
  return PathFor(
      GetProtocol(), [&] { return PelcoDMove(direction, speed); },
      [&] { return ShortMove(direction, speed); });
}

std::string CPtzCommandBuilder::BuildLens(uint32_t code) const {
  return PathFor(
      GetProtocol(), [&] { return PelcoDLens(code); }, [&] { return ShortLens(code); });
}

std::string CPtzCommandBuilder::BuildPreset(uint32_t kind, uint32_t slot) const {
  return PathFor(
      GetProtocol(), [&] { return PelcoDPreset(kind, slot); },
      [&] { return ShortPreset(kind, slot); });
}

std::string CPtzCommandBuilder::BuildAutoFocus() const {
  return PathFor(
      GetProtocol(), [] { return PelcoDExtended(CPelcoDPtzCommand::kAutoFocus); },
      [] { return std::string("0100D5"); });
}

std::string CPtzCommandBuilder::BuildAutoIris() const {
  return PathFor(
      GetProtocol(), [] { return PelcoDExtended(CPelcoDPtzCommand::kAutoIris); },
      [] { return std::string("0100D4"); });
}

}  // namespace korvel
