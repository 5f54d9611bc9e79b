// CRTPReceiver: owns the RTP port of a stream, parses every datagram that the
// camera sends to it as an RTP packet and passes the valid ones to its
// IRTPReceiverUser. Datagrams from any other address are dropped, so nobody
// but the camera can put packets into the stream.
#pragma once

#include <atomic>
#include <cstdint>

#include "video/ForeignDatagrams.h"
#include "video/UDPPort.h"
#include "video/UDPPortUser.h"

namespace korvel {

class IRTPReceiverUser;

class CRTPReceiver : public IUDPPortUser {
public:
  // Size of the datagram buffer of the RTP port.
  static constexpr uint32_t kBufferSize = 4096;

  // `cameraAddress` is the camera's dotted IPv4 address, the one the stream
  // was opened with over RTSP. Text that is no address accepts no datagram.
  // Datagrams from any other address are counted in `foreign` (when given,
  // it must outlive the receiver).
  explicit CRTPReceiver(const char* cameraAddress, CForeignDatagrams* foreign = nullptr);
  // Closes the port.
  ~CRTPReceiver() override;
  CRTPReceiver(const CRTPReceiver&) = delete;
  CRTPReceiver& operator=(const CRTPReceiver&) = delete;

  // The RTP port; opened and closed by the owner of the receiver.
  CUDPPort& GetPort() { return port_; }

  // May be called from any thread; null sets none.
  void SetUser(IRTPReceiverUser* user) { user_.store(user); }

  bool HasCameraAddress() const { return hasCameraAddress_; }

  // IUDPPortUser
  bool OnData(CUDPPort& port, const platform::Ipv4Endpoint& sender, const uint8_t* data,
              size_t length) override;
  void OnTimeout() override;
  void OnClosed(CUDPPort& port) override;
  // True while the camera's last packet left its picture without the
  // marker: the rest follows at once.
  bool AwaitsMoreSoon() override { return pictureOpen_; }

private:
  CForeignDatagrams* const foreign_;
  uint32_t cameraAddress_ = 0;
  bool hasCameraAddress_ = false;
  std::atomic<IRTPReceiverUser*> user_{nullptr};
  bool pictureOpen_ = false;  // receive thread only
  CUDPPort port_;
};

}  // namespace korvel
