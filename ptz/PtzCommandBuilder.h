// CPtzCommandBuilder: turns one PTZ command into the camera request that
// writes it to the camera's serial port: "/serial.cgi?action=apply&port=2&
// write=" and the bytes as hex text, in the protocol of the serial device
// (1: a protocol of short commands, 2: Pelco-D). For any other protocol, and
// for a command the protocol cannot carry, every build gives the empty text:
// nothing is to be sent. Each build works on a frame of its own, so builds on
// several threads never meet.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace korvel {

// The serial device of the camera's PTZ port.
enum SerialProtocol : int32_t {
  kProtocolUnknown = 0,
  kProtocolShort = 1,
  kProtocolPelcoD = 2,
};

// Directions of a move.
enum PtzDirection : uint32_t {
  kMoveLeft = 0,
  kMoveRight = 1,
  kMoveUp = 2,
  kMoveDown = 3,
  kMoveLeftUp = 4,
  kMoveRightUp = 5,
  kMoveLeftDown = 6,
  kMoveRightDown = 7,
  kZoomTele = 8,
  kZoomWide = 9,
};

// Lens commands.
enum LensCode : uint32_t {
  kLensFocusFar = 11,
  kLensFocusNear = 12,
  kLensIrisClose = 13,
  kLensIrisOpen = 14,
  kLensFocusStop = 15,
  kLensIrisStop = 16,
};

// Preset commands.
enum PresetKind : uint32_t {
  kPresetDelete = 0,
  kPresetRecall = 1,
  kPresetStore = 2,
};

class CPtzCommandBuilder {
public:
  static constexpr const char* kSerialWritePath = "/serial.cgi?action=apply&port=2&write=";

  void SetProtocol(int32_t protocol) { protocol_.store(protocol); }
  int32_t GetProtocol() const { return protocol_.load(); }

  std::string BuildStop() const;
  // `speed` 1 to 16, scaled to the protocol's range.
  std::string BuildMove(uint32_t direction, int32_t speed) const;
  std::string BuildLens(uint32_t code) const;
  // Pelco-D carries slots 0 to 19 only (presets 1 to 20).
  std::string BuildPreset(uint32_t kind, uint32_t slot) const;
  std::string BuildAutoFocus() const;
  std::string BuildAutoIris() const;

private:
  // Written by Open on the caller's thread, read by the command thread.
  std::atomic<int32_t> protocol_{kProtocolUnknown};
};

}  // namespace korvel
