/*
 * Turns the page's button and preset commands into calls on one PTZ control and keeps a copy of
 * the results for the page. Two mutexes split the work: controlMutex_ is held through every driver
 * call, which may be slow, and listMutex_ only while the copy is swapped or written as JSON.
 * ReadPresets takes the second while its caller holds the first, so code here must not take them
 * the other way round. Press notes who holds which button, and Release or ViewerLeft ends it
 * through Finish.
 */
#include "PtzPanel.h"

#include "PtzSession.h"

namespace {

// Long enough for any name the page may send (requests are bounded far
// below the driver's own limits).
constexpr uint32_t kNameBufferSize = 1024;

// The pad's buttons are the reference host's PTZ actions.
bool ReadAction(const std::string& action, int32_t speed, PtzStep& step) {
  // Tries the action with its speed first, as in "right:8", and then bare, which is how focus and
  // iris get through. "stop" goes straight to the bare form. What the first try may have left in
  // the list is cleared, so that back() is the step of the try that was taken.
  std::vector<PtzStep> steps;
  std::string problem;
  if (action == "stop" || ParsePtzOption("--ptz", action + ":" + std::to_string(speed), steps,
                                         problem) != PtzParse::Taken) {
    // Focus and iris take no speed.
    steps.clear();
    if (ParsePtzOption("--ptz", action, steps, problem) != PtzParse::Taken) return false;
  }
  step = steps.back();
  return true;
}

}  // namespace

void PtzPanel::Attach(korvel::IIPPTZApiEx* control) {
  {
    std::lock_guard<std::mutex> lock(controlMutex_);
    control_ = control;
    holding_ = false;
    ReadPresets();
  }
  changes_.Bump();
}

korvel::IIPPTZApiEx* PtzPanel::Detach() {
  korvel::IIPPTZApiEx* control = nullptr;
  {
    std::lock_guard<std::mutex> lock(controlMutex_);
    control = control_;
  }
  // Attach takes the same non-recursive mutex, so it has to be free again by now.
  Attach(nullptr);
  return control;
}

PtzOutcome PtzPanel::Press(const std::string& action, int32_t speed, const std::string& viewer) {
  PtzOutcome outcome;
  PtzStep step;
  if (!ReadAction(action, speed, step)) return outcome;
  outcome.known = true;
  {
    std::lock_guard<std::mutex> lock(controlMutex_);
    if (control_ == nullptr) return outcome;
    outcome.code = StartPtzStep(*control_, step, outcome.call);
    // A stop, or a start the driver refused, leaves nothing for ViewerLeft to end.
    holding_ = outcome.code == korvel::PTZ_OK && step.kind != PtzStep::Kind::Stop;
    held_ = step;
    heldBy_ = viewer;
    ReadPresets();
  }
  changes_.Bump();
  return outcome;
}

PtzOutcome PtzPanel::Release(const std::string& action) {
  PtzStep step;
  // A release carries no speed; 1 is filled in so that the action parses, as "right:1".
  if (!ReadAction(action, 1, step)) return PtzOutcome();
  std::lock_guard<std::mutex> lock(controlMutex_);
  return Finish(step);
}

void PtzPanel::ViewerLeft(const std::string& viewer) {
  std::lock_guard<std::mutex> lock(controlMutex_);
  if (holding_ && heldBy_ == viewer) Finish(held_);
}

PtzOutcome PtzPanel::Finish(const PtzStep& step) {
  PtzOutcome outcome;
  outcome.known = true;
  if (control_ == nullptr) return outcome;
  outcome.code = FinishPtzStep(*control_, step, outcome.call);
  holding_ = false;
  ReadPresets();
  changes_.Bump();
  return outcome;
}

PtzOutcome PtzPanel::Preset(const std::string& action, const std::string& name,
                            const std::string& to) {
  PtzOutcome outcome;
  outcome.known = action == "store" || action == "recall" || action == "remove" ||
                  (action == "rename" && !to.empty());
  if (!outcome.known) return outcome;
  {
    std::lock_guard<std::mutex> lock(controlMutex_);
    if (control_ == nullptr) return outcome;
    const std::string quoted = "\"" + name + "\"";
    if (action == "store") {
      outcome.call = "AddPreposition(" + quoted + ")";
      outcome.code = control_->AddPreposition(name.c_str());
    } else if (action == "remove") {
      outcome.call = "RemovePreposition(" + quoted + ")";
      outcome.code = control_->RemovePreposition(name.c_str());
    } else {
      // Shared by recall and rename. A rename goes on to store the new name only if the move
      // succeeded, so the new name cannot end up on some other position; otherwise the code of the
      // failed move is returned.
      outcome.call = "GotoPreposition(0, " + quoted + ")";
      outcome.code = control_->GotoPreposition(0, name.c_str());
      if (action == "rename" && outcome.code == korvel::PTZ_OK) {
        outcome.call += ", AddPreposition(\"" + to + "\")";
        outcome.code = control_->AddPreposition(to.c_str());
      }
    }
    ReadPresets();
  }
  changes_.Bump();
  return outcome;
}

void PtzPanel::ReadPresets() {
  std::vector<std::string> presets;
  std::string current;
  if (control_ != nullptr) {
    char name[kNameBufferSize];
    const uint32_t count = control_->GetPrepositionCount();
    for (uint32_t index = 0; index < count; ++index) {
      // A name that cannot be read leaves an empty entry, so the list keeps the driver's order and
      // length.
      presets.push_back(control_->GetPrepositionName(index, name, sizeof name) == korvel::PTZ_OK
                            ? std::string(name)
                            : std::string());
    }
    if (control_->GetCurrentPrepositionName(name, sizeof name) == korvel::PTZ_OK) current = name;
  }
  // Taken only now that the driver has answered, so WriteJson does not wait for the camera.
  std::lock_guard<std::mutex> lock(listMutex_);
  present_ = control_ != nullptr;
  presets_ = std::move(presets);
  current_ = std::move(current);
  // Derived from holding_ and held_, so callers set both before they call ReadPresets.
  heldAction_ = holding_ ? held_.action : std::string();
}

void PtzPanel::WriteJson(JsonWriter& json) const {
  std::lock_guard<std::mutex> lock(listMutex_);
  json.Key("ptz");
  if (!present_) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("presets").BeginArray();
  for (const std::string& name : presets_) json.Text(name);
  json.EndArray();
  json.Key("current");
  if (current_.empty()) {
    json.Null();
  } else {
    json.Text(current_);
  }
  json.Key("held");
  if (heldAction_.empty()) {
    json.Null();
  } else {
    json.Text(heldAction_);
  }
  json.EndObject();
}
