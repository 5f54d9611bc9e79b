// The reference host's PTZ mode: opens a driver, takes the PTZ control of
// channel 0 and runs the steps of the command line on it, printing each call
// and its result code with the code's meaning.
#pragma once

#include <atomic>
#include <vector>

#include "Exports.h"
#include "HostSettings.h"
#include "PtzOptions.h"

// The meaning of a PTZ result code.
const char* PtzResultMeaning(int32_t code);

// Exit status (ExitCodes.h): kExitDone when every step gave 1, kExitFailed
// when the driver or the control could not be had, kExitPtzStep when a step
// gave another code. `verbose` shows the driver's trace. `interrupted` cuts the
// waits of --for short.
int RunPtzSteps(CreateIPCaptureFunction create, DeleteIPCaptureFunction destroy,
                HostSettings& settings, const std::vector<PtzStep>& steps, bool verbose,
                const std::atomic<bool>& interrupted);
