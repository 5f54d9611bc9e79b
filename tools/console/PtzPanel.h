// The page's PTZ pad and preset list of one camera, on the driver's PTZ
// control of channel 0. A pad button held down starts its action (a move,
// zoom, focus or iris) and letting go ends it; a page that goes away while
// it holds one ends it too, so no head keeps moving for a closed tab. The
// preset list is kept here as the driver last gave it, read anew after
// every preset action and move, so that showing it never waits for a
// camera request.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ChangeSignal.h"
#include "JsonWriter.h"
#include "Ptz.h"
#include "PtzOptions.h"

struct PtzOutcome {
  bool known = false;  // the action or preset command is one of the page's
  int32_t code = 0;    // the driver's result code
  std::string call;    // what was called: "StartMove(1 right, 8)"
};

class PtzPanel {
public:
  explicit PtzPanel(ChangeSignal& changes) : changes_(changes) {}

  // The control to use from now on (null: the camera has no PTZ).
  void Attach(korvel::IIPPTZApiEx* control);
  // No control from now on; the one there was (null: none), which the
  // host deletes once it is done with the driver.
  korvel::IIPPTZApiEx* Detach();

  // `action` is a pad button's name ("right", "zoom-in", "focus-near", ...).
  PtzOutcome Press(const std::string& action, int32_t speed, const std::string& viewer);
  PtzOutcome Release(const std::string& action);
  // The page of `viewer` went away: a button it holds is let go.
  void ViewerLeft(const std::string& viewer);

  // "store", "recall", "remove" with `name`; "rename" recalls `name` and
  // stores `to` in its place, the driver's way of renaming a preset (the
  // camera moves to the preset).
  PtzOutcome Preset(const std::string& action, const std::string& name, const std::string& to);

  // "ptz": null without a control, else its presets, the current one and
  // the button held.
  void WriteJson(JsonWriter& json) const;

private:
  // With controlMutex_ held.
  void ReadPresets();
  PtzOutcome Finish(const PtzStep& step);

  ChangeSignal& changes_;
  std::mutex controlMutex_;  // held for every call on the control
  korvel::IIPPTZApiEx* control_ = nullptr;
  bool holding_ = false;
  PtzStep held_;
  std::string heldBy_;

  mutable std::mutex listMutex_;  // the copy the page is shown
  bool present_ = false;
  std::vector<std::string> presets_;
  std::string current_;  // empty: none
  std::string heldAction_;
};
