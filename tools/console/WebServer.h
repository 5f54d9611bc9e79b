// The console's HTTP server (cpp-httplib): the page and its files, the
// state of every camera as JSON (also as server-sent events, sent anew on
// every change and at least once a second), each Motion JPEG camera's live
// picture as multipart/x-mixed-replace, and the page's actions, each a POST
// checked by the AccessGuard.
//
//   GET  /                          the page (opens a session)
//   GET  /console.css, /console.js
//   GET  /api/state                 {"cameras": [...], "viewers": {...}}
//   GET  /api/events                text/event-stream of "state" events
//   GET  /camera/N/live.mjpg        the live picture
//   POST /camera/N/relay            index=I&on=0|1
//   POST /camera/N/ptz              action=right&press=1|0&speed=1..16
//   POST /camera/N/preset           action=store|recall|rename|remove&name=X[&to=Y]
//   POST /camera/N/stream           width=W&height=H&period=MS&quality=Q
//
// Bounds: request bodies of 16 KiB, and per page kind a number of viewers
// (event streams; each camera's live pictures alike); the server's threads
// are that many plus a few for the other requests. A stream ends when its
// viewer goes (its connection closed or no longer read) or the server stops.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AccessGuard.h"
#include "CameraConsole.h"
#include "ChangeSignal.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

class WebServer {
public:
  static constexpr size_t kLargestBody = 16 * 1024;

  WebServer(std::vector<CameraConsole*> cameras, ChangeSignal& changes, AccessGuard& guard,
            uint32_t viewers);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds `address`:`port` and serves on a thread of its own; false with
  // `problem` set.
  bool Start(const std::string& address, uint16_t port, std::string& problem);
  // Ends every stream and the serving thread.
  void Stop();

private:
  // A place among a bounded number of viewers.
  class Seats {
  public:
    explicit Seats(uint32_t limit) : limit_(limit) {}
    bool Take();
    void Give() { --taken_; }
    uint32_t Taken() const { return taken_.load(); }

  private:
    const uint32_t limit_;
    std::atomic<uint32_t> taken_{0};
  };

  void Route();
  // False (with the response filled) when the request may not be served.
  bool Admit(const httplib::Request& request, httplib::Response& response);
  // False (with the response filled) when the request may not change
  // anything.
  bool MayChange(const httplib::Request& request, httplib::Response& response) const;
  std::string SessionOf(const httplib::Request& request) const;
  // The camera of /camera/N/...; null (with the response filled) when none.
  CameraConsole* CameraOf(const httplib::Request& request, httplib::Response& response) const;

  void ServePage(const httplib::Request& request, httplib::Response& response);
  void ServeEvents(const httplib::Request& request, httplib::Response& response);
  void ServeLive(const httplib::Request& request, httplib::Response& response);
  std::string State();

  void EventStreamOpened(const std::string& session);
  void EventStreamClosed(const std::string& session);

  const std::vector<CameraConsole*> cameras_;
  ChangeSignal& changes_;
  AccessGuard& guard_;
  const uint32_t viewers_;
  Seats pages_;
  std::vector<std::unique_ptr<Seats>> pictures_;  // per camera
  std::atomic<bool> stopping_{false};
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::mutex sessionsMutex_;
  std::map<std::string, int> openEventStreams_;  // per session
};
