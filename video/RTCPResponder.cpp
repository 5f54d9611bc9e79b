#include "video/RTCPResponder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "common/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/HostName.h"

namespace korvel {

namespace {

constexpr uint8_t kVersion2OneItem = 0x81;
constexpr uint8_t kReceiverReportType = 201;
constexpr uint8_t kSourceDescriptionType = 202;
constexpr uint16_t kReceiverReportWords = 7;     // 32 bytes
constexpr uint16_t kSourceDescriptionWords = 8;  // 36 bytes
constexpr uint8_t kCnameItem = 1;
constexpr size_t kCnameField = 26;  // name cut to 25, NUL-padded
// Delay since the last sender report, in units of 1/65536 s.
constexpr uint32_t kDelaySinceLastReport = 1;

// Four random bytes, the first most significant, from a generator of the
// responder's own (the process-wide C generator is left alone). The seed is
// the time plus a counter, so responders started together still differ.
uint32_t MakeOwnSsrc() {
  static std::atomic<uint32_t> starts{0};
  const uint64_t now = platform::CurrentFileTime();
  std::seed_seq seed{static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32),
                     starts.fetch_add(1)};
  std::mt19937 generator(seed);
  uint32_t ssrc = 0;
  for (int byte = 0; byte < 4; ++byte) {
    ssrc = ssrc << 8 | (generator() & 0xFF);
  }
  return ssrc;
}

}  // namespace

CRTCPResponder::CRTCPResponder(const char* cameraAddress, CForeignDatagrams* foreign)
    : foreign_(foreign) {
  hasCameraAddress_ = platform::ParseIpv4Address(cameraAddress, cameraAddress_);
}

CRTCPResponder::~CRTCPResponder() { Stop(); }

bool CRTCPResponder::Start(uint32_t port) {
  COptexGuard guard(lock_);
  if (port > 0xFFFF) {
    return false;
  }
  if (started_) {
    if (!ended_.load()) {
      return false;
    }
    EndLocked();
  }
  port_.store(port);
  stopRequested_.store(false);
  ended_.store(false);
  ownSsrc_.store(MakeOwnSsrc());
  hostName_ = "default";
  platform::GetHostName(hostName_);
  if (!OpenSocket()) {
    // It would never receive a report: started, and ended at once.
    socket_.Close();
    started_ = true;
    ended_.store(true);
    return true;
  }
  running_.store(true);
  if (!CReceiveService::Instance().Add(*this, ticket_)) {
    running_.store(false);
    socket_.Close();
    return false;
  }
  started_ = true;
  return true;
}

void CRTCPResponder::RequestStop() { stopRequested_.store(true); }

bool CRTCPResponder::Stop() {
  COptexGuard guard(lock_);
  RequestStop();
  EndLocked();
  return true;
}

void CRTCPResponder::EndLocked() {
  // After this no answer is under way or comes.
  CReceiveService::Instance().Remove(ticket_);
  running_.store(false);
  if (socket_.IsValid()) {
    socket_.Shutdown();
    socket_.Close();
  }
  started_ = false;
}

bool CRTCPResponder::IsThreadAlive() {
  COptexGuard guard(lock_);
  return started_ && !ended_.load();
}

bool CRTCPResponder::OpenSocket() {
  platform::Ipv4Endpoint local;
  local.port = static_cast<uint16_t>(port_.load());
  // No receive or send time-out: the service never waits on the socket.
  return socket_.Create() && socket_.Bind(local) &&
         socket_.SetReceiveBufferSize(kSocketBufferSize) &&
         socket_.SetSendBufferSize(kSocketBufferSize);
}

void CRTCPResponder::OnDatagram(const platform::Ipv4Endpoint& sender, const uint8_t* data,
                                size_t length) {
  if (stopRequested_.load(std::memory_order_relaxed)) {
    return;
  }
  if (!hasCameraAddress_ || sender.address != cameraAddress_) {
    if (foreign_ != nullptr) {
      foreign_->Count(sender.address);
    }
    return;
  }
  // An empty datagram is ignored like any short one.
  if (length < kShortestReport) {
    return;
  }
  Answer(data, sender);
}

bool CRTCPResponder::OnReceiveFailed() {
  OnSocketFailed();
  return false;
}

void CRTCPResponder::OnSocketFailed() {
  running_.store(false);
  ended_.store(true);
}

void CRTCPResponder::Answer(const uint8_t* report, const platform::Ipv4Endpoint& reporter) const {
  std::array<uint8_t, kAnswerLength> answer{};
  const uint32_t ownSsrc = ownSsrc_.load();
  // Receiver report with one report block about the camera's source.
  uint8_t* receiverReport = answer.data();
  receiverReport[0] = kVersion2OneItem;
  receiverReport[1] = kReceiverReportType;
  WriteBigEndian16(receiverReport + 2, kReceiverReportWords);
  WriteBigEndian32(receiverReport + 4, ownSsrc);
  std::memcpy(receiverReport + 8, report + 4, 4);  // the reporter's SSRC
  // Fraction lost, cumulative lost (12..15) and jitter (20..23) stay 0; the
  // cycle count of the extended highest sequence number is 0.
  WriteBigEndian32(receiverReport + 16, highestSequence_.load());
  std::memcpy(receiverReport + 24, report + 10, 4);  // middle of the NTP time stamp
  WriteBigEndian32(receiverReport + 28, kDelaySinceLastReport);
  // Source description: one chunk with the CNAME item.
  uint8_t* description = answer.data() + 32;
  description[0] = kVersion2OneItem;
  description[1] = kSourceDescriptionType;
  WriteBigEndian16(description + 2, kSourceDescriptionWords);
  WriteBigEndian32(description + 4, ownSsrc);
  const size_t nameLength = std::min(hostName_.size(), kLongestCname);
  description[8] = kCnameItem;
  description[9] = static_cast<uint8_t>(nameLength);
  static_assert(32 + 10 + kCnameField == kAnswerLength, "the answer is 68 bytes");
  std::memcpy(description + 10, hostName_.data(), nameLength);
  socket_.SendTo(answer.data(), answer.size(), reporter, false);
}

}  // namespace korvel
