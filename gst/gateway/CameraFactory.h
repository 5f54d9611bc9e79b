// The media factory of one gateway camera: its pipeline is neworistrasrc
// with the camera's settings and the payloader of its format (rtpjpegpay,
// or rtpmp4vpay with the stream's configuration in band before every
// I-VOP), made element by element (no launch text, so no setting can
// change what the pipeline is). The media is shared by every client of the
// camera, and it tells the element's warnings and errors (the camera's
// diagnosis) on standard output as "camera NAME: ...".
#pragma once

#include <gst/rtsp-server/rtsp-server.h>

#include "gst/gateway/GatewayConfig.h"

G_BEGIN_DECLS

#define GATEWAY_TYPE_CAMERA_FACTORY (gateway_camera_factory_get_type())
G_DECLARE_FINAL_TYPE(GatewayCameraFactory, gateway_camera_factory, GATEWAY, CAMERA_FACTORY,
                     GstRTSPMediaFactory)

#define GATEWAY_TYPE_CAMERA_MEDIA (gateway_camera_media_get_type())
G_DECLARE_FINAL_TYPE(GatewayCameraMedia, gateway_camera_media, GATEWAY, CAMERA_MEDIA, GstRTSPMedia)

G_END_DECLS

namespace gateway {

// A new factory for `camera`, whose stream fails after `timeoutSeconds`
// without a picture; `library` is the element's driver (empty: its own
// search).
GstRTSPMediaFactory* MakeCameraFactory(const CameraConfig& camera, uint32_t timeoutSeconds,
                                       const std::string& library);

}  // namespace gateway
