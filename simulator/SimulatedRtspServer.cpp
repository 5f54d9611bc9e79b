/*
 * Accepts RTSP connections on one address and answers each request with either a normal camera
 * reply or a scripted fault. Start opens stop_ and the listener, then runs AcceptLoop, which gives
 * each connection its own thread in Serve. Serve cuts the byte stream into requests; HandleRequest
 * parses one, takes the script for its method, lets ApplyFault build the answer as timed pieces
 * and has SendPieces send them. Test code and these threads share connections_ and scripts_ under
 * mutex_, and changed_ wakes the WaitFor methods. The threads' socket waits also watch stop_,
 * which is how Stop ends them.
 */
#include "simulator/SimulatedRtspServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "simulator/LoopbackAddress.h"

namespace simulator {

namespace {

// Must equal the number of RtspMethod values: it sizes both the name table in ParseMethod and
// scripts_, which are indexed by the enum's value.
constexpr size_t kMethodCount = 5;
constexpr size_t kMaxRequestBytes = 64 * 1024;
constexpr const char* kGroup2ExtraLine = "Cache-Control: no-cache\r\n";

size_t MethodIndex(RtspMethod method) { return static_cast<size_t>(method); }

// Matches the whole word in upper case only, so "describe" is unknown. On failure the caller's
// method is left as it was.
bool ParseMethod(const std::string& word, RtspMethod& method) {
  // The order must follow RtspMethod, because the position found is cast straight to the enum:
  // "PLAY" at index 2 becomes RtspMethod::Play.
  static const char* const kNames[kMethodCount] = {"DESCRIBE", "SETUP", "PLAY", "PAUSE",
                                                   "TEARDOWN"};
  for (size_t index = 0; index < kMethodCount; ++index) {
    if (word == kNames[index]) {
      method = static_cast<RtspMethod>(index);
      return true;
    }
  }
  return false;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that itself contains the
  // placeholder is not expanded again and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool SameWordIgnoringCase(const std::string& word, const std::string& other) {
  return word.size() == other.size() &&
         std::equal(word.begin(), word.end(), other.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

std::string LastErrorText() { return NetSocket::ErrorText(NetSocket::LastError()); }

}  // namespace

// State of one accepted client. The record outlives its thread and socket, so tests can still read
// its requests and session after the connection has ended.
struct SimulatedRtspServer::Connection {
  size_t index = 0;
  NetSocket socket;
  std::string peer;
  std::string session;  // fixed at accept; handed out by the first SETUP
  std::thread thread;
  // Guarded by the server's mutex:
  std::vector<std::string> requests;
  // Set once a SETUP answer carries the session; until then PLAY, PAUSE and TEARDOWN get 454 even
  // if the client sends the right id.
  bool sessionGiven = false;
  bool closed = false;
};

// The parts of a request that the answers depend on. Headers that are absent leave their defaults,
// so a missing CSeq is echoed as an empty value.
struct SimulatedRtspServer::Request {
  std::string methodWord;
  bool known = false;
  RtspMethod method = RtspMethod::Describe;
  std::string cseq;
  std::string session;
  bool hasClientPorts = false;
  int clientRtpPort = 0;
  int clientRtcpPort = 0;
};

// What ApplyFault decides for one request: the bytes with their delays, whether to close
// afterwards, and whether the setup and play hooks may fire.
struct SimulatedRtspServer::Answer {
  std::vector<RtspAnswerPiece> pieces;
  bool closeAfter = false;
  bool ownSuccess = false;  // the server's own 200 answer
};

SimulatedRtspServer::SimulatedRtspServer(Options options)
    : options_(std::move(options)), scripts_(kMethodCount) {
  // The address has to be settled before the description, since the default session description
  // quotes it in its "o=" line.
  if (options_.address.empty()) {
    options_.address = LoopbackAddressForTest(0);
  }
  if (options_.description.empty()) {
    options_.description =
        "v=0\r\n"
        "o=- 1 1 IN IP4 " +
        options_.address +
        "\r\n"
        "s=Pixord network camera\r\n"
        "c=IN IP4 0.0.0.0\r\n"
        "t=0 0\r\n"
        "m=video 0 RTP/AVP 26\r\n"
        "a=control:trackID=0\r\n";
  }
}

SimulatedRtspServer::~SimulatedRtspServer() { Stop(); }

// Stored without a lock and read by the connection threads without one, which is why it has to
// happen before Start.
void SimulatedRtspServer::SetHooks(RtspServerHooks hooks) { hooks_ = std::move(hooks); }

bool SimulatedRtspServer::Start() {
  // An open stop_ marks a running server. Stop closes it again, so Start may be called once more
  // after Stop or after a failed start.
  if (stop_.IsOpen()) {
    error_ = "already started";
    return false;
  }
  if (!stop_.Open(error_)) {
    return false;
  }
  // OpenListener can fail with the listener or filler already open; Stop closes whatever was
  // opened, and no thread exists yet to be joined.
  if (!OpenListener()) {
    Stop();
    return false;
  }
  if (options_.acceptConnections) {
    acceptThread_ = std::thread([this] { AcceptLoop(); });
  }
  return true;
}

// Leaves error_ set on each failure path and relies on Start to close the sockets. With
// acceptConnections off it also has to occupy the backlog before it may report success.
bool SimulatedRtspServer::OpenListener() {
  const std::string where = options_.address + ":" + std::to_string(options_.port);
  if (!NetSocket::IsDottedAddress(options_.address)) {
    error_ = "not a dotted IPv4 address: " + options_.address;
    return false;
  }
  listener_ = NetSocket::Tcp();
  if (!listener_.IsOpen()) {
    error_ = "socket: " + LastErrorText();
    return false;
  }
  listener_.SetReuseAddress();
  if (!listener_.Bind(options_.address, options_.port)) {
    // Kept in a variable because it is needed twice: for the message and for the permission hint.
    const int error = NetSocket::LastError();
    error_ = "cannot bind " + where + ": " + NetSocket::ErrorText(error);
    if (NetSocket::PermissionDenied(error)) {
      error_ +=
          " (port 554 needs root or a private network namespace: run the test through "
          "tests/run-isolated.sh or ctest)";
    }
    return false;
  }
  // Backlog 0 holds one pending connection; the filler takes it, so further
  // connection attempts are dropped unanswered.
  if (!listener_.Listen(options_.acceptConnections ? 64 : 0)) {
    error_ = "listen on " + where + ": " + LastErrorText();
    return false;
  }
  if (options_.acceptConnections) {
    return true;
  }
  filler_ = NetSocket::Tcp();
  if (!filler_.IsOpen() || !filler_.SetNonBlocking()) {
    error_ = "socket: " + LastErrorText();
    return false;
  }
  if (!filler_.Connect(options_.address, options_.port)) {
    error_ = "filling the backlog of " + where + ": " + LastErrorText();
    return false;
  }
  // The filler is non-blocking, so Connect only begins the attempt. Returning earlier would let a
  // test's own connection take the one free place in the backlog.
  if (!filler_.ConnectedWithin(2000)) {
    error_ = "filling the backlog of " + where + " failed";
    return false;
  }
  return true;
}

// Does nothing on a server that is not running, so the destructor may follow an explicit call. It
// must not be called from a hook: hooks run on connection threads, and the thread would then join
// itself.
void SimulatedRtspServer::Stop() {
  if (!stop_.IsOpen()) {
    return;
  }
  stop_.Raise();
  // The accept thread goes first. Once it has ended, no connection can be added and no other
  // thread is joining ended ones, so the list gathered below is complete.
  if (acceptThread_.joinable()) {
    acceptThread_.join();
  }
  std::vector<Connection*> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& connection : connections_) {
      connections.push_back(connection.get());
    }
  }
  // Joined without the lock, because Serve takes mutex_ on its way out and would otherwise never
  // finish. The raw pointers stay valid since records are never removed from connections_.
  for (Connection* connection : connections) {
    if (connection->thread.joinable()) {
      connection->thread.join();
    }
  }
  listener_.Close();
  filler_.Close();
  // Closed last, as the threads wait on its handle until they are joined.
  stop_.Close();
}

void SimulatedRtspServer::AcceptLoop() {
  for (;;) {
    // Waits for a new client or the stop signal, with no time limit.
    SocketWatch watches[2] = {{listener_.Native(), false, false}, {stop_.Handle(), false, false}};
    if (WaitForSockets(watches, 2, -1) < 0) {
      return;
    }
    if (watches[1].ready) {
      return;
    }
    std::string peerText;
    NetSocket accepted = listener_.Accept(peerText);
    // Receives and sends never wait: the connection's thread waits in
    // WaitForSockets, on the socket and the stop together.
    if (!accepted.IsOpen() || !accepted.SetNonBlocking()) {
      continue;
    }
    // Called before the lock below is taken, because it locks mutex_ itself and std::mutex cannot
    // be locked twice by one thread.
    JoinEndedConnections();

    std::lock_guard<std::mutex> lock(mutex_);
    auto connection = std::make_unique<Connection>();
    // The index equals the position in connections_ and stays right because records are only
    // appended. Numbering therefore carries on if the server is stopped and started again.
    connection->index = connections_.size();
    connection->socket = std::move(accepted);
    connection->peer = peerText;
    // Each connection gets a different id: connection 0 has "1234ABCD;timeout=60", connection 1
    // has 1234ABCD + 1111 = "1234BCDE;timeout=60".
    char session[32];
    std::snprintf(session, sizeof(session), "%08X;timeout=60",
                  0x1234ABCDu + static_cast<unsigned>(connection->index) * 0x1111u);
    connection->session = session;
    Connection* raw = connection.get();
    connections_.push_back(std::move(connection));
    // Started while mutex_ is held, so the thread member is assigned before anyone who takes the
    // lock can look at it. The thread gets the record's heap address, which does not move when the
    // vector grows.
    raw->thread = std::thread([this, raw] { Serve(*raw); });
    changed_.notify_all();
  }
}

// A long-running server sees many connections come and go: the threads of
// those that ended are joined as new ones arrive (their records stay).
void SimulatedRtspServer::JoinEndedConnections() {
  std::vector<Connection*> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& connection : connections_) {
      if (connection->closed && connection->thread.joinable()) {
        ended.push_back(connection.get());
      }
    }
  }
  for (Connection* connection : ended) {
    connection->thread.join();
  }
}

// Thread body of one connection. Bytes gather in pending until a blank line completes a request;
// the loop ends on stop, on a socket error, when the client closes, on too much input or when
// HandleRequest returns false.
void SimulatedRtspServer::Serve(Connection& connection) {
  std::string pending;
  bool open = true;
  while (open) {
    SocketWatch watches[2] = {{connection.socket.Native(), false, false},
                              {stop_.Handle(), false, false}};
    if (WaitForSockets(watches, 2, -1) < 0) {
      break;
    }
    // Checked before reading, so a stop wins over requests that are still waiting in the socket.
    if (watches[1].ready) {
      break;
    }
    char chunk[4096];
    const long received = connection.socket.Receive(chunk, sizeof(chunk));
    const int error = received < 0 ? NetSocket::LastError() : 0;
    if (received < 0 && (NetSocket::WouldBlock(error) || NetSocket::Interrupted(error))) {
      continue;
    }
    // Zero means the client has closed its side. A negative result gets here only for real errors,
    // since "would block" and "interrupted" went back to waiting.
    if (received <= 0) {
      break;
    }
    pending.append(chunk, static_cast<size_t>(received));
    // Measured before requests are cut out, so it limits everything buffered, complete requests
    // included. Exactly 65536 bytes still pass; one more ends the connection without an answer.
    if (pending.size() > kMaxRequestBytes) {
      break;
    }
    // One read may hold several requests or only part of one. Complete ones are answered in order
    // and a remainder stays for the next read; once an answer closes the connection, the rest are
    // dropped unrecorded.
    for (size_t end = pending.find("\r\n\r\n"); open && end != std::string::npos;
         end = pending.find("\r\n\r\n")) {
      const std::string request = pending.substr(0, end + 4);
      pending.erase(0, end + 4);
      open = HandleRequest(connection, request);
    }
  }
  connection.socket.ShutDown();
  connection.socket.Close();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set after the socket is closed but before onStop runs, so WaitForClosed can return while the
    // hook is still to come.
    connection.closed = true;
    changed_.notify_all();
  }
  if (hooks_.onStop) {
    hooks_.onStop(connection.index, RtspStopCause::ConnectionClosed);
  }
}

// Returns false when the connection is to end, either because sending failed or because the script
// asks for it.
bool SimulatedRtspServer::HandleRequest(Connection& connection, const std::string& text) {
  {
    // Recorded before parsing, so malformed and unknown requests are kept too. WaitForRequests can
    // therefore wake before the answer has been sent.
    std::lock_guard<std::mutex> lock(mutex_);
    connection.requests.push_back(text);
    changed_.notify_all();
  }
  Request request;
  size_t lineStart = 0;
  // Walks line by line and stops at the blank line, where lineEnd equals lineStart. The first line
  // gives the method; the others are read as "Name: value".
  for (size_t lineEnd = text.find("\r\n"); lineEnd != std::string::npos && lineEnd > lineStart;
       lineStart = lineEnd + 2, lineEnd = text.find("\r\n", lineStart)) {
    const std::string line = text.substr(lineStart, lineEnd - lineStart);
    if (lineStart == 0) {
      request.methodWord = line.substr(0, line.find(' '));
      request.known = ParseMethod(request.methodWord, request.method);
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    const std::string name = line.substr(0, colon);
    // Skips the colon and one space: in "CSeq: 3" the colon is at 4 and the value starts at 6. The
    // min keeps substr in range for a bare "CSeq:", where colon + 2 lies past the end and would
    // throw.
    const std::string value = line.substr(std::min(line.size(), colon + 2));
    if (SameWordIgnoringCase(name, "CSeq")) {
      request.cseq = value;
    } else if (SameWordIgnoringCase(name, "Session")) {
      request.session = value;
    } else if (SameWordIgnoringCase(name, "Transport")) {
      const size_t ports = value.find("client_port=");
      // Both ports are required: "client_port=5000-5001" converts two numbers and counts, while
      // "client_port=5000" converts one and leads to a 461 answer.
      request.hasClientPorts = ports != std::string::npos &&
                               std::sscanf(value.c_str() + ports, "client_port=%d-%d",
                                           &request.clientRtpPort, &request.clientRtcpPort) == 2;
    }
  }

  if (request.methodWord == "OPTIONS") {
    // What a player asks first (ffprobe, ffmpeg, VLC), answered whatever
    // faults are scripted, so that a player meets them where a driver does.
    return SendAll(connection.socket,
                   HeadLines("200 OK", request.cseq) +
                       "Public: OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN\r\n\r\n");
  }
  if (!request.known) {
    return SendAll(connection.socket, HeadLines("405 Method Not Allowed", request.cseq) + "\r\n");
  }
  // Taken only here, after OPTIONS and unknown methods have returned, so those never use up a
  // script's count.
  const RtspScript script = TakeScript(request.method);
  if (request.method == RtspMethod::Pause || request.method == RtspMethod::Teardown) {
    if (hooks_.onStop) {
      hooks_.onStop(connection.index, request.method == RtspMethod::Pause
                                          ? RtspStopCause::Pause
                                          : RtspStopCause::Teardown);
    }
  }
  const Answer answer = ApplyFault(script, request, connection);
  if (answer.ownSuccess && request.method == RtspMethod::Setup && hooks_.onSetup) {
    RtspSetupEvent event;
    event.connection = connection.index;
    event.peerAddress = connection.peer;
    event.clientRtpPort = request.clientRtpPort;
    event.clientRtcpPort = request.clientRtcpPort;
    event.session = connection.session;
    hooks_.onSetup(event);
  }
  // A failed or interrupted send returns before the play hook, so onPlay fires only when the
  // entire answer was handed to the socket.
  if (!SendPieces(connection, answer.pieces, request)) {
    return false;
  }
  if (answer.ownSuccess && request.method == RtspMethod::Play && hooks_.onPlay) {
    hooks_.onPlay(connection.index);
  }
  return !answer.closeAfter;
}

// Returns the script for this request and counts it down under the same lock, so parallel
// connections share one count and cannot both take the last use.
RtspScript SimulatedRtspServer::TakeScript(RtspMethod method) {
  std::lock_guard<std::mutex> lock(mutex_);
  RtspScript& script = scripts_[MethodIndex(method)];
  RtspScript taken = script;
  // With times = 2 the first request leaves 1, and the second leaves 0 and restores the default
  // script; both still get the copy made above. A negative count never runs down.
  if (script.times > 0 && --script.times == 0) {
    script = RtspScript();
  }
  return taken;
}

// Returns an unfinished head: the caller appends its own headers and the closing blank line, or
// just "\r\n" if there are none. ApplyFault's LongLine relies on the number of lines produced
// here.
std::string SimulatedRtspServer::HeadLines(const std::string& status,
                                           const std::string& cseq) const {
  std::string head = "RTSP/1.0 " + status + "\r\nCSeq: " + cseq + "\r\n";
  if (options_.group == 2) {
    head += kGroup2ExtraLine;
  }
  return head;
}

std::string SimulatedRtspServer::ContentBase() const {
  return "rtsp://" + options_.address + ":" + std::to_string(options_.port) +
         (options_.group == 2 ? "/" : "/object.sdp/");
}

// Builds the fault-free answer. ownSuccess is true only for a 200, so refusals such as 454 and 461
// never trigger the setup or play hook.
std::string SimulatedRtspServer::OwnAnswer(Connection& connection, const Request& request,
                                           bool& ownSuccess) {
  ownSuccess = false;
  switch (request.method) {
    case RtspMethod::Describe:
      ownSuccess = true;
      return HeadLines("200 OK", request.cseq) +
             "Content-Type: application/sdp\r\n"
             "Content-Base: " +
             ContentBase() + "\r\nContent-Length: " + std::to_string(options_.description.size()) +
             "\r\n\r\n" + options_.description;
    case RtspMethod::Setup: {
      if (!request.hasClientPorts) {
        return HeadLines("461 Unsupported Transport", request.cseq) + "\r\n";
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set while the answer is being built, before any byte goes out, and kept even if a fault
        // then cuts that answer short.
        connection.sessionGiven = true;
      }
      ownSuccess = true;
      return HeadLines("200 OK", request.cseq) +
             "Transport: RTP/AVP;unicast;client_port=" + std::to_string(request.clientRtpPort) +
             "-" + std::to_string(request.clientRtcpPort) +
             ";server_port=" + std::to_string(options_.serverRtpPort) + "-" +
             std::to_string(options_.serverRtpPort + 1) + ";ssrc=5A11C0DE\r\n" +
             "Session: " + connection.session + "\r\n\r\n";
    }
    case RtspMethod::Play:
    case RtspMethod::Pause:
    case RtspMethod::Teardown: {
      bool given = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        given = connection.sessionGiven;
      }
      // Clients may echo the full value or only the id: both "1234ABCD;timeout=60" and "1234ABCD"
      // are accepted. The session text is fixed before the thread starts, so reading it needs no
      // lock.
      const std::string id = connection.session.substr(0, connection.session.find(';'));
      if (!given || (request.session != connection.session && request.session != id)) {
        return HeadLines("454 Session Not Found", request.cseq) + "\r\n";
      }
      ownSuccess = true;
      if (request.method == RtspMethod::Teardown) {
        return HeadLines("200 OK", request.cseq) + "\r\n";
      }
      return HeadLines("200 OK", request.cseq) + "Session: " + connection.session + "\r\n\r\n";
    }
  }
  return std::string();
}

// Turns the script into pieces. The switch picks the text or returns early; LongLine,
// DropMidAnswer and Trickle then reshape that text, and what remains goes out as one piece,
// delayed for Delay.
SimulatedRtspServer::Answer SimulatedRtspServer::ApplyFault(const RtspScript& script,
                                                            const Request& request,
                                                            Connection& connection) {
  Answer answer;
  const bool isSetup = request.method == RtspMethod::Setup;
  const std::string clientPorts = "client_port=" + std::to_string(request.clientRtpPort) + "-" +
                                  std::to_string(request.clientRtcpPort);
  const std::string serverPorts = "server_port=" + std::to_string(options_.serverRtpPort) + "-" +
                                  std::to_string(options_.serverRtpPort + 1);
  auto setupWithTransport = [&](const std::string& transport) {
    return HeadLines("200 OK", request.cseq) + "Transport: " + transport +
           "\r\nSession: " + connection.session + "\r\n\r\n";
  };
  std::string text;
  switch (script.fault) {
    case RtspFault::Unauthorized:
      text = HeadLines("401 Unauthorized", request.cseq) +
             "WWW-Authenticate: Basic realm=\"camera\"\r\n\r\n";
      break;
    case RtspFault::StatusWithout200:
      text = HeadLines("503 Service Unavailable", request.cseq) + "\r\n";
      break;
    case RtspFault::SetupWithoutPorts:
    case RtspFault::SetupClientPortsLast:
    case RtspFault::SetupZeroPort:
      // These faults concern only the Transport header, so any other method scripted with them
      // gets its normal answer.
      if (!isSetup) {
        text = OwnAnswer(connection, request, answer.ownSuccess);
      } else if (script.fault == RtspFault::SetupWithoutPorts) {
        text = setupWithTransport("RTP/AVP;unicast;ssrc=5A11C0DE");
      } else if (script.fault == RtspFault::SetupClientPortsLast) {
        text = setupWithTransport("RTP/AVP;unicast;" + serverPorts + ";" + clientPorts);
      } else {
        text = setupWithTransport("RTP/AVP;unicast;" + clientPorts + ";server_port=0-" +
                                  std::to_string(options_.serverRtpPort + 1));
      }
      break;
    case RtspFault::Silent:
      // No pieces and closeAfter false: nothing is sent, and Serve goes on reading the same
      // connection.
      return answer;
    case RtspFault::Raw:
      answer.pieces = script.pieces;
      answer.closeAfter = script.closeAfter;
      // The placeholder must lie whole within one piece, since pieces are both checked here and
      // expanded in SendPieces one at a time.
      if (isSetup &&
          std::any_of(script.pieces.begin(), script.pieces.end(), [](const RtspAnswerPiece& piece) {
            return piece.bytes.find("{Session}") != std::string::npos;
          })) {
        std::lock_guard<std::mutex> lock(mutex_);
        connection.sessionGiven = true;
      }
      return answer;
    case RtspFault::LongBody:
      if (request.method == RtspMethod::Describe) {
        // Cuts or pads the description to exactly the scripted length. With 100 bytes and length
        // 103, positions 100 to 102 are filled with "wxy", because 100 % 26 is 22.
        std::string body = options_.description.substr(0, script.length);
        for (size_t index = body.size(); index < script.length; ++index) {
          body.push_back(static_cast<char>('a' + index % 26));
        }
        answer.ownSuccess = true;
        text = HeadLines("200 OK", request.cseq) +
               "Content-Type: application/sdp\r\nContent-Base: " + ContentBase() +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        break;
      }
      text = OwnAnswer(connection, request, answer.ownSuccess);
      break;
    case RtspFault::None:
    case RtspFault::Delay:
    case RtspFault::Trickle:
    case RtspFault::DropMidAnswer:
    case RtspFault::LongLine:
      text = OwnAnswer(connection, request, answer.ownSuccess);
      break;
  }

  if (script.fault == RtspFault::LongLine) {
    // The line after the head lines (status, CSeq, group 2 extra line).
    size_t start = 0;
    for (int line = 0; line < (options_.group == 2 ? 3 : 2); ++line) {
      start = text.find("\r\n", start) + 2;
    }
    const size_t end = text.find("\r\n", start);
    // Pads only a line that exists and is shorter than asked. "Content-Type: application/sdp" has
    // 29 characters, so length 40 adds 11 letters, "d" to "n". With no header after the head
    // lines, end equals start and the text stays as it is.
    if (end != std::string::npos && end > start && end - start < script.length) {
      std::string padding;
      for (size_t index = end - start; index < script.length; ++index) {
        padding.push_back(static_cast<char>('a' + index % 26));
      }
      text.insert(end, padding);
    }
  }
  if (script.fault == RtspFault::DropMidAnswer) {
    // Cleared so that neither the setup nor the play hook fires for an answer the client never
    // gets in full.
    answer.ownSuccess = false;
    // For an 80-byte answer, length 0 sends 40 bytes, length 10 sends 10, and length 200 is
    // limited to all 80; the connection closes in each case.
    text =
        text.substr(0, script.length > 0 ? std::min(script.length, text.size()) : text.size() / 2);
    answer.closeAfter = true;
  }
  if (script.fault == RtspFault::Trickle && !text.empty()) {
    // Whole milliseconds per byte: 1000 ms over 100 bytes gives 10 each. If delayMs is smaller
    // than the byte count the step is 0 and the bytes go out without waiting.
    const uint32_t step = script.delayMs / static_cast<uint32_t>(text.size());
    for (const char byte : text) {
      answer.pieces.push_back(RtspAnswerPiece{step, std::string(1, byte)});
    }
    return answer;
  }
  RtspAnswerPiece piece;
  piece.delayMs = script.fault == RtspFault::Delay ? script.delayMs : 0;
  piece.bytes = std::move(text);
  answer.pieces.push_back(std::move(piece));
  return answer;
}

bool SimulatedRtspServer::SendPieces(Connection& connection,
                                     const std::vector<RtspAnswerPiece>& pieces,
                                     const Request& request) {
  for (const RtspAnswerPiece& piece : pieces) {
    // The delay is spent waiting on the stop signal instead of sleeping, so a long scripted delay
    // does not hold up Stop.
    if (piece.delayMs > 0 && WaitForStop(piece.delayMs)) {
      return false;
    }
    std::string bytes = ReplaceAll(piece.bytes, "{CSeq}", request.cseq);
    bytes = ReplaceAll(bytes, "{Session}", connection.session);
    if (!SendAll(connection.socket, bytes)) {
      return false;
    }
  }
  return true;
}

// Returns true only when all bytes were handed to the socket. It keeps its place in done, since a
// non-blocking send may take just part of the data.
bool SimulatedRtspServer::SendAll(NetSocket& socket, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const long sent = socket.Send(bytes.data() + done, bytes.size() - done);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
      continue;
    }
    const int error = sent < 0 ? NetSocket::LastError() : 0;
    if (sent < 0 && !NetSocket::WouldBlock(error) && !NetSocket::Interrupted(error)) {
      return false;
    }
    // The send buffer is full, so this waits until the socket can take more or the server stops.
    // Without the stop, a client that never reads would block Stop for good.
    SocketWatch watches[2] = {{socket.Native(), true, false}, {stop_.Handle(), false, false}};
    if (WaitForSockets(watches, 2, -1) < 0) {
      return false;
    }
    if (watches[1].ready) {
      return false;
    }
  }
  return true;
}

// True means the server is stopping. A timeout, and also a failed wait, counts as false, so the
// caller carries on sending.
bool SimulatedRtspServer::WaitForStop(uint32_t milliseconds) {
  SocketWatch watch{stop_.Handle(), false, false};
  return WaitForSockets(&watch, 1, static_cast<int>(milliseconds)) > 0;
}

void SimulatedRtspServer::Script(RtspMethod method, RtspScript script) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces the whole script, including any uses left on the old one. A request whose script was
  // already taken keeps its own copy.
  scripts_[MethodIndex(method)] = std::move(script);
}

void SimulatedRtspServer::ScriptAll(const RtspScript& script) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (RtspScript& entry : scripts_) {
    entry = script;
  }
}

void SimulatedRtspServer::ClearScripts() { ScriptAll(RtspScript()); }

size_t SimulatedRtspServer::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

// Returns a copy, so the connection's thread may go on recording meanwhile. A number not yet
// accepted gives an empty list.
std::vector<std::string> SimulatedRtspServer::Requests(size_t connection) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connection < connections_.size() ? connections_[connection]->requests
                                          : std::vector<std::string>();
}

std::string SimulatedRtspServer::Session(size_t connection) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connection < connections_.size() ? connections_[connection]->session : std::string();
}

// Returns at once if the count is already reached, and false on timeout. Ended connections still
// count, as their records stay.
bool SimulatedRtspServer::WaitForConnections(size_t count, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return connections_.size() >= count; });
}

// May be called before the connection exists: an unknown index just keeps the condition false
// until that client is accepted or time runs out.
bool SimulatedRtspServer::WaitForRequests(size_t connection, size_t count,
                                          uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return connection < connections_.size() && connections_[connection]->requests.size() >= count;
  });
}

bool SimulatedRtspServer::WaitForClosed(size_t connection, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return connection < connections_.size() && connections_[connection]->closed;
  });
}

}  // namespace simulator
