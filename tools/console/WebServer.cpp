/*
 * Serves the console page, its state and the live pictures over HTTP, and passes the page's
 * commands on to the cameras. Each request first goes through Admit; a command must then pass
 * MayChange and CameraOf, which write the refusal themselves. Events and live pictures are long
 * streams that each occupy a server thread, so seats limit them and the thread pool is sized to
 * match. The streams wait on the change signal or on a camera's next picture, and look at
 * stopping_ so that Stop can end them. Counting the event streams of a session tells when its
 * viewer has gone.
 */
#include "WebServer.h"

#include <httplib.h>

#include <chrono>
#include <sstream>

#include "ConsoleAssets.h"
#include "tools/common/CommandLine.h"

namespace {

using namespace std::chrono_literals;

// Threads for the requests that are no stream.
constexpr size_t kOtherRequestThreads = 8;
// How long a stream waits before it looks whether its viewer is still there.
constexpr auto kViewerCheck = 1s;
// The least time between two state events of one stream: a burst of
// changes is sent as one.
constexpr auto kLeastEventGap = 250ms;
constexpr const char kTokenHeader[] = "X-Console-Token";
constexpr const char kPictureBoundary[] = "picture";
constexpr const char kTokenPlace[] = "@CHANGE_TOKEN@";

void Answer(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  JsonWriter json;
  json.BeginObject();
  json.Key("text").Text(text);
  json.EndObject();
  response.set_content(json.Result(), "application/json");
}

void Answer(httplib::Response& response, const ActionResult& result) {
  response.status = result.status;
  JsonWriter json;
  json.BeginObject();
  json.Key("text").Text(result.text);
  json.Key("code");
  if (result.hasCode) {
    json.Number(static_cast<double>(result.code));  // signed: -18 is "-18.000"
  } else {
    json.Null();
  }
  json.EndObject();
  response.set_content(json.Result(), "application/json");
}

void RefusePage(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  // The text goes in as markup, unescaped, so callers pass fixed sentences and nothing taken from
  // a request.
  response.set_content("<!DOCTYPE html>\n<title>NewOristra console</title>\n<p>" + text + "</p>\n",
                       "text/html; charset=utf-8");
}

// The page's rules for the browser: its own files only, no framing by
// another page, no referrer (the first address holds the access token).
void SetSafetyHeaders(httplib::Response& response) {
  response.set_header("Content-Security-Policy",
                      "default-src 'self'; img-src 'self'; connect-src 'self'; "
                      "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("X-Frame-Options", "DENY");
  response.set_header("Referrer-Policy", "no-referrer");
  response.set_header("Cache-Control", "no-store");
}

bool ReadParameter(const httplib::Request& request, const char* name, unsigned long minimum,
                   unsigned long maximum, unsigned long& value) {
  // False for a missing parameter as well as for one out of range, so a caller with an optional
  // parameter asks has_param first.
  return request.has_param(name) &&
         tools::ReadNumber(request.get_param_value(name).c_str(), minimum, maximum, value);
}

}  // namespace

bool WebServer::Seats::Take() {
  // A failed exchange loads the current count into taken, and the limit is tested again. With a
  // limit of 4 and 3 taken, two threads may both try 3 to 4: one gets the seat, the other then
  // reads 4 and is refused. Adding first and checking afterwards could pass the limit for a
  // moment.
  uint32_t taken = taken_.load();
  while (taken < limit_) {
    if (taken_.compare_exchange_weak(taken, taken + 1)) return true;
  }
  return false;
}

WebServer::WebServer(std::vector<CameraConsole*> cameras, ChangeSignal& changes, AccessGuard& guard,
                     uint32_t viewers)
    : cameras_(std::move(cameras)),
      changes_(changes),
      guard_(guard),
      viewers_(viewers),
      pages_(viewers) {
  // One set of seats per camera in the order of cameras_, because ServeLive uses the camera's
  // number for both lists.
  for (size_t i = 0; i < cameras_.size(); ++i)
    pictures_.push_back(std::make_unique<Seats>(viewers));
}

WebServer::~WebServer() { Stop(); }

bool WebServer::Start(const std::string& address, uint16_t port, std::string& problem) {
  server_ = std::make_unique<httplib::Server>();
  // Each viewer may hold one event stream and one live picture of each camera, all at the same
  // time. With 4 viewers and 2 cameras that is 4 * (1 + 2) + 8 = 20 threads, so full streams still
  // leave eight for commands and page loads.
  const size_t threads = viewers_ * (1 + cameras_.size()) + kOtherRequestThreads;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_payload_max_length(kLargestBody);
  Route();
  // Binding is done here and not on the thread, so that a port in use is reported to the caller.
  // The routes are already in place by the time the first request can come.
  if (!server_->bind_to_port(address, port)) {
    problem = "cannot serve on " + address + ":" + std::to_string(port) +
              " (in use, or not an address of this machine)";
    return false;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  return true;
}

void WebServer::Stop() {
  if (!server_) return;
  // Set before the bump, so that an event stream woken by it sees the flag and ends. Live streams
  // notice it within their one-second wait. The server object goes last, after its thread has been
  // joined; a second call finds it gone and returns.
  stopping_ = true;
  changes_.Bump();
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

void WebServer::Route() {
  httplib::Server& server = *server_;
  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        // Handled means that Admit has already written the answer, and no route runs.
        return Admit(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                        : httplib::Server::HandlerResponse::Handled;
      });
  server.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
    ServePage(request, response);
  });
  server.Get(R"(/console\.(css|js))",
             [](const httplib::Request& request, httplib::Response& response) {
               const ConsoleAsset* asset = FindConsoleAsset(request.path);
               response.set_content(reinterpret_cast<const char*>(asset->data), asset->size,
                                    asset->contentType);
             });
  server.Get("/api/state", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(State(), "application/json");
  });
  server.Get("/api/events", [this](const httplib::Request& request, httplib::Response& response) {
    ServeEvents(request, response);
  });
  // The digits become matches[1], which CameraOf reads. Three at most, so converting them cannot
  // overflow.
  server.Get(R"(/camera/(\d{1,3})/live\.mjpg)",
             [this](const httplib::Request& request, httplib::Response& response) {
               ServeLive(request, response);
             });
  server.Post(R"(/camera/(\d{1,3})/relay)", [this](const httplib::Request& request,
                                                   httplib::Response& response) {
    CameraConsole* camera = nullptr;
    unsigned long index = 0;
    unsigned long on = 0;
    // The order matters: a request that may not change anything is refused before its camera
    // number is looked at. Either call has written its answer when it fails, so the handler just
    // returns.
    if (!MayChange(request, response) || (camera = CameraOf(request, response)) == nullptr) {
      return;
    }
    if (!ReadParameter(request, "index", 0, 1023, index) ||
        !ReadParameter(request, "on", 0, 1, on)) {
      Answer(response, 400, "a relay switch needs index=N and on=0|1");
      return;
    }
    Answer(response, camera->SetRelay(static_cast<uint32_t>(index), on == 1));
  });
  server.Post(R"(/camera/(\d{1,3})/ptz)", [this](const httplib::Request& request,
                                                 httplib::Response& response) {
    CameraConsole* camera = nullptr;
    unsigned long press = 0;
    unsigned long speed = 0;
    if (!MayChange(request, response) || (camera = CameraOf(request, response)) == nullptr) {
      return;
    }
    // The speed may be left out, but one that is given has to be valid.
    if (!ReadParameter(request, "press", 0, 1, press) ||
        (request.has_param("speed") && !ReadParameter(request, "speed", 0, 100, speed))) {
      Answer(response, 400, "a PTZ button needs action=NAME, press=1|0 and speed=0..100");
      return;
    }
    // A speed that is missing or 0 becomes 8. The session goes along as the viewer's name, the
    // same one EventStreamClosed later passes to ViewerLeft, so that a button still held can be
    // let go.
    Answer(response, camera->Ptz(request.get_param_value("action"), press == 1,
                                 static_cast<int32_t>(speed == 0 ? 8 : speed), SessionOf(request)));
  });
  server.Post(R"(/camera/(\d{1,3})/preset)", [this](const httplib::Request& request,
                                                    httplib::Response& response) {
    CameraConsole* camera = nullptr;
    if (!MayChange(request, response) || (camera = CameraOf(request, response)) == nullptr) {
      return;
    }
    Answer(response,
           camera->Preset(request.get_param_value("action"), request.get_param_value("name"),
                          request.get_param_value("to")));
  });
  server.Post(R"(/camera/(\d{1,3})/stream)", [this](const httplib::Request& request,
                                                    httplib::Response& response) {
    CameraConsole* camera = nullptr;
    unsigned long width = 0;
    unsigned long height = 0;
    unsigned long period = 0;
    unsigned long quality = 0;
    if (!MayChange(request, response) || (camera = CameraOf(request, response)) == nullptr) {
      return;
    }
    if (!ReadParameter(request, "width", 1, 65535, width) ||
        !ReadParameter(request, "height", 1, 65535, height) ||
        !ReadParameter(request, "period", 0, 65535, period) ||
        !ReadParameter(request, "quality", 0, 100, quality)) {
      Answer(response, 400,
             "new stream settings need width and height (1..65535), period "
             "(0..65535 ms) and quality (0..100)");
      return;
    }
    StreamChange change;
    // The ranges checked above end at 65535 or below, so the casts lose nothing.
    change.width = static_cast<uint16_t>(width);
    change.height = static_cast<uint16_t>(height);
    change.framePeriodMs = static_cast<uint16_t>(period);
    change.quality = static_cast<uint16_t>(quality);
    Answer(response, camera->ChangeStream(change));
  });
}

bool WebServer::Admit(const httplib::Request& request, httplib::Response& response) {
  // Set first, so that refusals and the redirect carry the headers too.
  SetSafetyHeaders(response);
  // Checked even when no token is required: a foreign name that happens to resolve to this machine
  // is turned away here.
  if (!guard_.HostAllowed(request.get_header_value("Host"))) {
    RefusePage(response, 403,
               "This console does not answer to the host name this request was sent to.");
    return false;
  }
  if (!guard_.TokenRequired()) return true;
  const std::string cookie =
      AccessGuard::CookieValue(request.get_header_value("Cookie"), guard_.AccessCookieName());
  if (guard_.AccessTokenMatches(cookie)) return true;
  // The token is taken from the address only for the page itself. The redirect then makes the
  // browser ask for "/" again with the cookie, which passes the test above; false here because
  // this answer is complete.
  if (request.method == "GET" && request.path == "/" &&
      guard_.AccessTokenMatches(request.get_param_value("token"))) {
    // Kept in a cookie, and gone from the address bar.
    response.set_header("Set-Cookie", guard_.AccessCookieName() + "=" + guard_.AccessToken() +
                                          "; Path=/; HttpOnly; SameSite=Strict");
    response.set_redirect("/", 303);
    return false;
  }
  RefusePage(response, 403,
             "Open the address the console printed when it started: it holds the access "
             "token.");
  return false;
}

std::string WebServer::SessionOf(const httplib::Request& request) const {
  return AccessGuard::CookieValue(request.get_header_value("Cookie"), guard_.SessionCookieName());
}

bool WebServer::MayChange(const httplib::Request& request, httplib::Response& response) const {
  // Needs both halves that ServePage gave out: the session id from the cookie and the token from
  // the page's own text. Another site's page can make a browser send the cookie, but it cannot
  // read the token.
  if (!guard_.ChangeAllowed(SessionOf(request), request.get_header_value(kTokenHeader))) {
    Answer(response, 403,
           "this request changes nothing: it carries no token of a page of this console "
           "(reload the page)");
    return false;
  }
  const std::string origin = request.get_header_value("Origin");
  if (!origin.empty() && origin != "http://" + request.get_header_value("Host")) {
    Answer(response, 403, "this request comes from another site's page: " + origin);
    return false;
  }
  // A prefix test, so "; charset=UTF-8" may follow. The type also matters for the handlers:
  // httplib turns a body into parameters only when it is form data.
  if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0) {
    Answer(response, 415, "a change comes as application/x-www-form-urlencoded");
    return false;
  }
  return true;
}

CameraConsole* WebServer::CameraOf(const httplib::Request& request,
                                   httplib::Response& response) const {
  unsigned long index = 0;
  // The highest number is the last index: with two cameras 0 and 1 are found, and 2 gets the 404.
  // Callers may index by this number once a camera has been returned.
  if (request.matches.size() < 2 ||
      !tools::ReadNumber(request.matches[1].str().c_str(), 0, cameras_.size() - 1, index)) {
    Answer(response, 404, "no such camera");
    return nullptr;
  }
  return cameras_[index];
}

void WebServer::ServePage(const httplib::Request&, httplib::Response& response) {
  const ConsoleAsset* page = FindConsoleAsset("/");
  std::string id;
  std::string token;
  // Every load of the page opens a new session, whose id and token belong together.
  guard_.OpenSession(id, token);
  std::string text(reinterpret_cast<const char*>(page->data), page->size);
  const size_t place = text.find(kTokenPlace);
  // The array's size counts its closing zero, hence the 1 taken off; without it one character
  // after the mark would be lost.
  if (place != std::string::npos) text.replace(place, sizeof kTokenPlace - 1, token);
  response.set_header(
      "Set-Cookie", guard_.SessionCookieName() + "=" + id + "; Path=/; HttpOnly; SameSite=Strict");
  response.set_content(text, page->contentType);
}

std::string WebServer::State() {
  JsonWriter json;
  json.BeginObject();
  json.Key("cameras").BeginArray();
  for (CameraConsole* camera : cameras_) camera->WriteState(json);
  json.EndArray();
  json.Key("viewers").BeginObject();
  json.Key("limit").Number(static_cast<uint64_t>(viewers_));
  json.Key("pages").Number(static_cast<uint64_t>(pages_.Taken()));
  json.Key("pictures").BeginArray();
  // In camera order, so the page can match each figure to its camera.
  for (const auto& seats : pictures_) json.Number(static_cast<uint64_t>(seats->Taken()));
  json.EndArray();
  json.EndObject();
  json.EndObject();
  return json.Result();
}

void WebServer::ServeEvents(const httplib::Request& request, httplib::Response& response) {
  const std::string session = SessionOf(request);
  if (!guard_.SessionKnown(session)) {
    Answer(response, 403, "open the page first");
    return;
  }
  // From here on the seat and the stream count are held until the release function at the end
  // gives both back; httplib runs it however the stream ends.
  if (!pages_.Take()) {
    Answer(response, 503,
           "too many pages of this console are open (" + std::to_string(viewers_) +
               "): close one, or give --viewers");
    return;
  }
  EventStreamOpened(session);
  struct Progress {
    bool sent = false;
    uint64_t seen = 0;
    std::chrono::steady_clock::time_point last;
  };
  // Shared with the provider, which httplib calls again and again after this method has returned.
  auto progress = std::make_shared<Progress>();
  response.set_chunked_content_provider(
      "text/event-stream",
      [this, progress](size_t, httplib::DataSink& sink) {
        // The first event goes out without waiting, so a new page is filled at once. Later calls
        // wait for a change, but a wait that runs out leads to an event as well, so a quiet
        // console still sends its state about once a second.
        if (progress->sent) {
          changes_.WaitBeyond(progress->seen, kViewerCheck);
          const auto gap = std::chrono::steady_clock::now() - progress->last;
          if (gap < kLeastEventGap) {
            // No count can be beyond this value, so the call serves to wait out the rest of the
            // gap: 100 ms after the last event it waits 150 ms more.
            changes_.WaitBeyond(UINT64_MAX, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                kLeastEventGap - gap));
          }
        }
        if (stopping_ || !sink.is_writable()) return false;
        // Read before the state is written. A change that comes in between then counts as unseen
        // and brings another event; read afterwards, it could be missed.
        progress->seen = changes_.Count();
        std::string event = "event: state\n";
        std::istringstream lines(State());
        // An event ends at an empty line, so each line of the JSON needs its own "data: ".
        for (std::string line; std::getline(lines, line);) event += "data: " + line + "\n";
        event += "\n";
        progress->sent = true;
        progress->last = std::chrono::steady_clock::now();
        return sink.write(event.data(), event.size());
      },
      [this, session](bool) {
        pages_.Give();
        EventStreamClosed(session);
      });
}

void WebServer::ServeLive(const httplib::Request& request, httplib::Response& response) {
  CameraConsole* camera = CameraOf(request, response);
  if (camera == nullptr) return;
  if (!camera->ShowsPictures()) {
    Answer(response, 404, "an MPEG-4 camera has no live picture here: its figures are shown");
    return;
  }
  // CameraOf has checked this number against cameras_, and pictures_ is just as long.
  Seats* seats = pictures_[std::stoul(request.matches[1].str())].get();
  if (!seats->Take()) {
    Answer(response, 503,
           "too many live pictures of this camera are open (" + std::to_string(viewers_) + ")");
    return;
  }
  // Pictures are numbered from 1, so 0 lets a picture already kept go out at once.
  auto last = std::make_shared<uint64_t>(0);
  response.set_chunked_content_provider(
      std::string("multipart/x-mixed-replace; boundary=") + kPictureBoundary,
      [this, camera, last](size_t, httplib::DataSink& sink) {
        KeptPicture picture;
        // Wakes each second without a picture to see whether the viewer or the server has gone. A
        // slow viewer gets the latest picture, not the next: after number 5 it may be sent 9.
        while (!camera->WaitForPicture(*last, kViewerCheck, picture)) {
          if (stopping_ || !sink.is_writable()) return false;
        }
        if (stopping_) return false;
        *last = picture.number;
        // One part of the multipart stream. The length lets the browser tell where the JPEG ends
        // without searching for the boundary.
        const std::string head = std::string("--") + kPictureBoundary +
                                 "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                 std::to_string(picture.jpeg->size()) + "\r\n\r\n";
        return sink.write(head.data(), head.size()) &&
               sink.write(reinterpret_cast<const char*>(picture.jpeg->data()),
                          picture.jpeg->size()) &&
               sink.write("\r\n", 2);
      },
      [seats](bool) { seats->Give(); });
}

void WebServer::EventStreamOpened(const std::string& session) {
  std::lock_guard<std::mutex> lock(sessionsMutex_);
  // A session not seen before starts at 0, so its first stream makes it 1.
  ++openEventStreams_[session];
}

void WebServer::EventStreamClosed(const std::string& session) {
  {
    std::lock_guard<std::mutex> lock(sessionsMutex_);
    auto found = openEventStreams_.find(session);
    // A session may have several streams, for example when the browser reconnects before the old
    // one is noticed as closed. From 2 to 1 nothing happens; only at 0 is the viewer taken to be
    // gone.
    if (found == openEventStreams_.end() || --found->second > 0) return;
    openEventStreams_.erase(found);
  }
  // Outside the mutex, because letting go of a button can mean a camera request, and other pages
  // opening or closing should not wait for it. All cameras are told, since the session may hold a
  // button on any of them.
  for (CameraConsole* camera : cameras_) camera->ViewerLeft(session);
}
