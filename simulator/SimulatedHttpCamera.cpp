/*
 * Runs an httplib server on a loopback address and answers its requests as a camera would, or with
 * scripted faults. A pre-routing handler takes every request before httplib's own routing: Answer
 * checks the credentials, logs the request and picks a scripted answer, a page or an error, and
 * the handler then sends it whole, late, in pieces or cut off. Each connection has its own thread.
 * The description, pages, scripts, request log, listener and stopping flag share mutex_, which is
 * released before page handlers and listeners run. Stop sets the flag first, so that paused
 * answers end before the threads are joined.
 */
#include "simulator/SimulatedHttpCamera.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <list>

#include "simulator/ConnectionShutdown.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/NetSocket.h"
#include "simulator/SystemProcess.h"

namespace simulator {

namespace {

// The target of the camera's own first request (see WarmUp): answered 404,
// neither logged nor told to the listener.
constexpr const char kWarmUpTarget[] = "/simulator-warm-up";

// Header names are stored and looked up in this form, so their case does not matter. The lambda
// takes unsigned char because tolower is undefined for negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Base64(const std::string& data) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Three bytes become four characters of 6 bits each: "a:b" gives "YTpi". Writing the test as i +
  // 2 < size avoids unsigned wraparound on short or empty input.
  for (; i + 2 < data.size(); i += 3) {
    // The casts to uint8_t stop a byte above 127 from being sign-extended over the other bits.
    const uint32_t n = static_cast<uint8_t>(data[i]) << 16 |
                       static_cast<uint8_t>(data[i + 1]) << 8 | static_cast<uint8_t>(data[i + 2]);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  // One byte is left: "a" gives "YQ==".
  if (i + 1 == data.size()) {
    const uint32_t n = static_cast<uint8_t>(data[i]) << 16;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    const uint32_t n = static_cast<uint8_t>(data[i]) << 16 | static_cast<uint8_t>(data[i + 1]) << 8;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += '=';
  }
  return out;
}

// Shuts down the server side of the connection a request came on, so it ends
// without an answer.
void ShutDownConnection(const httplib::Request& request) {
  // The request carries no socket, so the connection is identified by its two address and port
  // pairs.
  ShutDownConnectionBetween(request.local_addr, request.local_port, request.remote_addr,
                            request.remote_port);
}

}  // namespace

// Runs each accepted connection on a thread of its own and counts them.
// cpp-httplib hands every accepted socket to its task queue exactly once.
// Threads of connections that have ended are joined as new ones come in.
class SimulatedHttpCamera::ConnectionQueue : public httplib::TaskQueue {
public:
  // The counters belong to the camera, because httplib creates and destroys the queue itself; they
  // must outlive it.
  ConnectionQueue(std::atomic<std::size_t>& connections, std::atomic<std::size_t>& ended)
      : connections_(connections), endedCount_(ended) {}
  // After an earlier shutdown the list is empty and this does nothing. Otherwise it has to join,
  // since destroying a joinable std::thread ends the process.
  ~ConnectionQueue() override { shutdown(); }

  void enqueue(std::function<void()> work) override {
    // Counted before the thread exists, so the ended count cannot overtake it while WarmUp
    // compares the two.
    ++connections_;
    // Shared between the thread and its list entry, so neither depends on how long the other
    // lives.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> guard(mutex_);
    JoinEndedLocked();
    threads_.push_back({std::thread([this, work = std::move(work), ended] {
                          work();
                          // Nothing after work() takes mutex_, so JoinEndedLocked can join this
                          // thread while holding it and waits only for these last steps.
                          ended->store(true);
                          ++endedCount_;
                        }),
                        ended});
  }

  void shutdown() override {
    std::list<Connection> threads;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      // Moves the threads out under the lock and joins them without it, as a join lasts until that
      // connection's work is done.
      threads.swap(threads_);
    }
    for (Connection& connection : threads) {
      if (connection.thread.joinable()) connection.thread.join();
    }
  }

private:
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };

  // The caller holds mutex_. Only threads whose flag is set are joined, so a new connection does
  // not wait for one still being served.
  void JoinEndedLocked() {
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (it->ended->load()) {
        it->thread.join();
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::atomic<std::size_t>& connections_;
  std::atomic<std::size_t>& endedCount_;
  std::mutex mutex_;
  std::list<Connection> threads_;
};

HttpAnswer HttpAnswer::Text(int status, std::string body) {
  HttpAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

HttpAnswer HttpAnswer::Hanging() {
  HttpAnswer answer;
  // The handler waits this out with Pause, so Stop ends it early.
  answer.delay = std::chrono::seconds(60);
  answer.drop = Drop::BeforeHead;
  return answer;
}

HttpAnswer HttpAnswer::Trickling(std::string body, std::chrono::milliseconds interval) {
  HttpAnswer answer = Text(200, std::move(body));
  answer.trickleInterval = interval;
  return answer;
}

// The byte depends only on its offset, so a receiver can check any piece by itself: offset 27
// gives 'b'.
char HttpAnswer::GeneratedByte(uint64_t offset) { return static_cast<char>('a' + offset % 26); }

std::string ReceivedRequest::Header(const std::string& name) const {
  // A header that is missing and one that is empty both give an empty string.
  const auto found = headers.find(Lower(name));
  return found != headers.end() ? found->second : std::string();
}

// Without a '?' find returns npos, and substr then gives the whole target.
std::string ReceivedRequest::Path() const { return target.substr(0, target.find('?')); }

SimulatedHttpCamera::SimulatedHttpCamera(CameraDescription description, unsigned addressIndex,
                                         uint16_t port)
    : address_(LoopbackAddressForTest(addressIndex)),
      port_(port),
      description_(std::move(description)) {
  InstallCameraPages();
}

SimulatedHttpCamera::SimulatedHttpCamera(CameraDescription description, std::string address,
                                         uint16_t port)
    : address_(std::move(address)), port_(port), description_(std::move(description)) {
  InstallCameraPages();
}

SimulatedHttpCamera::~SimulatedHttpCamera() { Stop(); }

bool SimulatedHttpCamera::Start() {
  if (server_ != nullptr) {
    return false;
  }
  // A client that goes away mid-answer must not end the test process.
  IgnoreBrokenPipeSignal();
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // After an earlier Stop the flag is still set, and every Pause would fail at once.
    stopping_ = false;
  }
  server_ = std::make_unique<httplib::Server>();
  // httplib takes ownership of the queue it is given.
  server_->new_task_queue = [this] { return new ConnectionQueue(connections_, endedConnections_); };
  server_->set_tcp_nodelay(true);  // head and body go out as separate writes
  server_->set_keep_alive_max_count(1000);
  server_->set_keep_alive_timeout(2);
  server_->set_read_timeout(5);
  server_->set_write_timeout(2);
  server_->set_pre_routing_handler([this](const httplib::Request& in, httplib::Response& out) {
    // Outside the warm-up the same target is treated like any other request.
    if (warmingUp_.load() && in.target == kWarmUpTarget) {
      out.status = 404;
      return httplib::Server::HandlerResponse::Handled;
    }
    ReceivedRequest request;
    request.method = in.method;
    request.target = in.target;
    for (const auto& header : in.headers) {
      request.headers.emplace(Lower(header.first), header.second);
    }
    request.remotePort = in.remote_port;
    const HttpAnswer answer = Answer(request);
    RequestListener listener;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      listener = listener_;
    }
    // Called without the lock, so the listener may call the camera. It runs before any delay or
    // drop, so it also hears of requests that never get an answer.
    if (listener) listener(request, answer);
    // Pause fails only when the camera is stopping; the connection then ends without an answer.
    if (answer.delay.count() > 0 && !Pause(answer.delay)) {
      ShutDownConnection(in);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (answer.drop == HttpAnswer::Drop::BeforeHead) {
      ShutDownConnection(in);
      return httplib::Server::HandlerResponse::Handled;
    }
    out.status = answer.status;
    for (const auto& header : answer.headers) {
      out.set_header(header.first.c_str(), header.second.c_str());
    }
    // The ways of sending exclude each other in this order: trickle, split, then generated or
    // cut-off bodies. A trickled answer therefore ignores its split and AfterBodyBytes settings.
    if (answer.trickleInterval.count() > 0 && !answer.body.empty()) {
      const std::string body = answer.body;
      const std::chrono::milliseconds pause = answer.trickleInterval;
      // httplib calls the provider again with the new offset until the whole length is sent. That
      // happens after this handler has returned, so the lambda keeps its own copy of the body.
      out.set_content_provider(
          body.size(), answer.contentType,
          [this, body, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // The pause comes before each byte, the first included: 7 bytes at 100 ms take about
            // 700 ms.
            return Pause(pause) && sink.write(body.data() + offset, 1);
          });
      return httplib::Server::HandlerResponse::Handled;
    }
    if (answer.splitAfterBytes != 0) {
      // Two writes: the body's head, then after the pause its rest.
      const std::string body = answer.body;
      // "ret=200" split after 3 bytes goes out as "ret" at offset 0, then "=200" at offset 3 after
      // the pause. A split at or past the end is clamped to the size, so the body goes out in one
      // piece with no pause.
      const std::size_t split = std::min(answer.splitAfterBytes, body.size());
      const std::chrono::milliseconds pause = answer.splitDelay;
      out.set_content_provider(
          body.size(), answer.contentType,
          [this, body, split, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset == split && !Pause(pause)) {
              return false;
            }
            const std::size_t end = offset < split ? split : body.size();
            return sink.write(body.data() + offset, end - offset);
          });
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool generated = answer.generatedBodyBytes != 0;
    const bool streamed = generated || answer.drop == HttpAnswer::Drop::AfterBodyBytes;
    if (!streamed) {
      out.set_content(answer.body, answer.contentType.c_str());
      return httplib::Server::HandlerResponse::Handled;
    }
    // The head announces this full length even when stopAt is smaller, so the client can tell that
    // the body was cut short.
    const uint64_t length = generated ? answer.generatedBodyBytes : answer.body.size();
    const uint64_t stopAt = answer.drop == HttpAnswer::Drop::AfterBodyBytes
                                ? std::min<uint64_t>(answer.dropAfterBytes, length)
                                : length;
    const std::string body = answer.body;
    out.set_content_provider(
        static_cast<std::size_t>(length), answer.contentType,
        [this, body, generated, stopAt](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset >= stopAt) {
            return false;  // drops the connection mid-body
          }
          // Pieces of at most 64 KiB keep a large generated body out of memory. With 200000 bytes
          // announced and a drop after 100000, the pieces are 65536 and 34464 bytes, and the third
          // call fails.
          const std::size_t piece =
              static_cast<std::size_t>(std::min<uint64_t>(64 * 1024, stopAt - offset));
          std::string data;
          if (generated) {
            data.resize(piece);
            for (std::size_t i = 0; i < piece; ++i) data[i] = HttpAnswer::GeneratedByte(offset + i);
          } else {
            data = body.substr(offset, piece);
          }
          if (!sink.write(data.data(), data.size())) {
            return false;
          }
          // Counts only pieces the sink accepted.
          if (generated) generatedBytesSent_ += data.size();
          return true;
        });
    return httplib::Server::HandlerResponse::Handled;
  });

  // Binding is separate from listening so that the port is known, and a failure can be reported,
  // before the thread starts.
  const int bound = port_ == 0 ? server_->bind_to_any_port(address_)
                               : (server_->bind_to_port(address_, port_) ? port_ : -1);
  if (bound <= 0) {
    server_.reset();
    return false;
  }
  // Keeps the port the system chose, so a later Start after Stop asks for the same one.
  port_ = static_cast<uint16_t>(bound);
  listenThread_ = std::thread([this] { server_->listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Start returns only once the server is running, so a caller can connect right away.
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      Stop();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  WarmUp();
  return true;
}

// Sends the camera one request over a real connection and waits until its thread has ended. A
// failure here does not make Start fail.
void SimulatedHttpCamera::WarmUp() {
  warmingUp_ = true;
  NetSocket socket = NetSocket::Tcp();
  if (socket.IsOpen() && socket.SetReceiveTimeout(2000) && socket.Connect(address_, port_)) {
    // HTTP/1.0 with "Connection: close" makes the server close after the answer, which ends the
    // receive loop below.
    const std::string request =
        std::string("GET ") + kWarmUpTarget + " HTTP/1.0\r\nConnection: close\r\n\r\n";
    if (socket.Send(request.data(), request.size()) == static_cast<long>(request.size())) {
      char answer[512];
      while (socket.Receive(answer, sizeof answer) > 0) {
      }
    }
  }
  socket.Close();
  // Until the thread of that connection has ended (bounded: a camera that
  // cannot warm up serves anyway).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (endedConnections_.load() < connections_.load() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Reset after the wait, so that the warm-up connection does not show in the counts; an increment
  // arriving later would leave the two unequal.
  connections_ = 0;
  endedConnections_ = 0;
  warmingUp_ = false;
}

// May be called again or without Start. Must not be called from a page handler or listener:
// joining the listening thread waits for the connection threads, and those run on one.
void SimulatedHttpCamera::Stop() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Set and announced before the join; otherwise a hanging answer would hold Stop up for its
    // full minute.
    stopping_ = true;
  }
  changed_.notify_all();
  if (server_ != nullptr) {
    server_->stop();
  }
  if (listenThread_.joinable()) {
    listenThread_.join();
  }
  server_.reset();
}

bool SimulatedHttpCamera::Pause(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(mutex_);
  // True when the whole delay passed, false when the camera is stopping. changed_ is also notified
  // for each logged request; the predicate sends those wake-ups back to waiting.
  return !changed_.wait_for(lock, delay, [this] { return stopping_; });
}

CameraDescription SimulatedHttpCamera::GetDescription() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return description_;
}

void SimulatedHttpCamera::SetDescription(const CameraDescription& description) {
  std::lock_guard<std::mutex> guard(mutex_);
  description_ = description;
}

void SimulatedHttpCamera::SetPage(const std::string& targetPrefix, PageHandler handler) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Replaces a page with the same prefix. A request already being answered goes on with its own
  // copy of the old handler.
  pages_[targetPrefix] = std::move(handler);
}

void SimulatedHttpCamera::RemovePage(const std::string& targetPrefix) {
  std::lock_guard<std::mutex> guard(mutex_);
  pages_.erase(targetPrefix);
}

void SimulatedHttpCamera::Script(const std::string& targetOrPath, HttpAnswer answer,
                                 unsigned uses) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Replaces an earlier script for the same key together with its remaining uses; 0 uses means it
  // stays until cleared.
  scripts_[targetOrPath] = ScriptedAnswer{std::move(answer), uses};
}

void SimulatedHttpCamera::ClearScript(const std::string& targetOrPath) {
  std::lock_guard<std::mutex> guard(mutex_);
  scripts_.erase(targetOrPath);
}

void SimulatedHttpCamera::AnswerEverything(HttpAnswer answer) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Takes precedence over credentials, scripts and pages. Scripts lose no uses meanwhile and apply
  // again once this is cleared.
  answerEverything_ = true;
  everythingAnswer_ = std::move(answer);
}

void SimulatedHttpCamera::ClearEverythingAnswer() {
  std::lock_guard<std::mutex> guard(mutex_);
  answerEverything_ = false;
}

void SimulatedHttpCamera::SetRequestListener(RequestListener listener) {
  std::lock_guard<std::mutex> guard(mutex_);
  listener_ = std::move(listener);
}

std::vector<ReceivedRequest> SimulatedHttpCamera::Requests() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return requests_;
}

std::vector<std::string> SimulatedHttpCamera::RequestTargets() const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<std::string> targets;
  for (const ReceivedRequest& request : requests_) targets.push_back(request.target);
  return targets;
}

std::size_t SimulatedHttpCamera::CountRequests(const std::string& target) const {
  std::lock_guard<std::mutex> guard(mutex_);
  // Compares the full target, query included.
  return static_cast<std::size_t>(
      std::count_if(requests_.begin(), requests_.end(),
                    [&](const ReceivedRequest& request) { return request.target == target; }));
}

void SimulatedHttpCamera::ClearRequests() {
  std::lock_guard<std::mutex> guard(mutex_);
  requests_.clear();
}

bool SimulatedHttpCamera::WaitForRequests(std::size_t count,
                                          std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts the log since the last ClearRequests. A request is logged before its answer is sent, so
  // the wait can end while the client is still waiting.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::string SimulatedHttpCamera::BasicAuthorization(const std::string& userName,
                                                    const std::string& password) {
  // User "a" with password "b" gives "Basic YTpi".
  return "Basic " + Base64(userName + ":" + password);
}

HttpAnswer SimulatedHttpCamera::Answer(const ReceivedRequest& received) {
  ReceivedRequest request = received;
  HttpAnswer answer;
  PageHandler page;
  bool scripted = false;
  bool paged = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto& open = description_.pagesWithoutAuthentication;
    // The header must equal the expected text exactly, including the case of "Basic". A missing
    // header reads as empty and never matches.
    request.authorised = !description_.requireAuthentication ||
                         std::find(open.begin(), open.end(), request.Path()) != open.end() ||
                         request.Header("Authorization") ==
                             BasicAuthorization(description_.userName, description_.password);
    // Refused requests are logged as well, with `authorised` telling them apart.
    requests_.push_back(request);
    if (answerEverything_) {
      answer = everythingAnswer_;
      scripted = true;
    } else if (request.authorised) {
      scripted = FindScript(request, answer);
      paged = !scripted && FindPage(request, page);
    }
  }
  changed_.notify_all();
  if (!request.authorised && !scripted) {
    answer = HttpAnswer::Text(401, "401 Unauthorized");
    answer.headers.emplace_back("WWW-Authenticate", "Basic realm=\"camera\"");
    return answer;
  }
  if (scripted) {
    return answer;
  }
  if (paged) {
    // The handler is a copy called after unlocking: the built-in pages call GetDescription, which
    // takes mutex_ itself.
    return page(request);
  }
  return HttpAnswer::Text(404, "404 Not Found");
}

// The caller holds mutex_. The full target goes before the bare path, so a script for "/gpio.cgi"
// covers every query that has no script of its own.
bool SimulatedHttpCamera::FindScript(const ReceivedRequest& request, HttpAnswer& answer) {
  auto found = scripts_.find(request.target);
  if (found == scripts_.end()) {
    found = scripts_.find(request.Path());
  }
  if (found == scripts_.end()) {
    return false;
  }
  answer = found->second.answer;
  // With 2 uses the first request leaves 1 and the second erases the entry. Testing for 0 first
  // keeps an unlimited script from being decremented below zero. The answer was copied above
  // because erasing destroys it.
  if (found->second.usesLeft != 0 && --found->second.usesLeft == 0) {
    scripts_.erase(found);  // used up: the page answers again
  }
  return true;
}

bool SimulatedHttpCamera::FindPage(const ReceivedRequest& request, PageHandler& handler) const {
  std::size_t longest = 0;
  for (const auto& page : pages_) {
    // The longest matching prefix wins: "/gpio.cgi?action=apply" beats "/gpio.cgi" for a target
    // that begins with both. A page with an empty prefix never matches.
    if (request.target.compare(0, page.first.size(), page.first) == 0 &&
        page.first.size() > longest) {
      longest = page.first.size();
      handler = page.second;
    }
  }
  return longest != 0;
}

void SimulatedHttpCamera::InstallCameraPages() {
  // Each page answers from the description as it is at the time of the request.
  auto fromDescription = [this](std::function<HttpAnswer(const CameraDescription&)> make) {
    // Takes `make` by copy, as the handler outlives this method, and works on a copy of the
    // description, so no lock is held while the body is built.
    return [this, make](const ReceivedRequest&) { return make(GetDescription()); };
  };
  // Pages of both groups are always installed and the group is checked per request, so changing it
  // through SetDescription switches the pages of a running camera.
  auto forGroup = [](unsigned group, std::function<HttpAnswer(const CameraDescription&)> make) {
    return [group, make](const CameraDescription& camera) {
      return camera.group == group ? make(camera) : HttpAnswer::Text(404, "404 Not Found");
    };
  };

  // Group 1.
  SetPage("/comport.cgi?action=retrieve",
          fromDescription(forGroup(1, [](const CameraDescription& camera) {
            return HttpAnswer::Text(
                200, "comport_num=2\r\nserial_device=" + std::to_string(camera.serialDevice) +
                         "\r\nbaudrate=9600\r\n");
          })));
  SetPage("/multimedia.cgi?action=retrieve",
          fromDescription(forGroup(1, [](const CameraDescription& camera) {
            std::string body = std::string("tv_standard=") + (camera.ntsc ? "NTSC" : "PAL") +
                               "\r\nresolution=d1\r\nvformat=mjpeg\r\n";
            // The "aformat" line is present only for a camera with audio; its absence is how a
            // client sees there is none.
            if (camera.audio) body += "aformat=g711\r\n";
            return HttpAnswer::Text(200, body);
          })));
  SetPage("/gpio.cgi?action=retrieve",
          fromDescription(forGroup(1, [](const CameraDescription& camera) {
            // Stays equal to the live ports once a SimulatedDigitalIo exists, which replaces this
            // page and keeps gpioAnswer up to date.
            return HttpAnswer::Text(200, camera.gpioAnswer);
          })));
  SetPage("/channel.cgi?action=retrieve", fromDescription(forGroup(1, [](const CameraDescription&) {
            return HttpAnswer::Text(200, "CH1_name=Camera1\r\nCH1_enable=1\r\n");
          })));
  SetPage("/network.cgi?action=retrieve",
          fromDescription(forGroup(1, [](const CameraDescription& camera) {
            return HttpAnswer::Text(
                200, "IPADDR0=192.168.0.100\r\nHWADDR0=" + camera.macAddress + "\r\nDHCP0=0\r\n");
          })));
  SetPage("/time.cgi?action=retrieve", fromDescription(forGroup(1, [](const CameraDescription&) {
            return HttpAnswer::Text(
                200, "ret=0\r\nmethod=1\r\nservertime=12:00:00\r\nserverdate=2010/01/01\r\n");
          })));

  // Group 2.
  SetPage("/GetTime.cgi", fromDescription(forGroup(2, [](const CameraDescription&) {
            // Items end in "<br>" here, where the group 1 pages above use line endings.
            return HttpAnswer::Text(200, "ServerDate=2010/01/01<br>ServerTime=12:00:00<br>");
          })));
  SetPage("/GetMAC.cgi", fromDescription(forGroup(2, [](const CameraDescription& camera) {
            return HttpAnswer::Text(200, "MAC=" + camera.macAddress + "<br>");
          })));
  SetPage("/GetCameraType.cgi", fromDescription(forGroup(2, [](const CameraDescription& camera) {
            return HttpAnswer::Text(200,
                                    "CameraType=" + std::to_string(camera.cameraType) + "<br>");
          })));
}

}  // namespace simulator
