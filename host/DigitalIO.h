// Digital inputs and relay outputs of a camera.
#pragma once

#include <cstdint>

#include "InterfaceLayout.h"

namespace korvel {
namespace ipcapture {

// States of inputs and outputs, as the driver reports and takes them.
constexpr int32_t kIOStateUnknown = 0;  // not known (after an I/O error)
constexpr int32_t kIOStateOff = 1;      // the camera's value 0
constexpr int32_t kIOStateOn = 2;       // the camera's value 1

// The host's I/O callback, called on the driver's digital I/O threads.
class ICaptureIOCallback {
public:
  NEWORISTRA_INTERFACE_SLOT0(ICaptureIOCallback)                   // slot 0
  virtual void OnInputChanged(uint32_t index, int32_t state) = 0;  // slot 1
  virtual void OnIOError() = 0;                                    // slot 2
};

// The driver's digital I/O object (there is one only when the device
// settings give inputs or outputs). Inputs and outputs count from 0.
//   Start      starts polling the inputs (every 2 s) and the output thread;
//              it writes no output: each output's state is unknown until
//              the host sets it. The callback hears every input once after
//              a start and after each I/O error (the first reading), then
//              its changes.
//   SetOutput  queues the state (kIOStateOff, kIOStateOn) for the output
//              and returns at once; written only when it differs from the
//              state last written (the first command always is); a newer
//              command for an output replaces one still waiting. false
//              after Stop. An index the camera lacks is ignored.
//   Stop       ends both threads; waiting commands are dropped.
class ICaptureIOApi {
public:
  NEWORISTRA_INTERFACE_SLOT0(ICaptureIOApi)                    // slot 0
  virtual bool SetCallback(ICaptureIOCallback* callback) = 0;  // slot 1
  virtual bool Start() = 0;                                    // slot 2
  virtual bool Stop() = 0;                                     // slot 3
  virtual uint32_t GetInputCount() = 0;                        // slot 4
  virtual uint32_t GetOutputCount() = 0;                       // slot 5
  virtual bool SetOutput(uint32_t index, int32_t state) = 0;   // slot 6
};

}  // namespace ipcapture
}  // namespace korvel
