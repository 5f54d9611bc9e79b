// Why a camera could not be asked or streamed: after the driver reported a
// failure (the capability query failed, or no picture arrived), the host
// looks at the camera itself (CameraProbe) and names the first cause it
// finds, as one line and an exit status (ExitCodes.h).
#pragma once

#include <cstdint>
#include <string>

#include "CameraProbe.h"
#include "ExitCodes.h"
#include "HostOptions.h"

struct Diagnosis {
  bool found = false;  // a cause was found
  ExitCode exitCode = kExitFailed;
  std::string cause;            // a short name for scripts: "refused", "no-answer", ...
  std::string line;             // what the host prints
  uint32_t answeringGroup = 0;  // the camera group whose clock page answered (0: none)
};

class Diagnoser {
public:
  explicit Diagnoser(const HostOptions& options);

  // The capability query failed with `code` and `text` (code 0 and an empty
  // text: no answer came in time).
  Diagnosis QueryFailed(uint32_t code, const std::string& text) const;
  // A stream of a group `group` driver brought no picture.
  Diagnosis NoPicture(uint32_t group) const;

private:
  // The HTTP side: found when it cannot serve as a camera of either group.
  Diagnosis Http() const;
  Diagnosis Rtsp(uint32_t group) const;
  Diagnosis Cause(ExitCode exitCode, const char* cause, const std::string& line) const;
  std::string Endpoint(uint16_t port) const;

  const HostOptions& options_;
  CameraProbe probe_;
};
