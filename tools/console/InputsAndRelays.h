// The page's digital I/O of one camera: the driver's I/O object started with
// this callback, the last state each input reported (a lamp on the page) and
// what each relay was last told from the page. Nothing is written to a relay
// until the page switches it: a relay the page never switched shows "not
// told".
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ChangeSignal.h"
#include "DigitalIO.h"
#include "JsonWriter.h"

class InputsAndRelays final : public korvel::ipcapture::ICaptureIOCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(InputsAndRelays)
  explicit InputsAndRelays(ChangeSignal& changes) : changes_(changes) {}
  // Stops the I/O object if this started it.
  virtual ~InputsAndRelays();

  // Starts `io` with this object as its callback; false when it did not.
  bool Start(korvel::ipcapture::ICaptureIOApi* io);
  void Stop();

  // Tells relay `index` to switch on (state 2) or off (state 1); false when
  // there is no such relay or the driver did not take the command.
  bool SetRelay(uint32_t index, bool on);

  // "inputs": [{"index", "state"}], "relays": [{"index", "told"}] and
  // "ioErrors", as members of the camera's object.
  void WriteJson(JsonWriter& json) const;

  // Called on the driver's I/O threads.
  void OnInputChanged(uint32_t index, int32_t state) override;
  void OnIOError() override;

private:
  ChangeSignal& changes_;
  mutable std::mutex mutex_;
  korvel::ipcapture::ICaptureIOApi* io_ = nullptr;
  std::vector<int32_t> inputs_;  // 0: not known, 1: off, 2: on
  std::vector<int32_t> told_;    // 0: not told
  uint64_t errors_ = 0;
  std::string lastError_;  // the time of the last I/O error
};
