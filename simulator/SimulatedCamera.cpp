#include "simulator/SimulatedCamera.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <random>
#include <thread>

#include "simulator/JpegCodec.h"
#include "simulator/JpegRtpPacketizer.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/Mpeg4PatternEncoder.h"
#include "simulator/Mpeg4RtpPacketizer.h"
#include "simulator/RtpDatagrams.h"
#include "simulator/SimulatedRtpSender.h"

namespace simulator {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kGroup1ConfigurationPage = "/multimedia.cgi?action=apply";
constexpr const char* kGroup2ConfigurationPage = "/SetMultimedia.cgi";
constexpr const char* kGroup1SettingsPage = "/multimedia.cgi?action=retrieve";
constexpr const char* kGroup2SettingsPage = "/GetMultimedia.cgi";
// The restart interval (MCUs) that the group 2 RTP layout implies.
constexpr unsigned kGroup2RestartInterval = 10;

// Splits the part after '?' into names and values, without percent-decoding. A piece without '='
// is dropped and a repeated name keeps its last value: "/x?a=1&b&c=" gives a = "1" and c = "".
std::map<std::string, std::string> QueryItems(const std::string& target) {
  std::map<std::string, std::string> items;
  const size_t question = target.find('?');
  if (question == std::string::npos) {
    return items;
  }
  size_t at = question + 1;
  // Position size() is still allowed: it yields an empty piece, which is skipped, and the next
  // step ends the loop.
  while (at <= target.size()) {
    size_t end = target.find('&', at);
    if (end == std::string::npos) end = target.size();
    const std::string item = target.substr(at, end - at);
    const size_t equals = item.find('=');
    if (equals != std::string::npos) {
      items[item.substr(0, equals)] = item.substr(equals + 1);
    }
    at = end + 1;
  }
  return items;
}

// Writes the size just for a known name; otherwise it returns false and leaves the format alone.
// The height depends on the standard, so that must be settled first.
bool SizeOfGroup1Resolution(const std::string& name, bool ntsc, StreamFormat& format) {
  if (name == "qcif") {
    format.width = 176;
    format.height = ntsc ? 112 : 144;
  } else if (name == "cif") {
    format.width = 352;
    format.height = ntsc ? 240 : 288;
  } else if (name == "d1") {
    format.width = 720;
    format.height = ntsc ? 480 : 576;
  } else {
    return false;
  }
  return true;
}

// Works like the group 1 lookup, but by table. The first four names have the same height under
// both standards, while "d1" is 480 lines high for NTSC and 576 for PAL.
bool SizeOfGroup2Resolution(const std::string& name, bool ntsc, StreamFormat& format) {
  struct Size {
    const char* name;
    unsigned width;
    unsigned ntscHeight;
    unsigned palHeight;
  };
  static constexpr Size kSizes[] = {{"sxga", 1280, 1024, 1024}, {"vga", 640, 480, 480},
                                    {"qvga", 320, 240, 240},    {"qqvga", 160, 120, 120},
                                    {"d1", 720, 480, 576},      {"cif", 352, 240, 288},
                                    {"qcif", 176, 120, 144}};
  for (const Size& size : kSizes) {
    if (name == size.name) {
      format.width = size.width;
      format.height = ntsc ? size.ntscHeight : size.palHeight;
      return true;
    }
  }
  return false;
}

// The group's name of a picture size, as the driver chooses it.
std::string Group1ResolutionName(const StreamFormat& format) {
  if (format.width <= 176 && format.height <= 144) return "qcif";
  if (format.width <= 352 && format.height <= 288) return "cif";
  return "d1";
}

std::string Group2ResolutionName(const StreamFormat& format) {
  struct Size {
    const char* name;
    unsigned width;
    unsigned height;
  };
  static constexpr Size kSizes[] = {{"sxga", 1280, 1024}, {"vga", 640, 480}, {"qvga", 320, 240},
                                    {"qqvga", 160, 120},  {"d1", 720, 0},    {"cif", 352, 0},
                                    {"qcif", 176, 0}};
  for (const Size& size : kSizes) {
    if (format.width == size.width && (size.height == 0 || format.height == size.height)) {
      return size.name;
    }
  }
  return "vga";
}

unsigned NumberOr(const std::string& text, unsigned otherwise) {
  return text.empty() ? otherwise : static_cast<unsigned>(std::atoi(text.c_str()));
}

}  // namespace

bool StreamFormat::operator==(const StreamFormat& other) const {
  return width == other.width && height == other.height &&
         framesPerSecond == other.framesPerSecond && mpeg4 == other.mpeg4 && ntsc == other.ntsc &&
         jpegQuality == other.jpegQuality && bitRate == other.bitRate;
}

const char* StreamSettingsPage(unsigned group) {
  return group == 1 ? kGroup1SettingsPage : kGroup2SettingsPage;
}

std::string StreamSettingsAnswer(unsigned group, const StreamFormat& format, bool audio) {
  const std::string fps = std::to_string(format.framesPerSecond);
  if (group == 1) {
    std::string body =
        std::string("tv_standard=") + (format.ntsc ? "NTSC" : "PAL") +
        "\r\nresolution=" + Group1ResolutionName(format) +
        "\r\nvformat=" + (format.mpeg4 ? "mpeg4" : "mjpeg") + "\r\nfps=" + fps + "\r\nconst_qu=" +
        std::to_string(format.jpegQuality != 0 ? format.jpegQuality : kDefaultGroup1JpegQuality) +
        "\r\ntargetrate=" +
        std::to_string(format.bitRate != 0 ? format.bitRate : kDefaultGroup1BitRate) + "\r\n";
    if (audio) body += "aformat=g711\r\n";
    return body;
  }
  return "Resolution=" + Group2ResolutionName(format) + "<br>Fps=" + fps +
         "<br>Format=" + (format.ntsc ? "NTSC" : "PAL") +
         "<br>Mode=" + (format.mpeg4 ? "mpeg4" : "mjpeg") + "<br>Jpeg_Quality=" +
         std::to_string(format.jpegQuality != 0 ? format.jpegQuality : kDefaultGroup2JpegQuality) +
         "<br>Bitrate=" +
         std::to_string(format.bitRate != 0 ? format.bitRate : kDefaultGroup2BitRate) + "<br>";
}

bool ParseConfigurationTarget(unsigned group, const std::string& target, StreamFormat& format) {
  const std::map<std::string, std::string> items = QueryItems(target);
  const auto value = [&items](const char* key) {
    const auto found = items.find(key);
    return found == items.end() ? std::string() : found->second;
  };
  StreamFormat parsed = format;
  if (group == 1) {
    if (target.rfind(kGroup1ConfigurationPage, 0) != 0) return false;
    if (!value("tv_standard").empty()) parsed.ntsc = value("tv_standard") != "PAL";
    if (!value("fps").empty())
      parsed.framesPerSecond = static_cast<unsigned>(std::atoi(value("fps").c_str()));
    if (!value("mode").empty()) parsed.mpeg4 = value("mode") == "mpeg4";
    if (!value("targetrate").empty()) parsed.mpeg4 = true;
    if (!value("const_qu").empty() && value("targetrate").empty() && value("mode").empty()) {
      parsed.mpeg4 = false;
    }
    // MPEG-4 sends const_qu=0 beside its target rate: no JPEG quality.
    if (!parsed.mpeg4) parsed.jpegQuality = NumberOr(value("const_qu"), parsed.jpegQuality);
    parsed.bitRate = NumberOr(value("targetrate"), parsed.bitRate);
    SizeOfGroup1Resolution(value("resolution"), parsed.ntsc, parsed);
  } else {
    if (target.rfind(kGroup2ConfigurationPage, 0) != 0) return false;
    if (!value("Format").empty()) parsed.ntsc = value("Format") != "PAL";
    if (!value("Fps").empty())
      parsed.framesPerSecond = static_cast<unsigned>(std::atoi(value("Fps").c_str()));
    if (!value("Mode").empty()) parsed.mpeg4 = value("Mode") == "mpeg4";
    parsed.jpegQuality = NumberOr(value("Jpeg_Quality"), parsed.jpegQuality);
    parsed.bitRate = NumberOr(value("Bitrate"), parsed.bitRate);
    SizeOfGroup2Resolution(value("Resolution"), parsed.ntsc, parsed);
  }
  if (parsed.framesPerSecond == 0) parsed.framesPerSecond = 1;
  format = parsed;
  return true;
}

// Filled in before Install and read through a pointer to const afterwards, so sessions use it
// without the camera's mutex. Shared ownership keeps a replaced source alive until a session has
// finished the picture it is building from it.
struct SimulatedCamera::SourceState {
  uint64_t id = 0;  // new with every source set
  PictureSource kind = PictureSource::Pattern;
  std::vector<std::vector<uint8_t>> pictures;  // JPEG files or MPEG-4 pictures
  DatagramList datagrams;
};

// One playing RTSP session: sends pictures to the client's ports until it is
// stopped.
class SimulatedCamera::Session {
public:
  Session(SimulatedCamera& camera, RtspSetupEvent setup)
      : camera_(camera), setup_(std::move(setup)) {
    // Started in the constructor body, when all members are initialized. In the initializer list
    // the thread could run before the members declared after thread_ exist.
    thread_ = std::thread([this] { Run(); });
  }
  ~Session() { Stop(); }

  // Sets the flag under the mutex, so that the waiting thread cannot miss the wake-up, and joins
  // after releasing it, because WaitUntil needs the mutex to return. A second call finds nothing
  // to join.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

private:
  void Run();
  bool WaitUntil(Clock::time_point when) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_until(lock, when, [this] { return stopping_; });
  }
  bool NextPicture(const StreamFormat& format, const SourceState& source, DatagramList& out);
  // The camera's packet faults on one picture's datagrams.
  void ApplyPacketFaults(const StreamFormat& format, const SourceState& source,
                         DatagramList& picture);
  // What the network does to them, by the camera's current plan.
  void ApplyNetworkFaults(DatagramList& picture);
  void NextPatternPicture(const StreamFormat& format, DatagramList& out);
  void NextDatagramPicture(const SourceState& source, DatagramList& out);
  // Tells the camera's listener, once per source, why a picture of it
  // could not be sent.
  void ReportNotSent(const SourceState& source, const std::string& problem);

  SimulatedCamera& camera_;
  const RtspSetupEvent setup_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;

  uint64_t pictureIndex_ = 0;
  size_t datagramCursor_ = 0;
  std::minstd_rand random_{std::random_device{}()};
  uint16_t replaySequence_ = static_cast<uint16_t>(random_());
  uint16_t faultSequence_ = static_cast<uint16_t>(random_());
  std::unique_ptr<JpegRtpPacketizer> jpeg_;
  std::unique_ptr<Mpeg4RtpPacketizer> mpeg4_;
  std::unique_ptr<Mpeg4PatternEncoder> mpeg4Pattern_;
  uint64_t reportedSource_ = 0;  // the id of the source whose failure was told
  std::unique_ptr<RtpFaultInjector> network_;
  uint64_t networkVersion_ = 0;  // the camera's plan that network_ follows
};

void SimulatedCamera::Session::Run() {
  SimulatedRtpSender sender(camera_.options_.rtpSourceAddress.empty()
                                ? camera_.address_
                                : camera_.options_.rtpSourceAddress);
  if (!sender.IsReady()) return;
  sender.SetClientAddress(setup_.peerAddress);

  JpegRtpOptions jpegOptions;
  jpegOptions.group1Layout = camera_.Group() == 1;
  jpegOptions.maxDatagramSize = camera_.options_.maxDatagramSize;
  jpegOptions.firstSequenceNumber = static_cast<uint16_t>(random_());
  jpeg_ = std::make_unique<JpegRtpPacketizer>(jpegOptions);
  Mpeg4RtpOptions mpeg4Options;
  mpeg4Options.maxDatagramSize = camera_.options_.maxDatagramSize;
  mpeg4Options.firstSequenceNumber = static_cast<uint16_t>(random_());
  mpeg4_ = std::make_unique<Mpeg4RtpPacketizer>(mpeg4Options);

  Clock::time_point next = Clock::now();
  Clock::time_point nextReport = next;
  uint32_t packets = 0;
  uint32_t octets = 0;
  DatagramList picture;
  for (;;) {
    const StreamFormat format = camera_.CurrentFormat();
    std::shared_ptr<const SourceState> source;
    {
      std::lock_guard<std::mutex> lock(camera_.mutex_);
      source = camera_.source_;
    }
    picture.clear();
    mpeg4_->SetConfigurationApart(camera_.mpeg4ConfigurationApart_.load());
    if (!camera_.silent_.load() && NextPicture(format, *source, picture) && !picture.empty()) {
      ApplyPacketFaults(format, *source, picture);
      ApplyNetworkFaults(picture);
      const bool withhold = camera_.withholdMarker_.load();
      for (Datagram& datagram : picture) {
        if (withhold && datagram.size() > 1) datagram[1] &= 0x7F;
        ++packets;
        octets += static_cast<uint32_t>(datagram.size());
      }
      sender.SendRtp(static_cast<uint16_t>(setup_.clientRtpPort), picture);
      if (!withhold) ++camera_.picturesSent_;
    }
    const Clock::time_point now = Clock::now();
    if (now >= nextReport && !camera_.silent_.load()) {
      SenderReportFields report;
      report.packetCount = packets;
      report.octetCount = octets;
      sender.SendSenderReport(static_cast<uint16_t>(setup_.clientRtcpPort), report);
      nextReport = now + std::chrono::seconds(1);
    }
    next += std::chrono::microseconds(1000000 / std::max(1u, format.framesPerSecond));
    if (next < now - std::chrono::seconds(1)) next = now;  // fell far behind: no burst
    if (!WaitUntil(next)) return;
    ++pictureIndex_;
  }
}

// False means the picture cannot be made. True may still leave `out` empty, for example with an
// empty datagram list, so Run checks both.
bool SimulatedCamera::Session::NextPicture(const StreamFormat& format, const SourceState& source,
                                           DatagramList& out) {
  switch (source.kind) {
    case PictureSource::Pattern:
      NextPatternPicture(format, out);
      return true;
    case PictureSource::JpegFiles: {
      if (source.pictures.empty()) return false;
      std::string problem;
      // Pictures are chosen by tick: with 3 files, tick 7 takes index 1, which a failure message
      // calls file 2 of 3. A file that fails is tried again at its next turn.
      const size_t index = pictureIndex_ % source.pictures.size();
      if (!jpeg_->Packetize(source.pictures[index], out, &problem)) {
        ReportNotSent(source, "JPEG file " + std::to_string(index + 1) + " of " +
                                  std::to_string(source.pictures.size()) + ": " + problem);
        return false;
      }
      return true;
    }
    case PictureSource::Mpeg4:
      if (source.pictures.empty()) return false;
      mpeg4_->Packetize(source.pictures[pictureIndex_ % source.pictures.size()], out);
      return true;
    case PictureSource::Datagrams:
      NextDatagramPicture(source, out);
      return true;
  }
  return false;
}

// Runs after packetizing and before the marker is withheld. The switches are read once here, so
// one picture is treated alike throughout even if a test changes them meanwhile.
void SimulatedCamera::Session::ApplyPacketFaults(const StreamFormat& format,
                                                 const SourceState& source, DatagramList& picture) {
  const JpegFault jpegFault = camera_.jpegFault_.load();
  const bool zero = camera_.sequenceNumbersZero_.load();
  // Replayed datagrams do not count as JPEG, whatever they carry, so they get no JPEG fault.
  const bool jpeg = source.kind == PictureSource::JpegFiles ||
                    (source.kind == PictureSource::Pattern && !format.mpeg4);
  // Ticks count from 0, so the odd ones are the second, the fourth and so on.
  if (jpegFault != JpegFault::None && jpeg && pictureIndex_ % 2 == 1) {
    ApplyJpegFault(jpegFault, picture);
  }
  // Without a fault the numbers given by the packetizer or the replay stay. With a JPEG fault set,
  // the untouched pictures are renumbered too, so that they share one running count with the
  // faulty ones.
  if (jpegFault == JpegFault::None && !zero) {
    return;
  }
  // Numbered afresh, so that a picture with a packet more or less shows no gap.
  for (Datagram& datagram : picture) {
    const uint16_t sequence = zero ? 0 : faultSequence_++;
    datagram[2] = static_cast<uint8_t>(sequence >> 8);
    datagram[3] = static_cast<uint8_t>(sequence);
  }
}

void SimulatedCamera::Session::ApplyNetworkFaults(DatagramList& picture) {
  std::lock_guard<std::mutex> lock(camera_.mutex_);
  if (networkVersion_ != camera_.rtpFaultsVersion_) {
    networkVersion_ = camera_.rtpFaultsVersion_;
    network_ =
        camera_.rtpFaults_.Any() ? std::make_unique<RtpFaultInjector>(camera_.rtpFaults_) : nullptr;
  }
  if (network_ == nullptr) return;
  const RtpFaultCounts before = network_->Counts();
  network_->Apply(picture);
  const RtpFaultCounts& after = network_->Counts();
  RtpFaultCounts& total = camera_.rtpFaultCounts_;
  total.datagramsLost += after.datagramsLost - before.datagramsLost;
  total.datagramsRepeated += after.datagramsRepeated - before.datagramsRepeated;
  total.picturesReordered += after.picturesReordered - before.picturesReordered;
  total.picturesDamaged += after.picturesDamaged - before.picturesDamaged;
}

void SimulatedCamera::Session::NextPatternPicture(const StreamFormat& format, DatagramList& out) {
  if (format.mpeg4) {
    // The encoder is tied to one picture size, so a configuration that changes the size needs a
    // new one.
    if (mpeg4Pattern_ == nullptr || mpeg4Pattern_->Width() != format.width ||
        mpeg4Pattern_->Height() != format.height) {
      mpeg4Pattern_ = std::make_unique<Mpeg4PatternEncoder>(format.width, format.height);
    }
    // One key picture per second of stream: at 10 pictures per second, ticks 0, 10, 20 and so on.
    const bool key = pictureIndex_ % std::max(1u, format.framesPerSecond) == 0;
    mpeg4_->Packetize(mpeg4Pattern_->Picture(pictureIndex_, key), out);
    return;
  }
  const auto picture = camera_.jpegPatterns_->Picture(format.width, format.height, pictureIndex_);
  // Leaves `out` empty, which Run takes as nothing to send on this tick.
  if (picture->empty()) return;
  jpeg_->Packetize(*picture, out);
}

// Runs on the session's own thread. Remembering the id keeps a source that fails on each tick from
// flooding the listener, while a newly installed source is reported again.
void SimulatedCamera::Session::ReportNotSent(const SourceState& source,
                                             const std::string& problem) {
  if (reportedSource_ == source.id) return;
  reportedSource_ = source.id;
  CameraEvent event;
  event.kind = CameraEvent::Kind::PictureNotSent;
  event.connection = setup_.connection;
  event.problem = problem;
  camera_.Tell(event);
}

// Copies datagrams from the cursor up to and including the next one with the marker set, and goes
// back to the start at the end of the list. With five datagrams and markers on the third and the
// fifth, the pictures are 1-3, 4-5, 1-3 and so on.
void SimulatedCamera::Session::NextDatagramPicture(const SourceState& source, DatagramList& out) {
  if (source.datagrams.empty()) return;
  // One pass over the list is the limit, so a list without any marker goes out whole as one
  // picture instead of looping forever.
  for (size_t taken = 0; taken < source.datagrams.size(); ++taken) {
    Datagram datagram = source.datagrams[datagramCursor_];
    datagramCursor_ = (datagramCursor_ + 1) % source.datagrams.size();
    // Datagrams too short for an RTP header are replayed unchanged and use up no number.
    if (datagram.size() >= kRtpHeaderLength) {
      // Numbered afresh, so that a replay that starts over shows no gap.
      datagram[2] = static_cast<uint8_t>(replaySequence_ >> 8);
      datagram[3] = static_cast<uint8_t>(replaySequence_);
      ++replaySequence_;
    }
    const bool marker = DatagramMarker(datagram);
    out.push_back(std::move(datagram));
    if (marker) return;
  }
}

SimulatedCamera::SimulatedCamera(SimulatedCameraOptions options)
    : options_(std::move(options)),
      address_(options_.address.empty() ? LoopbackAddressForTest(options_.addressIndex)
                                        : options_.address),
      format_(options_.initialFormat),
      source_(std::make_shared<SourceState>()) {
  format_.ntsc = options_.description.ntsc;
  // The group's own quality numbers where the options leave them open.
  const bool group1 = options_.description.group == 1;
  if (format_.jpegQuality == 0) {
    format_.jpegQuality = group1 ? kDefaultGroup1JpegQuality : kDefaultGroup2JpegQuality;
  }
  if (format_.bitRate == 0) {
    format_.bitRate = group1 ? kDefaultGroup1BitRate : kDefaultGroup2BitRate;
  }
  http_ = std::make_unique<SimulatedHttpCamera>(options_.description, address_, options_.httpPort);
  serial_ = std::make_unique<SimulatedSerialPort>(*http_);
  SimulatedRtspServer::Options rtspOptions;
  rtspOptions.address = address_;
  rtspOptions.port = options_.rtspPort;
  rtspOptions.group = static_cast<int>(options_.description.group);
  rtspOptions.description = options_.sessionDescription;
  rtsp_ = std::make_unique<SimulatedRtspServer>(rtspOptions);
  RtspServerHooks hooks;
  hooks.onSetup = [this](const RtspSetupEvent& event) { OnSetup(event); };
  hooks.onPlay = [this](size_t connection) { OnPlay(connection); };
  hooks.onStop = [this](size_t connection, RtspStopCause) { OnStop(connection); };
  rtsp_->SetHooks(std::move(hooks));
  InstallConfigurationPage();
  InstallStreamSettingsPage();
  digitalIo_ = std::make_unique<SimulatedDigitalIo>(*http_);
  jpegPatterns_ =
      JpegPatternCache::Shared(options_.description.group == 1 ? 0 : kGroup2RestartInterval);
}

SimulatedCamera::~SimulatedCamera() { Stop(); }

// Both sides start or neither stays up: when RTSP fails, HTTP is stopped again. With serveRtsp
// off, just the HTTP side has to start.
bool SimulatedCamera::Start() {
  if (!http_->Start()) {
    error_ = "the HTTP side did not start on " + address_;
    return false;
  }
  if (options_.serveRtsp && !rtsp_->Start()) {
    error_ = rtsp_->Error();
    http_->Stop();
    return false;
  }
  return true;
}

void SimulatedCamera::Stop() {
  rtsp_->Stop();
  http_->Stop();
  // The sessions are moved out under the lock and destroyed after it. Their threads take mutex_
  // for each picture, so joining them with it held would deadlock. A second Stop finds the map
  // empty.
  std::map<size_t, std::unique_ptr<Session>> sessions;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions.swap(sessions_);
    changed_.notify_all();
  }
  sessions.clear();  // joins the sending threads
}

void SimulatedCamera::InstallConfigurationPage() {
  const char* page = Group() == 1 ? kGroup1ConfigurationPage : kGroup2ConfigurationPage;
  http_->SetPage(page,
                 [this](const ReceivedRequest& request) { return AnswerConfiguration(request); });
}

void SimulatedCamera::InstallStreamSettingsPage() {
  http_->SetPage(StreamSettingsPage(Group()), [this](const ReceivedRequest&) {
    const bool audio = http_->GetDescription().audio;
    std::lock_guard<std::mutex> lock(mutex_);
    return HttpAnswer::Text(200, StreamSettingsAnswer(Group(), format_, audio));
  });
}

// The state changes under the lock, but the listener is told after its release: Tell takes the
// same mutex, which is not recursive, and the listener may call back into the camera.
HttpAnswer SimulatedCamera::AnswerConfiguration(const ReceivedRequest& request) {
  CameraEvent event;
  event.target = request.target;
  HttpAnswer answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answer = ApplyConfiguration(request, event);
  }
  Tell(event);
  return answer;
}

HttpAnswer SimulatedCamera::ApplyConfiguration(const ReceivedRequest& request, CameraEvent& event) {
  configurationTargets_.push_back(request.target);
  changed_.notify_all();
  event.kind = CameraEvent::Kind::ConfigurationRefused;
  if (rejectConfigurations_ > 0) {
    --rejectConfigurations_;
    if (Group() == 1) {
      return HttpAnswer::Text(200, "ret=500");
    }
    HttpAnswer dropped;
    dropped.drop = HttpAnswer::Drop::BeforeHead;
    return dropped;
  }
  StreamFormat format = format_;
  if (!ParseConfigurationTarget(Group(), request.target, format)) {
    return HttpAnswer::Text(Group() == 1 ? 200 : 400, Group() == 1 ? "ret=400" : "bad request");
  }
  event.previous = format_;
  format_ = format;
  event.kind = CameraEvent::Kind::Configured;
  event.format = format;
  HttpAnswer accepted = HttpAnswer::Text(200, Group() == 1 ? "ret=200" : "OK");
  if (Group() == 1 && splitConfigurationAnswer_.load()) {
    accepted.splitAfterBytes = 3;
    accepted.splitDelay = std::chrono::milliseconds(200);
  }
  return accepted;
}

void SimulatedCamera::SetEventListener(CameraEventListener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

// Calls a copy of the listener, so the lock is free during the call and replacing the listener
// meanwhile does no harm to it.
void SimulatedCamera::Tell(const CameraEvent& event) const {
  CameraEventListener listener;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    listener = listener_;
  }
  if (listener) listener(event);
}

// A later SETUP on the same connection replaces the earlier one. The entry outlives OnStop, so
// another PLAY can use it again.
void SimulatedCamera::OnSetup(const RtspSetupEvent& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  setups_[event.connection] = event;
}

// A PLAY on a connection without a SETUP is ignored and no event is told.
void SimulatedCamera::OnPlay(size_t connection) {
  std::unique_ptr<Session> previous;
  CameraEvent event;
  event.kind = CameraEvent::Kind::Playing;
  event.connection = connection;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto setup = setups_.find(connection);
    if (setup == setups_.end()) return;
    event.clientAddress = setup->second.peerAddress;
    event.clientRtpPort = setup->second.clientRtpPort;
    // For a first PLAY the lookup creates an empty entry, so `previous` is null. The new thread
    // may start right away, but it waits for the format until this lock is released.
    previous = std::move(sessions_[connection]);
    sessions_[connection] = std::make_unique<Session>(*this, setup->second);
    changed_.notify_all();
  }
  previous.reset();  // joins an earlier session's thread, outside the lock
  Tell(event);
}

// The event follows the join, so when the listener hears of the stop the session has sent its last
// packet. Without a session nothing is told.
void SimulatedCamera::OnStop(size_t connection) {
  std::unique_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sessions_.find(connection);
    if (found == sessions_.end()) return;
    session = std::move(found->second);
    sessions_.erase(found);
    changed_.notify_all();
  }
  session.reset();  // joins its thread, outside the lock
  CameraEvent event;
  event.kind = CameraEvent::Kind::Stopped;
  event.connection = connection;
  Tell(event);
}

void SimulatedCamera::UsePattern() { Install(std::make_shared<SourceState>()); }

// A new id is given even when the same pictures are set again, so their failures are reported
// afresh.
void SimulatedCamera::Install(std::shared_ptr<SourceState> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  source->id = ++sourceCount_;
  source_ = std::move(source);
}

void SimulatedCamera::UseJpegFiles(std::vector<std::vector<uint8_t>> files) {
  auto state = std::make_shared<SourceState>();
  state->kind = PictureSource::JpegFiles;
  state->pictures = std::move(files);
  Install(std::move(state));
}

void SimulatedCamera::UseMpeg4Pictures(std::vector<std::vector<uint8_t>> pictures) {
  auto state = std::make_shared<SourceState>();
  state->kind = PictureSource::Mpeg4;
  state->pictures = std::move(pictures);
  Install(std::move(state));
}

void SimulatedCamera::UseDatagrams(DatagramList datagrams) {
  auto state = std::make_shared<SourceState>();
  state->kind = PictureSource::Datagrams;
  state->datagrams = std::move(datagrams);
  Install(std::move(state));
}

// This flag and those set by the next five methods are atomics. Sessions load theirs for each
// picture, and the split answer is looked up when a request is accepted, so a change needs no
// restart.
void SimulatedCamera::SetSilent(bool silent) { silent_ = silent; }

void SimulatedCamera::SetWithholdMarker(bool withhold) { withholdMarker_ = withhold; }

void SimulatedCamera::SetSplitConfigurationAnswer(bool split) { splitConfigurationAnswer_ = split; }

void SimulatedCamera::SetMpeg4ConfigurationApart(bool apart) { mpeg4ConfigurationApart_ = apart; }

void SimulatedCamera::SetJpegFault(JpegFault fault) { jpegFault_ = fault; }

void SimulatedCamera::SetSequenceNumbersZero(bool zero) { sequenceNumbersZero_ = zero; }

void SimulatedCamera::SetRtpFaults(const RtpFaultPlan& plan) {
  std::lock_guard<std::mutex> lock(mutex_);
  rtpFaults_ = plan;
  ++rtpFaultsVersion_;
}

RtpFaultCounts SimulatedCamera::RtpFaultsApplied() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rtpFaultCounts_;
}

// Replaces what is left of an earlier count instead of adding to it.
void SimulatedCamera::RejectConfigurations(unsigned count) {
  std::lock_guard<std::mutex> lock(mutex_);
  rejectConfigurations_ = count;
}

StreamFormat SimulatedCamera::CurrentFormat() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return format_;
}

std::vector<std::string> SimulatedCamera::ConfigurationTargets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return configurationTargets_;
}

// A session counts until it is stopped, even if its sender was not ready and its thread has
// already ended.
size_t SimulatedCamera::PlayingSessions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.size();
}

// OnPlay signals changed_ under the same mutex, so a session that starts between the check and the
// wait is not missed. More than `count` sessions also satisfy it; false means the time ran out.
bool SimulatedCamera::WaitForPlayingSessions(size_t count, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return sessions_.size() >= count; });
}

// Polls every 10 ms because sessions raise the atomic counter without signalling changed_. The
// count runs over all sessions since construction, so waiting for 5 more pictures means passing
// PicturesSent() + 5.
bool SimulatedCamera::WaitForPicturesSent(uint64_t count, uint32_t timeoutMs) const {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (picturesSent_.load() < count) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace simulator
