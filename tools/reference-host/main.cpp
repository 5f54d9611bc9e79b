// Reference host: loads the capture driver with dlopen, asks a camera what it
// offers, opens a driver on it and streams for a while into a folder of
// picture files, with each step told as it starts, progress lines, a
// summary and a contact sheet at the end; or takes one snapshot; or records
// a playable file; or watches the digital inputs; or, in PTZ mode, moves
// the camera and keeps its presets. A stream asks the camera for its
// current stream settings unless the command line names others, so that a
// look changes nothing at the site. When the camera cannot be asked or
// streamed, or its pictures stop, it finds out why as soon as the cause is
// certain and ends with the exit status of the cause (ExitCodes.h).
#include <algorithm>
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
#include "CurrentStreamSettings.h"
#include "DebugLog.h"
#include "Diagnosis.h"
#include "DriverLibrary.h"
#include "ExitCodes.h"
#include "FrameStore.h"
#include "HostOptions.h"
#include "HostSettings.h"
#include "IoWatch.h"
#include "JsonWriter.h"
#include "NewOristra.h"
#include "ProgressMeter.h"
#include "ProjectInfo.h"
#include "PtzSession.h"
#include "StreamObjects.h"
#include "StreamWatch.h"
#include "platform/Console.h"
#include "platform/File.h"
#include "platform/SystemInfo.h"
#if defined(NEWORISTRA_HOST_RECORDING)
#include "MatroskaRecording.h"
#endif

namespace {

using namespace korvel::ipcapture;
using Clock = std::chrono::steady_clock;

// The version of the JSON report's layout (report.schema.json): a new
// version only when a field changes its meaning or goes.
constexpr uint64_t kReportVersion = 1;

// How long the host waits for the capability query's answer: its reading
// runs a few HTTP requests of the library's own (each bounded by 5 s), and
// the host waits for as many of its own time-outs, between 5 s and 30 s. The
// camera has answered the host's own request within --timeout before.
uint32_t QueryLimitMs(uint32_t timeoutMs) {
  return std::min<uint32_t>(30000, std::max<uint32_t>(5000, 8 * timeoutMs));
}

std::atomic<bool> g_interrupted{false};

void OnSignal(int) { g_interrupted = true; }

// What the run found out, for the JSON report.
struct RunRecord {
  Clock::time_point started = Clock::now();
  std::unique_ptr<CapabilityReport> capabilities;  // when the query answered
  std::string streamSettingsJson;                  // what the stream asked for
  std::string pictureFolder;
  std::string contactSheet;
  std::string snapshot;
  std::string recording;
  Diagnosis diagnosis;
  std::string diagnosisStep;  // what the host was doing: "no picture", ...
  double diagnosisSeconds = 0;
  std::string summaryJson;  // the stream summary, when a stream ran
};

// Where the host's own lines go: standard output, or standard error when
// it carries the JSON report.
FILE* Out(const HostOptions& options) { return options.json ? stderr : stdout; }

// A step as it starts, for a person who waits (not with --quiet).
void Say(const HostOptions& options, const std::string& step) {
  if (options.quiet) return;
  FILE* out = Out(options);
  // On a terminal the progress line is cleared first; it is drawn again.
  std::fprintf(out, "%s%s\n", platform::IsTerminal(out) ? "\r\033[K" : "", step.c_str());
  std::fflush(out);
}

Diagnoser MakeDiagnoser(const HostOptions& options) {
  return Diagnoser(options.Access(), [&options](const std::string& step) { Say(options, step); });
}

// Prints the diagnosis line and gives its exit status.
int Diagnosed(const Diagnosis& diagnosis, const std::string& step, RunRecord& record) {
  record.diagnosis = diagnosis;
  record.diagnosisStep = step;
  record.diagnosisSeconds = std::chrono::duration<double>(Clock::now() - record.started).count();
  std::fprintf(stderr, "%s: %s\n", step.c_str(), diagnosis.line.c_str());
  return diagnosis.exitCode;
}

// Waits for the query's answer, cut short by SIGINT or SIGTERM.
bool WaitForAnswer(CapabilityReport& report, uint32_t limitMs) {
  for (uint32_t waited = 0; waited < limitMs && !g_interrupted; waited += 200) {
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
  // The host's own look first, bounded by --timeout: a camera that does not
  // answer is told as such, without the query's own longer waits.
  const Diagnosis reached = MakeDiagnoser(options).Http();
  if (reached.found) return Diagnosed(reached, "cannot ask the camera", record);
  Say(options,
      "capability query of " + options.address + ":" + std::to_string(options.port) + " ...");
  auto report = std::make_unique<CapabilityReport>();
  if (library.initQuery(report.get(), options.ntsc ? 1 : 0) != 1) {
    std::fprintf(stderr, "capability query: already in use\n");
    return kExitFailed;
  }
  if (library.startQuery(options.address.c_str(), options.port, options.user.c_str(),
                         options.password.c_str(), report.get()) == 1) {
    WaitForAnswer(*report, QueryLimitMs(options.timeoutMs));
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
    return Diagnosed(MakeDiagnoser(options).QueryFailed(code, text), "cannot ask the camera",
                     record);
  }
  if (!options.json) report->Print();
  for (const auto& setting : report->DescribedSettings()) {
    const int32_t index = static_cast<int32_t>(setting.first);
    if (index == kParameterVideoStandard || index == kParameterNetworkTimeout) continue;
    if (index == kParameterCameraGroup && options.groupGiven) {
      if (setting.second != std::to_string(options.group)) {
        std::fprintf(Out(options),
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

void WriteStreamSettingsJson(const HostOptions& options, const StreamSettingsReading* reading,
                             RunRecord& record) {
  JsonWriter json;
  json.BeginObject();
  json.Key("source").Text(reading == nullptr ? "options" : "camera");
  json.Key("format").Text(options.videoFormat == kVideoFormatMpeg4 ? "mpeg4" : "mjpeg");
  json.Key("standard").Text(options.ntsc ? "ntsc" : "pal");
  json.Key("width").Number(static_cast<uint64_t>(options.width));
  json.Key("height").Number(static_cast<uint64_t>(options.height));
  json.Key("framePeriodMs").Number(static_cast<uint64_t>(options.framePeriodMs));
  json.Key("rate");
  if (options.ExpectedRate() > 0) {
    json.Number(options.ExpectedRate());
  } else {
    json.Null();
  }
  json.Key("quality").Number(static_cast<uint64_t>(options.quality));
  json.Key("camera");
  if (reading == nullptr) {
    json.Null();
  } else {
    json.BeginObject();
    json.Key("page").Text(reading->page);
    json.Key("told").Text(reading->settings.Describe());
    json.Key("cameraQuality").Text(reading->settings.cameraQuality);
    json.EndObject();
  }
  json.EndObject();
  record.streamSettingsJson = json.Result();
}

// The stream settings to ask for: each one the command line does not name
// is the camera's current one, read from the camera, so that the stream
// changes nothing at the site. kExitDone, or the diagnosed exit status.
int ChooseStreamSettings(HostOptions& options, HostSettings& settings, RunRecord& record) {
  if (options.AllStreamSettingsGiven()) {
    WriteStreamSettingsJson(options, nullptr, record);
    return kExitDone;
  }
  Say(options, "reading the camera's stream settings (" + options.address + ":" +
                   std::to_string(options.port) + CurrentStreamSettingsPage(options.group) +
                   ") ...");
  const QualityBounds bounds =
      QualityBounds::FromTexts(settings.GetParameter(kParameterMaxQualityJpeg),
                               settings.GetParameter(kParameterMinQualityJpeg),
                               settings.GetParameter(kParameterMaxQualityMpeg),
                               settings.GetParameter(kParameterMinQualityMpeg),
                               settings.GetParameter(kParameterBitrateList));
  const StreamSettingsReading reading =
      ReadCurrentStreamSettings(options.Access(), options.group, bounds);
  std::string missing;
  for (const std::string& setting : reading.missing) {
    const bool given = (setting == "format" && options.formatGiven) ||
                       (setting == "standard" && options.standardGiven) ||
                       (setting == "size" && options.sizeGiven) ||
                       (setting == "rate" && options.periodGiven) ||
                       (setting == "quality" && options.qualityGiven);
    if (!given) missing += (missing.empty() ? "" : ", ") + setting;
  }
  if (!reading.problem.empty() || !missing.empty()) {
    return Diagnosed(
        MakeDiagnoser(options).SettingsNotTold(options.group, reading.problem, missing),
        "cannot read the stream settings", record);
  }
  const CurrentStreamSettings& camera = reading.settings;
  const bool sameFormat = !options.formatGiven || options.videoFormat == *camera.videoFormat;
  if (!options.formatGiven) options.videoFormat = *camera.videoFormat;
  if (!options.standardGiven) {
    options.ntsc = *camera.ntsc;
    settings.SetParameter(kParameterVideoStandard,
                          options.ntsc ? kVideoStandardNtsc : kVideoStandardPal);
  }
  if (!options.sizeGiven) {
    options.width = *camera.width;
    options.height = *camera.height;
  }
  if (!options.periodGiven) {
    options.framePeriodMs = camera.FramePeriodFor(options.group, options.videoFormat);
    options.keptRate = options.framePeriodMs == 0 ? *camera.framesPerSecond : 0;
  }
  // The camera's quality number is one of its current format.
  if (!options.qualityGiven && sameFormat) options.quality = *camera.quality;
  std::string named;
  const auto name = [&named](bool given, const std::string& text) {
    if (given) named += (named.empty() ? "" : ", ") + text;
  };
  name(options.formatGiven, options.videoFormat == kVideoFormatMpeg4 ? "MPEG-4" : "Motion JPEG");
  name(options.standardGiven, options.ntsc ? "NTSC" : "PAL");
  name(options.sizeGiven, std::to_string(options.width) + "x" + std::to_string(options.height));
  name(options.periodGiven, "a picture every " + std::to_string(options.framePeriodMs) + " ms");
  name(options.qualityGiven, "quality " + std::to_string(options.quality));
  Say(options, "stream settings: the camera's own (" + camera.Describe() + ")" +
                   (named.empty() ? std::string(", asked as they are")
                                  : ", but as the command line names them: " + named));
  WriteStreamSettingsJson(options, &reading, record);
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

// The driver's messages go to the log (printed, figures read) and to the
// stream watch (steps and timing).
class TraceTee final : public IDebugInfoReceiver {
public:
  NEWORISTRA_OBJECT_SLOT0(TraceTee)
  TraceTee(DebugLog& log, StreamWatch& watch) : log_(log), watch_(watch) {}
  void ReceiveDebugInfo(CDebugInfoIf* info) override {
    if (info == nullptr) return;
    if (info->GetText() != nullptr) watch_.OnTrace(info->GetText());
    log_.ReceiveDebugInfo(info);
  }

private:
  DebugLog& log_;
  StreamWatch& watch_;
};

// What the trace told of all streams' RTP together.
TraceFigures AllStreams(DebugLog& log, uint32_t streams) {
  TraceFigures all;
  for (uint32_t stream = 0; stream < streams; ++stream) {
    const TraceFigures one = log.Figures(stream);
    all.rtpTold = all.rtpTold || one.rtpTold;
    all.packets += one.packets;
    all.sequenceGaps += one.sequenceGaps;
    all.droppedIncomplete += one.droppedIncomplete;
    all.reopens += one.reopens;
    all.foreignDatagrams += one.foreignDatagrams;
    if (!one.foreignSource.empty()) all.foreignSource = one.foreignSource;
    for (const auto& reason : one.droppedByReason)
      all.droppedByReason[reason.first] += reason.second;
  }
  return all;
}

// The host's look at the camera while a stream does not play: HTTP, its
// group's pages, RTSP. A cause found there is certain.
Diagnosis LookAtCamera(const HostOptions& options) {
  return MakeDiagnoser(options).Camera(options.group);
}

std::string SecondsText(Clock::duration span) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(span).count());
  return text;
}

// How a watched run ended.
struct RunEnd {
  enum class Kind { Time, Snapshot, Interrupted, Cause, Verdict };
  explicit RunEnd(Kind how) : kind(how) {}
  RunEnd(Diagnosis found, std::string doing)
      : kind(Kind::Cause), diagnosis(std::move(found)), step(std::move(doing)) {}

  Kind kind;
  Diagnosis diagnosis;  // Cause
  std::string step;     // Cause: what the host was doing
};

// Watches the streams until the time is up with pictures, a snapshot is in,
// a signal came, a cause is certain or a verdict is due; prints the steps
// and the progress: on a terminal one line that is rewritten every second,
// elsewhere a line every 5 s.
RunEnd WatchStreams(const HostOptions& options, ProgressMeter& meter, FrameStore& store,
                    StreamWatch& watch, DebugLog& trace) {
  const bool terminal = platform::IsTerminal(stdout);
  const bool progress = !options.quiet && !options.json && options.snapshot.empty();
  const auto interval = std::chrono::seconds(terminal ? 1 : 5);
  const auto started = Clock::now();
  const auto end = started + std::chrono::seconds(options.seconds);
  auto nextLine = started + interval;
  bool waitTold = false;
  bool stoppedTold = false;
  std::string lastPictureStamp;
  uint64_t seenPictures = 0;
  const auto stoppedAt = [&] {
    return "pictures stopped at " + lastPictureStamp + " (" +
           SecondsText(watch.LastPicture() - started) + " into the run, after " +
           std::to_string(watch.Pictures()) + " pictures)";
  };
  for (;;) {
    if (!options.snapshot.empty()) {
      if (store.WaitForSnapshot(std::chrono::milliseconds(100)))
        return RunEnd(RunEnd::Kind::Snapshot);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (g_interrupted) return RunEnd(RunEnd::Kind::Interrupted);
    const auto now = Clock::now();
    const uint64_t pictures = store.Counts().pictures;
    if (pictures != seenPictures) {
      seenPictures = pictures;
      lastPictureStamp = TimeStamp();
    }
    watch.OnPictures(pictures, now);
    for (const std::string& step : watch.TakeSteps()) Say(options, step);
    switch (watch.Decide(now)) {
      case StreamWatch::Next::Wait:
        break;
      case StreamWatch::Next::LookAtCamera: {
        const Diagnosis cause = LookAtCamera(options);
        watch.Looked(Clock::now());
        if (cause.found) return RunEnd(cause, "no picture");
        break;
      }
      case StreamWatch::Next::Verdict:
        return RunEnd(RunEnd::Kind::Verdict);
      case StreamWatch::Next::PicturesStopped: {
        const std::string when = stoppedAt();
        if (!stoppedTold) {
          Say(options, "no picture since " + lastPictureStamp + ": looking at the camera ...");
        }
        const Diagnosis cause = LookAtCamera(options);
        watch.Looked(Clock::now());
        if (cause.found) return RunEnd(cause, when);
        if (!stoppedTold)
          Say(options, "the camera answers HTTP and RTSP: waiting for pictures ...");
        stoppedTold = true;
        break;
      }
    }
    // Pictures that came again end the stop.
    if (stoppedTold && now - watch.LastPicture() < std::chrono::seconds(1)) stoppedTold = false;
    if (options.seconds > 0 && now >= end) {
      if (stoppedTold) {
        const Diagnosis cause =
            MakeDiagnoser(options).NoPicture(options.group, AllStreams(trace, options.streams));
        return RunEnd(cause, stoppedAt() + " and did not come back");
      }
      if (watch.Pictures() > 0) return RunEnd(RunEnd::Kind::Time);
      if (!waitTold) {
        Say(options, "--seconds " + std::to_string(options.seconds) +
                         " ended before the first picture, which is too short to tell: waiting "
                         "for it, or for the verdict " +
                         SecondsText(StreamWatch::kNoPictureAfterStart) +
                         " after the stream plays (" + SecondsText(watch.VerdictDue() - now) +
                         " at most) ...");
        waitTold = true;
      }
    }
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
  std::fprintf(Out(options), "snapshot: %s (%s %ux%u, %zu bytes)\n", options.snapshot.c_str(),
               code == kFourCCJpeg ? "Motion JPEG" : "MPEG-4 key picture", width, height,
               picture.size());
  return kExitDone;
}

// Writes the contact sheet, when one is wanted and pictures came for it.
int WriteContactSheet(const HostOptions& options, ContactSheet* sheet, RunRecord& record) {
  FILE* const out = Out(options);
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

#if defined(NEWORISTRA_HOST_RECORDING)
using Recording = MatroskaRecording;
#else
// Without libavformat there is no --record (HostOptions refuses it).
class Recording final : public PictureWriter {
public:
  Recording(const std::string&, double) {}
  bool Write(const HostFrame&, Clock::time_point, std::string&) override { return true; }
  bool Close(std::string&) { return true; }
  std::string Path() const { return std::string(); }
  uint64_t Pictures() const { return 0; }
  double Seconds() const { return 0; }
  std::string Kind() const { return std::string(); }
};
#endif

// Ends the --record file and says what it holds.
int FinishRecording(const HostOptions& options, Recording* recording, RunRecord& record) {
  if (recording == nullptr) return kExitDone;
  std::string error;
  if (!recording->Close(error)) {
    std::fprintf(stderr, "cannot write the recording: %s\n", error.c_str());
    return kExitNotWritten;
  }
  if (recording->Pictures() == 0) {
    std::fprintf(Out(options), "no recording: no picture of stream 0 could begin it\n");
    return kExitDone;
  }
  record.recording = recording->Path();
  std::fprintf(Out(options), "recording: %s (%s, %llu pictures in %.1f s)\n",
               recording->Path().c_str(), recording->Kind().c_str(),
               static_cast<unsigned long long>(recording->Pictures()), recording->Seconds());
  return kExitDone;
}

// The diagnosis of a run that ended without (further) pictures.
Diagnosis Verdict(const HostOptions& options, const StreamWatch& watch, DebugLog& log) {
  const Diagnoser diagnoser = MakeDiagnoser(options);
  if (watch.FirstPlay()) {
    return diagnoser.NoPicture(options.group, AllStreams(log, options.streams));
  }
  Diagnosis cause = LookAtCamera(options);
  if (cause.found) return cause;
  cause.found = true;
  cause.exitCode = kExitNoPicture;
  cause.cause = "not-playing";
  // Before the first picture LastPicture is the start of the watch.
  cause.line = "the stream did not play within " + SecondsText(Clock::now() - watch.LastPicture()) +
               " although the camera answers HTTP and RTSP: it did not take the stream settings "
               "or the RTSP session (--verbose shows the driver's requests)";
  return cause;
}

// Starts the streams, watches them, stops them; the exit status.
int StreamAndReport(IIPCaptureDriverEx3& driver, const HostOptions& options, FrameStore& store,
                    DebugLog& log, StreamWatch& watch, Recording* recording, RunRecord& record) {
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
  Say(options, std::string(options.streams == 1 ? "stream 0 started" : "streams started") +
                   ": the driver sends the stream settings to the camera, then opens RTSP at " +
                   options.address + ":554 ...");
  IoWatch io;
  if (!options.outputRequests.empty()) io.Start(driver.GetIOApi(), options);
  ProgressMeter meter(options, store, callbacks, log);
  const RunEnd ended = WatchStreams(options, meter, store, watch, log);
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
    std::fprintf(Out(options), "  %llu picture%s written to %s\n",
                 static_cast<unsigned long long>(counts.written), counts.written == 1 ? "" : "s",
                 options.output.c_str());
  }
  if (counts.writeFailures > 0) {
    std::fprintf(stderr, "%llu pictures could not be written: %s\n",
                 static_cast<unsigned long long>(counts.writeFailures), counts.writeError.c_str());
    result = kExitNotWritten;
  }
  const int recorded = FinishRecording(options, recording, record);
  if (result == kExitDone) result = recorded;
  if (result == kExitDone && !options.snapshot.empty()) {
    if (ended.kind == RunEnd::Kind::Snapshot) {
      result = WriteSnapshot(options, store, record);
    } else if (ended.kind == RunEnd::Kind::Time) {
      std::fprintf(stderr,
                   "no snapshot: no picture that decodes alone came (MPEG-4 pictures "
                   "came, but no key picture)\n");
      result = kExitNoPicture;
    }
  }
  if (result == kExitDone) result = WriteContactSheet(options, sheet.get(), record);

  switch (ended.kind) {
    case RunEnd::Kind::Cause:
      return Diagnosed(ended.diagnosis, ended.step, record);
    case RunEnd::Kind::Verdict:
      return Diagnosed(Verdict(options, watch, log), "no picture", record);
    case RunEnd::Kind::Interrupted:
      if (counts.pictures == 0) {
        Diagnosis interrupted;
        interrupted.found = true;
        interrupted.exitCode = kExitNoPicture;
        interrupted.cause = "interrupted";
        interrupted.line = "interrupted " + SecondsText(Clock::now() - record.started) +
                           " after the start, before the first picture and before a verdict "
                           "was due (" +
                           SecondsText(StreamWatch::kNoPictureAfterStart) +
                           " after the stream plays): nothing can be told of the camera yet";
        return Diagnosed(interrupted, "no picture", record);
      }
      break;
    case RunEnd::Kind::Time:
    case RunEnd::Kind::Snapshot:
      break;
  }
  return result;
}

int Stream(DriverLibrary& library, const HostOptions& options, HostSettings& settings,
           RunRecord& record) {
  DebugLog log(options.verbose);
  StreamWatch watch(options.timeoutMs, Clock::now());
  TraceTee tee(log, watch);
  std::unique_ptr<Recording> recording;
  if (!options.record.empty()) {
    recording = std::make_unique<Recording>(options.record, options.ExpectedRate());
  }
  FrameStore store(options.output, recording.get());
  IIPCaptureDriverEx3* driver = library.create();
  if (driver == nullptr) {
    std::fprintf(stderr, "the library made no driver\n");
    return kExitFailed;
  }
  int result = kExitFailed;
  if (!driver->Open(&tee, &store, &settings) || driver->GetVideoCaptureEx() == nullptr) {
    std::fprintf(stderr, "the driver did not open (group %u)\n", options.group);
  } else if (options.watchInputs) {
    result = WatchInputs(driver->GetIOApi(), options, g_interrupted);
  } else {
    result = StreamAndReport(*driver, options, store, log, watch, recording.get(), record);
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
  json.Key("reportVersion").Number(kReportVersion);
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
  json.Key("streamSettings");
  if (record.streamSettingsJson.empty()) {
    json.Null();
  } else {
    json.Raw(record.streamSettingsJson);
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
  textOrNull("recording", record.recording);
  json.Key("diagnosis");
  if (record.diagnosis.found) {
    json.BeginObject();
    json.Key("cause").Text(record.diagnosis.cause);
    json.Key("exitCode").Number(static_cast<uint64_t>(record.diagnosis.exitCode));
    json.Key("step").Text(record.diagnosisStep);
    json.Key("secondsIntoRun").Number(record.diagnosisSeconds);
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
  if (!options.watchInputs) {
    const int chosen = ChooseStreamSettings(options, settings, record);
    if (chosen != kExitDone) return chosen;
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
