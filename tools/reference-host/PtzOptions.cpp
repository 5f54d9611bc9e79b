/*
 * Turns PTZ command-line options into a list of steps in the order written. Options with a value
 * go through ParsePtzOption, the lone flag through ParsePtzFlag; both answer NotPtz for options
 * that are not theirs, leaving the list alone. Most options append a step, but --for changes the
 * last one, so its place on the command line matters.
 */
#include "PtzOptions.h"

#include <cstdlib>

namespace {

constexpr int32_t kDefaultSpeed = 8;

struct Action {
  const char* name;
  PtzStep::Kind kind;
  uint32_t direction;
  bool forward;
};

// Names must match in full. Direction counts only for Move; for Zoom, Focus and Iris, forward
// picks one of the two opposite actions.
const Action kActions[] = {
    {"left", PtzStep::Kind::Move, 0, true},        {"right", PtzStep::Kind::Move, 1, true},
    {"up", PtzStep::Kind::Move, 2, true},          {"down", PtzStep::Kind::Move, 3, true},
    {"left-up", PtzStep::Kind::Move, 4, true},     {"right-up", PtzStep::Kind::Move, 5, true},
    {"left-down", PtzStep::Kind::Move, 6, true},   {"right-down", PtzStep::Kind::Move, 7, true},
    {"zoom-in", PtzStep::Kind::Zoom, 0, true},     {"zoom-out", PtzStep::Kind::Zoom, 0, false},
    {"stop", PtzStep::Kind::Stop, 0, true},        {"focus-near", PtzStep::Kind::Focus, 0, true},
    {"focus-far", PtzStep::Kind::Focus, 0, false}, {"iris-open", PtzStep::Kind::Iris, 0, true},
    {"iris-close", PtzStep::Kind::Iris, 0, false},
};

bool TakesSpeed(PtzStep::Kind kind) {
  return kind == PtzStep::Kind::Move || kind == PtzStep::Kind::Zoom;
}

// The kinds that may be followed by --for: those that start a motion which a later stop can end.
bool RunsFor(PtzStep::Kind kind) {
  return TakesSpeed(kind) || kind == PtzStep::Kind::Focus || kind == PtzStep::Kind::Iris;
}

bool ParseAction(const std::string& value, PtzStep& step, std::string& problem) {
  const size_t colon = value.find(':');
  // Without a colon, find gives npos and substr takes the whole value; "left:12" gives "left" here
  // and 12 as the speed below.
  step.action = value.substr(0, colon);
  const Action* found = nullptr;
  for (const Action& action : kActions) {
    if (step.action == action.name) found = &action;
  }
  if (found == nullptr) {
    problem = "unknown PTZ action " + step.action;
    return false;
  }
  step.kind = found->kind;
  step.direction = found->direction;
  step.forward = found->forward;
  step.speed = kDefaultSpeed;
  if (colon == std::string::npos) {
    return true;
  }
  // The speed goes to the driver as written, so that its own checks show.
  const std::string speed = value.substr(colon + 1);
  char* end = nullptr;
  const long number = std::strtol(speed.c_str(), &end, 10);
  // The whole text must be a number, so "left:", "left:5x" and "stop:3" are all refused. The
  // limits are wider than the 1..16 of the usage text but keep the cast to int32_t exact; strtol
  // saturates on overflow, so huge numbers fail here too.
  if (!TakesSpeed(step.kind) || speed.empty() || *end != '\0' || number < -1000 || number > 1000) {
    problem = "bad speed in " + value;
    return false;
  }
  step.speed = static_cast<int32_t>(number);
  return true;
}

// "1.5s", "500ms" or "2" (seconds).
bool ParseDuration(const std::string& text, uint32_t& milliseconds) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // What strtod leaves over is the unit: "1.5s" gives 1.5 and "s", while "2" leaves nothing and
  // counts as seconds.
  const std::string unit = end != nullptr ? std::string(end) : std::string();
  double scale = 1000;
  if (unit == "ms") {
    scale = 1;
  } else if (!unit.empty() && unit != "s") {
    return false;
  }
  // Written as !(value > 0) so that NaN is refused along with zero and negatives. The limit of one
  // hour also refuses infinity and keeps the result within uint32_t.
  if (end == text.c_str() || !(value > 0) || value * scale > 3600 * 1000.0) {
    return false;
  }
  // Rounded to the nearest millisecond: "1.5s" gives 1500, but "0.4ms" gives 0 and is refused,
  // since a forMs of 0 means no timed stop.
  milliseconds = static_cast<uint32_t>(value * scale + 0.5);
  return milliseconds > 0;
}

}  // namespace

PtzParse ParsePtzFlag(const std::string& option, std::vector<PtzStep>& steps) {
  if (option != "--preset-list") {
    return PtzParse::NotPtz;
  }
  PtzStep step;
  step.kind = PtzStep::Kind::PresetList;
  steps.push_back(step);
  return PtzParse::Taken;
}

PtzParse ParsePtzOption(const std::string& option, const std::string& value,
                        std::vector<PtzStep>& steps, std::string& problem) {
  PtzStep step;
  if (option == "--ptz") {
    if (!ParseAction(value, step, problem)) return PtzParse::Bad;
  } else if (option == "--for") {
    // Needs a step just before it that can run for a time; a forMs already set means a second
    // --for for the same step.
    if (steps.empty() || !RunsFor(steps.back().kind) || steps.back().forMs != 0) {
      problem = "--for follows a --ptz move, zoom, focus or iris step";
      return PtzParse::Bad;
    }
    if (!ParseDuration(value, steps.back().forMs)) {
      problem = "bad duration " + value;
      return PtzParse::Bad;
    }
    // Returns early because the duration belongs to the existing step and no new one may be
    // appended.
    return PtzParse::Taken;
  } else if (option == "--preset-add") {
    step.kind = PtzStep::Kind::PresetAdd;
  } else if (option == "--preset-goto") {
    step.kind = PtzStep::Kind::PresetGoto;
  } else if (option == "--preset-remove") {
    step.kind = PtzStep::Kind::PresetRemove;
  } else {
    return PtzParse::NotPtz;
  }
  // For the preset options the value is the name, taken unchecked; for --ptz, ParseAction has
  // already used it up.
  if (option != "--ptz") {
    step.name = value;
  }
  steps.push_back(step);
  return PtzParse::Taken;
}

const char* PtzUsage() {
  return "PTZ mode (group 1 cameras; instead of streaming; steps run in the order given):\n"
         "  --ptz ACTION[:SPEED]  left, right, up, down, left-up, right-up, left-down,\n"
         "                        right-down, zoom-in, zoom-out (SPEED 1..16, default 8),\n"
         "                        stop, focus-near, focus-far, iris-open, iris-close\n"
         "  --for DURATION        the --ptz step before runs that long (1.5s, 500ms, 2),\n"
         "                        then a stop is sent\n"
         "  --preset-add NAME     store the camera's position as preset NAME (UTF-8; a\n"
         "                        second add right after renames the current preset)\n"
         "  --preset-list         list the presets and the current one\n"
         "  --preset-goto NAME    send the camera to preset NAME\n"
         "  --preset-remove NAME  delete preset NAME\n"
         "  Each result code is printed with its meaning. The preset names are kept in\n"
         "  Pixord_<MAC>.preset in this program's folder (the host's executable), MAC\n"
         "  being the camera's MAC setting as the capability query describes it.\n";
}
