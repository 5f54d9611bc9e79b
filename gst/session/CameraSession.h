// One camera served to a media framework through the capture driver, as a
// host drives it: the driver loaded, the camera asked what it is (the
// capability query, one session of the process at a time), a driver opened
// with what it described, the digital I/O started and one stream started
// whose pictures arrive in the framework's own buffers (SessionFrames).
//
// Life of a session:
//   made      nothing runs;
//   Start     the session's thread loads the driver and asks the camera,
//             tried again every few seconds while the camera is away (each
//             failure told as a notice with the diagnosis's cause), then
//             opens the driver and starts the stream; from then on it
//             diagnoses every "no picture" alert of the driver and tells it
//             as a notice (again only when the cause changes or pictures
//             came in between). The driver reconnects by itself;
//   Stop      the thread is told to end (a query under way is terminated),
//             the stream is stopped (the driver bounds that), and no event
//             reaches the owner any more; returns once that is done;
//   Close     waits for the thread, deletes the PTZ control, closes and
//             deletes the driver (which stops the digital I/O) and unloads
//             the library; the queued pictures' memory goes back. Close may
//             wait for the camera (an I/O poll or a preset command under way,
//             a diagnosis's probes), so an owner that must not wait runs it
//             elsewhere (SessionCloser).
// A failure (credentials refused, no picture for the time-out, no driver)
// ends the stream's waiting: WaitForPicture answers Failed and Failure()
// says why; the owner is told once.
//
// Threads: the owner's (Start, Stop, WaitForPicture, Interrupt, the controls),
// the session's own, and the driver's (frames, stream callback, messages,
// I/O callback). Locks, taken in this order when more than one: ptzLock_,
// then driverLock_; mutex_ and eventsLock_ are taken alone.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "gst/session/DriverFile.h"
#include "gst/session/FrameProvider.h"
#include "gst/session/SessionFrames.h"
#include "gst/session/SessionSettings.h"
#include "host/CaptureDriver.h"
#include "tools/reference-host/CapabilityReport.h"
#include "tools/reference-host/DebugLog.h"
#include "tools/reference-host/Diagnosis.h"
#include "tools/reference-host/HostOptions.h"
#include "tools/reference-host/HostSettings.h"
#include "tools/reference-host/StreamObjects.h"

namespace mediahost {

class CameraSession {
public:
  using Clock = std::chrono::steady_clock;

  // A no-picture alert of the driver within this time of the stream's start
  // or of its last picture is the one every start brings before its first
  // picture, not a fault: it is not told.
  static constexpr std::chrono::milliseconds kPictureTimeout{5000};
  // Between two attempts to ask a camera that is away.
  static constexpr std::chrono::milliseconds kRetryPause{3000};
  // The longest the capability query may take.
  static constexpr std::chrono::milliseconds kQueryLimit{30000};

  // `events` may be null; `log` may be null (the messages are dropped).
  CameraSession(SessionSettings settings, std::unique_ptr<FrameProvider> provider,
                SessionEvents* events, DriverLogFunction log);
  // Closes what is still open.
  ~CameraSession();
  CameraSession(const CameraSession&) = delete;
  CameraSession& operator=(const CameraSession&) = delete;

  void Start();
  void Stop();
  void Close();

  enum class WaitOutcome {
    Picture,      // `picture` holds the next one; its block is the caller's
    Interrupted,  // Interrupt was called
    Failed,       // Failure() says why
    Stopped,      // the taker stopped taking pictures
  };
  // Waits for the next picture; a time-out of the settings that passes
  // meanwhile without any picture fails the session. With `taker`, the
  // pictures that come meanwhile go to it on the driver's receive thread
  // (SessionFrames::Wait), the first one it declines is the one returned.
  WaitOutcome WaitForPicture(Picture& picture, PictureTaker* taker = nullptr);
  // Wakes the waiter (and keeps later waits from waiting) until Resume.
  void Interrupt() { frames_.Interrupt(); }
  void Resume() { frames_.Resume(); }
  // Gives back the pictures that wait (a paused owner's, stale by the time
  // it plays again); the next one is marked discontinuous.
  void DropQueued() { frames_.Drop(); }
  SessionFailure Failure() const;

  // The camera's controls, on the caller's thread; false or PTZ_ERR_FAILED
  // (-18) while no driver is open or after Stop. Directions 0..7 as the
  // driver's StartMove takes them, 8 zoom in, 9 zoom out.
  bool SetOutput(uint32_t index, bool on);
  int32_t PtzMove(uint32_t direction, int32_t speed);
  int32_t PtzStop();
  int32_t GotoPreset(const std::string& name);
  int32_t StorePreset(const std::string& name);

  // The camera group of the open driver (0 before).
  uint32_t Group() const { return group_.load(); }
  const std::string& DriverPath() const { return driverFile_.Loaded(); }

private:
  class Alerts;
  class Messages;
  class InputCallback;
  enum class QueryOutcome { Succeeded, Failed, Stopped };

  void Run();
  bool AskCamera();
  QueryOutcome QueryOnce(uint32_t& code, std::string& text);
  void TakeDescription(CapabilityReport& report);
  bool OpenAndStart();
  void WatchPictures();
  // Pauses up to `time`; false when the session is told to stop.
  bool Pause(std::chrono::milliseconds time);
  bool Stopping() const { return stopping_.load(); }

  void Fail(SessionFailure::Kind kind, const std::string& text, const std::string& cause);
  void Tell(const SessionNotice& notice);
  SessionNotice NoticeOf(SessionNotice::Kind kind, const Diagnosis& diagnosis);
  // What the trace told of this session's stream, and as text ("" when
  // nothing).
  TraceFigures StreamFigures();
  std::string TracedFigures();
  // The PTZ control of channel 0 (made on first use); null when there is
  // none. With ptzLock_ held.
  korvel::IIPPTZApiEx* Ptz();
  template <typename Call>
  int32_t WithPtz(Call call);

  const SessionSettings settings_;
  HostOptions options_;  // the reference host's pieces read the camera from here
  const std::unique_ptr<FrameProvider> provider_;
  SessionFrames frames_;
  DriverFile driverFile_;
  HostSettings hostSettings_;
  StreamSettings streamSettings_;
  std::unique_ptr<Alerts> alerts_;
  std::unique_ptr<Messages> messages_;
  std::unique_ptr<InputCallback> inputCallback_;

  std::atomic<bool> stopping_{false};
  std::atomic<uint32_t> group_{0};
  std::thread thread_;  // the session's own; joined by Close

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool querying_ = false;      // guarded by mutex_: between the query's Init and Uninit
  uint64_t alertsSeen_ = 0;    // guarded by mutex_: no-picture alerts of the driver
  Clock::time_point started_;  // guarded by mutex_: Start, then the stream's start
  SessionFailure failure_;     // guarded by mutex_
  SessionNotice lastNotice_;   // guarded by mutex_
  std::map<uint32_t, TraceFigures> figures_;  // guarded by mutex_

  std::mutex eventsLock_;
  SessionEvents* events_;  // guarded by eventsLock_; null after Stop
  const DriverLogFunction log_;

  std::mutex ptzLock_;
  korvel::IIPPTZApiEx* ptz_ = nullptr;  // guarded by ptzLock_
  bool closed_ = false;                 // guarded by ptzLock_

  std::mutex driverLock_;
  korvel::ipcapture::IIPCaptureDriverEx3* driver_ = nullptr;  // guarded by driverLock_
  korvel::ipcapture::ICaptureIOApi* io_ = nullptr;            // guarded by driverLock_
  bool streaming_ = false;                                    // guarded by driverLock_
};

}  // namespace mediahost
