// CBaseCameraChannel: one live stream from the camera to the host. Its thread
// configures the stream over HTTP, opens it over RTSP, watches it and reopens
// it when the camera falls silent; on the RTP receive thread it joins the
// packets of each picture and delivers finished pictures to the host.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "host/StreamSettings.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "threading/Optex.h"
#include "video/PictureAssembler.h"
#include "video/RTPReceiverUser.h"
#include "video/SequenceCheck.h"
#include "video/StreamConfiguration.h"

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
                     ipcapture::IIPStreamCallback* callback, bool useObjectPath);
  ~CBaseCameraChannel() override;

  // False when the channel is not stopped, its thread still runs, or the
  // thread cannot be started; otherwise stores the values and starts it.
  bool Start(uint32_t framePeriodMs, uint32_t width, uint32_t height, int32_t quality);
  // Stops the thread and the stream; true.
  bool Stop();

  bool StartStreamer();
  void StopStreamer();
  bool RestartStreamer();

  int32_t GetStatus() const;
  int32_t GetQuality() const { return quality_.load(); }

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
  // What the host asked for, with the driver's settings.
  StreamRequest CurrentRequest() const;
  void SetConfigured(bool configured) { configured_ = configured; }

private:
  void Execute();
  void StopThread();
  bool WaitForStop(uint32_t milliseconds);
  void WatchPictures();
  void ClearStreamObjects();
  bool IsReceiving() const;

  const bool useObjectPath_;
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
  platform::Event stopEvent_{platform::Event::ResetMode::Manual};
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> streaming_{false};
  bool configured_ = false;  // channel thread only
  std::atomic<bool> receiveTimeoutSeen_{false};

  std::atomic<uint64_t> lastPictureTime_{0};  // FILETIME of the last complete picture
  std::atomic<uint32_t> pictureTimeoutMs_{kPictureTimeoutMs};

  std::unique_ptr<CRTSPClient> rtspClient_;
  std::unique_ptr<CRTCPResponder> rtcpResponder_;
  std::unique_ptr<CRTPReceiver> rtpReceiver_;
  uint32_t rtpPort_ = 0;
  uint32_t rtcpPort_ = 0;

  std::unique_ptr<IPictureAssembler> assembler_;
  CSequenceCheck sequenceCheck_;  // receive thread, reset while it is stopped
};

}  // namespace korvel
