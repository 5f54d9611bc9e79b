// CPelcoDPtzCommand: one Pelco-D frame of 7 bytes: synchronisation 0xFF,
// camera address 1, command 1, command 2, data 1 (pan speed), data 2 (tilt
// speed or the value of an extended command), and the checksum of bytes 1 to
// 5. A freshly reset frame commands a stop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel {

class CPelcoDPtzCommand {
public:
  static constexpr size_t kFrameSize = 7;
  // Extended commands.
  static constexpr uint8_t kStorePreset = 0x03;
  static constexpr uint8_t kClearPreset = 0x05;
  static constexpr uint8_t kRecallPreset = 0x07;
  static constexpr uint8_t kFocusStop = 0x27;
  static constexpr uint8_t kAutoFocus = 0x2B;
  static constexpr uint8_t kAutoIris = 0x2D;
  // Preset numbers the frame can carry.
  static constexpr uint32_t kFirstPreset = 1;
  static constexpr uint32_t kLastPreset = 20;

  CPelcoDPtzCommand() { Reset(); }
  virtual ~CPelcoDPtzCommand() = default;

  void Reset();
  void SetPan(bool right, uint8_t speed);
  void SetTilt(bool up, uint8_t speed);
  void SetZoom(bool tele);
  void SetFocus(bool far);
  void SetIris(bool open);
  void SetExtended(uint8_t command, uint8_t value);
  // An extended preset command for preset `number`; false, leaving the frame
  // as it is, for a number outside 1 to 20.
  bool SetPresetCommand(uint8_t command, uint32_t number);
  void ClearCommand();
  // Computes the checksum and gives the frame as 14 upper-case hex digits.
  std::string ToText();

private:
  enum Byte { kSync, kAddress, kCommand1, kCommand2, kData1, kData2, kChecksum };
  void Set(Byte byte, uint8_t bits, bool on);

  std::array<uint8_t, kFrameSize> frame_{};
};

}  // namespace korvel
