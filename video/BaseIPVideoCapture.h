// CBaseIPVideoCapture: the video capture object through which the host starts
// and stops live streams by index. It owns one camera channel per started
// index; frames go from each channel straight to the host's frame sink.
//
// Stopping a stream (StopStream, ChangeResolution, destruction) takes its
// channel out of the table and asks it to stop; the table lock is never held
// while a channel thread is waited for, so the other streams answer
// meanwhile. A host thread then waits for the stop (bounded, about a second
// at the most) and the channel is destroyed. A stop asked for on a thread of
// one of the streams (from a host callback: OnFrame, OnNoPicture, the frame
// sink) cannot wait for itself: it returns at once, and the stopped channel
// is destroyed later by a call on another thread, or at the latest by the
// destructor. Either way the index is free at once: the next StartStream of
// it makes a new channel (from a host thread after the old one has stopped).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/VideoCapture.h"
#include "threading/Optex.h"

namespace korvel {

class IDriverContext;
class CBaseCameraChannel;

class CBaseIPVideoCapture : public ipcapture::IIPVideoCaptureEx {
public:
  CBaseIPVideoCapture(IDriverContext* driver, uint32_t cameraGroup);
  virtual ~CBaseIPVideoCapture();
  NEWORISTRA_OBJECT_SLOT0(CBaseIPVideoCapture)

  uint32_t GetDeviceNumber() override;
  bool StartStream(uint32_t index, ipcapture::IIPStreamCallback* callback,
                   ipcapture::IIPStreamSettings* settings) override;
  bool StopStream(uint32_t index) override;
  bool ChangeResolution(uint32_t index, ipcapture::IIPResolution* resolution,
                        uint32_t framePeriod) override;
  int32_t Reserved5() override { return 0; }
  bool GetStreamStatus(uint32_t index, int32_t* status, int32_t* second, bool* flag,
                       bool flagWanted) override;
  bool Reserved7(uint32_t, uint32_t, uint32_t) override { return false; }
  bool Reserved8(uint32_t, uint32_t, uint32_t) override { return false; }
  bool Reserved9(uint32_t) override { return false; }
  bool Reserved10(uint32_t) override { return false; }

private:
  using Channel = std::shared_ptr<CBaseCameraChannel>;

  Channel MakeChannel(uint32_t index, ipcapture::IIPStreamCallback* callback) const;
  // Takes the channel of `index` out of the table, asks it to stop and keeps
  // it among the stopping ones; null when the index has none.
  Channel RetireLocked(uint32_t index) REQUIRES(lock_);
  // True when the caller runs on a thread of a stream (a host callback): it
  // must not wait for any channel, its own or another.
  static bool OnStreamThread();
  // A channel of `index` that is still stopping, or null.
  Channel StoppingChannelLocked(uint32_t index) const REQUIRES(lock_);
  // Waits for a retired channel, unless the caller is a stream's thread.
  static void WaitForStop(const Channel& channel);
  // Destroys the stopping channels that have stopped, outside the lock.
  void DestroyStoppedChannels() EXCLUDES(lock_);

  IDriverContext* const driver_;
  const uint32_t cameraGroup_;
  COptex lock_{COptex::kDefaultSpinCount};
  std::array<Channel, ipcapture::kMaxStreams> channels_ GUARDED_BY(lock_);
  // Channels taken out of the table that have not been destroyed yet.
  std::vector<Channel> stopping_ GUARDED_BY(lock_);
  static constexpr size_t kStoppingReserve = 4 * ipcapture::kMaxStreams;
};

}  // namespace korvel
