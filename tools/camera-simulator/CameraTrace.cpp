#include "tools/camera-simulator/CameraTrace.h"

#include <cstdio>
#include <vector>

namespace {

using simulator::CameraEvent;

std::string AnswerText(const simulator::HttpAnswer& answer) {
  // Only a drop before the head hides the status. A positive delay marks a request left hanging;
  // without one the connection was closed.
  if (answer.drop == simulator::HttpAnswer::Drop::BeforeHead) {
    return answer.delay.count() > 0 ? "no answer" : "connection closed without an answer";
  }
  std::string text = std::to_string(answer.status);
  if (answer.status == 401) text += " (user or password refused)";
  if (answer.status == 404) text += " (no such page)";
  return text;
}

}  // namespace

CameraTrace::CameraTrace(simulator::SimulatedCamera& camera, Say say, bool verbose)
    : camera_(camera), say_(std::move(say)), verbose_(verbose) {}

std::string CameraTrace::DescribeFormat(const simulator::StreamFormat& format) {
  char text[96];
  std::snprintf(text, sizeof(text), "%s %ux%u, %u pictures/s, %s",
                format.mpeg4 ? "MPEG-4" : "Motion JPEG", format.width, format.height,
                format.framesPerSecond, format.ntsc ? "NTSC" : "PAL");
  return text;
}

std::string CameraTrace::DescribeQuality(const simulator::StreamFormat& format) const {
  const bool group1 = camera_.Group() == 1;
  const unsigned jpeg = format.jpegQuality != 0 ? format.jpegQuality
                        : group1                ? simulator::kDefaultGroup1JpegQuality
                                                : simulator::kDefaultGroup2JpegQuality;
  const unsigned rate = format.bitRate != 0 ? format.bitRate
                        : group1            ? simulator::kDefaultGroup1BitRate
                                            : simulator::kDefaultGroup2BitRate;
  return std::string(group1 ? "const_qu " : "Jpeg_Quality ") + std::to_string(jpeg) +
         (group1 ? ", targetrate " : ", Bitrate ") + std::to_string(rate);
}

void CameraTrace::TraceRequests() {
  // The listener captures `this`, so the trace must outlive every request the camera can still
  // report.
  camera_.Http().SetRequestListener(
      [this](const simulator::ReceivedRequest& request, const simulator::HttpAnswer& answer) {
        say_("HTTP " + request.method + " " + request.target + " -> " + AnswerText(answer));
      });
}

void CameraTrace::SayEvent(const CameraEvent& event) {
  const std::string session = "RTSP session " + std::to_string(event.connection);
  switch (event.kind) {
    case CameraEvent::Kind::Configured:
      say_("configuration request " + event.target + " -> " + DescribeFormat(event.format));
      // Whether the request changed what the camera streams, in a line of
      // its own (scripts compare the request lines of two runs).
      say_(event.format == event.previous
               ? "stream settings unchanged"
               : "stream settings changed, were " + DescribeFormat(event.previous) + ", " +
                     DescribeQuality(event.previous) + "; now " + DescribeQuality(event.format));
      break;
    case CameraEvent::Kind::ConfigurationRefused:
      say_("configuration request refused: " + event.target);
      break;
    case CameraEvent::Kind::Playing:
      SayRtspRequests(event.connection);
      say_(session + " playing to " + event.clientAddress + " port " +
           std::to_string(event.clientRtpPort));
      break;
    case CameraEvent::Kind::Stopped:
      SayRtspRequests(event.connection);
      say_(session + " stopped (pictures sent in all: " + std::to_string(camera_.PicturesSent()) +
           ")");
      break;
    case CameraEvent::Kind::PictureNotSent:
      say_(session + ": cannot packetize a picture for RTP, so none is sent: " + event.problem);
      break;
  }
}

void CameraTrace::SayRtspRequests(size_t connection) {
  if (!verbose_) return;
  const std::vector<std::string> requests = camera_.Rtsp().Requests(connection);
  // The lock covers both count and output, so two events of one session cannot tell a request
  // twice. `say_` must not call back into this method, since the mutex is not recursive.
  std::lock_guard<std::mutex> lock(mutex_);
  // A new connection starts at 0. With 3 told and 5 recorded, the loop tells indexes 3 and 4 and
  // leaves the count at 5.
  size_t& told = toldRequests_[connection];
  for (; told < requests.size(); ++told) {
    const std::string& request = requests[told];
    say_("RTSP session " + std::to_string(connection) +
         " request: " + request.substr(0, request.find_first_of("\r\n")));
  }
}
