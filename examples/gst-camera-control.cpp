// A GStreamer application that uses a camera's digital I/O and PTZ head
// through the neworistrasrc element: it streams the camera (to a window
// with --show, else nowhere), lets relay 0 follow input 0, turns the head
// right for a second, stores a preset "Home" and goes back to it, and
// prints every message the element posts: inputs, warnings, errors.
//   gst-camera-control ADDRESS[:HTTP-PORT] PASSWORD-FILE [SECONDS] [--show]
// Build with pkg-config:
//   c++ -std=c++17 gst-camera-control.cpp $(pkg-config --cflags --libs gstreamer-1.0)
//       -o gst-camera-control
#include <gst/gst.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Application {
  GMainLoop* loop = nullptr;
  GstElement* camera = nullptr;  // the neworistrasrc element
  bool moved = false;
  bool failed = false;
};

// An input changed: relay 0 follows input 0.
void OnInput(Application& app, const GstStructure* input) {
  guint index = 0;
  gst_structure_get_uint(input, "index", &index);
  const char* state = gst_structure_get_string(input, "state");
  std::printf("input %u is %s\n", index, state);
  if (index == 0 && state != nullptr && std::strcmp(state, "unknown") != 0) {
    gboolean queued = FALSE;
    g_signal_emit_by_name(app.camera, "set-output", 0u, std::strcmp(state, "on") == 0, &queued);
    std::printf("relay 0 %s%s\n", state, queued ? "" : " (not queued: no I/O)");
  }
}

gboolean StopTheHead(gpointer data) {
  auto* app = static_cast<Application*>(data);
  gint result = 0;
  g_signal_emit_by_name(app->camera, "ptz-stop", &result);
  std::printf("ptz-stop: %d\n", result);
  // Presets run on the caller's thread and ask the camera: a second or so.
  g_signal_emit_by_name(app->camera, "store-preset", "Home", &result);
  std::printf("store-preset Home: %d\n", result);
  g_signal_emit_by_name(app->camera, "goto-preset", "Home", &result);
  std::printf("goto-preset Home: %d\n", result);
  return G_SOURCE_REMOVE;
}

// Once pictures flow: the head turns right at speed 8 for a second.
void MoveOnce(Application& app) {
  if (app.moved) return;
  app.moved = true;
  gint result = 0;
  g_signal_emit_by_name(app.camera, "ptz-move", "right", 8, &result);
  std::printf("ptz-move right: %d (1: queued; -18: no PTZ on this camera)\n", result);
  g_timeout_add(1000, StopTheHead, &app);
}

gboolean OnMessage(GstBus*, GstMessage* message, gpointer data) {
  auto* app = static_cast<Application*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT: {
      const GstStructure* s = gst_message_get_structure(message);
      if (gst_structure_has_name(s, "neworistra-input")) OnInput(*app, s);
      if (gst_structure_has_name(s, "neworistra-io-error")) std::printf("I/O error\n");
      break;
    }
    case GST_MESSAGE_WARNING:
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      const bool fatal = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
      if (fatal) {
        gst_message_parse_error(message, &error, nullptr);
      } else {
        gst_message_parse_warning(message, &error, nullptr);
      }
      std::printf("%s: %s\n", fatal ? "error" : "warning", error->message);
      g_error_free(error);
      if (fatal) {
        app->failed = true;
        g_main_loop_quit(app->loop);
      }
      break;
    }
    case GST_MESSAGE_ASYNC_DONE:  // the first picture reached the sink
      MoveOnce(*app);
      break;
    default:
      break;
  }
  return TRUE;
}

gboolean OnTimeUp(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, also into a pipe
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ADDRESS[:HTTP-PORT] PASSWORD-FILE [SECONDS] [--show]\n",
                 argv[0]);
    return 2;
  }
  const unsigned seconds = argc > 3 && argv[3][0] != '-' ? std::strtoul(argv[3], nullptr, 10) : 10;
  const bool show = std::strcmp(argv[argc - 1], "--show") == 0;

  Application app;
  app.loop = g_main_loop_new(nullptr, FALSE);
  GstElement* pipeline = gst_pipeline_new("camera");
  app.camera = gst_element_factory_make("neworistrasrc", "camera");
  GstElement* sink = nullptr;
  if (show) {
    sink = gst_parse_bin_from_description("jpegdec ! videoconvert ! autovideosink", TRUE, nullptr);
  } else {
    sink = gst_element_factory_make("fakesink", nullptr);
  }
  if (app.camera == nullptr || sink == nullptr) {
    std::fprintf(stderr, "neworistrasrc is not installed (set GST_PLUGIN_PATH to its folder)\n");
    return 1;
  }
  // Each property as gst-inspect-1.0 neworistrasrc tells it; the password
  // comes from a file only its owner may read.
  const std::string camera = argv[1];
  const size_t colon = camera.find(':');
  g_object_set(app.camera, "address", camera.substr(0, colon).c_str(), "password-file", argv[2],
               nullptr);
  if (colon != std::string::npos) {
    g_object_set(app.camera, "port", static_cast<guint>(std::atoi(camera.c_str() + colon + 1)),
                 nullptr);
  }
  gst_bin_add_many(GST_BIN(pipeline), app.camera, sink, nullptr);
  gst_element_link(app.camera, sink);

  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_add_watch(bus, OnMessage, &app);
  gst_object_unref(bus);
  g_timeout_add_seconds(seconds, OnTimeUp, app.loop);
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    app.failed = true;
    // The bus holds the element's error: it says why.
    GstMessage* error = gst_bus_pop_filtered(GST_ELEMENT_BUS(pipeline), GST_MESSAGE_ERROR);
    if (error != nullptr) {
      OnMessage(nullptr, error, &app);
      gst_message_unref(error);
    }
  } else {
    g_main_loop_run(app.loop);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  g_main_loop_unref(app.loop);
  return app.failed ? 1 : 0;
}
