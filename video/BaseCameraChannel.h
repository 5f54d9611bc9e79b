// CBaseCameraChannel: one live stream from the camera to the host. Its thread
// configures the stream over HTTP, opens it over RTSP, watches it and reopens
// it when the camera falls silent; on the RTP receive thread it joins the
// packets of each picture and delivers finished pictures to the host.
//
// Stopping is bounded whatever the camera does: RequestStop marks the stop
// and aborts the HTTP request or RTSP exchange the thread waits on; the thread
// looks at the mark between its steps, closes its stream itself on its way
// out (PAUSE and TEARDOWN with a short bound) and then counts as stopped.
// RequestStop may come from any thread, also from the channel's own threads
// (a host callback): it never waits. Waiting for the stop is for other
// threads only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "host/StreamSettings.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "threading/Optex.h"
#include "threading/StopSignal.h"
#include "video/GroupLayout.h"
#include "video/PictureStream.h"
#include "video/RTPReceiverUser.h"
#include "video/StreamConfiguration.h"
#include "video/StreamFigures.h"

namespace korvel {

class IDriverContext;
class CRTSPClient;
class CRTCPResponder;
class CRTPReceiver;

class CBaseCameraChannel : public IRTPReceiverUser {
public:
  // Channel states.
  static constexpr int32_t kStateStopped = 1;
  static constexpr int32_t kStateStreaming = 2;
  // Picture time-outs: after a start until the first packet, and once packets flow.
  static constexpr uint32_t kStartPictureTimeoutMs = 10000;
  static constexpr uint32_t kPictureTimeoutMs = 5000;
  static constexpr uint16_t kRtspPort = 554;

  CBaseCameraChannel(uint32_t streamIndex, IDriverContext* driver,
                     ipcapture::IIPStreamCallback* callback, GroupLayout layout);
  ~CBaseCameraChannel() override;

  // False when the channel is not stopped, its thread still runs, or the
  // thread cannot be started; otherwise stores the values and starts it.
  bool Start(uint32_t framePeriodMs, uint32_t width, uint32_t height, int32_t quality);
  // Marks the channel stopped and asks its thread to end: no packet is taken
  // and no missing picture is told after it (a picture that another thread
  // is handing to the host just then still arrives), and a wait of the
  // thread ends at once. Returns at once; callable from any thread.
  void RequestStop();
  // True once the thread has closed its stream and ends (or none runs).
  bool IsStopped();
  // Waits until IsStopped; not on the channel's own threads. Says so at
  // level 1 when that takes more than twice the picture time-out.
  void WaitUntilStopped();
  // RequestStop, then (not on the channel's own threads) waits for the
  // thread and closes what is left of the stream; true.
  bool Stop();

  // The channel whose thread the caller runs on (its channel thread, or a
  // receive thread while it handles the channel's packet), or null.
  static const CBaseCameraChannel* ChannelOfCurrentThread();

  // A channel that takes over a stream of the same index (a change of
  // size) goes on with its picture watch, as if the stream had only paused.
  void TakeOverPictureWatch(const CBaseCameraChannel& previous);

  bool StartStreamer();
  void StopStreamer();
  bool RestartStreamer();

  int32_t GetStatus() const;
  int32_t GetQuality() const { return quality_.load(); }
  ipcapture::IIPStreamCallback* GetCallback() const { return callback_; }
  uint32_t GetStreamIndex() const { return streamIndex_; }

  // IRTPReceiverUser, called on the RTP receive thread.
  void OnRTPPacket(CRTPReceiver& receiver, const platform::Ipv4Endpoint& sender,
                   const RTPPacketInfo& packet) override;
  void OnReceiveTimeout() override;
  void SocketClosed(CRTPReceiver& receiver) override;

protected:
  // Sends the stream settings to the camera and records the outcome with
  // SetConfigured. Runs on the channel thread.
  virtual void ConfigureStream() = 0;

  // The most derived class stops the channel in its destructor: the channel
  // thread calls ConfigureStream, which must not outlive the class that
  // supplies it.
  void StopBeforeDestruction() { Stop(); }

  IDriverContext* Driver() const { return driver_; }
  // The stop of this channel: ConfigureStream registers its HTTP request
  // with it, so that a stop aborts the request.
  CStopSignal& StopSignal() { return stop_; }
  // What the host asked for, with the driver's settings.
  StreamRequest CurrentRequest() const;
  void SetConfigured(bool configured) { configured_ = configured; }

private:
  void Execute();
  void WatchPictures();
  // The RTP figures to the trace, every few polls while streaming, and why
  // pictures are refused as soon as they are.
  void TraceFiguresNowAndThen();
  // The RTSP exchanges of a start, each step only while no stop is asked.
  bool OpenSession() REQUIRES(streamLock_);
  void ClearStreamObjects() REQUIRES(streamLock_);
  bool IsReceiving() const;
  bool IsOwnThread() const { return ChannelOfCurrentThread() == this; }

  const GroupLayout layout_;
  const uint32_t streamIndex_;
  std::atomic<uint32_t> width_{0};
  std::atomic<uint32_t> height_{0};
  std::atomic<int32_t> quality_{60};
  std::atomic<uint32_t> framePeriodMs_{0};
  ipcapture::IIPStreamCallback* const callback_;
  IDriverContext* const driver_;
  mutable COptex statusLock_{COptex::kDefaultSpinCount};
  // Held across the RTSP exchange of a start or a stop.
  COptex streamLock_{COptex::kDefaultSpinCount};
  int32_t status_ GUARDED_BY(statusLock_) = 0;
  std::atomic<int32_t> state_{kStateStopped};

  platform::Thread thread_;
  CStopSignal stop_;
  // Set when no thread runs, or once the thread has closed its stream.
  platform::Event finished_{platform::Event::ResetMode::Manual, true};
  std::atomic<bool> streaming_{false};
  bool configured_ = false;         // channel thread only
  uint32_t pollsSinceFigures_ = 0;  // channel thread only
  std::atomic<bool> receiveTimeoutSeen_{false};

  std::atomic<uint64_t> lastPictureTime_{0};  // FILETIME of the last complete picture
  std::atomic<uint32_t> pictureTimeoutMs_{kPictureTimeoutMs};

  // Made, opened and closed under the stream lock; the receive thread uses
  // the responder and the receiver only while they are open.
  std::unique_ptr<CRTSPClient> rtspClient_ GUARDED_BY(streamLock_);
  std::unique_ptr<CRTCPResponder> rtcpResponder_;
  std::unique_ptr<CRTPReceiver> rtpReceiver_;
  uint32_t rtpPort_ GUARDED_BY(streamLock_) = 0;
  uint32_t rtcpPort_ GUARDED_BY(streamLock_) = 0;

  CStreamFigures figures_;  // since the channel was made
  const std::unique_ptr<IPictureAssembler> assembler_;
  // Receive thread; started anew while it is stopped.
  CPictureStream pictureStream_;
  // The picture size the last session description announced (0: none), for
  // the refusal messages.
  std::atomic<uint32_t> announcedWidth_{0};
  std::atomic<uint32_t> announcedHeight_{0};
};

}  // namespace korvel
