// What a camera session is asked to do, and what it tells its owner.
#pragma once

#include <cstdint>
#include <string>

namespace mediahost {

struct SessionSettings {
  std::string library;  // the driver file; empty: DriverFile's search order
  std::string address;  // the camera's dotted IPv4 address
  uint16_t port = 80;   // its HTTP port
  std::string user = "admin";
  std::string password;      // read from a private file, never from a command line
  uint32_t group = 0;        // 1 or 2; 0: as the capability query describes the camera
  uint32_t videoFormat = 1;  // kVideoFormatMotionJpeg or kVideoFormatMpeg4
  bool ntsc = true;
  uint16_t width = 640;
  uint16_t height = 480;
  uint16_t framePeriodMs = 100;  // 0: the camera's own rate
  uint16_t quality = 60;
  uint32_t stream = 0;               // the driver's stream index, 0..15
  uint32_t networkTimeoutMs = 5000;  // each camera request's, and the diagnosis's
  uint64_t timeoutMs = 0;            // no picture for this long ends the session; 0: never
};

// Something the owner should tell its user while the session goes on.
struct SessionNotice {
  enum class Kind {
    CameraAway,  // the camera could not be asked (the capability query); tried again
    NoPicture,   // the driver got no whole picture in time; it reopens by itself
  };
  Kind kind = Kind::NoPicture;
  std::string cause;    // the diagnosis's short name: "refused", "no-rtp", ...
  std::string line;     // what to do, for a person
  std::string figures;  // what the driver's trace told of the stream, when it told
};

// Why a session ended by itself.
struct SessionFailure {
  enum class Kind {
    None,
    Library,      // the driver could not be loaded
    Credentials,  // the camera refused the user or the password
    CameraAway,   // no picture for the time-out
    Driver,       // the driver did not open or start the stream
  };
  Kind kind = Kind::None;
  std::string text;   // what happened, for a person
  std::string cause;  // the diagnosis's short name, when one was made
};

// Told of a session's notices, failure and digital inputs, on the session's
// and the driver's threads (never with a lock of the session's owner held by
// the session). A call must be short: a driver thread waits for it.
class SessionEvents {
public:
  virtual ~SessionEvents() = default;
  virtual void OnNotice(const SessionNotice& notice) = 0;
  virtual void OnFailure(const SessionFailure& failure) = 0;
  // state: kIOStateOff, kIOStateOn (DigitalIO.h).
  virtual void OnInputChanged(uint32_t index, int32_t state) = 0;
  virtual void OnIOError() = 0;
};

// Where the driver's own debug messages go (any thread, several at once):
// level and text, the text valid for the call only.
using DriverLogFunction = void (*)(uint8_t level, const char* text);

}  // namespace mediahost
