// neworistra-console: a support console in the browser. It loads the
// capture driver as a recording server does, drives each camera of its
// command line (or camera list) through it and serves one page that shows
// them: what each offers, its live picture and stream figures, its inputs
// and relays, a PTZ pad and its presets, and why, when something fails. It
// prints the address to open and serves until SIGINT or SIGTERM.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AccessGuard.h"
#include "CameraSession.h"
#include "ChangeSignal.h"
#include "ConsoleOptions.h"
#include "DriverLibrary.h"
#include "WebServer.h"
#include "platform/Console.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

// The driver's trace (its level 5 messages, among them the stream figures
// the page shows) reaches a host only when the process asks for it before
// the library is loaded.
void AskForTheTrace() {
#if defined(_WIN32)
  _putenv_s("NEWORISTRA_TRACE", "1");
#else
  setenv("NEWORISTRA_TRACE", "1", 1);
#endif
}

void PrintAddress(const ConsoleOptions& options, const AccessGuard& guard) {
  const std::string port = std::to_string(options.listenPort);
  const std::string token = guard.TokenRequired() ? "?token=" + guard.AccessToken() : "";
  if (options.listenAddress == "0.0.0.0") {
    std::printf(
        "console: serving on every address of this machine, port %s: open "
        "http://ADDRESS:%s/%s with an ADDRESS of this machine\n",
        port.c_str(), port.c_str(), token.c_str());
  } else {
    std::printf("console: open http://%s:%s/%s\n", options.listenAddress.c_str(), port.c_str(),
                token.c_str());
  }
  if (guard.TokenRequired()) {
    std::printf("console: the token is needed once: the page keeps it in a cookie\n");
  }
  for (const CameraConfig& camera : options.cameras) {
    std::printf("console: camera %s at %s:%u\n", camera.name.c_str(), camera.host.address.c_str(),
                camera.host.port);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleOptions options;
  switch (ParseConsoleOptions(argc, argv, options)) {
    case ConsoleParse::Help:
      return 0;
    case ConsoleParse::Error:
      return 64;
    case ConsoleParse::Run:
      break;
  }
  platform::WriteLinesAtOnce(stdout);
#if defined(SIGPIPE)
  // A viewer that closed its page is a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  AskForTheTrace();
  DriverLibrary library;
  if (!library.Load(options.library)) return 1;

  ChangeSignal changes;
  std::mutex queryLock;
  std::vector<std::unique_ptr<CameraSession>> sessions;
  std::vector<CameraConsole*> cameras;
  for (size_t index = 0; index < options.cameras.size(); ++index) {
    sessions.push_back(std::make_unique<CameraSession>(index, options.cameras[index], library,
                                                       queryLock, changes, options.verbose));
    cameras.push_back(sessions.back().get());
  }

  AccessGuard::Settings access;
  access.listenAddress = options.listenAddress;
  access.listenPort = options.listenPort;
  access.tokenRequired = !options.Loopback();
  access.allowedHosts = options.allowedHosts;
  AccessGuard guard(access, AccessGuard::RandomToken());
  WebServer server(cameras, changes, guard, options.viewers);
  std::string problem;
  if (!server.Start(options.listenAddress, options.listenPort, problem)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], problem.c_str());
    return 1;
  }
  for (auto& session : sessions) session->Start();
  PrintAddress(options, guard);

  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::printf("console: stopping\n");
  server.Stop();
  for (auto& session : sessions) session->Stop();
  std::printf("console: stopped\n");
  return 0;
}
