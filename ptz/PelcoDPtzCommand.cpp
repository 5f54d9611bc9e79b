/*
 * Builds one Pelco-D frame in place and turns it into hex text. The movement and lens setters add
 * up in any order, because each touches only its own bits and data byte; SetExtended instead
 * overwrites both command bytes and both data bytes. The checksum is stale until ToText, which
 * computes it anew on every call.
 */
#include "ptz/PelcoDPtzCommand.h"

namespace korvel {

namespace {

// Command 1 and command 2 bits.
constexpr uint8_t kFocusNear = 0x01;  // command 1
constexpr uint8_t kIrisOpen = 0x02;   // command 1
constexpr uint8_t kIrisClose = 0x04;  // command 1
constexpr uint8_t kPanRight = 0x02;   // command 2
constexpr uint8_t kPanLeft = 0x04;
constexpr uint8_t kTiltUp = 0x08;
constexpr uint8_t kTiltDown = 0x10;
constexpr uint8_t kZoomTele = 0x20;
constexpr uint8_t kZoomWide = 0x40;
constexpr uint8_t kFocusFar = 0x80;

}  // namespace

void CPelcoDPtzCommand::Reset() {
  frame_.fill(0);
  frame_[kSync] = 0xFF;
  frame_[kAddress] = 0x01;
}

void CPelcoDPtzCommand::Set(Byte byte, uint8_t bits, bool on) {
  frame_[byte] = static_cast<uint8_t>(on ? frame_[byte] | bits : frame_[byte] & ~bits);
}

void CPelcoDPtzCommand::SetPan(bool right, uint8_t speed) {
  Set(kCommand2, kPanRight, right);
  Set(kCommand2, kPanLeft, !right);
  frame_[kData1] = speed;
}

void CPelcoDPtzCommand::SetTilt(bool up, uint8_t speed) {
  Set(kCommand2, kTiltUp, up);
  Set(kCommand2, kTiltDown, !up);
  frame_[kData2] = speed;
}

void CPelcoDPtzCommand::SetZoom(bool tele) {
  Set(kCommand2, kZoomTele, tele);
  Set(kCommand2, kZoomWide, !tele);
}

// The two focus bits lie in different command bytes, far in command 2 and near in command 1, so
// both are written to keep them from being set together.
void CPelcoDPtzCommand::SetFocus(bool far) {
  Set(kCommand2, kFocusFar, far);
  Set(kCommand1, kFocusNear, !far);
}

void CPelcoDPtzCommand::SetIris(bool open) {
  Set(kCommand1, kIrisOpen, open);
  Set(kCommand1, kIrisClose, !open);
}

void CPelcoDPtzCommand::SetExtended(uint8_t command, uint8_t value) {
  frame_[kCommand1] = 0;
  frame_[kCommand2] = command;
  frame_[kData1] = 0;
  frame_[kData2] = value;
}

bool CPelcoDPtzCommand::SetPresetCommand(uint8_t command, uint32_t number) {
  if (number < kFirstPreset || number > kLastPreset) {
    return false;
  }
  SetExtended(command, static_cast<uint8_t>(number));
  return true;
}

void CPelcoDPtzCommand::ClearCommand() {
  frame_[kCommand1] = 0;
  frame_[kCommand2] = 0;
}

std::string CPelcoDPtzCommand::ToText() {
  unsigned sum = 0;
  // The sum leaves out the synchronisation byte and keeps only its low 8 bits. Pan right at speed
  // 0x20 sums 01 + 00 + 02 + 20 + 00 = 0x23, giving FF010002200023.
  for (size_t byte = kAddress; byte < kChecksum; ++byte) {
    sum += frame_[byte];
  }
  frame_[kChecksum] = static_cast<uint8_t>(sum);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t byte : frame_) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace korvel
