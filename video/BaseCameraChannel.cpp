#include "video/BaseCameraChannel.h"

#include <new>

#include "common/DebugMessage.h"
#include "common/DriverContext.h"
#include "common/Trace.h"
#include "host/HostTypes.h"
#include "platform/Clock.h"
#include "video/JpegPictureAssembler.h"
#include "video/Mpeg4PictureAssembler.h"
#include "video/RTCPResponder.h"
#include "video/RTPReceiver.h"
#include "video/RTSPClient.h"
#include "video/RtpPortPair.h"

namespace korvel {

namespace {

// Pauses of the channel thread.
constexpr uint32_t kStreamingPollMs = 1000;
// The RTP figures go to the trace every this many polls while streaming.
constexpr uint32_t kPollsBetweenFigures = 5;
constexpr uint32_t kRetryPauseMs = 3000;

constexpr uint64_t kFileTimeUnitsPerMs = 10000;

// The channel whose thread this is (its channel thread), or whose packet the
// receive thread is handling just then, so that the capture object can tell
// a call from a stream's own thread.
thread_local const CBaseCameraChannel* currentChannel = nullptr;

// Marks the receive thread as the channel's while it handles one event: the
// thread serves other streams' ports as well.
class ReceiveThreadScope {
public:
  explicit ReceiveThreadScope(const CBaseCameraChannel* channel) : previous_(currentChannel) {
    currentChannel = channel;
  }
  ~ReceiveThreadScope() { currentChannel = previous_; }
  ReceiveThreadScope(const ReceiveThreadScope&) = delete;
  ReceiveThreadScope& operator=(const ReceiveThreadScope&) = delete;

private:
  const CBaseCameraChannel* const previous_;
};

std::unique_ptr<IPictureAssembler> MakeAssembler(IDriverContext* driver, GroupLayout layout) {
  if (driver != nullptr && driver->GetVideoFormat() == ipcapture::kVideoFormatMotionJpeg) {
    return std::make_unique<CJpegPictureAssembler>(layout);
  }
  return std::make_unique<CMpeg4PictureAssembler>();
}

}  // namespace

CBaseCameraChannel::CBaseCameraChannel(uint32_t streamIndex, IDriverContext* driver,
                                       ipcapture::IIPStreamCallback* callback, GroupLayout layout)
    : layout_(layout),
      streamIndex_(streamIndex),
      callback_(callback),
      driver_(driver),
      assembler_(MakeAssembler(driver, layout)),
      pictureStream_(*assembler_, figures_) {}

CBaseCameraChannel::~CBaseCameraChannel() {
  // The derived class has stopped the thread; the stream objects go here.
  Stop();
  thread_.Join();
  ClearStreamObjects();
}

const CBaseCameraChannel* CBaseCameraChannel::ChannelOfCurrentThread() { return currentChannel; }

int32_t CBaseCameraChannel::GetStatus() const {
  COptexGuard guard(statusLock_);
  return status_;
}

StreamRequest CBaseCameraChannel::CurrentRequest() const {
  StreamRequest request;
  request.width = width_.load();
  request.height = height_.load();
  request.framePeriodMs = framePeriodMs_.load();
  request.quality = quality_.load();
  if (driver_ != nullptr) {
    request.ntsc = driver_->IsNtsc();
    request.videoFormat = driver_->GetVideoFormat();
    request.limits = driver_->GetStreamLimits();
  }
  return request;
}

void CBaseCameraChannel::TakeOverPictureWatch(const CBaseCameraChannel& previous) {
  lastPictureTime_ = previous.lastPictureTime_.load();
  pictureTimeoutMs_ = previous.pictureTimeoutMs_.load();
}

bool CBaseCameraChannel::Start(uint32_t framePeriodMs, uint32_t width, uint32_t height,
                               int32_t quality) {
  if (state_.load() != kStateStopped) {
    return false;
  }
  // A thread that has not ended yet (started, not yet streaming, or still
  // stopping) refuses the start as well: never two threads on one channel.
  if (!finished_.IsSignalled()) {
    return false;
  }
  framePeriodMs_ = framePeriodMs;
  width_ = width;
  height_ = height;
  quality_ = quality;
  pictureStream_.Assembler().SetRequestedSize(width, height);
  thread_.Join();  // an earlier thread has ended: release it
  stop_.Reset();
  finished_.Reset();
  if (!thread_.Start("PixordChannel", [this] { Execute(); })) {
    finished_.Set();
    return false;
  }
  return true;
}

void CBaseCameraChannel::RequestStop() {
  state_ = kStateStopped;
  stop_.Set();
}

bool CBaseCameraChannel::IsStopped() { return finished_.IsSignalled(); }

void CBaseCameraChannel::WaitUntilStopped() {
  const uint32_t limitMs = 2 * pictureTimeoutMs_.load();
  if (finished_.Wait(limitMs)) {
    return;
  }
  if (driver_ != nullptr) {
    driver_->DebugPath().Message(kLevelFailure,
                                 "%s: stream %u thread did not stop within %u ms, still waiting",
                                 "korvel::CBaseCameraChannel::Stop", streamIndex_, limitMs);
  }
  finished_.Wait(platform::kWaitForever);
}

bool CBaseCameraChannel::Stop() {
  RequestStop();
  if (IsOwnThread()) {
    return true;  // the thread closes the stream on its way out
  }
  WaitUntilStopped();
  StopStreamer();
  // A start that was under way when the stop came may have marked the
  // channel streaming; it is stopped now.
  state_ = kStateStopped;
  return true;
}

void CBaseCameraChannel::Execute() {
  currentChannel = this;
  if (driver_ != nullptr) {
    configured_ = false;
    while (!stop_.IsSet()) {
      if (streaming_.load()) {
        if (stop_.Wait(kStreamingPollMs)) {
          break;
        }
        TraceFiguresNowAndThen();
        if (receiveTimeoutSeen_.load()) {
          driver_->TracePath().Send(TraceTopic::Session,
                                    "stream %u: no datagram in time, reopening the session",
                                    streamIndex_);
          RestartStreamer();
        }
      } else if (!configured_) {
        ConfigureStream();
        if (stop_.Wait(kRetryPauseMs)) {
          break;
        }
      } else if (!StartStreamer()) {
        StopStreamer();
        if (stop_.Wait(kRetryPauseMs)) {
          break;
        }
      }
      WatchPictures();
    }
  }
  // The thread closes its own stream, so a stop asked for on any thread
  // (also from a host callback on this one) ends with the stream closed.
  StopStreamer();
  state_ = kStateStopped;
  finished_.Set();
}

void CBaseCameraChannel::TraceFiguresNowAndThen() {
  figures_.TraceNewRefusals(driver_->TracePath(), streamIndex_, announcedWidth_.load(),
                            announcedHeight_.load());
  if (++pollsSinceFigures_ >= kPollsBetweenFigures) {
    pollsSinceFigures_ = 0;
    figures_.Trace(driver_->TracePath(), streamIndex_);
  }
}

void CBaseCameraChannel::WatchPictures() {
  if (stop_.IsSet()) {
    return;
  }
  const uint64_t now = platform::CurrentFileTime();
  const int64_t elapsedMs =
      (static_cast<int64_t>(now) - static_cast<int64_t>(lastPictureTime_.load())) /
      static_cast<int64_t>(kFileTimeUnitsPerMs);
  if (elapsedMs > static_cast<int64_t>(pictureTimeoutMs_.load())) {
    if (callback_ != nullptr) {
      callback_->OnNoPicture();
    }
    lastPictureTime_ = now;
  }
}

bool CBaseCameraChannel::StartStreamer() {
  COptexGuard guard(streamLock_);
  if (driver_ == nullptr || stop_.IsSet()) {
    return false;
  }
  if (pictureTimeoutMs_.load() <= kPictureTimeoutMs) {
    pictureTimeoutMs_ = kStartPictureTimeoutMs;
  }
  // RTP and RTCP are taken only from the address the stream is opened at.
  const std::string& address = driver_->GetAddress();
  try {
    if (!rtspClient_) {
      rtspClient_ = std::make_unique<CRTSPClient>();
      rtspClient_->SetTrace(&driver_->TracePath());
    }
    if (!rtcpResponder_) {
      rtcpResponder_ = std::make_unique<CRTCPResponder>(address.c_str(), &figures_.Foreign());
    }
    if (!rtpReceiver_) {
      rtpReceiver_ = std::make_unique<CRTPReceiver>(address.c_str(), &figures_.Foreign());
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  CStopSignal::AbortScope abortRtsp(stop_, [client = rtspClient_.get()] { client->Abort(); });
  if (!OpenSession()) {
    return false;
  }
  streaming_ = true;
  receiveTimeoutSeen_ = false;
  state_ = kStateStreaming;
  driver_->TracePath().Send(
      TraceTopic::Session, "stream %u: session %s playing, RTP port %u, RTCP port %u", streamIndex_,
      rtspClient_->GetAnswerFields().session, rtpPort_, rtcpPort_);
  // A stop that came during the last step is seen by the thread's loop.
  return true;
}

bool CBaseCameraChannel::OpenSession() {
  const std::string& address = driver_->GetAddress();
  if (!rtspClient_->Connect(address.c_str(), kRtspPort, driver_->GetNetworkTimeout()) ||
      stop_.IsSet()) {
    return false;
  }
  // A failed DESCRIBE does not end the start. What a description says of
  // the stream reaches the assembler before any packet does.
  rtspClient_->Describe(layout_);
  const SessionDescription& description = rtspClient_->GetSessionDescription();
  pictureStream_.Assembler().UseSessionDescription(description);
  announcedWidth_ = description.announcedWidth;
  announcedHeight_ = description.announcedHeight;
  figures_.ForgetToldRefusals();
  if (stop_.IsSet() || !ChooseRtpPortPair(*rtpReceiver_, *rtcpResponder_, rtpPort_, rtcpPort_)) {
    return false;
  }
  if (stop_.IsSet() || !rtspClient_->Setup(static_cast<int32_t>(rtpPort_),
                                           static_cast<int32_t>(rtcpPort_), layout_)) {
    return false;
  }
  rtpReceiver_->SetUser(this);
  lastPictureTime_ = platform::CurrentFileTime();
  return !stop_.IsSet() && rtspClient_->Play(layout_) && !stop_.IsSet();
}

void CBaseCameraChannel::StopStreamer() {
  COptexGuard guard(streamLock_);
  ClearStreamObjects();
  streaming_ = false;
  receiveTimeoutSeen_ = false;
  pictureStream_.Start();
}

void CBaseCameraChannel::ClearStreamObjects() {
  if (rtspClient_ && rtspClient_->IsSetupDone() && driver_ != nullptr) {
    driver_->TracePath().Send(TraceTopic::Session, "stream %u: session %s ending", streamIndex_,
                              rtspClient_->GetAnswerFields().session);
    figures_.Trace(driver_->TracePath(), streamIndex_);
  }
  if (rtspClient_) {
    {
      // At a stop the client is aborted: PAUSE and TEARDOWN still go out,
      // and their answers are waited for only briefly.
      CStopSignal::AbortScope abortRtsp(stop_, [client = rtspClient_.get()] { client->Abort(); });
      rtspClient_->Pause(layout_);
      rtspClient_->Teardown(layout_);
      rtspClient_->Close();
    }
    rtspClient_.reset();
  }
  if (rtpReceiver_) {
    rtpReceiver_->GetPort().Close();  // waits for a packet being handled
    rtpReceiver_.reset();
  }
  if (rtcpResponder_) {
    rtcpResponder_->RequestStop();
    rtcpResponder_->Stop();
    rtcpResponder_.reset();
  }
}

bool CBaseCameraChannel::RestartStreamer() {
  StopStreamer();
  return StartStreamer();
}

bool CBaseCameraChannel::IsReceiving() const {
  return state_.load() == kStateStreaming && !stop_.IsSet() && streaming_.load();
}

void CBaseCameraChannel::OnRTPPacket(CRTPReceiver& /*receiver*/,
                                     const platform::Ipv4Endpoint& /*sender*/,
                                     const RTPPacketInfo& packet) {
  const ReceiveThreadScope scope(this);
  if (!IsReceiving()) {
    return;
  }
  if (pictureTimeoutMs_.load() > kPictureTimeoutMs) {
    pictureTimeoutMs_ = kPictureTimeoutMs;
  }
  // The responder tells the camera the highest number seen in its reports.
  rtcpResponder_->SetHighestSequence(packet.sequenceNumber);
  if (pictureStream_.Receive(packet)) {
    lastPictureTime_ = platform::CurrentFileTime();
    pictureStream_.Deliver(driver_->GetFrameSink(), callback_);
  }
}

void CBaseCameraChannel::OnReceiveTimeout() {
  const ReceiveThreadScope scope(this);
  if (IsReceiving()) {
    receiveTimeoutSeen_ = true;
  }
}

void CBaseCameraChannel::SocketClosed(CRTPReceiver& /*receiver*/) {}

}  // namespace korvel
