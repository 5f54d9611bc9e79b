// The RTSP side of the in-process camera simulator: a server on one loopback
// address and port (554 by default) that answers DESCRIBE, SETUP, PLAY, PAUSE
// and TEARDOWN in the fixed header order the driver's parser expects (and
// OPTIONS, which players ask first, whatever faults are scripted), for a
// group 1 camera (answers: status, CSeq, headers) or a group 2 camera (one
// more header line right after CSeq).
//
// It serves many connections at once (one thread each), hands each
// connection a session of its own ("1234ABCD;timeout=60"; later requests must
// echo it, else 454), records every request byte for byte per connection,
// and plays scripted faults per method. Hooks tell a composed simulator
// (RTP sender, HTTP side) when to start and stop sending.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulator/NetSocket.h"
#include "simulator/StopSignal.h"

namespace simulator {

enum class RtspMethod { Describe, Setup, Play, Pause, Teardown };

enum class RtspFault {
  None,                  // the server's own answer
  Unauthorized,          // "RTSP/1.0 401 Unauthorized" (CSeq and a WWW-Authenticate header)
  StatusWithout200,      // "RTSP/1.0 503 Service Unavailable"
  SetupWithoutPorts,     // SETUP: a transport without client_port and server_port
  SetupClientPortsLast,  // SETUP: the transport ends right after the client ports (no ';')
  SetupZeroPort,         // SETUP: server_port=0-<rtcp>
  Delay,                 // the own answer, after `delayMs`
  Trickle,               // the own answer one byte at a time, spread evenly over `delayMs`
  Silent,                // no answer at all; the connection stays open
  DropMidAnswer,         // the first `length` bytes of the own answer (0: half), then close
  LongLine,              // the first header line after CSeq (and the group 2 extra line)
                         // padded to `length` characters; TEARDOWN has none
  LongBody,              // DESCRIBE: a body of `length` bytes, declared as such
  Raw,                   // `pieces` as they stand (see below), then close if `closeAfter`
};

// One piece of a raw answer: sent after waiting `delayMs`. "{CSeq}" and
// "{Session}" in the bytes stand for the request's CSeq and the
// connection's session; a raw SETUP answer that holds "{Session}" hands the
// session out.
struct RtspAnswerPiece {
  uint32_t delayMs = 0;
  std::string bytes;
};

struct RtspScript {
  RtspFault fault = RtspFault::None;
  uint32_t delayMs = 0;
  size_t length = 0;
  std::vector<RtspAnswerPiece> pieces;
  bool closeAfter = false;
  int times = -1;  // how many requests of the method it answers; -1: all
};

struct RtspSetupEvent {
  size_t connection = 0;
  std::string peerAddress;  // the client's address, where RTP goes
  int clientRtpPort = 0;
  int clientRtcpPort = 0;
  std::string session;
};

enum class RtspStopCause { Pause, Teardown, ConnectionClosed };

// Called on the connection's thread, with no lock of the server held. SETUP
// and PLAY hooks fire only for the server's own 200 answers (faults None,
// Delay, Trickle, LongLine, LongBody); onSetup before the answer is sent, onPlay after.
// onStop fires before the PAUSE or TEARDOWN answer whatever it is, and when a
// connection ends.
struct RtspServerHooks {
  std::function<void(const RtspSetupEvent&)> onSetup;
  std::function<void(size_t connection)> onPlay;
  std::function<void(size_t connection, RtspStopCause cause)> onStop;
};

class SimulatedRtspServer {
public:
  struct Options {
    std::string address;  // empty: LoopbackAddressForTest(0)
    uint16_t port = 554;
    int group = 1;
    // False: the listening socket's backlog is kept full and nothing is
    // accepted, so connect attempts get no answer at all.
    bool acceptConnections = true;
    int serverRtpPort = 6970;  // announced in SETUP answers (RTCP: one above)
    std::string description;   // DESCRIBE body; empty: a Motion JPEG session description
  };

  explicit SimulatedRtspServer(Options options);
  ~SimulatedRtspServer();
  SimulatedRtspServer(const SimulatedRtspServer&) = delete;
  SimulatedRtspServer& operator=(const SimulatedRtspServer&) = delete;

  // Hooks must be set before Start.
  void SetHooks(RtspServerHooks hooks);
  // Binds and starts serving. False with Error() set (for port 554 outside a
  // private network namespace: not permitted without root).
  bool Start();
  // Ends every connection and thread; called by the destructor.
  void Stop();
  const std::string& Error() const { return error_; }
  const std::string& Address() const { return options_.address; }
  uint16_t Port() const { return options_.port; }

  void Script(RtspMethod method, RtspScript script);
  void ScriptAll(const RtspScript& script);
  void ClearScripts();

  // Connections are numbered from 0 in the order they were accepted.
  size_t ConnectionCount() const;
  std::vector<std::string> Requests(size_t connection) const;
  std::string Session(size_t connection) const;
  bool WaitForConnections(size_t count, uint32_t timeoutMs) const;
  bool WaitForRequests(size_t connection, size_t count, uint32_t timeoutMs) const;
  bool WaitForClosed(size_t connection, uint32_t timeoutMs) const;

private:
  struct Connection;
  struct Request;
  struct Answer;

  bool OpenListener();
  void AcceptLoop();
  void JoinEndedConnections();
  void Serve(Connection& connection);
  bool HandleRequest(Connection& connection, const std::string& text);
  RtspScript TakeScript(RtspMethod method);
  std::string OwnAnswer(Connection& connection, const Request& request, bool& ownSuccess);
  std::string ContentBase() const;
  std::string HeadLines(const std::string& status, const std::string& cseq) const;
  Answer ApplyFault(const RtspScript& script, const Request& request, Connection& connection);
  bool SendPieces(Connection& connection, const std::vector<RtspAnswerPiece>& pieces,
                  const Request& request);
  bool SendAll(NetSocket& socket, const std::string& bytes);
  bool WaitForStop(uint32_t milliseconds);

  Options options_;
  RtspServerHooks hooks_;
  std::string error_;
  NetSocket listener_;
  NetSocket filler_;  // holds the backlog full when nothing is accepted
  StopSignal stop_;
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<RtspScript> scripts_;  // by method
};

}  // namespace simulator
