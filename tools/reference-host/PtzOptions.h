// The reference host's PTZ mode on the command line: a list of steps, run in
// the order given, instead of streaming.
//   --ptz ACTION[:SPEED]   left right up down left-up right-up left-down
//                          right-down zoom-in zoom-out (speed 1..16, default
//                          8), stop, focus-near focus-far iris-open iris-close
//   --for DURATION         the step before runs that long, then stops
//                          ("1.5s", "500ms", "2")
//   --preset-add NAME, --preset-goto NAME, --preset-remove NAME, --preset-list
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PtzStep {
  enum class Kind {
    Move,
    Zoom,
    Stop,
    Focus,
    Iris,
    PresetAdd,
    PresetGoto,
    PresetRemove,
    PresetList
  };

  Kind kind = Kind::Stop;
  std::string action;      // as written: "right", "zoom-in", "focus-near", ...
  uint32_t direction = 0;  // Move: 0..7
  bool forward = true;     // Zoom: in; Focus: near; Iris: open
  int32_t speed = 8;       // Move and Zoom
  uint32_t forMs = 0;      // Move, Zoom, Focus, Iris: stop after this long (0: never)
  std::string name;        // presets
};

enum class PtzParse {
  NotPtz,  // not a PTZ option
  Taken,
  Bad,  // a PTZ option with a bad value: `problem` says why
};

// An option without a value (--preset-list).
PtzParse ParsePtzFlag(const std::string& option, std::vector<PtzStep>& steps);
// An option with a value.
PtzParse ParsePtzOption(const std::string& option, const std::string& value,
                        std::vector<PtzStep>& steps, std::string& problem);

// The lines of the usage text that tell these options.
const char* PtzUsage();
