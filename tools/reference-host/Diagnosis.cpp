/*
 * Finds the likeliest reason for a failed query or a missing picture by probing the camera in
 * layers. QueryFailed and NoPicture both go through Http, and NoPicture continues with the group
 * check and Rtsp; the first cause found ends the search. Http and Rtsp return found as false when
 * their layer works, and Http then also sets answeringGroup to 1 or 2, which its callers put into
 * their advice.
 */
#include "Diagnosis.h"

#include <algorithm>
#include <cctype>

namespace {

using Outcome = ProbeResult::Outcome;

// The clock pages by which the camera groups are told apart.
constexpr const char kGroup2Clock[] = "/GetTime.cgi";
constexpr const char kGroup1Clock[] = "/time.cgi?action=retrieve";

// The unsigned char parameter matters: tolower is undefined for negative char values, which bytes
// above 127 can be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// True only if the body holds every key. The keys must be given in lower case, since only the body
// is converted.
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

// Either key is enough here. Both also occur inside "serverdate=" and "servertime=", so the text
// alone does not tell the groups apart; this check is meant for the answer to kGroup2Clock.
bool IsGroup2Clock(const ProbeResult& page) {
  return page.outcome == Outcome::Answered && page.status == 200 &&
         (HasKeys(page, {"date="}) || HasKeys(page, {"time="}));
}

// Words a probe result for the not-a-camera line. It is used only after both clock checks have
// failed, which is why a 2xx status can be called "without a clock".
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

// options_ is a reference, so the HostOptions object must outlive this one.
Diagnoser::Diagnoser(const HostOptions& options)
    : options_(options), probe_(options.address, options.timeoutMs) {}

std::string Diagnoser::Endpoint(uint16_t port) const {
  return options_.address + ":" + std::to_string(port);
}

Diagnosis Diagnoser::Cause(ExitCode exitCode, const char* cause, const std::string& line) const {
  Diagnosis diagnosis;
  diagnosis.found = true;
  diagnosis.exitCode = exitCode;
  diagnosis.cause = cause;
  diagnosis.line = line;
  return diagnosis;
}

Diagnosis Diagnoser::Http() const {
  const std::string at = Endpoint(options_.port);
  const std::string wait = std::to_string(options_.timeoutMs) + " ms";
  const ProbeResult group2 =
      probe_.HttpGet(options_.port, kGroup2Clock, options_.user, options_.password);
  // These outcomes concern the host or port rather than the page, so they settle the cause without
  // a second request. Closed, NotOfTheProtocol and Answered go on to the group 1 page.
  switch (group2.outcome) {
    case Outcome::Refused:
      return Cause(kExitRefused, "refused",
                   "nothing listens on " + at +
                       " (connection refused): check the address and --port, and that the "
                       "camera is on");
    case Outcome::Unreachable:
      return Cause(kExitNoAnswer, "no-route",
                   "no route to " + options_.address + " (" + group2.reason +
                       "): check the address and this host's network");
    case Outcome::ConnectTimeout:
      return Cause(kExitNoAnswer, "no-answer",
                   "no answer from " + at + " within " + wait +
                       " (the connection was not taken): the camera is off or unreachable, or "
                       "a firewall drops the connection");
    case Outcome::NoAnswer:
      return Cause(kExitNoAnswer, "no-answer",
                   at + " takes the connection but sends no answer within " + wait +
                       ": the camera's web server hangs, or it is no camera");
    default:
      break;
  }
  const ProbeResult group1 =
      probe_.HttpGet(options_.port, kGroup1Clock, options_.user, options_.password);
  // Tested before the clock pages are judged, so a 401 to either request is reported as a
  // credentials problem.
  if (group2.status == 401 || group1.status == 401) {
    return Cause(kExitCredentials, "credentials",
                 "the camera at " + at + " refused user \"" + options_.user +
                     "\" and its password (HTTP 401): check --user and --password-file");
  }
  // Stays without a cause when a clock is recognised. If GetTime.cgi gives 404 and time.cgi gives
  // 200 with servertime= and serverdate=, answeringGroup is 1; group 2 is tried first.
  Diagnosis answering;
  answering.answeringGroup = IsGroup2Clock(group2) ? 2 : IsGroup1Clock(group1) ? 1 : 0;
  if (answering.answeringGroup != 0) {
    return answering;
  }
  // Both pages must be missing. A 404 beside a 500 falls through to not-a-camera, whose line shows
  // both statuses.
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

Diagnosis Diagnoser::Rtsp(uint32_t group) const {
  const std::string at = Endpoint(554);
  const std::string url = "rtsp://" + at + (group == 1 ? "/object.sdp" : "/");
  const ProbeResult answer = probe_.RtspDescribe(url);
  const std::string wait = std::to_string(options_.timeoutMs) + " ms";
  switch (answer.outcome) {
    case Outcome::Refused:
      return Cause(kExitRtspRefused, "rtsp-refused",
                   "the camera's RTSP port " + at +
                       " refuses connections: its RTSP server is off, or a firewall rejects "
                       "TCP port 554");
    case Outcome::Unreachable:
    case Outcome::ConnectTimeout:
      return Cause(kExitRtspSilent, "rtsp-silent",
                   "the camera's RTSP port " + at + " does not take the connection within " + wait +
                       ": a firewall may drop TCP port 554");
    case Outcome::NoAnswer:
    case Outcome::Closed:
      return Cause(kExitRtspSilent, "rtsp-silent",
                   "the camera's RTSP port " + at +
                       " takes the connection but does not answer "
                       "DESCRIBE within " +
                       wait);
    case Outcome::NotOfTheProtocol:
      return Cause(kExitRtspSilent, "rtsp-silent",
                   "port 554 of " + options_.address + " answers, but not in RTSP");
    case Outcome::Answered:
      break;
  }
  // Lower statuses count as a working server, so 200 returns an empty Diagnosis, while 404 yields
  // "RTSP 404 to DESCRIBE".
  if (answer.status >= 400) {
    return Cause(kExitRtspRefused, "rtsp-refused",
                 "the camera's RTSP server at " + at + " refuses the stream (RTSP " +
                     std::to_string(answer.status) + " to DESCRIBE)");
  }
  return Diagnosis();
}

Diagnosis Diagnoser::QueryFailed(uint32_t code, const std::string& text) const {
  // Code 1 is taken as the camera's refusal of the login, so no probe is needed.
  if (code == 1) {
    return Cause(kExitCredentials, "credentials",
                 "the camera at " + Endpoint(options_.port) + " refused user \"" + options_.user +
                     "\" and its password (HTTP 401): check --user and --password-file");
  }
  Diagnosis http = Http();
  if (http.found) return http;
  // Empty text selects the time-out wording; otherwise the driver's text is quoted with its code.
  // answeringGroup is 1 or 2 from here on, because Http returns a cause when neither clock is
  // recognised.
  const std::string reported = text.empty() ? std::string("no answer in time")
                                            : "\"" + text + "\", code " + std::to_string(code);
  return Cause(kExitFailed, "query-failed",
               "the capability query failed (" + reported +
                   ") although the camera answers "
                   "its group " +
                   std::to_string(http.answeringGroup) +
                   " clock page: --verbose shows the driver's requests; --no-query --group " +
                   std::to_string(http.answeringGroup) + " skips the query");
}

Diagnosis Diagnoser::NoPicture(uint32_t group) const {
  Diagnosis http = Http();
  if (http.found) return http;
  // Must precede Rtsp, whose path follows the group. If the host used group 1 but GetTime.cgi
  // showed a clock, the advice is --group 2.
  if (http.answeringGroup != group) {
    return Cause(kExitNotFound, "wrong-group",
                 "the camera at " + Endpoint(options_.port) + " answers the group " +
                     std::to_string(http.answeringGroup) + " pages, not those of group " +
                     std::to_string(group) +
                     " that this host used (their clock page: HTTP 404 "
                     "or no clock): give --group " +
                     std::to_string(http.answeringGroup) + " or leave --group out");
  }
  Diagnosis rtsp = Rtsp(group);
  if (rtsp.found) return rtsp;
  // Reached by elimination: HTTP, the group and RTSP have passed, and RTP itself is not probed, so
  // the line offers two explanations.
  return Cause(kExitNoRtp, "no-rtp",
               "HTTP and RTSP answer, but no RTP picture arrived: the camera's UDP datagrams do "
               "not reach this host (a firewall may drop UDP to ports 3556 and up), or they "
               "never make a whole picture (--verbose shows the RTP figures)");
}
