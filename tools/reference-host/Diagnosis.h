// Why a camera could not be asked or streamed: the host looks at the camera
// itself (CameraProbe: its clock pages over HTTP, an RTSP DESCRIBE) and at
// what the driver's trace told of the stream's RTP (TraceFigures), and names
// the first cause it finds, as one line a person can act on, a short name
// for scripts and an exit status (ExitCodes.h).
//
// Any program may use it (the reference host, a GStreamer element's
// warnings, a console's diagnosis line): it prints nothing and holds no
// global state; each call runs its probes on the calling thread, each
// bounded by the access's time-out, and tells each step as it starts to the
// step listener, if one is given.
//
//   Diagnoser diagnoser(CameraAccess{"192.168.1.90", 80, "admin", password, 5000},
//                       [](const std::string& step) { log(step); });
//   const Diagnosis why = diagnoser.NoPicture(1, trace.Figures(0));
//   if (why.found) show(why.line);
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "CameraProbe.h"
#include "DebugLog.h"
#include "ExitCodes.h"

struct Diagnosis {
  bool found = false;  // a cause was found
  ExitCode exitCode = kExitFailed;
  std::string cause;            // a short name for scripts: "refused", "no-answer", ...
  std::string line;             // what to tell a person: the cause and what to do
  uint32_t answeringGroup = 0;  // the camera group whose clock page answered (0: none)
};

class Diagnoser {
public:
  // Told "asking 10.0.0.5:80 (GetTime.cgi) ..." as each probe starts.
  using StepListener = std::function<void(const std::string& step)>;

  explicit Diagnoser(CameraAccess camera, StepListener onStep = StepListener());

  // Whether the camera's HTTP side serves as a camera of either group: a
  // cause (refused, no answer, credentials, not a camera), or not found
  // with the group whose clock page answered.
  Diagnosis Http() const;
  // Whether the RTSP server on port 554 answers DESCRIBE for `group`'s
  // stream: a cause, or not found.
  Diagnosis Rtsp(uint32_t group) const;
  // The camera as a stream of a group `group` driver needs it: HTTP, its
  // group's pages, RTSP. A cause found is certain; not found: all answer.
  Diagnosis Camera(uint32_t group) const;
  // The capability query failed with `code` and `text` (code 0 and an empty
  // text: no answer came in time).
  Diagnosis QueryFailed(uint32_t code, const std::string& text) const;
  // A stream of a group `group` driver brought no picture although it
  // played; `figures` is what the trace told of its RTP.
  Diagnosis NoPicture(uint32_t group, const TraceFigures& figures) const;
  // The page of a group `group` camera's current stream settings could not
  // be read, or told too little (`problem`, `missing`): the HTTP side's
  // cause, the wrong group, or this one.
  Diagnosis SettingsNotTold(uint32_t group, const std::string& problem,
                            const std::string& missing) const;

  const CameraAccess& Camera() const { return camera_; }

private:
  Diagnosis Cause(ExitCode exitCode, const char* cause, const std::string& line) const;
  // Found when the camera answers another group's pages than `group`'s.
  Diagnosis WrongGroup(const Diagnosis& http, uint32_t group) const;
  std::string Endpoint(uint16_t port) const;
  void Step(const std::string& step) const;

  CameraAccess camera_;
  StepListener onStep_;
  CameraProbe probe_;
};
