// The HTTP side of the camera simulator: an in-process HTTP server (served by
// cpp-httplib) on a loopback address of its own, answering the CGI pages of a
// group-1 or group-2 camera behind Basic authentication.
//
// What it answers is built from these layers, first match wins:
//   0. an answer for every request (AnswerEverything), before authentication:
//      a camera that is not one, or a server that never answers;
//   1. scripts: a fixed answer (status, body, delay, dropped connection, huge
//      or trickled body) for one target ("/GetTime.cgi",
//      "/gpio.cgi?action=retrieve"), matched against the whole target or its
//      path alone, until cleared or for a given number of requests (a page
//      that fails and then recovers);
//   2. pages: a handler per target prefix ("/gpio.cgi?action=retrieve"), the
//      longest prefix wins; the camera's own pages are installed this way from
//      its description, and later pages (stream configuration, digital I/O,
//      serial pass-through) are added with SetPage;
//   3. otherwise 404.
// Authentication is checked before any of them (401 with a Basic challenge).
// Every request is logged, and the TCP connections are counted.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace simulator {

// What the simulated camera is; the built-in pages answer from it.
struct CameraDescription {
  unsigned group = 1;  // 1 or 2
  std::string userName = "admin";
  std::string password = "secret";
  bool requireAuthentication = true;
  // Paths answered without credentials (some cameras leave their clock open).
  std::vector<std::string> pagesWithoutAuthentication;
  bool ntsc = true;
  uint32_t cameraType = 81;                             // group 2: "CameraType"
  std::string macAddress = "00:0A:1B:2C:3D:4E";         // as the camera writes it
  std::string gpioAnswer = "gpio1=0&gpio2=1&relay1=0";  // group 1: gpio.cgi?action=retrieve
  unsigned serialDevice = 1;                            // group 1: comport "serial_device"
  bool audio = true;                                    // group 1: multimedia "aformat"
};

// One answer of the simulator.
struct HttpAnswer {
  enum class Drop {
    None,
    BeforeHead,      // the connection is closed without any answer
    AfterBodyBytes,  // the head promises the whole body; dropAfterBytes of it are sent
  };

  int status = 200;
  std::string body;
  std::string contentType = "text/plain";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // before the head goes out; Stop cuts it short
  Drop drop = Drop::None;
  std::size_t dropAfterBytes = 0;
  // When not 0: the body is this many bytes of a repeating pattern, made as
  // it is sent (never held whole), and `body` is ignored.
  uint64_t generatedBodyBytes = 0;
  // When not 0: the body goes out in two writes, its first `splitAfterBytes`
  // bytes, then the rest after `splitDelay` (Stop cuts the pause short).
  std::size_t splitAfterBytes = 0;
  std::chrono::milliseconds splitDelay{0};
  // When not 0: the body goes out one byte at a time, each after this pause
  // (Stop cuts it short), so that a client's every wait is short while the
  // whole answer takes as long as the camera likes.
  std::chrono::milliseconds trickleInterval{0};

  static HttpAnswer Text(int status, std::string body);
  // A camera that takes the request and never answers: the connection is
  // held without a word for a minute (or until the camera stops), then
  // closed.
  static HttpAnswer Hanging();
  // `body` with status 200, one byte every `interval`.
  static HttpAnswer Trickling(std::string body, std::chrono::milliseconds interval);
  // The pattern byte at `offset` of a generated body.
  static char GeneratedByte(uint64_t offset);
};

// One request as the simulator received it.
struct ReceivedRequest {
  std::string method;
  std::string target;                          // path and query exactly as on the wire
  std::map<std::string, std::string> headers;  // names in lower case
  int remotePort = 0;
  bool authorised = false;

  // The value of a header (any letter case), empty when absent.
  std::string Header(const std::string& name) const;
  // The target up to its "?".
  std::string Path() const;
};

class SimulatedHttpCamera {
public:
  using PageHandler = std::function<HttpAnswer(const ReceivedRequest&)>;
  // Told of every request and the answer chosen for it, on the request's
  // thread before the answer goes out, with no lock of the camera held.
  using RequestListener = std::function<void(const ReceivedRequest&, const HttpAnswer&)>;

  // `addressIndex` selects LoopbackAddressForTest(addressIndex); port 0 takes
  // any free port.
  explicit SimulatedHttpCamera(CameraDescription description = CameraDescription(),
                               unsigned addressIndex = 0, uint16_t port = 0);
  // Serves on the given address instead.
  SimulatedHttpCamera(CameraDescription description, std::string address, uint16_t port);
  ~SimulatedHttpCamera();
  SimulatedHttpCamera(const SimulatedHttpCamera&) = delete;
  SimulatedHttpCamera& operator=(const SimulatedHttpCamera&) = delete;

  // Binds and serves; true once the server runs.
  bool Start();
  // Stops serving and waits for every connection's thread.
  void Stop();

  const std::string& Address() const { return address_; }
  uint16_t Port() const { return port_; }

  CameraDescription GetDescription() const;
  void SetDescription(const CameraDescription& description);

  // Installs (or replaces) the handler of a target prefix.
  void SetPage(const std::string& targetPrefix, PageHandler handler);
  void RemovePage(const std::string& targetPrefix);
  // A fixed answer for a whole target or a path: until cleared, or with
  // `uses` above 0 for that many requests only (the page then answers as
  // before).
  void Script(const std::string& targetOrPath, HttpAnswer answer, unsigned uses = 0);
  void ClearScript(const std::string& targetOrPath);
  // Every request gets `answer`, whatever its target and credentials,
  // until ClearEverythingAnswer.
  void AnswerEverything(HttpAnswer answer);
  void ClearEverythingAnswer();
  // Set it before Start.
  void SetRequestListener(RequestListener listener);

  std::vector<ReceivedRequest> Requests() const;
  std::vector<std::string> RequestTargets() const;
  std::size_t CountRequests(const std::string& target) const;
  void ClearRequests();
  // Waits until at least `count` requests have arrived.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  // TCP connections accepted so far.
  std::size_t ConnectionCount() const { return connections_.load(); }
  // Bytes of generated bodies handed to the network so far.
  uint64_t GeneratedBytesSent() const { return generatedBytesSent_.load(); }

  // The Authorization header value of Basic credentials.
  static std::string BasicAuthorization(const std::string& userName, const std::string& password);

private:
  class ConnectionQueue;

  void InstallCameraPages();
  HttpAnswer Answer(const ReceivedRequest& request);
  // Takes one use of the script that matches, if any.
  bool FindScript(const ReceivedRequest& request, HttpAnswer& answer);
  bool FindPage(const ReceivedRequest& request, PageHandler& handler) const;
  // Waits for `delay`, or less when the simulator stops; false when stopping.
  bool Pause(std::chrono::milliseconds delay);
  // The HTTP library (not built for ThreadSanitizer) sets up its tables
  // lazily while it serves its first request. The camera serves one request
  // of its own, alone, and waits until that connection's thread has ended,
  // so that the set-up is ordered before every client's request, however
  // many come at once. It is not logged, counted or told.
  void WarmUp();

  std::string address_;
  uint16_t port_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listenThread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;  // a request arrived, or stopping
  bool stopping_ = false;
  CameraDescription description_;
  std::map<std::string, PageHandler> pages_;
  struct ScriptedAnswer {
    HttpAnswer answer;
    unsigned usesLeft = 0;  // 0: until cleared
  };
  std::map<std::string, ScriptedAnswer> scripts_;
  bool answerEverything_ = false;
  HttpAnswer everythingAnswer_;
  RequestListener listener_;
  std::vector<ReceivedRequest> requests_;

  std::atomic<std::size_t> connections_{0};
  std::atomic<std::size_t> endedConnections_{0};
  std::atomic<bool> warmingUp_{false};
  std::atomic<uint64_t> generatedBytesSent_{0};
};

}  // namespace simulator
