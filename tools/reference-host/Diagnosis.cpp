/*
 * Looks for the cause of a failure from the outside in: the web port, the clock pages of the two
 * groups, the RTSP port, and last the RTP figures of the trace. Each check returns a Diagnosis;
 * one that is found ends the chain, while one from Http that is not found carries the answering
 * group on to the next checks. The order matters, because the later messages state that the
 * earlier layers work. No result is kept between calls, so a new call probes the camera again.
 */
#include "Diagnosis.h"

#include <algorithm>
#include <cctype>

namespace {

using Outcome = ProbeResult::Outcome;

// The clock pages by which the camera groups are told apart.
constexpr const char kGroup2Clock[] = "/GetTime.cgi";
constexpr const char kGroup1Clock[] = "/time.cgi?action=retrieve";

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes
// above 127 would be where char is signed.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Only the body is lowered, so the keys must be given in lower case; a key matches anywhere in the
// body.
bool HasKeys(const ProbeResult& page, std::initializer_list<const char*> keys) {
  const std::string body = Lower(page.body);
  return std::all_of(keys.begin(), keys.end(),
                     [&body](const char* key) { return body.find(key) != std::string::npos; });
}

// A clock page of group 1 holds servertime and serverdate; one of group 2
// a date or a time.
bool IsGroup1Clock(const ProbeResult& page) {
  return page.outcome == Outcome::Answered && page.status / 100 == 2 &&
         HasKeys(page, {"servertime=", "serverdate="});
}

// "servertime=" contains "time=", so a group 1 clock text would pass here as well. The groups are
// told apart by the page that was asked for, and this test must be applied only to the answer to
// kGroup2Clock.
bool IsGroup2Clock(const ProbeResult& page) {
  return page.outcome == Outcome::Answered && page.status == 200 &&
         (HasKeys(page, {"date="}) || HasKeys(page, {"time="}));
}

// Called only after both clock tests have failed, which is what makes "without a clock" true of a
// 2xx answer.
std::string Shown(const ProbeResult& page) {
  switch (page.outcome) {
    case Outcome::Answered: {
      std::string text = "HTTP " + std::to_string(page.status);
      if (page.status / 100 == 2) text += " without a clock";
      return text;
    }
    case Outcome::NotOfTheProtocol:
      return "an answer that is not HTTP";
    case Outcome::Closed:
      return "closed without an answer";
    default:
      return "no answer";
  }
}

}  // namespace

// The members are initialized in the order of their declaration, so probe_ must stay declared
// after camera_: it reads the address and time-out from the member, as the parameter has been
// moved from by then.
Diagnoser::Diagnoser(CameraAccess camera, StepListener onStep)
    : camera_(std::move(camera)),
      onStep_(std::move(onStep)),
      probe_(camera_.address, camera_.timeoutMs) {}

std::string Diagnoser::Endpoint(uint16_t port) const {
  return camera_.address + ":" + std::to_string(port);
}

// Calling an empty std::function throws, so a Diagnoser without a listener depends on this test.
void Diagnoser::Step(const std::string& step) const {
  if (onStep_) onStep_(step);
}

// The one place where a Diagnosis becomes found. Its answeringGroup stays 0, so the group can be
// taken only from an Http result that is not found.
Diagnosis Diagnoser::Cause(ExitCode exitCode, const char* cause, const std::string& line) const {
  Diagnosis diagnosis;
  diagnosis.found = true;
  diagnosis.exitCode = exitCode;
  diagnosis.cause = cause;
  diagnosis.line = line;
  return diagnosis;
}

// The first request alone decides whether the port can be reached at all; the answers to both
// requests then decide what is behind it. When nothing is found, answeringGroup is 1 or 2, never
// 0, and the callers rely on that.
Diagnosis Diagnoser::Http() const {
  const std::string at = Endpoint(camera_.port);
  const std::string wait = std::to_string(camera_.timeoutMs) + " ms";
  Step("asking " + at + " for " + kGroup2Clock + " ...");
  const ProbeResult group2 =
      probe_.HttpGet(camera_.port, kGroup2Clock, camera_.user, camera_.password);
  switch (group2.outcome) {
    case Outcome::Refused:
      return Cause(kExitRefused, "refused",
                   "nothing listens on " + at +
                       " (connection refused): check the address and --port, and that the "
                       "camera is on");
    case Outcome::Unreachable:
      return Cause(kExitNoAnswer, "no-route",
                   "no route to " + camera_.address + " (" + group2.reason +
                       "): check the address and this host's network");
    case Outcome::ConnectTimeout:
      return Cause(kExitNoAnswer, "no-answer",
                   "no answer from " + at + " within " + wait +
                       " (the connection was not taken): the camera is off or unreachable, or "
                       "a firewall drops the connection");
    case Outcome::NoAnswer:
      return Cause(kExitNoAnswer, "no-answer",
                   at + " takes the connection but sends no answer within " + wait +
                       ": the camera's web server hangs (restart the camera), or it is no camera");
    // An answer, a closed connection or something that is not HTTP still shows a live port, so the
    // other group's page is tried before judging.
    default:
      break;
  }
  Step("asking " + at + " for " + kGroup1Clock + " ...");
  // A connection failure on this second request is no cause by itself: it only means no group 1
  // clock, and the last message shows it as "no answer".
  const ProbeResult group1 =
      probe_.HttpGet(camera_.port, kGroup1Clock, camera_.user, camera_.password);
  // Checked before the clocks, so a 401 on one page counts even if the other page was served.
  if (group2.status == 401 || group1.status == 401) {
    return Cause(kExitCredentials, "credentials",
                 "the camera at " + at + " refused user \"" + camera_.user +
                     "\" and its password (HTTP 401): check --user and --password-file");
  }
  Diagnosis answering;
  // Group 2 wins if both pages pass. With a 404 from GetTime.cgi and a 200 from time.cgi that
  // holds both keys, the result is 1.
  answering.answeringGroup = IsGroup2Clock(group2) ? 2 : IsGroup1Clock(group1) ? 1 : 0;
  if (answering.answeringGroup != 0) {
    return answering;
  }
  // Both must be 404. A 404 with a 500 falls through to "not-a-camera", whose line then reads
  // "GetTime.cgi: HTTP 404, time.cgi: HTTP 500".
  if (group2.status == 404 && group1.status == 404) {
    return Cause(kExitNotFound, "not-found",
                 at + " answers HTTP 404 to the clock pages of both camera groups (GetTime.cgi, "
                      "time.cgi): it is not a camera of these groups, or --port is another "
                      "server's");
  }
  return Cause(kExitNotACamera, "not-a-camera",
               at + " answers, but not with a camera's page (GetTime.cgi: " + Shown(group2) +
                   ", time.cgi: " + Shown(group1) + "): another device or web server is there");
}

// The port is fixed at 554, since camera_.port is that of the web server. Group 1 is asked for
// /object.sdp, any other group for the root path.
Diagnosis Diagnoser::Rtsp(uint32_t group) const {
  const std::string at = Endpoint(554);
  const std::string url = "rtsp://" + at + (group == 1 ? "/object.sdp" : "/");
  Step("RTSP DESCRIBE " + url + " ...");
  const ProbeResult answer = probe_.RtspDescribe(url);
  const std::string wait = std::to_string(camera_.timeoutMs) + " ms";
  switch (answer.outcome) {
    case Outcome::Refused:
      return Cause(kExitRtspRefused, "rtsp-refused",
                   "the camera's RTSP port " + at +
                       " refuses connections: its RTSP server is off, or a firewall rejects "
                       "TCP port 554");
    // Http tells these two apart, but here they share one cause: in Camera this runs after the web
    // port has answered, so the address itself is known to be reachable.
    case Outcome::Unreachable:
    case Outcome::ConnectTimeout:
      return Cause(kExitRtspSilent, "rtsp-silent",
                   "the camera's RTSP port " + at + " does not take the connection within " + wait +
                       ": a firewall may drop TCP port 554; open it between this host and the "
                       "camera");
    case Outcome::NoAnswer:
    // A connection closed without an answer counts as silence here, whereas Http goes on to its
    // second page after one.
    case Outcome::Closed:
      return Cause(kExitRtspSilent, "rtsp-silent",
                   "the camera's RTSP port " + at +
                       " takes the connection but does not answer DESCRIBE within " + wait +
                       ": its streaming server hangs; restart the camera, and if that does not "
                       "help, look for a proxy or firewall between that holds TCP port 554");
    case Outcome::NotOfTheProtocol:
      return Cause(kExitRtspSilent, "rtsp-silent",
                   "port 554 of " + camera_.address +
                       " answers, but not in RTSP: another service holds the port; the "
                       "camera's streaming server must have it");
    case Outcome::Answered:
      break;
  }
  // A status below 400 passes, and the description that came with it is not looked at.
  if (answer.status >= 400) {
    return Cause(kExitRtspRefused, "rtsp-refused",
                 "the camera's RTSP server at " + at + " refuses the stream (RTSP " +
                     std::to_string(answer.status) + " to DESCRIBE)");
  }
  return Diagnosis();
}

// Code 1 is reported as refused credentials at once, without a probe. Other codes probe the HTTP
// side first, and the query itself is blamed only if that side is in order.
Diagnosis Diagnoser::QueryFailed(uint32_t code, const std::string& text) const {
  if (code == 1) {
    return Cause(kExitCredentials, "credentials",
                 "the camera at " + Endpoint(camera_.port) + " refused user \"" + camera_.user +
                     "\" and its password (HTTP 401): check --user and --password-file");
  }
  Diagnosis http = Http();
  if (http.found) return http;
  // An empty text becomes "no answer in time" and its code is dropped; a text "busy" with code 3
  // becomes "busy", code 3, with the quotes kept.
  const std::string reported = text.empty() ? std::string("no answer in time")
                                            : "\"" + text + "\", code " + std::to_string(code);
  return Cause(kExitFailed, "query-failed",
               "the capability query failed (" + reported +
                   ") although the camera answers its group " +
                   std::to_string(http.answeringGroup) +
                   " clock page: --verbose shows the driver's requests; --no-query --group " +
                   std::to_string(http.answeringGroup) + " skips the query");
}

// `http` must be a result that is not found: a found one holds group 0, which would differ from
// the group in use and name a --group 0. With answeringGroup 1 and `group` 2, the line advises
// --group 1.
Diagnosis Diagnoser::WrongGroup(const Diagnosis& http, uint32_t group) const {
  if (http.answeringGroup != group) {
    return Cause(kExitNotFound, "wrong-group",
                 "the camera at " + Endpoint(camera_.port) + " answers the group " +
                     std::to_string(http.answeringGroup) + " pages, not those of group " +
                     std::to_string(group) +
                     " that this host used (their clock page: HTTP 404 or no clock): give "
                     "--group " +
                     std::to_string(http.answeringGroup) + " or leave --group out");
  }
  return Diagnosis();
}

// The group is checked before RTSP because Rtsp chooses its URL by the group; a wrong one could
// bring a refusal that hides the real cause.
Diagnosis Diagnoser::Camera(uint32_t group) const {
  Diagnosis http = Http();
  if (http.found) return http;
  Diagnosis wrong = WrongGroup(http, group);
  if (wrong.found) return wrong;
  return Rtsp(group);
}

// The figures are judged only after a fresh look at the camera, so a camera that has gone off
// since is reported as such, whatever the trace counted before.
Diagnosis Diagnoser::NoPicture(uint32_t group, const TraceFigures& figures) const {
  Diagnosis camera = Camera(group);
  if (camera.found) return camera;
  // Foreign datagrams are the cause only if no packet at all was counted: 0 packets and 40 foreign
  // ones end here, 12 packets and 40 foreign ones go on to "no-whole-picture".
  if (figures.packets == 0 && figures.foreignDatagrams > 0) {
    const std::string source =
        figures.foreignSource.empty() ? "another address" : figures.foreignSource;
    return Cause(kExitForeignSource, "foreign-source",
                 "datagrams arrive from " + source + ", not from the camera's address " +
                     camera_.address + " (" + std::to_string(figures.foreignDatagrams) +
                     " dropped): the camera sends its RTP from another interface, or a "
                     "forwarder stands in front of it; RTP is taken only from the address the "
                     "stream is opened at: give --address " +
                     source + " if that is the camera, or have the camera send from " +
                     camera_.address);
  }
  if (figures.packets > 0) {
    // Counts of lost 2 and size 1 give "; refused: lost 2, size 1", in the name order of the map.
    // An empty map adds nothing, so the sentence still reads well.
    std::string reasons;
    for (const auto& reason : figures.droppedByReason) {
      reasons += (reasons.empty() ? "; refused: " : ", ") + reason.first + " " +
                 std::to_string(reason.second);
    }
    return Cause(kExitNoWholePicture, "no-whole-picture",
                 "RTP datagrams arrive from the camera (" + std::to_string(figures.packets) +
                     " packets), but they never make a whole picture (sequence gaps " +
                     std::to_string(figures.sequenceGaps) + ", pictures dropped as incomplete " +
                     std::to_string(figures.droppedIncomplete) + reasons +
                     "): the network loses or reorders datagrams on the way, or the camera "
                     "sends pictures this driver cannot rebuild (--verbose shows the RTP "
                     "figures)");
  }
  // Reached with both counts at 0. A stream whose trace never told any figures looks the same, as
  // rtpTold is not consulted.
  return Cause(kExitNoRtp, "no-rtp",
               "HTTP and RTSP answer, but no RTP picture arrived: the camera's UDP datagrams do "
               "not reach this host; a firewall may drop UDP to ports 3556 and up: open them "
               "from the camera to this host");
}

Diagnosis Diagnoser::SettingsNotTold(uint32_t group, const std::string& problem,
                                     const std::string& missing) const {
  Diagnosis http = Http();
  if (http.found) return http;
  Diagnosis wrong = WrongGroup(http, group);
  if (wrong.found) return wrong;
  // `problem` goes before `missing`, since a page that could not be read tells nothing about
  // single settings. With no problem and "rate" missing, the text is "its page tells no rate".
  const std::string what = problem.empty() ? "its page tells no " + missing : problem;
  return Cause(kExitSettingsNotTold, "settings-not-told",
               "the camera at " + Endpoint(camera_.port) +
                   " does not tell its current stream settings (" + what +
                   "), which this host asks for so that it changes nothing: name the ones to "
                   "ask for with --format, --size, --period and --quality (the camera then "
                   "streams them, also to a recorder that uses it)");
}
