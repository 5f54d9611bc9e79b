// Reference host: loads the capture driver with dlopen, asks a camera what it
// offers, opens a driver on it and streams for a while into a folder of
// picture files, with progress lines, a summary and a contact sheet at the
// end; or takes one snapshot; or watches the digital inputs; or, in PTZ
// mode, moves the camera and keeps its presets. When the camera cannot be
// asked or streamed, it finds out why and ends with the exit status of the
// cause (ExitCodes.h).
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "CapabilityReport.h"
#include "ContactSheet.h"
#include "DebugLog.h"
#include "Diagnosis.h"
#include "DriverLibrary.h"
#include "ExitCodes.h"
#include "FrameStore.h"
#include "HostOptions.h"
#include "HostSettings.h"
#include "IOWatch.h"
#include "JsonWriter.h"
#include "NewOristra.h"
#include "ProgressMeter.h"
#include "ProjectInfo.h"
#include "PtzSession.h"
#include "StreamObjects.h"
#include "platform/Console.h"
#include "platform/File.h"
#include "platform/SystemInfo.h"

namespace {

using namespace korvel::ipcapture;

// Milliseconds the capability query may take: its reading runs a few HTTP
// requests, each bounded by the driver's 5 s time-out.
constexpr uint32_t kQueryLimitMs = 30000;

std::atomic<bool> g_interrupted{false};

void OnSignal(int) { g_interrupted = true; }

// What the run found out, for the JSON report.
struct RunRecord {
  std::unique_ptr<CapabilityReport> capabilities;  // when the query answered
  std::string pictureFolder;
  std::string contactSheet;
  std::string snapshot;
  Diagnosis diagnosis;
  std::string summaryJson;  // the stream summary, when a stream ran
};

// Prints the diagnosis line and gives its exit status.
int Diagnosed(const Diagnosis& diagnosis, const char* step, RunRecord& record) {
  record.diagnosis = diagnosis;
  std::fprintf(stderr, "%s: %s\n", step, diagnosis.line.c_str());
  return diagnosis.exitCode;
}

// Waits for the query's answer, cut short by SIGINT or SIGTERM.
bool WaitForAnswer(CapabilityReport& report) {
  for (uint32_t waited = 0; waited < kQueryLimitMs && !g_interrupted; waited += 200) {
    if (report.Wait(200)) return true;
  }
  return false;
}

// Runs the capability query and prints its answer. The settings it
// describes become the driver's numbered parameters, except those the
// command line fixed (the time-out; the group when --group was given; the
// standard). Returns kExitDone or the diagnosed exit status.
int QueryCamera(DriverLibrary& library, HostOptions& options, HostSettings& settings,
                RunRecord& record) {
  auto report = std::make_unique<CapabilityReport>();
  if (library.initQuery(report.get(), options.ntsc ? 1 : 0) != 1) {
    std::fprintf(stderr, "capability query: already in use\n");
    return kExitFailed;
  }
  if (library.startQuery(options.address.c_str(), options.port, options.user.c_str(),
                         options.password.c_str(), report.get()) == 1) {
    WaitForAnswer(*report);
  }
  library.terminateQuery();
  library.uninitQuery();
  if (!report->Succeeded()) {
    if (g_interrupted) {
      std::fprintf(stderr, "capability query of %s:%u: interrupted\n", options.address.c_str(),
                   options.port);
      return kExitFailed;
    }
    uint32_t code = 0;
    std::string text;
    report->Failed(code, text);
    return Diagnosed(Diagnoser(options.Access()).QueryFailed(code, text), "cannot ask the camera", record);
  }
  if (!options.json) report->Print();
  for (const auto& setting : report->DescribedSettings()) {
    const int32_t index = static_cast<int32_t>(setting.first);
    if (index == kParameterVideoStandard || index == kParameterNetworkTimeout) continue;
    if (index == kParameterCameraGroup && options.groupGiven) {
      if (setting.second != std::to_string(options.group)) {
        std::fprintf(options.json ? stderr : stdout,
                     "note: the camera describes itself as group %s; --group %u as asked\n",
                     setting.second.c_str(), options.group);
      }
      continue;
    }
    settings.SetParameter(index, setting.second);
  }
  if (!options.groupGiven) {
    options.group = settings.Group();
  }
  if (options.inputs < 0) options.inputs = static_cast<int>(report->Capability(kCapabilityInputs));
  if (options.outputs < 0) {
    options.outputs = static_cast<int>(report->Capability(kCapabilityOutputs));
  }
  record.capabilities = std::move(report);
  return kExitDone;
}

bool MakeFolder(const std::string& path) {
  // Each missing parent too, as mkdir -p does.
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error && !std::filesystem::exists(path)) {
    std::fprintf(stderr, "cannot make the folder %s: %s\n", path.c_str(), error.message().c_str());
    return false;
  }
  if (!platform::IsWritableFolder(path)) {
    std::fprintf(stderr, "%s is no folder this program may write into\n", path.c_str());
    return false;
  }
  return true;
}

// Prints progress until the time is up, a signal came or (with a
// snapshot) the first whole picture is in: on a terminal one line that is
// rewritten every second, elsewhere a line every 5 s.
void WatchStreams(const HostOptions& options, ProgressMeter& meter, FrameStore& store) {
  const bool terminal = platform::IsTerminal(stdout);
  const bool progress = !options.quiet && !options.json && options.snapshot.empty();
  const auto interval = std::chrono::seconds(terminal ? 1 : 5);
  const auto started = std::chrono::steady_clock::now();
  const auto end = started + std::chrono::seconds(options.seconds);
  auto nextLine = started + interval;
  while (!g_interrupted) {
    if (!options.snapshot.empty()) {
      if (store.WaitForSnapshot(std::chrono::milliseconds(100))) break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto now = std::chrono::steady_clock::now();
    if (options.seconds > 0 && now >= end) break;
    if (now < nextLine) continue;
    nextLine += interval;
    if (!progress) continue;
    if (terminal) {
      std::printf("\r\033[K%s", meter.Line().c_str());
    } else {
      std::printf("%s\n", meter.Line().c_str());
    }
    std::fflush(stdout);
  }
  if (terminal && progress) std::printf("\n");
}

// Writes the first whole picture to the --snapshot file.
int WriteSnapshot(const HostOptions& options, FrameStore& store, RunRecord& record) {
  uint32_t code = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  const std::vector<uint8_t> picture = store.Snapshot(code, width, height);
  FILE* file = std::fopen(options.snapshot.c_str(), "wb");
  bool written =
      file != nullptr && std::fwrite(picture.data(), 1, picture.size(), file) == picture.size();
  const int writeErrno = errno;
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "cannot write the snapshot %s: %s\n", options.snapshot.c_str(),
                 std::strerror(file == nullptr ? writeErrno : errno));
    return kExitNotWritten;
  }
  record.snapshot = options.snapshot;
  std::fprintf(options.json ? stderr : stdout, "snapshot: %s (%s %ux%u, %zu bytes)\n",
               options.snapshot.c_str(), code == kFourCCJpeg ? "Motion JPEG" : "MPEG-4 key picture",
               width, height, picture.size());
  return kExitDone;
}

// Writes the contact sheet, when one is wanted and pictures came for it.
int WriteContactSheet(const HostOptions& options, ContactSheet* sheet, RunRecord& record) {
  FILE* const out = options.json ? stderr : stdout;
  const std::string path =
      options.snapshot.empty() ? options.ContactSheetPath() : options.contactSheet;
  if (path.empty()) return kExitDone;
  if (sheet == nullptr) {
    std::fprintf(out, "no contact sheet: this host decodes Motion JPEG pictures only\n");
    return kExitDone;
  }
  const size_t pictures = sheet->Pictures();
  if (pictures == 0) return kExitDone;
  std::string error;
  if (!sheet->Write(path, error)) {
    std::fprintf(stderr, "cannot write the contact sheet: %s\n", error.c_str());
    return kExitNotWritten;
  }
  unsigned width = 0;
  unsigned height = 0;
  sheet->Size(width, height);
  record.contactSheet = path;
  std::fprintf(out, "contact sheet: %s (%zu pictures, %ux%u)\n", path.c_str(), pictures, width,
               height);
  return kExitDone;
}

// Starts the streams, watches them, stops them; the exit status.
int StreamAndReport(IIPCaptureDriverEx3& driver, const HostOptions& options, FrameStore& store,
                    DebugLog& log, RunRecord& record) {
  IIPVideoCaptureEx* capture = driver.GetVideoCaptureEx();
  std::unique_ptr<ContactSheet> sheet;
  const bool wantSheet =
      !(options.snapshot.empty() ? options.ContactSheetPath() : options.contactSheet).empty();
  if (wantSheet && options.videoFormat == kVideoFormatMotionJpeg) {
    sheet = std::make_unique<ContactSheet>(options.streams);
    store.SetContactSheet(sheet.get());
  }
  if (!options.snapshot.empty()) store.WantSnapshot();
  std::vector<std::unique_ptr<StreamCallback>> callbacks;
  std::vector<std::unique_ptr<StreamSettings>> streamSettings;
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
  if (started == 0) return kExitFailed;
  IOWatch io;
  if (!options.outputRequests.empty()) io.Start(driver.GetIOApi(), options);
  ProgressMeter meter(options, store, callbacks, log);
  WatchStreams(options, meter, store);
  meter.EndOfRun();
  io.Stop();
  for (uint32_t index = 0; index < options.streams; ++index) {
    capture->StopStream(index);
  }
  store.Finish();
  store.SetContactSheet(nullptr);
  if (options.json) {
    JsonWriter json;
    meter.WriteJson(json);
    record.summaryJson = json.Result();
  } else {
    std::printf("%s", meter.Summary().c_str());
  }
  const FrameCounts counts = store.Counts();
  int result = counts.pictures > 0 ? kExitDone : kExitNoPicture;
  if (!options.output.empty()) {
    record.pictureFolder = options.output;
    std::fprintf(options.json ? stderr : stdout, "  %llu picture%s written to %s\n",
                 static_cast<unsigned long long>(counts.written), counts.written == 1 ? "" : "s",
                 options.output.c_str());
  }
  if (counts.writeFailures > 0) {
    std::fprintf(stderr, "%llu pictures could not be written: %s\n",
                 static_cast<unsigned long long>(counts.writeFailures), counts.writeError.c_str());
    result = kExitNotWritten;
  }
  if (result == kExitDone && !options.snapshot.empty())
    result = WriteSnapshot(options, store, record);
  if (result == kExitDone) result = WriteContactSheet(options, sheet.get(), record);
  if (counts.pictures == 0 && !g_interrupted) {
    result = Diagnosed(Diagnoser(options.Access()).NoPicture(options.group, log.Figures(0)), "no picture", record);
  }
  return result;
}

int Stream(DriverLibrary& library, const HostOptions& options, HostSettings& settings,
           RunRecord& record) {
  DebugLog log(options.verbose);
  FrameStore store(options.output);
  IIPCaptureDriverEx3* driver = library.create();
  if (driver == nullptr) {
    std::fprintf(stderr, "the library made no driver\n");
    return kExitFailed;
  }
  int result = kExitFailed;
  if (!driver->Open(&log, &store, &settings) || driver->GetVideoCaptureEx() == nullptr) {
    std::fprintf(stderr, "the driver did not open (group %u)\n", options.group);
  } else if (options.watchInputs) {
    result = WatchInputs(driver->GetIOApi(), options, g_interrupted);
  } else {
    result = StreamAndReport(*driver, options, store, log, record);
  }
  driver->Close();
  library.destroy(driver);
  store.Finish();
  return result;
}

void PrintJson(const HostOptions& options, const DriverLibrary& library, RunRecord& record,
               int exitCode) {
  JsonWriter json;
  json.BeginObject();
  json.Key("program").Text("neworistra-host");
  json.Key("version").Text(projectinfo::kVersion);
  json.Key("library").Text(library.Loaded());
  json.Key("address").Text(options.address);
  json.Key("port").Number(static_cast<uint64_t>(options.port));
  json.Key("group").Number(static_cast<uint64_t>(options.group));
  json.Key("format").Text(options.videoFormat == kVideoFormatMpeg4 ? "mpeg4" : "mjpeg");
  json.Key("capabilities");
  if (record.capabilities) {
    record.capabilities->WriteJson(json);
  } else {
    json.Null();
  }
  const auto textOrNull = [&json](const char* key, const std::string& value) {
    json.Key(key);
    if (value.empty()) {
      json.Null();
    } else {
      json.Text(value);
    }
  };
  textOrNull("pictureFolder", record.pictureFolder);
  textOrNull("snapshot", record.snapshot);
  textOrNull("contactSheet", record.contactSheet);
  json.Key("diagnosis");
  if (record.diagnosis.found) {
    json.BeginObject();
    json.Key("cause").Text(record.diagnosis.cause);
    json.Key("exitCode").Number(static_cast<uint64_t>(record.diagnosis.exitCode));
    json.Key("text").Text(record.diagnosis.line);
    json.EndObject();
  } else {
    json.Null();
  }
  json.Key("exitCode").Number(static_cast<uint64_t>(exitCode));
  json.Key("summary");
  if (record.summaryJson.empty()) {
    json.Null();
  } else {
    json.Raw(record.summaryJson);
  }
  json.EndObject();
  std::printf("%s\n", json.Result().c_str());
}

int Run(HostOptions& options, DriverLibrary& library, RunRecord& record) {
  if (!options.output.empty() && !MakeFolder(options.output)) {
    return kExitFailed;
  }
  // The host reads the stream's steps and figures from the driver's trace,
  // and shows it with --verbose: it asks for it before the library loads.
  platform::SetEnvironmentValue("NEWORISTRA_TRACE", "1");
  if (!library.Load(options.library)) {
    return kExitFailed;
  }
  HostSettings settings(options);
  if (options.query) {
    const int queried = QueryCamera(library, options, settings, record);
    if (queried != kExitDone) return queried;
  }
  if (!options.ptz.empty()) {
    return RunPtzSteps(library.create, library.destroy, settings, options.ptz, options.verbose,
                       g_interrupted);
  }
  return Stream(library, options, settings, record);
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions options;
  switch (ParseHostOptions(argc, argv, options)) {
    case HostParse::Help:
      return kExitDone;
    case HostParse::Error:
      return kExitBadOptions;
    case HostParse::Run:
      break;
  }
  // Whole lines at once also into a pipe, so that they keep their order
  // with the driver's messages on standard error.
  platform::WriteLinesAtOnce(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  DriverLibrary library;
  RunRecord record;
  const int result = Run(options, library, record);
  if (options.json) PrintJson(options, library, record, result);
  return result;
}
