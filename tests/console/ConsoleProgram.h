// The console program as the tests run it: a copy of its own in a scratch
// folder (the driver keeps the preset file beside the program), on one
// camera, and plain HTTP requests to it with the headers a test chooses.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <vector>

#include "simulator/ChildProcess.h"
#include "tests/support/JsonReader.h"
#include "tests/support/ScratchFolder.h"

namespace consoletest {

class ConsoleProgram {
public:
  // Starts the console with `cameras` (a camera's options, or --cameras
  // FILE), serving on `listen`, with `more` options; waits for its address
  // lines. False with `error` set.
  bool Start(const testsupport::ScratchFolder& folder, const std::vector<std::string>& cameras,
             const std::string& listen, const std::vector<std::string>& more, std::string& error);
  // SIGTERM, and its end; false when it did not end with 0.
  bool Stop(std::string& error);
  bool Started() const { return started_; }

  // The address it printed ("http://127.0.0.1:8080/", with ?token=... when
  // it needs one).
  const std::string& Url() const { return url_; }
  const std::string& ListenHost() const { return host_; }
  uint16_t ListenPort() const { return port_; }
  const std::string& Output() const { return process_.Output(); }

  // A request with the Host header the console expects unless `headers`
  // names another. Null when no answer came.
  httplib::Result Get(const std::string& path, httplib::Headers headers = {});
  httplib::Result Post(const std::string& path, const std::string& body,
                       httplib::Headers headers = {},
                       const std::string& contentType = "application/x-www-form-urlencoded");

  // Loads the page as a browser would: its session cookie and change token.
  bool OpenPage(std::string& cookie, std::string& token, httplib::Headers headers = {});
  // The state, parsed; false when it could not be had.
  bool State(testsupport::JsonValue& state, httplib::Headers headers = {});
  // Waits until every camera of the state has had pictures.
  bool WaitForPictures(std::chrono::milliseconds limit, std::string& error, size_t cameras = 1);

private:
  httplib::Client Client();
  void AddHost(httplib::Headers& headers) const;

  simulator::ChildProcess process_;
  std::string url_;
  std::string host_;
  uint16_t port_ = 0;
  bool started_ = false;
};

}  // namespace consoletest
