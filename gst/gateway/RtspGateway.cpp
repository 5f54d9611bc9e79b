/*
 * Runs an RTSP server with one mount point per configured camera, and undoes all of it in a fixed
 * order. Start builds the server, its optional authentication and the camera factories, then
 * listens; from then on the default main loop drives both new connections and a one-second tick
 * that clears old sessions and lets the linger object drop unused medias. Stop can follow a
 * complete or a failed Start, and the destructor calls it too.
 */
#include "gst/gateway/RtspGateway.h"

#include <cstdio>

#include "gst/gateway/CameraFactory.h"

namespace gateway {

namespace {

// The token given to each user and the permissions on each factory both name this role; if they
// differed, users with valid credentials would still be refused.
constexpr const char kViewerRole[] = "viewer";
constexpr const char kRealm[] = "neworistra-rtsp-gateway";
// Threads serving the clients' requests.
constexpr gint kClientThreads = 16;

GstRTSPFilterResult RemoveSession(GstRTSPSessionPool*, GstRTSPSession*, gpointer) {
  return GST_RTSP_FILTER_REMOVE;
}

GstRTSPFilterResult RemoveClient(GstRTSPServer*, GstRTSPClient*, gpointer) {
  return GST_RTSP_FILTER_REMOVE;
}

void OnClientClosed(GstRTSPClient*, gpointer address) {
  std::printf("client %s gone\n", static_cast<const char*>(address));
  std::fflush(stdout);
}

// A closure notifier takes two arguments, so g_free cannot be handed over directly.
void FreeAddress(gpointer address, GClosure*) { g_free(address); }

}  // namespace

RtspGateway::RtspGateway(GatewayConfig config, std::vector<ClientUser> users)
    : config_(std::move(config)), users_(std::move(users)) {}

RtspGateway::~RtspGateway() { Stop(); }

bool RtspGateway::Start(std::string& problem) {
  server_ = gst_rtsp_server_new();
  gst_rtsp_server_set_address(server_, config_.listen.c_str());
  gst_rtsp_server_set_service(server_, std::to_string(config_.port).c_str());
  // The getter hands over a reference, which Stop gives back once the linger object, which also
  // uses the pool, is gone.
  pool_ = gst_rtsp_server_get_session_pool(server_);
  // A client's first request of a camera waits for the camera's first
  // picture (seconds): with gst-rtsp-server's single client thread, every
  // other client of every camera would wait meanwhile.
  GstRTSPThreadPool* threads = gst_rtsp_server_get_thread_pool(server_);
  gst_rtsp_thread_pool_set_max_threads(threads, kClientThreads);
  g_object_unref(threads);
  linger_ = std::make_unique<MediaLinger>(pool_, std::chrono::seconds(config_.lingerSeconds));
  const bool authenticate = !users_.empty();
  if (authenticate) SetUpAuthentication();

  GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server_);
  for (const CameraConfig& camera : config_.cameras) {
    GstRTSPMediaFactory* factory =
        MakeCameraFactory(camera, config_.timeoutSeconds, config_.library);
    if (authenticate) {
      gst_rtsp_media_factory_add_role(factory, kViewerRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                      G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                      G_TYPE_BOOLEAN, TRUE, nullptr);
    }
    // Comes before mounting, because the mount points take over this function's reference to the
    // factory; a linger object that watches it takes a reference of its own.
    linger_->Watch(factory);
    gst_rtsp_mount_points_add_factory(mounts, ("/" + camera.name).c_str(), factory);
  }
  g_object_unref(mounts);
  g_signal_connect(server_, "client-connected", G_CALLBACK(OnClientConnected), this);

  // A null context means the default one. On failure server_ and pool_ stay set for Stop to
  // release, and no tick has been started.
  serverSource_ = gst_rtsp_server_attach(server_, nullptr);
  if (serverSource_ == 0) {
    problem = "cannot listen on " + config_.listen + ":" + std::to_string(config_.port) +
              " (in use, or an address this machine does not have)";
    return false;
  }
  tickSource_ = g_timeout_add_seconds(1, &RtspGateway::OnTick, this);
  return true;
}

void RtspGateway::SetUpAuthentication() {
  GstRTSPAuth* auth = gst_rtsp_auth_new();
  GstRTSPToken* token =
      gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kViewerRole, nullptr);
  // Each test rules out only the opposite method, so Both turns on the two of them, while Digest
  // leaves basic false and Basic leaves digest false.
  const bool digest = config_.authentication != Authentication::Basic;
  const bool basic = config_.authentication != Authentication::Digest;
  for (const ClientUser& user : users_) {
    if (basic) {
      gchar* credentials = gst_rtsp_auth_make_basic(user.name.c_str(), user.password.c_str());
      gst_rtsp_auth_add_basic(auth, credentials, token);
      g_free(credentials);
    }
    if (digest) gst_rtsp_auth_add_digest(auth, user.name.c_str(), user.password.c_str(), token);
  }
  gst_rtsp_auth_set_supported_methods(
      auth, static_cast<GstRTSPAuthMethod>((digest ? GST_RTSP_AUTH_DIGEST : 0) |
                                           (basic ? GST_RTSP_AUTH_BASIC : 0)));
  gst_rtsp_auth_set_realm(auth, kRealm);
  gst_rtsp_server_set_auth(server_, auth);
  gst_rtsp_token_unref(token);
  g_object_unref(auth);
}

std::vector<std::string> RtspGateway::Urls() const {
  const std::string host = config_.listen == "0.0.0.0" ? "127.0.0.1" : config_.listen;
  std::vector<std::string> urls;
  for (const CameraConfig& camera : config_.cameras) {
    urls.push_back("rtsp://" + host + ":" + std::to_string(config_.port) + "/" + camera.name);
  }
  return urls;
}

gboolean RtspGateway::OnTick(gpointer data) {
  auto* self = static_cast<RtspGateway*>(data);
  // Timed-out sessions go first; otherwise a client that vanished without a teardown would still
  // count as using its media in Tick.
  gst_rtsp_session_pool_cleanup(self->pool_);
  self->linger_->Tick();
  return G_SOURCE_CONTINUE;
}

void RtspGateway::OnClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer) {
  GstRTSPConnection* connection = gst_rtsp_client_get_connection(client);
  const gchar* ip = connection != nullptr ? gst_rtsp_connection_get_ip(connection) : nullptr;
  // The address is copied because the "closed" handler needs it later; the copy belongs to that
  // handler's closure, and FreeAddress frees it.
  gchar* address = g_strdup(ip != nullptr ? ip : "?");
  std::printf("client %s connected\n", address);
  std::fflush(stdout);
  g_signal_connect_data(client, "closed", G_CALLBACK(OnClientClosed), address, FreeAddress,
                        static_cast<GConnectFlags>(0));
}

void RtspGateway::Stop() {
  // The timer goes first, since OnTick uses both pool_ and linger_. Each member is reset after its
  // release, so a second call finds nothing to do.
  if (tickSource_ != 0) g_source_remove(tickSource_);
  tickSource_ = 0;
  if (pool_ != nullptr) {
    GList* removed = gst_rtsp_session_pool_filter(pool_, RemoveSession, nullptr);
    g_list_free_full(removed, g_object_unref);
  }
  // Follows the removal of the sessions and precedes the release of the pool, which must outlive
  // the linger object.
  linger_.reset();
  if (server_ != nullptr) {
    GList* removed = gst_rtsp_server_client_filter(server_, RemoveClient, nullptr);
    g_list_free_full(removed, g_object_unref);
  }
  if (serverSource_ != 0) g_source_remove(serverSource_);
  serverSource_ = 0;
  if (pool_ != nullptr) g_object_unref(pool_);
  pool_ = nullptr;
  if (server_ != nullptr) g_object_unref(server_);
  server_ = nullptr;
}

}  // namespace gateway
