// Reference host: loads the capture driver with dlopen, asks a camera what it
// offers, opens a driver on it and streams for a while into a folder of
// picture files, with progress lines and a summary at the end; or, in PTZ
// mode, moves the camera and keeps its presets.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "CapabilityReport.h"
#include "DebugLog.h"
#include "FrameStore.h"
#include "HostOptions.h"
#include "HostSettings.h"
#include "IOWatch.h"
#include "NewOristra.h"
#include "ProgressMeter.h"
#include "PtzSession.h"
#include "StreamObjects.h"

namespace {

using namespace korvel::ipcapture;

enum ExitStatus { kPictures = 0, kFailed = 1, kNoPicture = 2, kNotWritten = 3, kBadOptions = 64 };

// Milliseconds the capability query may take: its reading runs a few HTTP
// requests, each bounded by the driver's 5 s time-out.
constexpr uint32_t kQueryLimitMs = 30000;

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

  DriverLibrary() = default;
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;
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

// Waits for the query's answer, cut short by SIGINT or SIGTERM.
bool WaitForAnswer(CapabilityReport& report) {
  for (uint32_t waited = 0; waited < kQueryLimitMs && !g_interrupted; waited += 200) {
    if (report.Wait(200)) return true;
  }
  return false;
}

// Runs the capability query and prints its answer. The settings it
// describes become the driver's numbered parameters, except those the
// command line fixed (the group when --group was given; the standard).
bool QueryCamera(DriverLibrary& library, HostOptions& options, HostSettings& settings) {
  CapabilityReport report;
  if (library.initQuery(&report, options.ntsc ? 1 : 0) != 1) {
    std::fprintf(stderr, "capability query: already in use\n");
    return false;
  }
  bool answered = false;
  if (library.startQuery(options.address.c_str(), options.port, options.user.c_str(),
                         options.password.c_str(), &report) == 1) {
    answered = WaitForAnswer(report);
  }
  library.terminateQuery();
  library.uninitQuery();
  if (!report.Succeeded()) {
    const std::string failure = report.FailureText();
    std::fprintf(stderr, "capability query of %s:%u failed: %s\n", options.address.c_str(),
                 options.port,
                 !failure.empty() ? failure.c_str()
                 : g_interrupted  ? "interrupted"
                 : answered       ? "no reason given"
                                  : "no answer in time");
    return false;
  }
  report.Print();
  for (const auto& setting : report.DescribedSettings()) {
    const uint32_t index = setting.first;
    if (index == HostSettings::kVideoStandard) continue;
    if (index == HostSettings::kCameraGroup && options.groupGiven) {
      if (setting.second != std::to_string(options.group)) {
        std::printf("note: the camera describes itself as group %s; --group %u as asked\n",
                    setting.second.c_str(), options.group);
      }
      continue;
    }
    settings.SetParameter(static_cast<int32_t>(index), setting.second);
  }
  if (!options.groupGiven) {
    options.group = settings.Group();
  }
  if (options.inputs < 0) options.inputs = static_cast<int>(report.Capability(2));
  if (options.outputs < 0) options.outputs = static_cast<int>(report.Capability(3));
  return true;
}

bool MakeFolder(const std::string& path) {
  // Each missing parent first, as mkdir -p does.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "cannot make the folder %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      access(path.c_str(), W_OK) != 0) {
    std::fprintf(stderr, "%s is no folder this program may write into\n", path.c_str());
    return false;
  }
  return true;
}

// Prints progress until the time is up or a signal came: on a terminal one
// line that is rewritten every second, elsewhere a line every 5 s.
void WatchStreams(const HostOptions& options, ProgressMeter& meter) {
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  const auto interval = std::chrono::seconds(terminal ? 1 : 5);
  const auto started = std::chrono::steady_clock::now();
  const auto end = started + std::chrono::seconds(options.seconds);
  auto nextLine = started + interval;
  while (!g_interrupted) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto now = std::chrono::steady_clock::now();
    if (options.seconds > 0 && now >= end) break;
    if (now < nextLine) continue;
    nextLine += interval;
    if (options.quiet) continue;
    if (terminal) {
      std::printf("\r\033[K%s", meter.Line().c_str());
    } else {
      std::printf("%s\n", meter.Line().c_str());
    }
    std::fflush(stdout);
  }
  if (terminal && !options.quiet) std::printf("\n");
}

int Stream(DriverLibrary& library, const HostOptions& options, HostSettings& settings) {
  DebugLog log;
  FrameStore store(options.output);
  IIPCaptureDriverEx3* driver = library.create();
  if (driver == nullptr) {
    std::fprintf(stderr, "the library made no driver\n");
    return kFailed;
  }
  std::vector<std::unique_ptr<StreamCallback>> callbacks;
  std::vector<std::unique_ptr<StreamSettings>> streamSettings;
  int result = kFailed;
  if (!driver->Open(&log, &store, &settings) || driver->GetVideoCaptureEx() == nullptr) {
    std::fprintf(stderr, "the driver did not open (group %u)\n", options.group);
  } else if (options.watchInputs) {
    result = WatchInputs(driver->GetIOApi(), options, g_interrupted);
  } else {
    IIPVideoCaptureEx* capture = driver->GetVideoCaptureEx();
    uint32_t started = 0;
    for (uint32_t index = 0; index < options.streams; ++index) {
      callbacks.push_back(std::make_unique<StreamCallback>(index));
      streamSettings.push_back(std::make_unique<StreamSettings>(
          options.width, options.height, options.framePeriodMs, options.quality));
      if (capture->StartStream(index, callbacks.back().get(), streamSettings.back().get())) {
        ++started;
      } else {
        std::fprintf(stderr, "stream %u did not start\n", index);
      }
    }
    if (started > 0) {
      IOWatch io;
      if (!options.outputRequests.empty()) io.Start(driver->GetIOApi(), options);
      ProgressMeter meter(options, store, callbacks);
      WatchStreams(options, meter);
      meter.EndOfRun();
      io.Stop();
      for (uint32_t index = 0; index < options.streams; ++index) {
        capture->StopStream(index);
      }
      store.Finish();
      std::printf("%s", meter.Summary().c_str());
      const FrameCounts counts = store.Counts();
      result = counts.pictures > 0 ? kPictures : kNoPicture;
      if (!options.output.empty()) {
        std::printf("  %llu picture%s written to %s\n",
                    static_cast<unsigned long long>(counts.written), counts.written == 1 ? "" : "s",
                    options.output.c_str());
      }
      if (counts.writeFailures > 0) {
        std::fprintf(stderr, "%llu pictures could not be written: %s\n",
                     static_cast<unsigned long long>(counts.writeFailures),
                     counts.writeError.c_str());
        result = kNotWritten;
      }
    }
  }
  driver->Close();
  library.destroy(driver);
  store.Finish();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions options;
  switch (ParseHostOptions(argc, argv, options)) {
    case HostParse::Help:
      return kPictures;
    case HostParse::Error:
      return kBadOptions;
    case HostParse::Run:
      break;
  }
  // Whole lines at once also into a pipe, so that they keep their order
  // with the driver's messages on standard error.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!options.output.empty() && !MakeFolder(options.output)) {
    return kFailed;
  }
  DriverLibrary library;
  if (!library.Load(LibraryToLoad(options))) {
    return kFailed;
  }
  HostSettings settings(options);
  if (options.query && !QueryCamera(library, options, settings)) {
    return kFailed;
  }
  if (!options.ptz.empty()) {
    return RunPtzSteps(library.create, library.destroy, settings, options.ptz, g_interrupted);
  }
  return Stream(library, options, settings);
}
