/*
 * Runs one camera on a thread of its own: it asks what the camera offers, plans the stream, opens
 * the driver and watches the pictures until it is stopped. When asking or opening fails, it closes
 * what it has, pauses and starts over. Other threads read the state and call the actions
 * meanwhile: stateMutex_ guards what the page shows, driverMutex_ the driver and its stream,
 * watchMutex_ the pointer to the StreamWatch. Where two are held, driverMutex_ is taken first.
 * changes_.Bump() tells of new state and is called after stateMutex_ is released.
 */
#include "CameraSession.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "CaptureDriver.h"
#include "CaptureSettings.h"
#include "CurrentStreamSettings.h"
#include "HostSettings.h"
#include "HostTypes.h"
#include "IoWatch.h"
#include "NewOristra.h"
#include "PtzSession.h"
#include "StreamWatch.h"

namespace {

using namespace std::chrono_literals;
using korvel::ipcapture::IIPCaptureDriverEx3;

// The capability query's whole run: its reading takes a few HTTP requests,
// each bounded by the driver's time-out.
constexpr auto kQueryLimit = 30s;
// Before another try at a camera that could not be asked or opened.
constexpr auto kRetryPause = 5s;
// How often the stream is looked at, and its figures sampled.
constexpr auto kWatchPeriod = 200ms;
constexpr auto kFiguresPeriod = 1s;

// The phase is the index, so the names must stand in the order of Phase's values, and a new phase
// needs its name here.
const char* PhaseName(int phase) {
  static const char* const kNames[] = {"asking", "opening", "streaming", "open", "waiting"};
  return kNames[phase];
}

double Seconds(std::chrono::steady_clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

// The time of day of a wall-clock time: "14:03:07".
std::string TimeOfDay(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
#if defined(_WIN32)
  // The two calls take their arguments in opposite order. Both fill the caller's own tm, so
  // threads do not share one.
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace

CameraSession::CameraSession(size_t index, CameraConfig config, DriverLibrary& library,
                             std::mutex& queryLock, ChangeSignal& changes, bool verbose)
    : index_(index),
      config_(std::move(config)),
      library_(library),
      queryLock_(queryLock),
      changes_(changes),
      log_(verbose),
      io_(changes),
      ptz_(changes) {
  // A text for the page until PlanStream has run. The value "none" has a meaning beyond that: Open
  // then starts no stream.
  askedFrom_ = "not yet";
}

CameraSession::~CameraSession() { Stop(); }

void CameraSession::Start() {
  thread_ = std::thread([this] { Run(); });
}

// Can be called again, as the destructor does: after the first join the thread is no longer
// joinable. It returns when the thread has ended, so a probe that is running is waited for.
void CameraSession::Stop() {
  {
    // Set under the lock that Pause waits with, or the wake-up could fall between its check and
    // its wait and be lost.
    std::lock_guard<std::mutex> lock(stopMutex_);
    stopping_ = true;
  }
  stopWake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool CameraSession::Stopping() {
  std::lock_guard<std::mutex> lock(stopMutex_);
  return stopping_;
}

// True when the whole time has passed, false as soon as a stop is asked for, which is why Watch
// can use it as its loop condition.
bool CameraSession::Pause(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> lock(stopMutex_);
  return !stopWake_.wait_for(lock, duration, [this] { return stopping_; });
}

void CameraSession::Run() {
  while (!Stopping()) {
    // The order matters: Ask fills settings_ and the group, PlanStream needs both to work out
    // asked_, and Open uses them all. Watch comes back only for a stop, so the loop ends after the
    // Close that follows it.
    if (Ask() && (PlanStream(), Open())) {
      Watch();
      Close();
      continue;
    }
    // Open may have failed with the driver already made. After a failed Ask driver_ is null, and
    // Close skips the driver's part.
    Close();
    Publish(Phase::Waiting,
            "trying again in " + std::to_string(std::chrono::seconds(kRetryPause).count()) + " s");
    Pause(kRetryPause);
  }
}

bool CameraSession::Ask() {
  const HostOptions& host = config_.host;
  Publish(Phase::Asking, "asking " + host.address + ":" + std::to_string(host.port) +
                             " what it offers (the capability query)");
  // Held apart from report_ until the query has succeeded, so that the page keeps the capabilities
  // of an earlier round while the camera is asked again.
  auto report = std::make_unique<CapabilityReport>();
  {
    // The lock is handed in from outside and held from initQuery to uninitQuery, so sessions that
    // share it ask one after another. The wait for it does not count towards kQueryLimit.
    std::lock_guard<std::mutex> query(queryLock_);
    if (library_.initQuery(report.get(), host.ntsc ? 1 : 0) != 1) {
      Publish(Phase::Asking, "the capability query is in use");
      return false;
    }
    if (library_.startQuery(host.address.c_str(), host.port, host.user.c_str(),
                            host.password.c_str(), report.get()) == 1) {
      const Clock::time_point end = Clock::now() + kQueryLimit;
      // Waits in steps of 200 ms, so that a stop is noticed soon and not after the whole limit.
      while (!report->Wait(200) && Clock::now() < end && !Stopping()) {
      }
    }
    // Also reached when the query did not start, so that a successful initQuery is followed by
    // uninitQuery.
    library_.terminateQuery();
    library_.uninitQuery();
  }
  if (!report->Succeeded()) {
    // A stop cuts the query short, which says nothing about the camera: no diagnosis then.
    if (Stopping()) return false;
    uint32_t code = 0;
    std::string text;
    report->Failed(code, text);
    SetDiagnosis(MakeDiagnoser().QueryFailed(code, text));
    return false;
  }
  // The settings the camera describes become the driver's parameters, but
  // for those the console fixes (time-out, standard, a group given).
  HostOptions& options = config_.host;
  settings_ = std::make_unique<HostSettings>(options);
  for (const auto& setting : report->DescribedSettings()) {
    const auto index = static_cast<int32_t>(setting.first);
    if (index == korvel::ipcapture::kParameterVideoStandard ||
        index == korvel::ipcapture::kParameterNetworkTimeout ||
        (index == korvel::ipcapture::kParameterCameraGroup && options.groupGiven)) {
      continue;
    }
    settings_->SetParameter(index, setting.second);
  }
  // The page reads the group while this thread may write it.
  std::lock_guard<std::mutex> lock(stateMutex_);
  diagnosis_ = Diagnosis();  // what kept the camera from being asked is gone
  if (!options.groupGiven) options.group = settings_->Group();
  options.inputs = static_cast<int>(report->Capability(korvel::ipcapture::kCapabilityInputs));
  options.outputs = static_cast<int>(report->Capability(korvel::ipcapture::kCapabilityOutputs));
  // Moved while stateMutex_ is held, since WriteState reads report_ on another thread.
  report_ = std::move(report);
  return true;
}

// The returned object reports its steps through a callback that locks stateMutex_, so its probes
// must not be run with that mutex held.
Diagnoser CameraSession::MakeDiagnoser() {
  // Each probe's step on the page while it runs.
  return Diagnoser(config_.host.Access(), [this](const std::string& step) {
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      status_ = step;
    }
    changes_.Bump();
  });
}

// Settles the stream to ask for: a setting given on the command line wins, and the others are
// taken from what the camera uses now, so that opening it changes as little as possible. If a
// setting is known from neither, no stream is planned and a diagnosis names what is missing.
void CameraSession::PlanStream() {
  HostOptions& host = config_.host;
  const CameraConfig& c = config_;
  // With all five given the camera is not read at all; `reading` stays empty and `need` finds
  // nothing missing.
  const bool allGiven =
      c.formatGiven && c.standardGiven && c.sizeGiven && c.periodGiven && c.qualityGiven;
  StreamSettingsReading reading;
  if (!allGiven) {
    Publish(Phase::Asking, std::string("reading the camera's stream settings (") +
                               CurrentStreamSettingsPage(host.group) + ")");
    using namespace korvel::ipcapture;
    const QualityBounds bounds =
        QualityBounds::FromTexts(settings_->GetParameter(kParameterMaxQualityJpeg),
                                 settings_->GetParameter(kParameterMinQualityJpeg),
                                 settings_->GetParameter(kParameterMaxQualityMpeg),
                                 settings_->GetParameter(kParameterMinQualityMpeg),
                                 settings_->GetParameter(kParameterBitrateList));
    reading = ReadCurrentStreamSettings(host.Access(), host.group, bounds);
  }
  const CurrentStreamSettings& now = reading.settings;
  std::string missing;
  // Collects the names with commas between them: with size and rate neither given nor told,
  // `missing` becomes "size, rate".
  const auto need = [&missing](bool given, bool known, const char* name) {
    if (!given && !known) missing += (missing.empty() ? "" : ", ") + std::string(name);
  };
  need(c.formatGiven, now.videoFormat.has_value(), "format");
  need(c.standardGiven, now.ntsc.has_value(), "standard");
  need(c.sizeGiven, now.width && now.height, "size");
  need(c.periodGiven, now.framesPerSecond.has_value(), "rate");
  need(c.qualityGiven, now.quality.has_value(), "quality");
  if (!missing.empty()) {
    {
      // In a scope of its own, because SetDiagnosis locks stateMutex_ too and would block on it.
      std::lock_guard<std::mutex> lock(stateMutex_);
      askedFrom_ = "none";
      cameraSettings_ = reading.problem.empty() ? now.Describe() : std::string();
    }
    SetDiagnosis(MakeDiagnoser().SettingsNotTold(host.group, reading.problem, missing));
    return;
  }
  std::lock_guard<std::mutex> lock(stateMutex_);
  // The values can be dereferenced here, as a setting that is neither given nor known has returned
  // above. The format is set before the frame period, which is worked out for host.videoFormat.
  if (!c.formatGiven) host.videoFormat = *now.videoFormat;
  if (!c.standardGiven) host.ntsc = *now.ntsc;
  asked_.width = c.sizeGiven ? host.width : *now.width;
  asked_.height = c.sizeGiven ? host.height : *now.height;
  asked_.framePeriodMs =
      c.periodGiven ? host.framePeriodMs : now.FramePeriodFor(host.group, host.videoFormat);
  asked_.quality = c.qualityGiven ? host.quality : *now.quality;
  const bool anyGiven =
      c.formatGiven || c.standardGiven || c.sizeGiven || c.periodGiven || c.qualityGiven;
  // With only the size given, for example, the page reads "camera and command line".
  askedFrom_ = allGiven ? "command line" : anyGiven ? "camera and command line" : "camera";
  cameraSettings_ = allGiven ? std::string() : now.Describe();
}

// True means that the driver is open, with or without a stream. After false, Run calls Close,
// which takes back what was done up to then.
bool CameraSession::Open() {
  Publish(Phase::Opening, "opening a group " + std::to_string(config_.host.group) + " driver");
  IIPCaptureDriverEx3* driver = library_.create();
  if (driver == nullptr) {
    Publish(Phase::Opening, "the library made no driver");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(driverMutex_);
    // Kept before the driver's Open is called, so that Close destroys the driver also when that
    // fails.
    driver_ = driver;
  }
  if (!driver->Open(&trace_, &sink_, settings_.get()) || driver->GetVideoCaptureEx() == nullptr) {
    Diagnosis failed;
    failed.found = true;
    failed.cause = "driver";
    failed.line = "the driver did not open (group " + std::to_string(config_.host.group) + ")";
    SetDiagnosis(failed);
    return false;
  }
  io_.Start(driver->GetIOApi());
  bool serialPort = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    serialPort = report_ && report_->Capability(korvel::ipcapture::kCapabilitySerialPort) != 0;
  }
  // Group 2 cameras have no PTZ, nor has a camera without a serial device.
  if (config_.host.group == 1 && serialPort && driver->GetPTZDriverEx() != nullptr) {
    ptz_.Attach(driver->GetPTZDriverEx()->GetPTZApiEx(0));
  }
  StreamChange asked;
  bool planned = false;
  {
    // Copied, and the lock released before driverMutex_ is taken below: holding both in this order
    // would be the reverse of ChangeStream and could deadlock.
    std::lock_guard<std::mutex> state(stateMutex_);
    asked = asked_;
    planned = askedFrom_ != "none";
  }
  if (!planned) {
    // Nothing the camera would keep is known: a stream starts only when the
    // page asks for one.
    Publish(Phase::Open, "no stream: the page's stream settings start one");
    return true;
  }
  bool started = false;
  {
    // StartStream uses driver_ and sets streaming_, so it needs this lock, as in ChangeStream.
    std::lock_guard<std::mutex> lock(driverMutex_);
    started = StartStream(asked);
  }
  if (!started) {
    Publish(Phase::Opening, "stream 0 did not start");
    return false;
  }
  Publish(Phase::Streaming, "streaming");
  return true;
}

// Needs driverMutex_ held and the former stream stopped, since its settings object is replaced
// here. The driver gets a pointer to the new one, which is therefore a member and not a local.
bool CameraSession::StartStream(const StreamChange& asked) {
  streamSettings_ = std::make_unique<StreamSettings>(asked.width, asked.height, asked.framePeriodMs,
                                                     asked.quality);
  {
    std::lock_guard<std::mutex> lock(watchMutex_);
    // Made before the stream starts, so that trace lines that come during the start reach it, and
    // new for each start, so that its times count from now.
    watch_ = std::make_shared<StreamWatch>(config_.host.timeoutMs, Clock::now());
  }
  streaming_ = driver_->GetVideoCaptureEx()->StartStream(0, &callback_, streamSettings_.get());
  return streaming_;
}

// Looks at the stream every kWatchPeriod until the session stops: it samples the figures, feeds
// the picture count to the StreamWatch and runs the probe that this one finds due. The probes run
// on this thread, so a look can take far longer than the period.
void CameraSession::Watch() {
  PictureCounts last = sink_.Counts();
  Clock::time_point lastSample = Clock::now();
  // The count when a diagnosis was made here; a higher one later shows that pictures are back.
  uint64_t picturesAtDiagnosis = 0;
  bool diagnosed = false;
  bool stoppedTold = false;
  while (Pause(kWatchPeriod)) {
    const Clock::time_point now = Clock::now();
    const PictureCounts counts = sink_.Counts();
    // The page hears of new figures once a second, of a new status at once.
    bool changed = false;
    if (now - lastSample >= kFiguresPeriod) {
      changed = true;
      // Measured, not taken as one second, because the looks come late by their own work: 26
      // pictures in 1.04 s are a rate of 25.
      const double span = Seconds(now - lastSample);
      Figures figures;
      figures.sampled = true;
      figures.rate = static_cast<double>(counts.pictures - last.pictures) / span;
      // 250000 bytes in one second are 2000 kbit/s.
      figures.kbits = static_cast<double>(counts.bytes - last.bytes) * 8.0 / 1000.0 / span;
      figures.counts = counts;
      figures.trace = log_.Figures(0);
      figures.noPictureAlerts = callback_.NoPictureAlerts();
      last = counts;
      lastSample = now;
      std::lock_guard<std::mutex> lock(stateMutex_);
      figures_ = figures;
    }
    const std::shared_ptr<StreamWatch> watch = CurrentWatch();
    // There is no watch until a stream was first started, as when none was planned: only the
    // figures are told then.
    if (!watch) {
      if (changed) changes_.Bump();
      continue;
    }
    watch->OnPictures(counts.pictures, now);
    std::string status;
    // The page has one status line, so the last step stands for those before it.
    for (const std::string& step : watch->TakeSteps()) status = step;
    // Diagnosed at 120 pictures, the 121st clears the diagnosis. One set before this loop is not
    // touched, as `diagnosed` starts false.
    if (diagnosed && counts.pictures > picturesAtDiagnosis) {
      diagnosed = false;
      stoppedTold = false;
      ClearDiagnosis();
    }
    // The reference host's verdicts, when they are due.
    Diagnosis cause;
    switch (watch->Decide(now)) {
      case StreamWatch::Next::Wait:
        break;
      case StreamWatch::Next::LookAtCamera:
        cause = MakeDiagnoser().Camera(config_.host.group);
        // The time is read again, since the probe has used some and `now` is from before it.
        watch->Looked(Clock::now());
        break;
      case StreamWatch::Next::Verdict:
        // Beside the group, this probe gets the trace's figures, which can tell what became of the
        // packets.
        cause = MakeDiagnoser().NoPicture(config_.host.group, log_.Figures(0));
        watch->Looked(Clock::now());
        break;
      case StreamWatch::Next::PicturesStopped:
        cause = MakeDiagnoser().Camera(config_.host.group);
        watch->Looked(Clock::now());
        if (!cause.found && !stoppedTold) {
          status = "no picture since " + TimeOfDay(std::chrono::system_clock::now()) +
                   ": the camera answers HTTP and RTSP: waiting for pictures";
          stoppedTold = true;
        }
        break;
    }
    // Pictures may have come back while the camera was looked at.
    if (cause.found && sink_.Counts().pictures == counts.pictures) {
      SetDiagnosis(cause);
      diagnosed = true;
      picturesAtDiagnosis = counts.pictures;
      status = counts.pictures == 0
                   ? std::string("no picture yet")
                   : "no picture for " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                            Clock::now() - counts.lastPicture)
                                            .count()) +
                         " s";
    }
    // Placed last, so that it replaces the text of a step or a look as long as the newest picture
    // was less than 2 s old when this round began.
    if (counts.pictures > 0 && now - counts.lastPicture < 2s) status = "streaming";
    if (!status.empty()) {
      std::lock_guard<std::mutex> lock(stateMutex_);
      // An unchanged text wakes nobody, and an empty one leaves the last status standing.
      changed = changed || status_ != status;
      status_ = status;
    }
    if (changed) changes_.Bump();
  }
}

// Returns a shared copy, so that a caller can go on using the watch while Close or a new stream
// replaces watch_.
std::shared_ptr<StreamWatch> CameraSession::CurrentWatch() {
  std::lock_guard<std::mutex> lock(watchMutex_);
  return watch_;
}

// Can be reached while a stream starts or stops with driverMutex_ held, so it takes watchMutex_
// alone, and only for the copy. Without a watch the line still goes to the log.
void CameraSession::ReceiveDebugInfo(CDebugInfoIf* info) {
  if (info == nullptr) return;
  if (info->GetText() != nullptr) {
    const std::shared_ptr<StreamWatch> watch = CurrentWatch();
    if (watch) watch->OnTrace(info->GetText());
  }
  log_.ReceiveDebugInfo(info);
}

// Takes things down in the reverse of their use: first the PTZ control and the digital I/O are
// taken out of service, then the stream is stopped, and then the driver is closed and destroyed.
// With no driver made, the driver's steps are skipped.
void CameraSession::Close() {
  korvel::IIPPTZApiEx* const control = ptz_.Detach();
  io_.Stop();
  IIPCaptureDriverEx3* driver = nullptr;
  {
    std::lock_guard<std::mutex> lock(driverMutex_);
    driver = driver_;
    if (driver != nullptr && streaming_) driver->GetVideoCaptureEx()->StopStream(0);
    streaming_ = false;
    // Cleared under the lock: from here on ChangeStream answers that no driver is open, so the
    // closing below can run without the lock.
    driver_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(watchMutex_);
    watch_.reset();
  }
  if (driver != nullptr) {
    driver->Close();
    library_.destroy(driver);
  }
  // A control lives until its host deletes it, also past the driver's Close.
  korvel::ipcapture::DeleteInterfaceObject(control);
}

void CameraSession::Publish(Phase phase, const std::string& status) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    phase_ = phase;
    status_ = status;
  }
  // Outside the lock, so that a thread woken by it does not have to wait for stateMutex_.
  changes_.Bump();
}

// Replaces the diagnosis shown, also with one that found nothing; in that case no line is printed.
void CameraSession::SetDiagnosis(const Diagnosis& diagnosis) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    diagnosis_ = diagnosis;
    diagnosisTime_ = TimeOfDay(std::chrono::system_clock::now());
  }
  if (diagnosis.found) {
    std::fprintf(stderr, "camera %s: %s\n", config_.name.c_str(), diagnosis.line.c_str());
  }
  changes_.Bump();
}

void CameraSession::ClearDiagnosis() {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    diagnosis_ = Diagnosis();
  }
  std::fprintf(stderr, "camera %s: pictures again\n", config_.name.c_str());
  changes_.Bump();
}

void CameraSession::WriteState(JsonWriter& json) {
  const HostOptions& host = config_.host;
  // One lock for the whole object, so that phase, status, diagnosis and figures belong to the same
  // moment.
  std::lock_guard<std::mutex> lock(stateMutex_);
  json.BeginObject();
  json.Key("index").Number(static_cast<uint64_t>(index_));
  json.Key("name").Text(config_.name);
  json.Key("address").Text(host.address + ":" + std::to_string(host.port));
  json.Key("user").Text(host.user);
  json.Key("group").Number(static_cast<uint64_t>(host.group));
  json.Key("format").Text(host.videoFormat == korvel::ipcapture::kVideoFormatMpeg4 ? "mpeg4"
                                                                                   : "mjpeg");
  json.Key("phase").Text(PhaseName(static_cast<int>(phase_)));
  json.Key("status").Text(status_);
  json.Key("diagnosis");
  if (diagnosis_.found) {
    json.BeginObject();
    json.Key("cause").Text(diagnosis_.cause);
    json.Key("text").Text(diagnosis_.line);
    json.Key("time").Text(diagnosisTime_);
    json.EndObject();
  } else {
    json.Null();
  }
  json.Key("capabilities");
  // Null until a capability query has succeeded; later rounds leave the last report here until
  // they have a new one.
  if (report_) {
    report_->WriteJson(json);
  } else {
    json.Null();
  }
  json.Key("stream").BeginObject();
  json.Key("width").Number(static_cast<uint64_t>(asked_.width));
  json.Key("height").Number(static_cast<uint64_t>(asked_.height));
  json.Key("periodMs").Number(static_cast<uint64_t>(asked_.framePeriodMs));
  json.Key("quality").Number(static_cast<uint64_t>(asked_.quality));
  json.Key("from").Text(askedFrom_);
  json.Key("camera").Text(cameraSettings_);
  json.EndObject();
  json.Key("figures");
  // Null until Watch has taken its first sample, about a second after it began.
  if (figures_.sampled) {
    const PictureCounts& counts = figures_.counts;
    const TraceFigures& trace = figures_.trace;
    json.BeginObject();
    json.Key("pictures").Number(counts.pictures);
    json.Key("rate").Number(figures_.rate);
    json.Key("kbits").Number(figures_.kbits);
    json.Key("width").Number(static_cast<uint64_t>(counts.width));
    json.Key("height").Number(static_cast<uint64_t>(counts.height));
    json.Key("refused").Number(counts.refused);
    json.Key("noPictureAlerts").Number(figures_.noPictureAlerts);
    // Known from the driver's trace only.
    json.Key("rtpTold").Bool(trace.rtpTold);
    json.Key("packets").Number(trace.packets);
    json.Key("sequenceGaps").Number(trace.sequenceGaps);
    json.Key("dropped").BeginObject();
    // Without reasons in the trace a single count stands under "incomplete"; otherwise each reason
    // becomes a key of its own.
    if (trace.droppedByReason.empty()) {
      json.Key("incomplete").Number(trace.droppedIncomplete);
    }
    for (const auto& reason : trace.droppedByReason) json.Key(reason.first).Number(reason.second);
    json.EndObject();
    json.Key("foreignDatagrams").Number(trace.foreignDatagrams);
    json.Key("foreignSource").Text(trace.foreignSource);
    json.Key("reopens").Number(trace.reopens);
    json.Key("keyPicture");
    // A width of 0 means that there is no key picture to tell of.
    if (counts.keyWidth > 0) {
      json.BeginObject();
      json.Key("width").Number(static_cast<uint64_t>(counts.keyWidth));
      json.Key("height").Number(static_cast<uint64_t>(counts.keyHeight));
      json.Key("time").Text(TimeOfDay(counts.keyTime));
      json.EndObject();
    } else {
      json.Null();
    }
    json.EndObject();
  } else {
    json.Null();
  }
  io_.WriteJson(json);
  ptz_.WriteJson(json);
  json.EndObject();
}

bool CameraSession::ShowsPictures() const {
  // Locked because PlanStream may be writing the format the camera told.
  std::lock_guard<std::mutex> lock(stateMutex_);
  return config_.host.videoFormat == korvel::ipcapture::kVideoFormatMotionJpeg;
}

bool CameraSession::WaitForPicture(uint64_t after, std::chrono::milliseconds timeout,
                                   KeptPicture& picture) {
  // Waits without holding a lock of this class, so a long wait for a picture delays neither the
  // state nor the actions.
  return sink_.WaitForPicture(after, timeout, picture);
}

ActionResult CameraSession::SetRelay(uint32_t index, bool on) {
  ActionResult result;
  // For the answer's text only: on is told as 2 and off as 1, while SetRelay gets the bool itself.
  const int32_t state = on ? 2 : 1;
  if (!io_.SetRelay(index, on)) {
    result.status = 409;
    result.text = "relay " + std::to_string(index) + " was not switched: the camera has no such " +
                  "relay, or its digital I/O is not running";
    return result;
  }
  // Status 200 here means that the order was accepted, not that the relay has switched.
  result.text = "relay " + std::to_string(index) + " set to " + std::to_string(state) + " (" +
                StateName(state) + "): queued";
  return result;
}

namespace {

// An unknown action gives 400, and a known one that led to no call gives 409. Once the driver was
// called the status stays 200, whatever its code says; the page has to look at `code` for that.
ActionResult FromOutcome(const PtzOutcome& outcome, const char* what) {
  ActionResult result;
  if (!outcome.known) {
    result.status = 400;
    result.text = std::string("no such ") + what;
  } else if (outcome.call.empty()) {
    result.status = 409;
    result.text = "this camera has no PTZ control";
  } else {
    result.hasCode = true;
    result.code = outcome.code;
    result.text =
        outcome.call + " -> " + std::to_string(outcome.code) + " " + PtzResultMeaning(outcome.code);
  }
  return result;
}

}  // namespace

ActionResult CameraSession::Ptz(const std::string& action, bool press, int32_t speed,
                                const std::string& viewer) {
  // A release ends the action by its name alone, so the speed and the viewer are not passed on.
  return FromOutcome(press ? ptz_.Press(action, speed, viewer) : ptz_.Release(action),
                     "PTZ action");
}

ActionResult CameraSession::Preset(const std::string& action, const std::string& name,
                                   const std::string& to) {
  return FromOutcome(ptz_.Preset(action, name, to), "preset command");
}

void CameraSession::ViewerLeft(const std::string& viewer) { ptz_.ViewerLeft(viewer); }

ActionResult CameraSession::ChangeStream(const StreamChange& change) {
  ActionResult result;
  // Held to the end, so that Close cannot take the driver away between the stop and the new start.
  std::lock_guard<std::mutex> lock(driverMutex_);
  if (driver_ == nullptr) {
    result.status = 409;
    result.text = "no driver is open now";
    return result;
  }
  // No stream runs when none was planned or the last start failed, and then there is nothing to
  // stop.
  if (streaming_) driver_->GetVideoCaptureEx()->StopStream(0);
  const bool started = StartStream(change);
  {
    std::lock_guard<std::mutex> state(stateMutex_);
    // Kept also when the start fails, so the page shows what was asked for last. The phase changes
    // only on success, which turns Open into Streaming for a camera without a planned stream.
    asked_ = change;
    askedFrom_ = "page";
    if (started) phase_ = Phase::Streaming;
    // What the camera did not tell no longer matters.
    if (diagnosis_.cause == "settings-not-told") diagnosis_ = Diagnosis();
  }
  changes_.Bump();
  result.status = started ? 200 : 500;
  result.text = "stream 0 " + std::string(started ? "restarted" : "did not start") + " with " +
                std::to_string(change.width) + "x" + std::to_string(change.height) + ", every " +
                std::to_string(change.framePeriodMs) + " ms, quality " +
                std::to_string(change.quality);
  return result;
}
