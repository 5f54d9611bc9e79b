/*
 * Prints digital input readings and errors as the I/O object reports them, and counts them for a
 * closing line. Start registers the watch as the callback, starts the object and then sends the
 * requested output states. The callbacks share the set of inputs already read, which separates a
 * first reading from a change, and print through Say. WatchInputs keeps this going until the time
 * is up or the interrupt flag is set.
 */
#include "IoWatch.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/Clock.h"
#include "platform/Console.h"

IoWatch::~IoWatch() { Stop(); }

bool IoWatch::Start(korvel::ipcapture::ICaptureIOApi* io, const HostOptions& options) {
  // Chosen before the I/O object starts, because its threads print through out_ as soon as
  // callbacks arrive.
  out_ = options.json ? stderr : stdout;
  if (io == nullptr) {
    std::fprintf(stderr,
                 "the driver has no digital I/O object: the camera has no inputs or outputs "
                 "(give --inputs and --outputs when the capability query does not run)\n");
    return false;
  }
  if (!io->SetCallback(this) || !io->Start()) {
    std::fprintf(stderr, "the driver's digital I/O did not start\n");
    // io_ is still null here, so Stop() would do nothing; the object is stopped directly.
    io->Stop();
    return false;
  }
  io_ = io;
  Say("digital I/O started: inputs " + std::to_string(io->GetInputCount()) + ", outputs " +
      std::to_string(io->GetOutputCount()));
  for (const OutputRequest& request : options.outputRequests) {
    const bool queued = io->SetOutput(request.index, request.state);
    Say("output " + std::to_string(request.index) + " set to " + std::to_string(request.state) +
        " (" + StateName(request.state) + "): " + (queued ? "queued" : "refused"));
  }
  return true;
}

void IoWatch::Stop() {
  if (io_ != nullptr) {
    io_->Stop();
    io_ = nullptr;
  }
}

void IoWatch::OnInputChanged(uint32_t index, int32_t state) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(knownLock_);
    // insert reports true only for an index not yet in the set, so one input read twice gives one
    // first reading and one change.
    first = known_.insert(index).second;
  }
  ++(first ? firstReadings_ : inputChanges_);
  Say("input " + std::to_string(index) + " is " + std::to_string(state) + " (" + StateName(state) +
      ")" + (first ? ": first reading" : ""));
}

void IoWatch::OnIOError() {
  {
    std::lock_guard<std::mutex> lock(knownLock_);
    // Forgetting the inputs makes the next reading of each count as a first reading again.
    known_.clear();
  }
  ++errors_;
  Say("I/O error: the camera's digital I/O could not be read or written");
}

void IoWatch::Say(const std::string& line) {
  // On a terminal the progress line of a stream is cleared first; it is
  // drawn again.
  const bool terminal = platform::IsTerminal(out_);
  // Keeps lines from different threads whole.
  std::lock_guard<std::mutex> lock(outputLock_);
  std::fprintf(out_, "%s%s %s\n", terminal ? "\r\033[K" : "", TimeStamp().c_str(), line.c_str());
  std::fflush(out_);
}

std::string TimeStamp() {
  const platform::LocalTimeOfDay now = platform::CurrentLocalTimeOfDay();
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", now.hour, now.minute, now.second,
                now.millisecond);
  return text;
}

const char* StateName(int32_t state) {
  if (state == 0) return "not known";
  return state == 1 ? "off, the camera's 0" : "on, the camera's 1";
}

int WatchInputs(korvel::ipcapture::ICaptureIOApi* io, const HostOptions& options,
                const std::atomic<bool>& interrupted) {
  IoWatch watch;
  if (!watch.Start(io, options)) {
    return 1;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
  // Sleeping in steps of 100 ms bounds how long an interrupt goes unnoticed.
  while (!interrupted.load() && (options.seconds == 0 || std::chrono::steady_clock::now() < end)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  watch.Stop();
  std::printf("watch: %llu input changes, %llu first readings, %llu I/O errors\n",
              static_cast<unsigned long long>(watch.InputChanges()),
              static_cast<unsigned long long>(watch.FirstReadings()),
              static_cast<unsigned long long>(watch.Errors()));
  return 0;
}
