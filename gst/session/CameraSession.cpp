#include "gst/session/CameraSession.h"

#include <algorithm>
#include <cstdio>

#include "gst/session/QueryTurn.h"
#include "host/NewOristra.h"

namespace mediahost {

using namespace korvel::ipcapture;

namespace {

constexpr const char kCauseCredentials[] = "credentials";
constexpr const char kCauseQueryFailed[] = "query-failed";

HostOptions OptionsOf(const SessionSettings& settings) {
  HostOptions options;
  options.library = settings.library;
  options.address = settings.address;
  options.port = settings.port;
  options.user = settings.user;
  options.password = settings.password;
  options.group = settings.group != 0 ? settings.group : 1;
  options.groupGiven = settings.group != 0;
  options.videoFormat = settings.videoFormat;
  options.ntsc = settings.ntsc;
  options.width = settings.width;
  options.height = settings.height;
  options.framePeriodMs = settings.framePeriodMs;
  options.quality = settings.quality;
  options.timeoutMs = settings.networkTimeoutMs;
  options.inputs = 0;  // until the capability query tells
  options.outputs = 0;
  return options;
}

std::string Endpoint(const SessionSettings& settings) {
  return settings.address + ":" + std::to_string(settings.port);
}

std::string Seconds(uint64_t milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(milliseconds) / 1000.0);
  return text;
}

}  // namespace

// The driver's stream callback: every picture is taken; a no-picture alert
// wakes the session's thread, which diagnoses it.
class CameraSession::Alerts final : public IIPStreamCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(Alerts)
  explicit Alerts(CameraSession& session) : session_(session) {}
  bool OnFrame(IIPFrame*) override { return true; }
  void OnNoPicture() override {
    {
      std::lock_guard<std::mutex> lock(session_.mutex_);
      ++session_.alertsSeen_;
    }
    session_.changed_.notify_all();
  }

private:
  CameraSession& session_;
};

// The driver's debug receiver: reads the stream figures its trace tells,
// and hands every message on to the log.
class CameraSession::Messages final : public IDebugInfoReceiver {
public:
  NEWORISTRA_OBJECT_SLOT0(Messages)
  explicit Messages(CameraSession& session) : session_(session) {}
  void ReceiveDebugInfo(CDebugInfoIf* info) override {
    if (info == nullptr) return;
    const char* text = info->GetText();
    if (text == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(session_.mutex_);
      DebugLog::ReadFigures(text, session_.figures_);
    }
    if (session_.log_ != nullptr) session_.log_(info->GetLevel(), text);
  }

private:
  CameraSession& session_;
};

// The driver's I/O callback, handed on to the owner.
class CameraSession::InputCallback final : public ICaptureIOCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(InputCallback)
  explicit InputCallback(CameraSession& session) : session_(session) {}
  void OnInputChanged(uint32_t index, int32_t state) override {
    std::lock_guard<std::mutex> lock(session_.eventsLock_);
    if (session_.events_ != nullptr) session_.events_->OnInputChanged(index, state);
  }
  void OnIOError() override {
    std::lock_guard<std::mutex> lock(session_.eventsLock_);
    if (session_.events_ != nullptr) session_.events_->OnIOError();
  }

private:
  CameraSession& session_;
};

CameraSession::CameraSession(SessionSettings settings, std::unique_ptr<FrameProvider> provider,
                             SessionEvents* events, DriverLogFunction log)
    : settings_(std::move(settings)),
      options_(OptionsOf(settings_)),
      provider_(std::move(provider)),
      frames_(*provider_),
      hostSettings_(options_),
      streamSettings_(settings_.width, settings_.height, settings_.framePeriodMs,
                      settings_.quality),
      alerts_(std::make_unique<Alerts>(*this)),
      messages_(std::make_unique<Messages>(*this)),
      inputCallback_(std::make_unique<InputCallback>(*this)),
      events_(events),
      log_(log) {}

CameraSession::~CameraSession() { Close(); }

void CameraSession::Start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = Clock::now();
  }
  thread_ = std::thread([this] { Run(); });
}

void CameraSession::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Ends a query under way; its Uninit is the thread's, after querying_.
    if (querying_) driverFile_.Entries().terminateQuery();
  }
  changed_.notify_all();
  QueryTurn::OfProcess().WakeWaiters();
  {
    std::lock_guard<std::mutex> lock(driverLock_);
    if (streaming_) {
      driver_->GetVideoCaptureEx()->StopStream(settings_.stream);
      streaming_ = false;
    }
  }
  std::lock_guard<std::mutex> lock(eventsLock_);
  events_ = nullptr;
}

void CameraSession::Close() {
  Stop();
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard<std::mutex> lock(ptzLock_);
    closed_ = true;
    DeleteInterfaceObject(ptz_);
    ptz_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(driverLock_);
    if (driver_ != nullptr) {
      driver_->Close();
      driverFile_.Entries().destroy(driver_);
      driver_ = nullptr;
      io_ = nullptr;
    }
  }
  frames_.Close();
  driverFile_.Unload();
}

CameraSession::WaitOutcome CameraSession::WaitForPicture(Picture& picture, PictureTaker* taker) {
  for (;;) {
    Clock::time_point deadline = SessionFrames::kNoDeadline;
    if (settings_.timeoutMs > 0) {
      Clock::time_point seen;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen = started_;
      }
      seen = std::max(seen, frames_.LastPicture());
      deadline = seen + std::chrono::milliseconds(settings_.timeoutMs);
    }
    switch (frames_.Wait(picture, deadline, taker)) {
      case SessionFrames::Outcome::Picture:
        return WaitOutcome::Picture;
      case SessionFrames::Outcome::Interrupted:
        return WaitOutcome::Interrupted;
      case SessionFrames::Outcome::Closed:
        return WaitOutcome::Failed;
      case SessionFrames::Outcome::Stopped:
        return WaitOutcome::Stopped;
      case SessionFrames::Outcome::TimedOut:
        break;
    }
    if (settings_.timeoutMs == 0) continue;
    // A picture that came meanwhile moves the deadline on.
    if (frames_.LastPicture() + std::chrono::milliseconds(settings_.timeoutMs) > Clock::now()) {
      continue;
    }
    std::string text = "no picture from the camera at " + Endpoint(settings_) + " for " +
                       Seconds(settings_.timeoutMs);
    std::string cause;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!lastNotice_.line.empty()) text += ": " + lastNotice_.line;
      cause = lastNotice_.cause;
    }
    Fail(SessionFailure::Kind::CameraAway, text, cause);
    return WaitOutcome::Failed;
  }
}

SessionFailure CameraSession::Failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

void CameraSession::Run() {
  std::string problem;
  if (!driverFile_.Load(settings_.library, problem)) {
    Fail(SessionFailure::Kind::Library, problem, "");
    return;
  }
  if (!AskCamera() || !OpenAndStart()) return;
  WatchPictures();
}

bool CameraSession::AskCamera() {
  std::string toldCause;
  for (;;) {
    if (Stopping()) return false;
    uint32_t code = 0;
    std::string text;
    switch (QueryOnce(code, text)) {
      case QueryOutcome::Succeeded:
        return true;
      case QueryOutcome::Stopped:
        return false;
      case QueryOutcome::Failed:
        break;
    }
    const Diagnosis diagnosis = Diagnoser(options_.Access()).QueryFailed(code, text);
    if (Stopping()) return false;
    if (diagnosis.cause == kCauseCredentials) {
      Fail(SessionFailure::Kind::Credentials, diagnosis.line, diagnosis.cause);
      return false;
    }
    if (diagnosis.cause == kCauseQueryFailed && options_.groupGiven) {
      // The camera answers as a camera: the group given serves without what
      // the query would have described.
      Tell(NoticeOf(SessionNotice::Kind::CameraAway, diagnosis));
      return true;
    }
    if (diagnosis.cause != toldCause) {
      Tell(NoticeOf(SessionNotice::Kind::CameraAway, diagnosis));
      toldCause = diagnosis.cause;
    }
    if (!Pause(kRetryPause)) return false;
  }
}

CameraSession::QueryOutcome CameraSession::QueryOnce(uint32_t& code, std::string& text) {
  QueryTurn::Holder turn(QueryTurn::OfProcess(), stopping_);
  if (!turn.Held()) return QueryOutcome::Stopped;
  const DriverEntryPoints& entries = driverFile_.Entries();
  auto report = std::make_unique<CapabilityReport>();
  if (entries.initQuery(report.get(), settings_.ntsc ? 1 : 0) != 1) {
    code = 0;
    text = "the capability query is in use by another host of this process";
    return QueryOutcome::Failed;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    querying_ = !Stopping();
  }
  if (!Stopping() &&
      entries.startQuery(settings_.address.c_str(), settings_.port, settings_.user.c_str(),
                         settings_.password.c_str(), report.get()) == 1) {
    const Clock::time_point limit = Clock::now() + kQueryLimit;
    while (!Stopping() && Clock::now() < limit && !report->Wait(200)) {
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    querying_ = false;
  }
  entries.terminateQuery();
  entries.uninitQuery();
  if (Stopping()) return QueryOutcome::Stopped;
  if (report->Succeeded()) {
    TakeDescription(*report);
    return QueryOutcome::Succeeded;
  }
  report->Failed(code, text);
  return QueryOutcome::Failed;
}

void CameraSession::TakeDescription(CapabilityReport& report) {
  // The settings the camera describes become the driver's numbered
  // parameters, except those the session fixes itself.
  for (const auto& setting : report.DescribedSettings()) {
    const int32_t index = static_cast<int32_t>(setting.first);
    if (index == kParameterVideoStandard || index == kParameterNetworkTimeout) continue;
    if (index == kParameterCameraGroup && options_.groupGiven) continue;
    hostSettings_.SetParameter(index, setting.second);
  }
  if (!options_.groupGiven) options_.group = hostSettings_.Group();
  options_.inputs = static_cast<int>(report.Capability(kCapabilityInputs));
  options_.outputs = static_cast<int>(report.Capability(kCapabilityOutputs));
}

bool CameraSession::OpenAndStart() {
  std::lock_guard<std::mutex> lock(driverLock_);
  if (Stopping()) return false;
  driver_ = driverFile_.Entries().create();
  if (driver_ == nullptr) {
    Fail(SessionFailure::Kind::Driver, "the capture driver made no driver object", "");
    return false;
  }
  if (!driver_->Open(messages_.get(), &frames_, &hostSettings_) ||
      driver_->GetVideoCaptureEx() == nullptr) {
    Fail(SessionFailure::Kind::Driver,
         "the capture driver did not open on the camera at " + Endpoint(settings_) + " (group " +
             std::to_string(options_.group) + ")",
         "");
    return false;
  }
  group_ = options_.group;
  io_ = driver_->GetIOApi();
  if (io_ != nullptr && io_->SetCallback(inputCallback_.get())) io_->Start();
  {
    std::lock_guard<std::mutex> timeLock(mutex_);
    started_ = Clock::now();
  }
  if (!driver_->GetVideoCaptureEx()->StartStream(settings_.stream, alerts_.get(),
                                                 &streamSettings_)) {
    Fail(SessionFailure::Kind::Driver,
         "the capture driver did not start stream " + std::to_string(settings_.stream), "");
    return false;
  }
  streaming_ = true;
  return true;
}

void CameraSession::WatchPictures() {
  uint64_t handled = 0;
  // Told again when the cause changes, or after pictures came in between.
  std::string toldCause;
  Clock::time_point toldAt;
  for (;;) {
    Clock::time_point started;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return Stopping() || alertsSeen_ > handled; });
      if (Stopping()) return;
      handled = alertsSeen_;
      started = started_;
    }
    if (Clock::now() - std::max(started, frames_.LastPicture()) < kPictureTimeout) continue;
    const Diagnosis diagnosis =
        Diagnoser(options_.Access()).NoPicture(options_.group, StreamFigures());
    if (Stopping()) return;
    if (diagnosis.cause == kCauseCredentials) {
      Fail(SessionFailure::Kind::Credentials, diagnosis.line, diagnosis.cause);
      return;
    }
    const Clock::time_point lastPicture = frames_.LastPicture();
    if (diagnosis.cause == toldCause && lastPicture < toldAt) continue;
    toldCause = diagnosis.cause;
    toldAt = Clock::now();
    Tell(NoticeOf(SessionNotice::Kind::NoPicture, diagnosis));
  }
}

bool CameraSession::Pause(std::chrono::milliseconds time) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !changed_.wait_for(lock, time, [this] { return Stopping(); });
}

void CameraSession::Fail(SessionFailure::Kind kind, const std::string& text,
                         const std::string& cause) {
  SessionFailure failure;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.kind != SessionFailure::Kind::None) return;
    failure_.kind = kind;
    failure_.text = text;
    failure_.cause = cause;
    failure = failure_;
  }
  // Told before the waiter wakes, so that the owner's report of it comes
  // before anything the waiter's end brings (a framework's own error).
  {
    std::lock_guard<std::mutex> lock(eventsLock_);
    if (events_ != nullptr) events_->OnFailure(failure);
  }
  frames_.Close();
}

void CameraSession::Tell(const SessionNotice& notice) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lastNotice_ = notice;
  }
  std::lock_guard<std::mutex> lock(eventsLock_);
  if (events_ != nullptr) events_->OnNotice(notice);
}

SessionNotice CameraSession::NoticeOf(SessionNotice::Kind kind, const Diagnosis& diagnosis) {
  SessionNotice notice;
  notice.kind = kind;
  notice.cause = diagnosis.cause;
  notice.line = diagnosis.line;
  notice.figures = TracedFigures();
  return notice;
}

TraceFigures CameraSession::StreamFigures() {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = figures_.find(settings_.stream);
  return found == figures_.end() ? TraceFigures() : found->second;
}

std::string CameraSession::TracedFigures() {
  const TraceFigures figures = StreamFigures();
  if (!figures.rtpTold) return std::string();
  return "RTP packets " + std::to_string(figures.packets) + ", sequence gaps " +
         std::to_string(figures.sequenceGaps) + ", pictures dropped " +
         std::to_string(figures.droppedIncomplete) + ", session reopens " +
         std::to_string(figures.reopens);
}

bool CameraSession::SetOutput(uint32_t index, bool on) {
  std::lock_guard<std::mutex> lock(driverLock_);
  if (io_ == nullptr || Stopping()) return false;
  return io_->SetOutput(index, on ? kIOStateOn : kIOStateOff);
}

korvel::IIPPTZApiEx* CameraSession::Ptz() {
  if (ptz_ != nullptr) return ptz_;
  IIPCaptureDriverEx3* driver = nullptr;
  {
    std::lock_guard<std::mutex> lock(driverLock_);
    driver = driver_;
  }
  // The driver lives until Close, which waits for ptzLock_ first. Making
  // the control may ask the camera (its serial protocol), so driverLock_ is
  // not held for it.
  korvel::IIPPTZDriverEx* ptzDriver = driver != nullptr ? driver->GetPTZDriverEx() : nullptr;
  ptz_ = ptzDriver != nullptr ? ptzDriver->GetPTZApiEx(0) : nullptr;
  return ptz_;
}

template <typename Call>
int32_t CameraSession::WithPtz(Call call) {
  std::lock_guard<std::mutex> lock(ptzLock_);
  if (closed_ || Stopping()) return korvel::PTZ_ERR_FAILED;
  korvel::IIPPTZApiEx* control = Ptz();
  return control != nullptr ? call(*control) : korvel::PTZ_ERR_FAILED;
}

int32_t CameraSession::PtzMove(uint32_t direction, int32_t speed) {
  return WithPtz([direction, speed](korvel::IIPPTZApiEx& ptz) {
    if (direction < 8) return ptz.StartMove(direction, speed);
    if (direction == 8) return ptz.ZoomIn(speed);
    if (direction == 9) return ptz.ZoomOut(speed);
    return korvel::PTZ_ERR_ARGUMENT;
  });
}

int32_t CameraSession::PtzStop() {
  return WithPtz([](korvel::IIPPTZApiEx& ptz) { return ptz.StopMove(); });
}

int32_t CameraSession::GotoPreset(const std::string& name) {
  return WithPtz(
      [&name](korvel::IIPPTZApiEx& ptz) { return ptz.GotoPreposition(0, name.c_str()); });
}

int32_t CameraSession::StorePreset(const std::string& name) {
  return WithPtz([&name](korvel::IIPPTZApiEx& ptz) { return ptz.AddPreposition(name.c_str()); });
}

}  // namespace mediahost
