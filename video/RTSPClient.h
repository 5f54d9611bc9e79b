// CRTSPClient opens and controls a camera's live stream over RTSP/1.0 on one
// TCP connection: DESCRIBE, SETUP (announcing the local RTP and RTCP ports),
// PLAY, and PAUSE and TEARDOWN at stop. Answers are read by CRtspAnswerReader,
// header by header.
//
// The camera group's layout picks the request form per request: group 1
// cameras get ".../object.sdp", group 2 cameras the bare "/". SETUP
// addresses the stream the session description names in its control
// attribute, where it names one other than the cameras' own "trackID=0"
// (see ChooseSetupUrl); the cameras of both groups thus get the very
// requests of their group.
//
// Every blocking step is bounded: the connect by its time-out, each receive
// and send by 2 s, each answer line by 64 KiB and a body by 64 KiB. Answers
// are read in blocks into a buffer the client keeps for its connection, so
// bytes an answer leaves unread wait there for the next one. One thread at a
// time, but Abort, which may come from any thread; no operation throws or
// logs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Mutex.h"
#include "platform/TcpConnection.h"
#include "video/BufferedByteSource.h"
#include "video/GroupLayout.h"
#include "video/RtspAnswerFields.h"
#include "video/SessionDescription.h"

namespace korvel {

class CTrace;

class CRTSPClient {
public:
  static constexpr uint32_t kReceiveBufferSize = 65536;
  static constexpr uint32_t kSocketTimeoutMs = 2000;  // every receive and send
  static constexpr uint32_t kConnectPollMs = 100;
  static constexpr size_t kHostSize = 16;      // dotted IPv4 address with its NUL
  static constexpr size_t kRequestSize = 512;  // request text with its NUL
  // Once aborted: how long an answer is read at the most, and each receive.
  static constexpr uint32_t kAbortedAnswerLimitMs = 300;
  static constexpr uint32_t kAbortedSocketTimeoutMs = 150;

  CRTSPClient() = default;
  CRTSPClient(const CRTSPClient&) = delete;
  CRTSPClient& operator=(const CRTSPClient&) = delete;

  // Connects to a dotted IPv4 address (at most 15 characters; no name
  // resolution) and port, waiting for the connection in steps of 100 ms:
  // timeoutMs / 100 steps, at least one. A connection held before is closed.
  bool Connect(const char* host, uint32_t port, uint32_t timeoutMs);
  // True when the answer parsed. Sends CSeq 1.
  bool Describe(GroupLayout layout);
  // What the body of the last DESCRIBE that succeeded described; empty
  // before one did.
  const SessionDescription& GetSessionDescription() const { return description_; }
  // True when the answer parsed and held non-zero client and server ports;
  // the result is kept as "setup done".
  bool Setup(int32_t clientRtpPort, int32_t clientRtcpPort, GroupLayout layout);
  bool Play(GroupLayout layout);
  bool Pause(GroupLayout layout);
  // Sends nothing and returns false unless the last SETUP succeeded.
  bool Teardown(GroupLayout layout);
  void Close();

  // Where each request line and its answer's status line is traced (null:
  // nowhere); set before the first request.
  void SetTrace(CTrace* trace) { trace_ = trace; }

  // Ends a wait for an answer under way at once (the connection's receiving
  // side is shut) and bounds all that follows: a Connect fails, and a later
  // request still goes out, but its answer is read for at most 300 ms. So
  // PAUSE and TEARDOWN at a stop reach the camera without holding the stop.
  // May be called from any thread; it holds for the client's life.
  void Abort();
  bool IsAborted() const;

  bool IsConnected() const { return connection_.IsOpen(); }
  bool IsSetupDone() const { return setupDone_; }
  const char* GetHost() const { return host_; }
  uint32_t GetPort() const { return port_; }
  // The values taken from the answers so far (CSeq counter, session,
  // transport and ports, description headers and body).
  const RtspAnswerFields& GetAnswerFields() const { return fields_; }

private:
  bool StoreHost(const char* host);
  // Advances the CSeq counter for the next request and returns it.
  int32_t NextSequenceNumber();
  // Sends a formatted request (`length` from snprintf) and reads its answer.
  bool Exchange(RtspRequest request, GroupLayout layout, const char* text, int length);
  bool SendRequest(const char* text, int length);
  void TraceExchange(const char* requestText, bool answered) const;
  // PLAY, PAUSE and TEARDOWN: the same request on the session but for its method.
  bool SessionRequest(RtspRequest request, const char* method, GroupLayout layout);
  int PortForUrl() const { return static_cast<int>(port_); }

  // The URL SETUP addresses, by the session description.
  void SetupUrl(GroupLayout layout, char (&url)[SessionDescription::kControlSize]) const;

  RtspAnswerFields fields_;
  SessionDescription description_;
  bool setupDone_ = false;
  platform::TcpConnection connection_;
  CBufferedByteSource received_{connection_};
  // The receive and send time-outs have been shortened after an abort.
  bool shortTimeouts_ = false;
  mutable platform::Mutex abortLock_;
  bool aborted_ GUARDED_BY(abortLock_) = false;
  // An exchange is under way (the connection is open and not being closed).
  bool exchanging_ GUARDED_BY(abortLock_) = false;
  char host_[kHostSize] = {};
  uint32_t port_ = 0;
  CTrace* trace_ = nullptr;
};

}  // namespace korvel
