// The reference host's PTZ mode: opens a driver, takes the PTZ control of
// channel 0 and runs the steps of the command line on it, printing each call
// and its result code with the code's meaning.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "Exports.h"
#include "HostSettings.h"
#include "Ptz.h"
#include "PtzOptions.h"

// The meaning of a PTZ result code.
const char* PtzResultMeaning(int32_t code);

// The call that starts a movement, zoom, focus or iris step (StopMove for
// the others), and the one that ends it; `call` says what was called, as
// "StartMove(1 right, 8)". The result code of the call.
int32_t StartPtzStep(korvel::IIPPTZApiEx& control, const PtzStep& step, std::string& call);
int32_t FinishPtzStep(korvel::IIPPTZApiEx& control, const PtzStep& step, std::string& call);

// Exit status (ExitCodes.h): kExitDone when every step gave 1, kExitFailed
// when the driver or the control could not be had, kExitPtzStep when a step
// gave another code. `verbose` shows the driver's trace. `interrupted` cuts the
// waits of --for short.
int RunPtzSteps(CreateIPCaptureFunction create, DeleteIPCaptureFunction destroy,
                HostSettings& settings, const std::vector<PtzStep>& steps, bool verbose,
                const std::atomic<bool>& interrupted);
