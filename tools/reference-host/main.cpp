// Reference host: loads the capture driver with dlopen, asks a camera what it
// offers, opens a driver on it and streams for a while into a folder of
// picture files, with a live progress line and a summary at the end.
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "CapabilityReport.h"
#include "DebugLog.h"
#include "FrameStore.h"
#include "HostOptions.h"
#include "HostSettings.h"
#include "NewOristra.h"
#include "StreamObjects.h"

namespace {

using namespace korvel::ipcapture;

std::atomic<bool> g_interrupted{false};

void OnSignal(int) { g_interrupted = true; }

struct DriverLibrary {
  void* handle = nullptr;
  CreateIPCaptureFunction create = nullptr;
  DeleteIPCaptureFunction destroy = nullptr;
  InitCapabilityQueryFunction initQuery = nullptr;
  StartCapabilityQueryFunction startQuery = nullptr;
  TerminateCapabilityQueryFunction terminateQuery = nullptr;
  UninitCapabilityQueryFunction uninitQuery = nullptr;

  ~DriverLibrary() {
    if (handle != nullptr) dlclose(handle);
  }

  bool Load(const std::string& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
      return false;
    }
    create = reinterpret_cast<CreateIPCaptureFunction>(dlsym(handle, "CreateIPCaptureEx3"));
    destroy = reinterpret_cast<DeleteIPCaptureFunction>(dlsym(handle, "DeleteIPCaptureEx3"));
    initQuery = reinterpret_cast<InitCapabilityQueryFunction>(dlsym(handle, "InitCapabilityQuery"));
    startQuery =
        reinterpret_cast<StartCapabilityQueryFunction>(dlsym(handle, "StartCapabilityQuery"));
    terminateQuery = reinterpret_cast<TerminateCapabilityQueryFunction>(
        dlsym(handle, "TerminateCapabilityQuery"));
    uninitQuery =
        reinterpret_cast<UninitCapabilityQueryFunction>(dlsym(handle, "UninitCapabilityQuery"));
    if (!create || !destroy || !initQuery || !startQuery || !terminateQuery || !uninitQuery) {
      std::fprintf(stderr, "%s lacks the driver's entry points\n", path.c_str());
      return false;
    }
    return true;
  }
};

// Runs the capability query and prints its answer; the MAC address it reads
// becomes the driver's "MAC" setting.
bool QueryCamera(DriverLibrary& library, const HostOptions& options, HostSettings& settings) {
  CapabilityReport report;
  if (library.initQuery(&report, options.ntsc ? 1 : 0) != 1) {
    std::fprintf(stderr, "capability query: already in use\n");
    return false;
  }
  bool answered = false;
  if (library.startQuery(options.address.c_str(), options.port, options.user.c_str(),
                         options.password.c_str(), &report) == 1) {
    answered = report.Wait(30000);
  }
  library.terminateQuery();
  library.uninitQuery();
  if (!answered || !report.Succeeded()) {
    std::fprintf(stderr, "capability query failed: %s\n",
                 answered || !report.FailureText().empty() ? report.FailureText().c_str()
                                                           : "no answer");
    return false;
  }
  report.Print();
  const std::string mac = report.SettingDefault("MAC");
  if (!mac.empty()) {
    settings.SetParameter(9, mac);
  }
  return true;
}

struct Progress {
  uint64_t pictures = 0;
  uint64_t bytes = 0;
};

void PrintProgress(const HostOptions& options, double seconds, const FrameCounts& counts,
                   const Progress& previous, double interval, uint64_t alerts, bool final) {
  const double rate = interval > 0 ? (counts.pictures - previous.pictures) / interval : 0;
  const double kbits = interval > 0 ? (counts.bytes - previous.bytes) * 8.0 / 1000.0 / interval : 0;
  const double expected =
      options.framePeriodMs > 0 ? seconds * 1000.0 / options.framePeriodMs * options.streams : 0;
  const double lost = expected > counts.pictures ? expected - counts.pictures : 0;
  std::printf("%s%6.1fs  pictures %8llu  %6.1f/s  %8.0f kbit/s  lost %6.0f  no-picture %llu  "
              "%ux%u",
              final ? "" : "\r\033[K", seconds, static_cast<unsigned long long>(counts.pictures),
              rate, kbits, lost, static_cast<unsigned long long>(alerts), counts.width,
              counts.height);
  std::fflush(stdout);
}

int Stream(DriverLibrary& library, const HostOptions& options, HostSettings& settings) {
  DebugLog log;
  FrameStore store(options.output);
  IIPCaptureDriverEx3* driver = library.create();
  if (driver == nullptr) {
    std::fprintf(stderr, "no driver\n");
    return 1;
  }
  int result = 0;
  std::vector<std::unique_ptr<StreamCallback>> callbacks;
  std::vector<std::unique_ptr<StreamSettings>> streamSettings;
  if (!driver->Open(&log, &store, &settings) || driver->GetVideoCaptureEx() == nullptr) {
    std::fprintf(stderr, "driver did not open\n");
    result = 1;
  } else {
    IIPVideoCaptureEx* capture = driver->GetVideoCaptureEx();
    for (uint32_t index = 0; index < options.streams; ++index) {
      callbacks.push_back(std::make_unique<StreamCallback>(index));
      streamSettings.push_back(std::make_unique<StreamSettings>(
          options.width, options.height, options.framePeriodMs, options.quality));
      if (!capture->StartStream(index, callbacks.back().get(), streamSettings.back().get())) {
        std::fprintf(stderr, "stream %u did not start\n", index);
      }
    }
    const auto started = std::chrono::steady_clock::now();
    auto last = started;
    Progress previous;
    const auto alerts = [&callbacks] {
      uint64_t total = 0;
      for (const auto& callback : callbacks) total += callback->NoPictureAlerts();
      return total;
    };
    while (!g_interrupted) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const auto now = std::chrono::steady_clock::now();
      const double elapsed = std::chrono::duration<double>(now - started).count();
      const double interval = std::chrono::duration<double>(now - last).count();
      if (interval >= 1.0 || elapsed >= options.seconds) {
        const FrameCounts counts = store.Counts();
        if (!options.quiet) PrintProgress(options, elapsed, counts, previous, interval, alerts(), false);
        previous = {counts.pictures, counts.bytes};
        last = now;
      }
      if (elapsed >= options.seconds) break;
    }
    for (uint32_t index = 0; index < options.streams; ++index) {
      capture->StopStream(index);
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const FrameCounts counts = store.Counts();
    std::printf("\n\nsummary: %llu pictures in %.1f s (%.1f/s), %.0f kbit/s, frames refused %llu, "
                "no-picture alerts %llu\n",
                static_cast<unsigned long long>(counts.pictures), elapsed,
                elapsed > 0 ? counts.pictures / elapsed : 0,
                elapsed > 0 ? counts.bytes * 8.0 / 1000.0 / elapsed : 0,
                static_cast<unsigned long long>(counts.refused),
                static_cast<unsigned long long>(alerts()));
    PrintProgress(options, elapsed, counts, Progress{}, 0, alerts(), true);
    std::printf("\n");
    if (!options.output.empty()) std::printf("pictures written to %s\n", options.output.c_str());
    if (counts.pictures == 0) result = 2;
  }
  driver->Close();
  library.destroy(driver);
  store.Finish();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions options;
  if (!ParseHostOptions(argc, argv, options)) {
    return 64;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!options.output.empty()) {
    mkdir(options.output.c_str(), 0755);
  }
  DriverLibrary library;
  if (!library.Load(options.library)) {
    return 1;
  }
  HostSettings settings(options);
  if (options.query && !QueryCamera(library, options, settings)) {
    return 1;
  }
  return Stream(library, options, settings);
}
