// The RTSP gateway's server: gst-rtsp-server listening on the configured
// address (127.0.0.1 unless told otherwise), one mount point /NAME per
// camera with a shared media of that camera (CameraFactory), kept for the
// linger time after its last client (MediaLinger), and, whenever a users
// file is given (always when the gateway listens beyond loopback), RTSP
// authentication (Digest, Basic or both) through gst-rtsp-server's own: a
// client without a valid user gets 401 and no stream. The cameras'
// credentials stay in the gateway: they reach no client and no log line.
#pragma once

#include <gst/rtsp-server/rtsp-server.h>

#include <memory>
#include <string>
#include <vector>

#include "gst/gateway/GatewayConfig.h"
#include "gst/gateway/MediaLinger.h"

namespace gateway {

class RtspGateway {
public:
  RtspGateway(GatewayConfig config, std::vector<ClientUser> users);
  ~RtspGateway();
  RtspGateway(const RtspGateway&) = delete;
  RtspGateway& operator=(const RtspGateway&) = delete;

  // Starts listening on the default main context; false with `problem` set.
  bool Start(std::string& problem);
  // The URL of each camera, in the order of the configuration.
  std::vector<std::string> Urls() const;
  // Ends every client's session (their medias stop), then stops listening.
  void Stop();

private:
  static gboolean OnTick(gpointer gateway);
  static void OnClientConnected(GstRTSPServer* server, GstRTSPClient* client, gpointer gateway);
  void SetUpAuthentication();

  const GatewayConfig config_;
  const std::vector<ClientUser> users_;
  GstRTSPServer* server_ = nullptr;
  GstRTSPSessionPool* pool_ = nullptr;
  std::unique_ptr<MediaLinger> linger_;
  guint serverSource_ = 0;
  guint tickSource_ = 0;
};

}  // namespace gateway
