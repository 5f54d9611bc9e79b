/*
 * Runs the console as a child process and sends it HTTP requests on behalf of the tests. Start has
 * to come first, because it takes the host and port from the listen argument, and the request
 * helpers use both to connect and to fill in the Host header. OpenPage and State are built on Get,
 * and WaitForPictures polls State until the cameras have delivered. Stop asks the child to end and
 * judges it by its exit code.
 */
#include "tests/console/ConsoleProgram.h"

#include <csignal>
#include <filesystem>

#include "tests/support/Eventually.h"

namespace consoletest {

namespace fs = std::filesystem;

bool ConsoleProgram::Start(const testsupport::ScratchFolder& folder,
                           const std::vector<std::string>& cameras, const std::string& listen,
                           const std::vector<std::string>& more, std::string& error) {
  const std::string program = folder / "neworistra-console";
  std::error_code copied;
  fs::copy_file(NEWORISTRA_CONSOLE, program, fs::copy_options::overwrite_existing, copied);
  if (copied) {
    error = "cannot copy the console: " + copied.message();
    return false;
  }
  std::vector<std::string> arguments = {program, "--library", NEWORISTRA_LIBRARY, "--listen",
                                        listen};
  arguments.insert(arguments.end(), cameras.begin(), cameras.end());
  arguments.insert(arguments.end(), more.begin(), more.end());
  const size_t colon = listen.rfind(':');
  host_ = listen.substr(0, colon);
  port_ = static_cast<uint16_t>(std::stoul(listen.substr(colon + 1)));
  started_ = process_.Start(arguments, error);
  if (!started_ || !process_.WaitForOutput("console: camera", std::chrono::seconds(30), error)) {
    error += "\n" + process_.Output();
    return false;
  }
  const std::string& said = process_.Output();
  const size_t open = said.find("open http://");
  if (open != std::string::npos) {
    // "open " is five characters long, so the address begins at open + 5 and runs to the next
    // space or line end.
    url_ = said.substr(open + 5, said.find_first_of(" \n", open + 5) - open - 5);
  }
  return true;
}

bool ConsoleProgram::Stop(std::string& error) {
  // Cleared before anything can fail, so Started is false after Stop whatever its result.
  started_ = false;
  if (!process_.Signal(SIGTERM)) {
    error = "the console had ended by itself with " + std::to_string(process_.ExitCode());
    return false;
  }
  if (!process_.Wait(std::chrono::seconds(30), error)) return false;
  if (process_.ExitCode() != 0) {
    error = "the console ended with " + std::to_string(process_.ExitCode());
    return false;
  }
  return true;
}

// Each request gets a client of its own, so no connection or setting carries over from one request
// to the next.
httplib::Client ConsoleProgram::Client() {
  // 0.0.0.0 is reached on loopback.
  httplib::Client client(host_ == "0.0.0.0" ? "127.0.0.1" : host_, port_);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  return client;
}

void ConsoleProgram::AddHost(httplib::Headers& headers) const {
  if (headers.find("Host") == headers.end()) {
    headers.emplace("Host", host_ + ":" + std::to_string(port_));
  }
}

httplib::Result ConsoleProgram::Get(const std::string& path, httplib::Headers headers) {
  AddHost(headers);
  return Client().Get(path.c_str(), headers);
}

httplib::Result ConsoleProgram::Post(const std::string& path, const std::string& body,
                                     httplib::Headers headers, const std::string& contentType) {
  AddHost(headers);
  return Client().Post(path.c_str(), headers, body, contentType.c_str());
}

bool ConsoleProgram::OpenPage(std::string& cookie, std::string& token, httplib::Headers headers) {
  const httplib::Result page = Get("/", headers);
  if (!page || page->status != 200) return false;
  const std::string setCookie = page->get_header_value("Set-Cookie");
  // Keeps only name=value: the attributes after the first semicolon are not sent back in a Cookie
  // header.
  cookie = setCookie.substr(0, setCookie.find(';'));
  const std::string marker = "name=\"console-token\" content=\"";
  const size_t at = page->body.find(marker);
  if (at == std::string::npos) return false;
  token = page->body.substr(at + marker.size(), 32);
  // A body that ends too early gives a shorter token, and other page text gives other characters;
  // both count as failure.
  return token.size() == 32 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool ConsoleProgram::State(testsupport::JsonValue& state, httplib::Headers headers) {
  const httplib::Result answer = Get("/api/state", headers);
  std::string error;
  return answer && answer->status == 200 && testsupport::ParseJson(answer->body, state, error);
}

bool ConsoleProgram::WaitForPictures(std::chrono::milliseconds limit, std::string& error,
                                     size_t cameras) {
  // Each look is a request to the console: a few a second.
  testsupport::JsonValue state;
  const bool pictures = testsupport::Eventually(
      [&] {
        // Counted afresh in each look, so a failed request counts as no camera streaming.
        size_t streaming = 0;
        if (State(state)) {
          for (const testsupport::JsonValue& camera : state["cameras"].items) {
            if (camera["figures"]["pictures"].number > 0) ++streaming;
          }
        }
        // The length of the list is compared as well, so a console showing more cameras than
        // expected does not pass when just some of them stream.
        return streaming == cameras && state["cameras"].items.size() == cameras;
      },
      limit, std::chrono::milliseconds(100));
  if (!pictures) error = "no picture within the time: " + process_.Output();
  return pictures;
}

}  // namespace consoletest
