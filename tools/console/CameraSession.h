// One camera of the console, driven as a host drives it: a thread of its
// own asks the camera what it offers (the capability query), opens a driver
// with the settings the query described, starts the camera's digital I/O,
// takes the PTZ control of a group 1 camera with a serial device and streams
// one live stream into the page's picture sink. The stream asked for is the
// one the camera sends now (read from its own page), so that looking changes
// nothing at the camera, unless the command line or the page names another. While pictures come it
// keeps the stream's figures; when none come (the reference host's
// StreamWatch says when a verdict is due) it finds out why (the reference
// host's Diagnoser, in the same words) and says so until pictures come
// again. A camera that cannot be asked or opened is tried again every
// few seconds.
//
// Threads: the session's own thread (everything above), the driver's
// threads (frames, I/O callbacks, trace), and the web server's threads (the
// page's actions and its reads of the state). Destruction stops the own
// thread, which closes the driver before any host object goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CameraConsole.h"
#include "CapabilityReport.h"
#include "ChangeSignal.h"
#include "ConsoleOptions.h"
#include "DebugLog.h"
#include "Diagnosis.h"
#include "DriverLibrary.h"
#include "InputsAndRelays.h"
#include "PictureSink.h"
#include "PtzPanel.h"
#include "StreamObjects.h"
#include "StreamWatch.h"

class HostSettings;

class CameraSession final : public CameraConsole {
public:
  using Clock = std::chrono::steady_clock;

  // `queryLock` is shared by every camera: the library runs one capability
  // query at a time in a process. `library` outlives the session.
  CameraSession(size_t index, CameraConfig config, DriverLibrary& library, std::mutex& queryLock,
                ChangeSignal& changes, bool verbose);
  ~CameraSession() override;
  CameraSession(const CameraSession&) = delete;
  CameraSession& operator=(const CameraSession&) = delete;

  void Start();
  // Ends the thread; the driver is closed.
  void Stop();

  void WriteState(JsonWriter& json) override;
  bool ShowsPictures() const override;
  bool WaitForPicture(uint64_t after, std::chrono::milliseconds timeout,
                      KeptPicture& picture) override;
  ActionResult SetRelay(uint32_t index, bool on) override;
  ActionResult Ptz(const std::string& action, bool press, int32_t speed,
                   const std::string& viewer) override;
  ActionResult Preset(const std::string& action, const std::string& name,
                      const std::string& to) override;
  ActionResult ChangeStream(const StreamChange& change) override;
  void ViewerLeft(const std::string& viewer) override;

private:
  // Open: the driver is open without a stream (the camera's settings were
  // not known, and the page has not asked for a stream yet).
  enum class Phase { Asking, Opening, Streaming, Open, Waiting };

  // The stream's figures, sampled once a second.
  struct Figures {
    bool sampled = false;
    double rate = 0;   // pictures per second over the last second
    double kbits = 0;  // picture data, kbit per second
    PictureCounts counts;
    TraceFigures trace;
    uint64_t noPictureAlerts = 0;
  };

  // The driver's messages: to the log (printed, figures read) and to the
  // stream's watch (its steps and their timing).
  class TraceTee final : public IDebugInfoReceiver {
  public:
    NEWORISTRA_OBJECT_SLOT0(TraceTee)
    explicit TraceTee(CameraSession& session) : session_(session) {}
    void ReceiveDebugInfo(CDebugInfoIf* info) override { session_.ReceiveDebugInfo(info); }

  private:
    CameraSession& session_;
  };

  void Run();
  void ReceiveDebugInfo(CDebugInfoIf* info);
  std::shared_ptr<StreamWatch> CurrentWatch();
  // The capability query; true once it answered.
  bool Ask();
  // Decides the stream to ask for: the camera's current settings (read
  // from its page), but for those the command line names. When one that is
  // needed is not told, no stream is planned and the diagnosis says so.
  void PlanStream();
  // Opens the driver and starts what the camera has; true when open.
  bool Open();
  // Samples the figures and diagnoses a stream without pictures, until the
  // session stops.
  void Watch();
  void Close();
  // Starts stream 0 with `asked`; driverMutex_ held.
  bool StartStream(const StreamChange& asked);

  // The reference host's diagnosis, which tells its steps on the page.
  Diagnoser MakeDiagnoser();
  void Publish(Phase phase, const std::string& status);
  void SetDiagnosis(const Diagnosis& diagnosis);
  void ClearDiagnosis();
  // Waits `duration` unless the session stops first (then false).
  bool Pause(std::chrono::milliseconds duration);
  bool Stopping();

  const size_t index_;
  // config_.host is what the driver's settings read; the session's thread
  // writes what the query found (group, inputs, outputs) under stateMutex_.
  CameraConfig config_;
  DriverLibrary& library_;
  std::mutex& queryLock_;
  ChangeSignal& changes_;
  DebugLog log_;
  TraceTee trace_{*this};
  PictureSink sink_;
  InputsAndRelays io_;
  PtzPanel ptz_;
  StreamCallback callback_{0};
  std::unique_ptr<HostSettings> settings_;

  // The driver and what the page's actions reach through it.
  std::mutex driverMutex_;
  korvel::ipcapture::IIPCaptureDriverEx3* driver_ = nullptr;
  std::unique_ptr<StreamSettings> streamSettings_;
  bool streaming_ = false;

  // What the page is shown. Taken after driverMutex_ where both are held.
  mutable std::mutex stateMutex_;
  Phase phase_ = Phase::Asking;
  std::string status_;
  Diagnosis diagnosis_;
  std::string diagnosisTime_;
  std::unique_ptr<CapabilityReport> report_;
  StreamChange asked_;
  std::string askedFrom_;       // "camera", "command line", "page", ...; "none": no stream
  std::string cameraSettings_;  // what the camera told of its stream, as words
  Figures figures_;

  // The watch of the stream started last: the reference host's timing of
  // when a verdict about pictures is due. Replaced at each start, read on
  // the driver's threads too.
  std::mutex watchMutex_;
  std::shared_ptr<StreamWatch> watch_;

  std::mutex stopMutex_;
  std::condition_variable stopWake_;
  bool stopping_ = false;
  std::thread thread_;
};
