// A whole simulated camera: the HTTP side (property, clock and
// stream-configuration pages), the RTSP server on port 554, and for every
// playing session a thread that sends pictures over RTP (with RTCP sender
// reports) at the frame rate the camera was configured for.
//
// Pictures come from a built-in source by default: the test pattern of the
// configured size with the picture number and a moving square (TestPattern),
// as libjpeg's baseline JPEG (Motion JPEG) or as intra MPEG-4 pictures whose
// key pictures carry the stream headers of that size. A test can
// instead give JPEG files, MPEG-4 pictures or whole RTP datagram sequences
// (for example captured from FFmpeg), and can script faults: silence, packets
// that never complete a picture, rejected configurations.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simulator/JpegFaults.h"
#include "simulator/JpegPatternCache.h"
#include "simulator/RtpDatagramList.h"
#include "simulator/RtpFaults.h"
#include "simulator/SimulatedDigitalIo.h"
#include "simulator/SimulatedHttpCamera.h"
#include "simulator/SimulatedRtspServer.h"
#include "simulator/SimulatedSerialPort.h"

namespace simulator {

// The stream a camera was configured for by its last configuration request.
struct StreamFormat {
  unsigned width = 640;
  unsigned height = 480;
  unsigned framesPerSecond = 10;
  bool mpeg4 = false;
  bool ntsc = true;
  // The camera's own quality numbers, in its group's words; 0: the group's
  // default (kDefault... below).
  unsigned jpegQuality = 0;  // group 1 "const_qu" (lower is better), group 2 "Jpeg_Quality" 1..5
  unsigned bitRate = 0;      // kbit/s: group 1 "targetrate", group 2 "Bitrate"

  bool operator==(const StreamFormat& other) const;
  bool operator!=(const StreamFormat& other) const { return !(*this == other); }
};

// The quality numbers a camera of each group starts with.
constexpr unsigned kDefaultGroup1JpegQuality = 9;
constexpr unsigned kDefaultGroup1BitRate = 2000;
constexpr unsigned kDefaultGroup2JpegQuality = 4;
constexpr unsigned kDefaultGroup2BitRate = 320;

// Maps a configuration request target to the stream it asks for; false when
// the target is not a configuration request of the camera's group.
bool ParseConfigurationTarget(unsigned group, const std::string& target, StreamFormat& format);

// The page that tells the camera's current stream settings, and its answer
// for `format`: group 1 "/multimedia.cgi?action=retrieve" (key=value lines,
// with "aformat" when the camera has audio), group 2
// "/GetMultimedia.cgi" (items ending in "<br>"). The keys are those of the
// group's configuration request.
const char* StreamSettingsPage(unsigned group);
std::string StreamSettingsAnswer(unsigned group, const StreamFormat& format, bool audio);

struct SimulatedCameraOptions {
  CameraDescription description;  // group, credentials, standard, ...
  unsigned addressIndex = 0;      // LoopbackAddressForTest(addressIndex)
  std::string address;            // instead of addressIndex when not empty
  uint16_t httpPort = 0;          // 0: any free port
  uint16_t rtspPort = 554;
  size_t maxDatagramSize = 1400;
  StreamFormat initialFormat;      // before any configuration request
  bool serveRtsp = true;           // false: nothing listens on the RTSP port
  std::string sessionDescription;  // the DESCRIBE body; empty: a Motion JPEG one
  // The address sessions send their RTP and RTCP from; empty: the camera's
  // own (another one is a camera with two interfaces, or a forwarder in
  // front of its HTTP and RTSP).
  std::string rtpSourceAddress;
};

// What a session sends, one picture after the other.
enum class PictureSource {
  Pattern,    // built in, by the configured format
  JpegFiles,  // the given JPEG files in turn, packetized in the camera's layout
  Mpeg4,      // the given MPEG-4 pictures in turn (key pictures begin with VOS)
  Datagrams,  // the given RTP datagrams as they are (pictures end at the marker bit)
};

// What a camera tells its listener (SetEventListener).
struct CameraEvent {
  enum class Kind {
    // A configuration request was accepted: `target`, `format` and the
    // format before it, `previous`.
    Configured,
    ConfigurationRefused,  // a configuration request was refused or not understood: `target`
    Playing,  // a session began sending: `connection`, `clientAddress`, `clientRtpPort`
    Stopped,  // a session stopped sending: `connection`
    // A picture of the source could not be sent in the camera's RTP layout:
    // `connection`, `problem`. Told once per session and source.
    PictureNotSent,
  };
  Kind kind = Kind::Configured;
  std::string target;
  StreamFormat format;
  StreamFormat previous;
  size_t connection = 0;
  std::string clientAddress;
  int clientRtpPort = 0;
  std::string problem;
};

using CameraEventListener = std::function<void(const CameraEvent&)>;

class SimulatedCamera {
public:
  explicit SimulatedCamera(SimulatedCameraOptions options);
  ~SimulatedCamera();
  SimulatedCamera(const SimulatedCamera&) = delete;
  SimulatedCamera& operator=(const SimulatedCamera&) = delete;

  // Called on the camera's server threads, with none of its locks held, so
  // the listener may call the camera (for example to change the picture
  // source). Set it before Start.
  void SetEventListener(CameraEventListener listener);

  // Starts the HTTP and RTSP sides; false with Error() set.
  bool Start();
  void Stop();
  const std::string& Error() const { return error_; }

  const std::string& Address() const { return address_; }
  uint16_t HttpPort() const { return http_->Port(); }
  unsigned Group() const { return options_.description.group; }
  SimulatedHttpCamera& Http() { return *http_; }
  SimulatedRtspServer& Rtsp() { return *rtsp_; }
  // The serial pass-through page and the PTZ head behind it (group 1).
  SimulatedSerialPort& Serial() { return *serial_; }
  SimulatedDigitalIo& DigitalIo() { return *digitalIo_; }

  // Picture sources (used by sessions that start playing afterwards, and by
  // the running ones from their next picture).
  void UsePattern();
  void UseJpegFiles(std::vector<std::vector<uint8_t>> files);
  void UseMpeg4Pictures(std::vector<std::vector<uint8_t>> pictures);
  void UseDatagrams(DatagramList datagrams);
  // Sessions send no pictures (their RTCP reports go on) until another
  // source is set: for a source that is still being made.
  void UseNoPictures() { UseJpegFiles({}); }

  // Faults.
  void SetSilent(bool silent);                // sessions send nothing while set
  void SetWithholdMarker(bool withhold);      // packets flow, no picture ever completes
  void RejectConfigurations(unsigned count);  // the next `count` configuration requests fail
  // Group 1: the accepting answer "ret=200" comes in two pieces, "ret" and
  // "=200" 200 ms later.
  void SetSplitConfigurationAnswer(bool split);
  // MPEG-4: a key picture's configuration (VOS to VOL) in a packet of its own.
  void SetMpeg4ConfigurationApart(bool apart);
  // Motion JPEG: every second picture (the second, the fourth, ...) is sent
  // with the fault; sequence numbers follow each other all the same.
  void SetJpegFault(JpegFault fault);
  // Every RTP packet carries the sequence number 0.
  void SetSequenceNumbersZero(bool zero);
  // What the network does to the RTP datagrams from the next picture on
  // (each session counts its datagrams and pictures from then on).
  void SetRtpFaults(const RtpFaultPlan& plan);
  // What the faults did, in all sessions.
  RtpFaultCounts RtpFaultsApplied() const;

  // What happened.
  StreamFormat CurrentFormat() const;
  std::vector<std::string> ConfigurationTargets() const;
  uint64_t PicturesSent() const { return picturesSent_.load(); }
  size_t PlayingSessions() const;
  // Waits until `count` sessions play at once.
  bool WaitForPlayingSessions(size_t count, uint32_t timeoutMs) const;
  // Waits until at least `count` pictures were sent in all.
  bool WaitForPicturesSent(uint64_t count, uint32_t timeoutMs) const;

private:
  class Session;
  struct SourceState;

  void InstallConfigurationPage();
  void InstallStreamSettingsPage();
  HttpAnswer AnswerConfiguration(const ReceivedRequest& request);
  HttpAnswer ApplyConfiguration(const ReceivedRequest& request, CameraEvent& event);
  void Tell(const CameraEvent& event) const;
  // Makes `source` the one sessions send from.
  void Install(std::shared_ptr<SourceState> source);
  void OnSetup(const RtspSetupEvent& event);
  void OnPlay(size_t connection);
  void OnStop(size_t connection);

  SimulatedCameraOptions options_;
  std::string address_;
  std::string error_;
  std::unique_ptr<SimulatedHttpCamera> http_;
  std::unique_ptr<SimulatedRtspServer> rtsp_;
  std::unique_ptr<SimulatedSerialPort> serial_;
  std::unique_ptr<SimulatedDigitalIo> digitalIo_;  // pages on http_
  std::shared_ptr<JpegPatternCache> jpegPatterns_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  StreamFormat format_;
  std::vector<std::string> configurationTargets_;
  unsigned rejectConfigurations_ = 0;
  std::shared_ptr<const SourceState> source_;
  uint64_t sourceCount_ = 0;
  std::map<size_t, RtspSetupEvent> setups_;
  std::map<size_t, std::unique_ptr<Session>> sessions_;
  CameraEventListener listener_;

  std::atomic<bool> silent_{false};
  std::atomic<bool> withholdMarker_{false};
  std::atomic<bool> splitConfigurationAnswer_{false};
  std::atomic<bool> mpeg4ConfigurationApart_{false};
  std::atomic<JpegFault> jpegFault_{JpegFault::None};
  std::atomic<bool> sequenceNumbersZero_{false};
  RtpFaultPlan rtpFaults_;         // guarded by mutex_
  uint64_t rtpFaultsVersion_ = 0;  // guarded by mutex_
  RtpFaultCounts rtpFaultCounts_;  // guarded by mutex_
  std::atomic<uint64_t> picturesSent_{0};
};

}  // namespace simulator
