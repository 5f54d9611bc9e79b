/*
 * Builds the RTSP media of one camera. MakeCameraFactory copies the camera's configuration into a
 * factory object; when the RTSP server needs a pipeline it calls CreateElement, which reads that
 * copy through SettingsOf and returns a bin with the source linked to its payloader. The media
 * around that bin is a GatewayCameraMedia, whose HandleMessage prints warnings and errors before
 * the base class acts on them. The settings must be in place before the server first asks for a
 * pipeline.
 */
#include "gst/gateway/CameraFactory.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

// Static RTP payload type of JPEG (RFC 3551), and the first dynamic one.
constexpr guint kJpegPayloadType = 26;
constexpr guint kDynamicPayloadType = 96;

struct FactorySettings {
  gateway::CameraConfig camera;
  uint32_t timeoutSeconds = 20;
  std::string library;
};

}  // namespace

struct _GatewayCameraFactory {
  // GObject needs the parent's structure as the first member, since the same pointer is used for
  // both types.
  GstRTSPMediaFactory parent;
  // Made in instance_init, destroyed in finalize.
  alignas(FactorySettings) unsigned char storage[sizeof(FactorySettings)];
};

struct _GatewayCameraMedia {
  GstRTSPMedia parent;
};

G_DEFINE_TYPE(GatewayCameraFactory, gateway_camera_factory, GST_TYPE_RTSP_MEDIA_FACTORY)
G_DEFINE_TYPE(GatewayCameraMedia, gateway_camera_media, GST_TYPE_RTSP_MEDIA)

namespace {

FactorySettings& SettingsOf(gpointer factory) {
  // The object was made by placement new in a byte array, so std::launder is needed to get a valid
  // pointer to it from the array's address.
  return *std::launder(
      reinterpret_cast<FactorySettings*>(GATEWAY_CAMERA_FACTORY(factory)->storage));
}

// The value is passed as text and converted to the property's own type, so enum and fraction
// properties can be set without their C types being known here.
void SetArgument(GstElement* element, const char* name, const std::string& value) {
  gst_util_set_object_arg(G_OBJECT(element), name, value.c_str());
}

GstElement* CreateElement(GstRTSPMediaFactory* factory, const GstRTSPUrl* /*url*/) {
  const FactorySettings& settings = SettingsOf(factory);
  const gateway::CameraConfig& camera = settings.camera;
  const bool mjpeg = camera.format == "mjpeg";
  // Named after the camera, so that its messages say which camera speaks.
  GstElement* source = gst_element_factory_make("neworistrasrc", camera.name.c_str());
  // The RTSP server finds a stream's payloader by its name, pay0 for the first, so this name must
  // stay.
  GstElement* payloader = gst_element_factory_make(mjpeg ? "rtpjpegpay" : "rtpmp4vpay", "pay0");
  if (source == nullptr || payloader == nullptr) {
    GST_ERROR("%s is missing: %s", source == nullptr ? "neworistrasrc" : "an RTP payloader",
              source == nullptr ? "install the NewOristra GStreamer plug-in"
                                : "install gstreamer1.0-plugins-good");
    // No bin owns the elements yet, so whichever of the two was made has to be released by hand.
    if (source != nullptr) gst_object_unref(source);
    if (payloader != nullptr) gst_object_unref(payloader);
    return nullptr;
  }
  // g_object_set takes variable arguments and reads each at the width of its property, hence the
  // cast to guint64. It also keeps the product from overflowing: 20 seconds are 20000000000 ns,
  // more than 32 bits hold.
  g_object_set(source, "address", camera.address.c_str(), "port", camera.port, "user",
               camera.user.c_str(), "width", camera.width, "height", camera.height, "quality",
               camera.quality, "timeout",
               static_cast<guint64>(settings.timeoutSeconds) * GST_SECOND, nullptr);
  // An empty path is not passed on, so the property keeps the element's own default.
  if (!camera.passwordFile.empty()) {
    g_object_set(source, "password-file", camera.passwordFile.c_str(), nullptr);
  }
  if (!settings.library.empty()) g_object_set(source, "library", settings.library.c_str(), nullptr);
  SetArgument(source, "group", camera.group);
  SetArgument(source, "format", camera.format);
  SetArgument(source, "standard", camera.standard);
  // The property is a fraction, so a rate of 10 is written "10/1".
  SetArgument(source, "framerate", std::to_string(camera.rate) + "/1");
  if (mjpeg) {
    g_object_set(payloader, "pt", kJpegPayloadType, nullptr);
  } else {
    // The configuration before every I-VOP, so that a client that joins a
    // shared stream late decodes from the next I-VOP on.
    g_object_set(payloader, "pt", kDynamicPayloadType, "config-interval", -1, nullptr);
  }
  GstElement* bin = gst_bin_new(nullptr);
  // The bin takes over both elements, so from here on releasing the bin releases them too, as the
  // failure path below relies on.
  gst_bin_add_many(GST_BIN(bin), source, payloader, nullptr);
  if (!gst_element_link(source, payloader)) {
    GST_ERROR("cannot link the camera source to its payloader");
    gst_object_unref(bin);
    return nullptr;
  }
  return bin;
}

// The camera's warnings and errors for the gateway's operator, then the
// media's own handling of the message.
gboolean HandleMessage(GstRTSPMedia* media, GstMessage* message) {
  const GstMessageType type = GST_MESSAGE_TYPE(message);
  if (type == GST_MESSAGE_WARNING || type == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    if (type == GST_MESSAGE_ERROR) {
      gst_message_parse_error(message, &error, nullptr);
    } else {
      gst_message_parse_warning(message, &error, nullptr);
    }
    std::printf("camera %s: %s: %s\n", GST_MESSAGE_SRC_NAME(message),
                type == GST_MESSAGE_ERROR ? "error" : "warning", error->message);
    // Standard output is usually buffered in blocks when it goes to a file or pipe, so without the
    // flush a message could show up much later.
    std::fflush(stdout);
    g_error_free(error);
  }
  // The base class must still see each message, because its handling of errors and state changes
  // is what keeps the media's status right.
  return GST_RTSP_MEDIA_CLASS(gateway_camera_media_parent_class)->handle_message(media, message);
}

void Finalize(GObject* object) {
  // GObject frees the instance's memory without running C++ destructors, so the strings would leak
  // without this call. It comes before the parent's finalize, while the instance is still whole.
  SettingsOf(object).~FactorySettings();
  G_OBJECT_CLASS(gateway_camera_factory_parent_class)->finalize(object);
}

}  // namespace

static void gateway_camera_factory_class_init(GatewayCameraFactoryClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  GST_RTSP_MEDIA_FACTORY_CLASS(klass)->create_element = CreateElement;
}

static void gateway_camera_media_class_init(GatewayCameraMediaClass* klass) {
  GST_RTSP_MEDIA_CLASS(klass)->handle_message = HandleMessage;
}

static void gateway_camera_media_init(GatewayCameraMedia*) {}

static void gateway_camera_factory_init(GatewayCameraFactory* self) {
  // GObject runs no C++ constructors, so the settings are constructed here, before SettingsOf can
  // be used on the new object.
  new (self->storage) FactorySettings();
}

namespace gateway {

GstRTSPMediaFactory* MakeCameraFactory(const CameraConfig& camera, uint32_t timeoutSeconds,
                                       const std::string& library) {
  auto* factory = GST_RTSP_MEDIA_FACTORY(g_object_new(GATEWAY_TYPE_CAMERA_FACTORY, nullptr));
  FactorySettings& settings = SettingsOf(factory);
  settings.camera = camera;
  settings.timeoutSeconds = timeoutSeconds;
  settings.library = library;
  // Clients of one camera share a single pipeline, so a second viewer does not open another camera
  // session.
  gst_rtsp_media_factory_set_shared(factory, TRUE);
  // Without this the factory would make plain GstRTSPMedia objects and HandleMessage would not be
  // called.
  gst_rtsp_media_factory_set_media_gtype(factory, GATEWAY_TYPE_CAMERA_MEDIA);
  // The caller receives the new object's reference and has to hand it on or release it.
  return factory;
}

}  // namespace gateway
