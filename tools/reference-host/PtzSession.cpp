/*
 * Drives a camera's PTZ control through a fixed list of steps and turns the outcomes into one exit
 * status. RunPtzSteps opens the driver and hands the steps one after the other to RunStep, on the
 * calling thread. A preset step is a single direct call there, while the other kinds go through
 * StartPtzStep and, when a duration is set, through Wait and FinishPtzStep. Report prints each of
 * these calls and reduces its code to success or failure. A failed step does not keep the later
 * ones from running, it only changes the exit status.
 */
#include "PtzSession.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "DebugLog.h"
#include "ExitCodes.h"
#include "Frames.h"
#include "NewOristra.h"

namespace {

using korvel::IIPPTZApiEx;
using korvel::ipcapture::IIPCaptureDriverEx3;

constexpr int kAllDone = kExitDone;
constexpr int kNoControl = kExitFailed;
constexpr int kStepFailed = kExitPtzStep;
// Movement commands are queued; closing the driver discards what is still
// queued, so the last ones get this long to go out.
constexpr auto kSettleTime = std::chrono::milliseconds(1000);
constexpr uint32_t kNameBufferSize = 256;

// A frame sink for a driver that streams nothing.
class NoFrames final : public korvel::ipcapture::IIPFrameSink {
public:
  NEWORISTRA_OBJECT_SLOT0(NoFrames)
  korvel::ipcapture::IIPFrame* LendFrame(uint32_t, uint32_t, const char*) override {
    // No stream is started in this mode, so there is no picture to lend a buffer for, and
    // DeliverFrame has nothing to take back.
    return nullptr;
  }
  void DeliverFrame(korvel::ipcapture::IIPFrame*) override {}
};

// Sleeps in slices of 20 ms so that a signal is noticed soon, instead of after the whole duration.
// Each slice lasts at least 20 ms, so 500 ms take at most 25 of them. The steady clock keeps a
// change of the system time from stretching or shortening a movement.
void Wait(std::chrono::milliseconds duration, const std::atomic<bool>& interrupted) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (!interrupted && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The code is an argument, so the call has already returned when its line is printed. Any code but
// PTZ_OK counts as a failure.
bool Report(const std::string& call, int32_t code) {
  std::printf("%s -> %d %s\n", call.c_str(), code, PtzResultMeaning(code));
  return code == korvel::PTZ_OK;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

// The first call of a step, and the one that ends it after --for.
int32_t StartPtzStep(IIPPTZApiEx& control, const PtzStep& step, std::string& call) {
  const std::string speed = std::to_string(step.speed);
  switch (step.kind) {
    case PtzStep::Kind::Move:
      call = "StartMove(" + std::to_string(step.direction) + " " + step.action + ", " + speed + ")";
      return control.StartMove(step.direction, step.speed);
    case PtzStep::Kind::Zoom:
      call = std::string(step.forward ? "ZoomIn(" : "ZoomOut(") + speed + ")";
      return step.forward ? control.ZoomIn(step.speed) : control.ZoomOut(step.speed);
    case PtzStep::Kind::Focus:
      // Focus and iris take 1 to start and 0 to stop, not a speed, so step.speed has no effect on
      // them.
      call = std::string(step.forward ? "FocusNear" : "FocusFar") + "(1)";
      return step.forward ? control.FocusNear(1) : control.FocusFar(1);
    case PtzStep::Kind::Iris:
      call = std::string(step.forward ? "IrisOpen" : "IrisClose") + "(1)";
      return step.forward ? control.IrisOpen(1) : control.IrisClose(1);
    // RunStep handles the preset kinds before it calls this function, so from there only Stop
    // arrives here.
    default:
      call = "StopMove()";
      return control.StopMove();
  }
}

// Movement and zoom share one stop call. Focus and iris are ended by the same function that
// started them, now with 0, so this must get the same step as StartPtzStep, with `forward`
// unchanged.
int32_t FinishPtzStep(IIPPTZApiEx& control, const PtzStep& step, std::string& call) {
  switch (step.kind) {
    case PtzStep::Kind::Focus:
      call = std::string(step.forward ? "FocusNear" : "FocusFar") + "(0)";
      return step.forward ? control.FocusNear(0) : control.FocusFar(0);
    case PtzStep::Kind::Iris:
      call = std::string(step.forward ? "IrisOpen" : "IrisClose") + "(0)";
      return step.forward ? control.IrisOpen(0) : control.IrisClose(0);
    default:
      call = "StopMove()";
      return control.StopMove();
  }
}

namespace {

// Fails when the name of any listed preset cannot be read, but still goes through the rest. An
// empty list is a success.
bool ListPresets(IIPPTZApiEx& control) {
  const uint32_t count = control.GetPrepositionCount();
  std::printf("GetPrepositionCount() -> %u\n", count);
  bool ok = true;
  char name[kNameBufferSize];
  for (uint32_t index = 0; index < count; ++index) {
    const int32_t code = control.GetPrepositionName(index, name, sizeof name);
    if (code == korvel::PTZ_OK) {
      std::printf("  preset %u: %s\n", index, Quoted(name).c_str());
    } else {
      // Report stands left of && so that it runs, and prints, even when an earlier name has
      // already failed.
      ok = Report("  GetPrepositionName(" + std::to_string(index) + ")", code) && ok;
    }
  }
  // Having no current preset is a normal answer: it is printed, but leaves `ok` as it is.
  const int32_t current = control.GetCurrentPrepositionName(name, sizeof name);
  if (current == korvel::PTZ_OK) {
    std::printf("  current preset: %s\n", Quoted(name).c_str());
  } else {
    std::printf("  current preset: none (GetCurrentPrepositionName -> %d %s)\n", current,
                PtzResultMeaning(current));
  }
  return ok;
}

// Tells which steps need no settling time at the end. Stop is not among them, so it counts as a
// movement.
bool IsPresetStep(PtzStep::Kind kind) {
  return kind == PtzStep::Kind::PresetAdd || kind == PtzStep::Kind::PresetGoto ||
         kind == PtzStep::Kind::PresetRemove || kind == PtzStep::Kind::PresetList;
}

// True when each call the step made gave PTZ_OK. The preset kinds return from the switch, so forMs
// plays no part in them.
bool RunStep(IIPPTZApiEx& control, const PtzStep& step, const std::atomic<bool>& interrupted) {
  switch (step.kind) {
    case PtzStep::Kind::PresetAdd:
      return Report("AddPreposition(" + Quoted(step.name) + ")",
                    control.AddPreposition(step.name.c_str()));
    case PtzStep::Kind::PresetGoto:
      return Report("GotoPreposition(0, " + Quoted(step.name) + ")",
                    control.GotoPreposition(0, step.name.c_str()));
    case PtzStep::Kind::PresetRemove:
      return Report("RemovePreposition(" + Quoted(step.name) + ")",
                    control.RemovePreposition(step.name.c_str()));
    case PtzStep::Kind::PresetList:
      return ListPresets(control);
    default:
      break;
  }
  std::string call;
  const int32_t code = StartPtzStep(control, step, call);
  bool ok = Report(call, code);
  // A start that was refused has nothing to end, so neither the wait nor the end call follows.
  // With forMs 0 the next step comes at once and the movement goes on.
  if (step.forMs > 0 && code == korvel::PTZ_OK) {
    Wait(std::chrono::milliseconds(step.forMs), interrupted);
    std::string endCall;
    const int32_t endCode = FinishPtzStep(control, step, endCall);
    char after[48];
    // Prints the duration asked for, not the time measured, with three significant digits: 1500
    // gives " after 1.5 s" and 500 gives " after 0.5 s".
    std::snprintf(after, sizeof after, " after %.3g s", step.forMs / 1000.0);
    ok = Report(endCall + after, endCode) && ok;
  }
  return ok;
}

}  // namespace

// The texts are string literals, so the caller may keep the pointer and must not free it.
const char* PtzResultMeaning(int32_t code) {
  switch (code) {
    case korvel::PTZ_OK:
      return "PTZ_OK: done (a movement or lens command: queued for the camera)";
    case korvel::PTZ_ERR_QUEUE:
      return "PTZ_ERR_QUEUE: the command thread refused the command";
    case korvel::PTZ_ERR_ARGUMENT:
      return "PTZ_ERR_ARGUMENT: an argument is invalid (name, speed or buffer)";
    case korvel::PTZ_ERR_FAILED:
      return "PTZ_ERR_FAILED: not possible now, or the camera or the preset file refused it";
    case korvel::PTZ_ERR_PRESET:
      return "PTZ_ERR_PRESET: no such preset, or the preset command failed";
    case korvel::PTZ_ERR_NO_ROOM:
      return "PTZ_ERR_NO_ROOM: no free preset slot is left";
    default:
      return "unknown code";
  }
}

// `log` and `frames` are declared before the driver is made and live until this function returns,
// so the pointers given to Open stay valid through Close and destroy. `settings` belongs to the
// caller and must last as long.
int RunPtzSteps(CreateIPCaptureFunction create, DeleteIPCaptureFunction destroy,
                HostSettings& settings, const std::vector<PtzStep>& steps, bool verbose,
                const std::atomic<bool>& interrupted) {
  DebugLog log(verbose);
  NoFrames frames;
  IIPCaptureDriverEx3* driver = create();
  if (driver == nullptr) {
    std::fprintf(stderr, "the library made no driver\n");
    return kNoControl;
  }
  // Both failure branches below leave this value as it is; only a run that reached the steps
  // replaces it.
  int result = kNoControl;
  IIPPTZApiEx* control = nullptr;
  if (!driver->Open(&log, &frames, &settings)) {
    std::fprintf(stderr, "the driver did not open\n");
  } else if (driver->GetPTZDriverEx() == nullptr ||
             (control = driver->GetPTZDriverEx()->GetPTZApiEx(0)) == nullptr) {
    std::fprintf(stderr,
                 "no PTZ control for channel 0: PTZ needs a group 1 camera and its MAC "
                 "setting (the preset file is named after it)\n");
  } else {
    std::printf("IsPtzSupported() -> %d\n", control->IsPtzSupported());
    bool ok = true;
    bool moved = false;
    for (const PtzStep& step : steps) {
      if (interrupted) break;
      ok = RunStep(*control, step, interrupted) && ok;
      // Set even when the step failed, since an earlier call of it may have been accepted.
      moved = moved || !IsPresetStep(step.kind);
    }
    if (moved) {
      Wait(kSettleTime, interrupted);
    }
    result = ok ? kAllDone : kStepFailed;
  }
  // Reached after a failed Open too. The driver goes back to the library through `destroy`, the
  // counterpart of `create`, and not through delete.
  driver->Close();
  destroy(driver);
  return result;
}
