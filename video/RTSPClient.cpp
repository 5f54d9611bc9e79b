/*
 * Runs a camera session as a chain of request and answer pairs. Connect opens the socket, Describe
 * restarts the numbering and stores the description, Setup chooses its URL from that, and Play,
 * Pause and Teardown send the session text the answers left in fields_. Each request is formatted
 * on the stack and goes through Exchange, which sends it, has the answer read into fields_ and
 * traces the result. Abort may run beside this on another thread; it shares the flags under
 * abortLock_ and touches the connection only while an exchange is under way.
 */
#include "video/RTSPClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/Trace.h"
#include "video/RtspAnswerReader.h"

namespace korvel {

// host_ is emptied first, so a refused text leaves no earlier host behind. A text of 15 characters
// fits with its NUL; at 16 strnlen stops at its limit and the text is refused.
bool CRTSPClient::StoreHost(const char* host) {
  host_[0] = '\0';
  // No dotted IPv4 address is longer than 15 characters; a longer text is
  // refused rather than cut into a different address.
  if (host == nullptr) {
    return false;
  }
  const size_t length = strnlen(host, kHostSize);
  if (length >= kHostSize) {
    return false;
  }
  std::memcpy(host_, host, length + 1);
  return true;
}

bool CRTSPClient::Connect(const char* host, uint32_t port, uint32_t timeoutMs) {
  Close();
  description_ = SessionDescription();
  port_ = port;
  if (!StoreHost(host) || port == 0 || port > 65535 || IsAborted()) {
    return false;
  }
  if (!connection_.Create()) {
    return false;
  }
  shortTimeouts_ = false;
  // The receive time-out is fixed; the send time-out only bounds a camera
  // that stops reading.
  if (!connection_.SetReceiveBufferSize(static_cast<int>(kReceiveBufferSize)) ||
      !connection_.SetReceiveTimeout(kSocketTimeoutMs) ||
      !connection_.SetSendTimeout(kSocketTimeoutMs) || !connection_.SetNonBlocking(true)) {
    Close();
    return false;
  }
  platform::ConnectStatus status = connection_.StartConnect(host_, static_cast<uint16_t>(port));
  // The step count rounds down: 250 ms gives two polls of 100 ms, and 50 ms still gives one. The
  // loop has to ask for an abort itself, because Abort leaves the connection alone outside an
  // exchange.
  const uint32_t tries = std::max<uint32_t>(1, timeoutMs / kConnectPollMs);
  for (uint32_t attempt = 0;
       attempt < tries && status == platform::ConnectStatus::Pending && !IsAborted(); ++attempt) {
    status = connection_.PollConnect(kConnectPollMs);
  }
  // The socket goes back to blocking mode because the send and receive time-outs set above only
  // bound blocking calls.
  if (status != platform::ConnectStatus::Connected || !connection_.SetNonBlocking(false)) {
    Close();
    return false;
  }
  return true;
}

void CRTSPClient::Close() {
  connection_.Close();
  // Bytes left over from the old connection would otherwise be read as the start of the next
  // connection's first answer.
  received_.Clear();
}

void CRTSPClient::Abort() {
  platform::MutexLock guard(abortLock_);
  aborted_ = true;
  // Outside an exchange the client's own thread may be opening or closing the connection, so it is
  // not touched then.
  if (exchanging_) {
    connection_.ShutdownReceive();
  }
}

bool CRTSPClient::IsAborted() const {
  platform::MutexLock guard(abortLock_);
  return aborted_;
}

int32_t CRTSPClient::NextSequenceNumber() {
  // The counter comes from the camera's last CSeq; wrap instead of overflowing.
  fields_.sequenceNumber = static_cast<int32_t>(static_cast<uint32_t>(fields_.sequenceNumber) + 1u);
  return fields_.sequenceNumber;
}

bool CRTSPClient::SendRequest(const char* text, int length) {
  // snprintf returns the length the full text needed, so 512 or more means the text was cut; a cut
  // request is not sent.
  if (length <= 0 || static_cast<size_t>(length) >= kRequestSize) {
    return false;
  }
  size_t sent = 0;
  return connection_.Send(text, static_cast<size_t>(length), sent) == platform::SendStatus::Sent &&
         sent == static_cast<size_t>(length);
}

bool CRTSPClient::Exchange(RtspRequest request, GroupLayout layout, const char* text, int length) {
  bool aborted = false;
  {
    // Both flags are settled under one lock: an Abort before this point is seen in aborted_, and
    // one after it finds exchanging_ set and shuts the receiving side, so none slips through
    // between the two.
    platform::MutexLock guard(abortLock_);
    aborted = aborted_;
    exchanging_ = !aborted && connection_.IsOpen();
  }
  if (aborted && !shortTimeouts_ && connection_.IsOpen()) {
    connection_.SetReceiveTimeout(kAbortedSocketTimeoutMs);
    connection_.SetSendTimeout(kAbortedSocketTimeoutMs);
    shortTimeouts_ = true;
  }
  bool answered = SendRequest(text, length);
  if (answered) {
    CRtspAnswerReader reader(
        received_, aborted ? kAbortedAnswerLimitMs : CRtspAnswerReader::kAnswerTimeLimitMs);
    answered = reader.ReadAnswer(request, layout, fields_);
  }
  // Traced before the lock is taken, so a slow trace does not hold up Abort.
  TraceExchange(text, answered);
  platform::MutexLock guard(abortLock_);
  exchanging_ = false;
  return answered;
}

void CRTSPClient::TraceExchange(const char* requestText, bool answered) const {
  if (trace_ == nullptr) {
    return;
  }
  // The request line alone: the text up to its first line break.
  const char* lineEnd = std::strchr(requestText, '\r');
  const int lineLength =
      static_cast<int>(lineEnd != nullptr ? lineEnd - requestText : std::strlen(requestText));
  if (answered) {
    trace_->Send(TraceTopic::Rtsp, "RTSP %.*s: %s %d %s", lineLength, requestText, fields_.version,
                 static_cast<int>(fields_.statusCode), fields_.reason);
  } else {
    trace_->Send(TraceTopic::Rtsp, "RTSP %.*s: no answer that could be read", lineLength,
                 requestText);
  }
}

bool CRTSPClient::Describe(GroupLayout layout) {
  // Must match the CSeq written out in the request texts below; NextSequenceNumber counts on from
  // the value in fields_.
  fields_.sequenceNumber = 1;
  char text[kRequestSize];
  const int length =
      layout == GroupLayout::Group1
          ? std::snprintf(text, sizeof(text),
                          "DESCRIBE rtsp://%s:%d/object.sdp RTSP/1.0\r\nCSeq: 1\r\n\r\n", host_,
                          PortForUrl())
          : std::snprintf(text, sizeof(text), "DESCRIBE rtsp://%s:%d/ RTSP/1.0\r\nCSeq: 1\r\n\r\n",
                          host_, PortForUrl());
  // Cleared before the exchange, so that after a failed DESCRIBE SetupUrl finds no control left
  // from an earlier one.
  description_ = SessionDescription();
  const bool described = Exchange(RtspRequest::Describe, layout, text, length);
  if (described) {
    description_ = ReadSessionDescription(fields_.descriptionBody);
  }
  return described;
}

void CRTSPClient::SetupUrl(GroupLayout layout,
                           char (&url)[SessionDescription::kControlSize]) const {
  char groupUrl[SessionDescription::kControlSize];
  std::snprintf(groupUrl, sizeof(groupUrl), "rtsp://%s:%d/%s", host_, PortForUrl(),
                layout == GroupLayout::Group1 ? "object.sdp/trackID=0" : "");
  // Relative controls are relative to the Content-Base, else to the
  // DESCRIBE URL.
  char describeUrl[SessionDescription::kControlSize];
  std::snprintf(describeUrl, sizeof(describeUrl), "rtsp://%s:%d/%s", host_, PortForUrl(),
                layout == GroupLayout::Group1 ? "object.sdp" : "");
  const char* base =
      fields_.secondDescriptionHeader[0] != '\0' ? fields_.secondDescriptionHeader : describeUrl;
  ChooseSetupUrl(description_.control, base, groupUrl, url, sizeof(url));
}

bool CRTSPClient::Setup(int32_t clientRtpPort, int32_t clientRtcpPort, GroupLayout layout) {
  const int32_t sequence = NextSequenceNumber();
  char url[SessionDescription::kControlSize];
  SetupUrl(layout, url);
  char text[kRequestSize];
  const int length = std::snprintf(text, sizeof(text),
                                   "SETUP %s RTSP/1.0\r\nCSeq: %d\r\n"
                                   "Transport: RTP/AVP;unicast;client_port=%d-%d\r\n\r\n",
                                   url, sequence, clientRtpPort, clientRtcpPort);
  // Each attempt overwrites the flag, so a failed second SETUP also keeps Teardown from sending.
  setupDone_ = Exchange(RtspRequest::Setup, layout, text, length);
  return setupDone_;
}

bool CRTSPClient::Play(GroupLayout layout) {
  return SessionRequest(RtspRequest::Play, "PLAY", layout);
}

bool CRTSPClient::Pause(GroupLayout layout) {
  return SessionRequest(RtspRequest::Pause, "PAUSE", layout);
}

bool CRTSPClient::Teardown(GroupLayout layout) {
  if (!setupDone_) {
    return false;
  }
  return SessionRequest(RtspRequest::Teardown, "TEARDOWN", layout);
}

// Sends the session text held in fields_, so it belongs after a SETUP whose answer supplied it.
bool CRTSPClient::SessionRequest(RtspRequest request, const char* method, GroupLayout layout) {
  const int32_t sequence = NextSequenceNumber();
  char text[kRequestSize];
  const int length = std::snprintf(
      text, sizeof(text), "%s rtsp://%s:%d/%s RTSP/1.0\r\nCSeq: %d\r\nSession: %s\r\n\r\n", method,
      host_, PortForUrl(), layout == GroupLayout::Group1 ? "object.sdp" : "", sequence,
      fields_.session);
  return Exchange(request, layout, text, length);
}

}  // namespace korvel
