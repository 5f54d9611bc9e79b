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

// Exit status: 0 when every step gave 1, 1 when the driver or the control
// could not be had, 4 when a step gave another code. `interrupted` cuts the
// waits of --for short.
int RunPtzSteps(CreateIPCaptureFunction create, DeleteIPCaptureFunction destroy,
                HostSettings& settings, const std::vector<PtzStep>& steps,
                const std::atomic<bool>& interrupted);
