// The reference host's digital I/O: the driver's I/O object started with a
// callback that prints every input's first reading, every change and every
// I/O error with a time stamp, and the relays set that the command line
// asks for (nothing else is written). The driver tells every input once
// after a start and after each I/O error, when its state is known again:
// those are first readings, not changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "DigitalIO.h"
#include "HostOptions.h"

class IoWatch final : public korvel::ipcapture::ICaptureIOCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(IoWatch)
  // Stops the I/O object if this started it.
  virtual ~IoWatch();

  // Starts `io` with this object as its callback, then sends every
  // --set-output command. False, with a message, when there is no I/O object
  // or it did not start.
  bool Start(korvel::ipcapture::ICaptureIOApi* io, const HostOptions& options);
  void Stop();

  // Called on the driver's I/O threads.
  void OnInputChanged(uint32_t index, int32_t state) override;
  void OnIOError() override;

  uint64_t InputChanges() const { return inputChanges_.load(); }
  uint64_t FirstReadings() const { return firstReadings_.load(); }
  uint64_t Errors() const { return errors_.load(); }

private:
  void Say(const std::string& line);

  korvel::ipcapture::ICaptureIOApi* io_ = nullptr;
  FILE* out_ = stdout;  // standard error when standard output carries JSON
  std::mutex outputLock_;
  std::atomic<uint64_t> inputChanges_{0};
  std::atomic<uint64_t> firstReadings_{0};
  std::mutex knownLock_;
  std::set<uint32_t> known_;  // inputs read since the start or the last I/O error
  std::atomic<uint64_t> errors_{0};
};

// The local time of day to the millisecond: "14:03:07.250".
std::string TimeStamp();
// What a state means, as the driver reports and takes it.
const char* StateName(int32_t state);

// --watch-inputs: runs `watch` on `io` for the run's time (or until
// `interrupted`), then prints what came. Returns the exit status: 0 when the
// I/O object ran, 1 when there was none or it did not start.
int WatchInputs(korvel::ipcapture::ICaptureIOApi* io, const HostOptions& options,
                const std::atomic<bool>& interrupted);
