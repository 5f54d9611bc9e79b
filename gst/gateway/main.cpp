// neworistra-rtsp-gateway: serves Pixord cameras over standard RTSP through
// the NewOristra GStreamer element, for players and NVRs that speak RTSP
// (VLC, FFmpeg, Frigate, go2rtc, ZoneMinder, Shinobi...). What it serves
// comes from a configuration file (GatewayConfig.h), the command line, or
// both; it runs until SIGINT or SIGTERM.
#include <glib-unix.h>
#include <gst/gst.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gst/gateway/GatewayConfig.h"
#include "gst/gateway/RtspGateway.h"
#include "gst/session/PrivateFile.h"
#include "tools/common/CommandLine.h"

namespace {

using gateway::CameraConfig;
using gateway::GatewayConfig;

// The size limit handed to ReadPrivateFile for both the configuration file and the users file.
constexpr size_t kLongestFile = 65536;

// The values start well above the range of a character, so they cannot be mistaken for the short
// option letters or the '?' that getopt also returns.
enum Code {
  kConfig = 1000,
  kListen,
  kPort,
  kUsersFile,
  kAuthentication,
  kLinger,
  kTimeout,
  kLibrary,
  kCamera,
  kAddress,
  kCameraPort,
  kUser,
  kPasswordFile,
  kGroup,
  kFormat,
  kSize,
  kRate,
  kQuality,
  kStandard,
};

// The program name fills both usage lines, hence the two arguments. The defaults told here are
// written out by hand and repeat the initial values in GatewayConfig.h, so a change to one needs
// the same change in the other.
void PrintUsage(const char* program) {
  std::printf(
      "usage: %s --config FILE [options]\n"
      "       %s --camera NAME --address A [camera options] [options]\n"
      "Serves Pixord cameras over RTSP, each at rtsp://HOST:PORT/NAME, through the\n"
      "neworistrasrc GStreamer element: one camera session shared by all clients of a\n"
      "camera, started by its first client and stopped --linger seconds after its last.\n"
      "\n"
      "  --config FILE         the configuration file ([gateway] and [camera NAME]\n"
      "                        sections; only its owner may read or write it)\n"
      "  --listen A            the address to listen on (default 127.0.0.1; 0.0.0.0: all).\n"
      "                        Beyond loopback clients must authenticate: --users-file\n"
      "  --port P              the RTSP port (default 8554)\n"
      "  --users-file F        clients allowed in, one USER:PASSWORD per line (private file)\n"
      "  --authentication M    digest (default), basic or both\n"
      "  --linger S            seconds a camera's session outlives its last client (default 10)\n"
      "  --timeout S           seconds without a picture before a camera's stream fails\n"
      "                        (default 20)\n"
      "  --library PATH        the capture driver (default: the element's own search)\n"
      "Each --camera NAME starts a camera; the options after it are that camera's:\n"
      "  --address A           the camera's dotted IPv4 address (required)\n"
      "  --camera-port P       its HTTP port (default 80)\n"
      "  --user U              its user (default admin)\n"
      "  --password-file F     its password: the file's first line (private file)\n"
      "  --group auto|1|2      its camera group (default auto: as it describes itself)\n"
      "  --format mjpeg|mpeg4  the video format (default mjpeg)\n"
      "  --size WxH            the picture size asked for (default 640x480)\n"
      "  --rate N              pictures per second asked for (default 10; 0: the camera's own)\n"
      "  --quality Q           0..100 (default 60)\n"
      "  --standard ntsc|pal   its video standard (default ntsc)\n"
      "  --version, --help\n"
      "No password is ever given on the command line.\n",
      program, program);
}

// Collects the command line before any file is read. Cameras are built in place, as they are
// simply appended later, but server settings wait as key and value pairs, because they have to be
// laid over whatever the configuration file says.
struct Options {
  std::string configFile;
  GatewayConfig commandLine;                                      // the cameras of the command line
  std::vector<std::pair<std::string, std::string>> serverValues;  // applied after the file
};

// Handles one option and returns an empty string when it is accepted, or else the message to show.
// It turns option codes into the keys of the configuration file, so that both ways of configuring
// go through the same setters. The order of options matters only for cameras and for repeated
// options.
std::string Take(int code, const std::string& name, const std::string& value, Options& options) {
  static const std::vector<std::pair<int, const char*>> kServerKeys = {
      {kListen, "listen"},        {kPort, "port"},
      {kUsersFile, "users-file"}, {kAuthentication, "authentication"},
      {kLinger, "linger"},        {kTimeout, "timeout"},
      {kLibrary, "library"}};
  // Kept apart from the server's table because "port" is a key in both: --port reaches
  // SetGatewayValue as "port", and --camera-port reaches SetCameraValue as "port".
  static const std::vector<std::pair<int, const char*>> kCameraKeys = {
      {kAddress, "address"}, {kCameraPort, "port"},
      {kUser, "user"},       {kPasswordFile, "password-file"},
      {kGroup, "group"},     {kFormat, "format"},
      {kSize, "size"},       {kRate, "rate"},
      {kQuality, "quality"}, {kStandard, "standard"}};
  std::string problem;
  if (code == kConfig) {
    // Only the path is noted here, and a repeated --config replaces the earlier one. LoadConfig
    // reads the file after all options are in, so --config may stand anywhere on the command line.
    options.configFile = value;
    return std::string();
  }
  if (code == kCamera) {
    if (!gateway::IsCameraName(value)) {
      return tools::ValueProblem(name, value, "a name of letters, digits, '.', '_' and '-'");
    }
    CameraConfig camera;
    camera.name = value;
    // Pushed with its defaults, so that the options that follow can fill it in. Whether it has an
    // address and a unique name is left to CheckGatewayConfig, which sees it together with the
    // file's cameras.
    options.commandLine.cameras.push_back(camera);
    return std::string();
  }
  for (const auto& key : kServerKeys) {
    if (key.first != code) continue;
    // Checked now, applied once the file is read.
    GatewayConfig check;
    // A throwaway configuration takes the value, so that a bad one is reported under its option's
    // name before any file is opened.
    if (!gateway::SetGatewayValue(check, key.second, value, problem)) {
      return "bad value for " + name + ": " + problem;
    }
    options.serverValues.emplace_back(key.second, value);
    return std::string();
  }
  for (const auto& key : kCameraKeys) {
    if (key.first != code) continue;
    // Camera options apply to the latest --camera, and back() on an empty list would be undefined.
    // In "--camera door --rate 5 --camera yard --rate 2", door gets 5 and yard gets 2.
    if (options.commandLine.cameras.empty())
      return name + " belongs to a camera: give --camera NAME first";
    if (!gateway::SetCameraValue(options.commandLine.cameras.back(), key.second, value, problem)) {
      return "bad value for " + name + ": " + problem;
    }
    return std::string();
  }
  return "unknown option " + name;
}

// The whole configuration, checked, with the users; false with a message.
bool LoadConfig(const Options& options, GatewayConfig& config,
                std::vector<gateway::ClientUser>& users) {
  std::string problem;
  if (!options.configFile.empty()) {
    std::string text;
    // The parser runs only if the file could be read; whichever of the two fails has filled in
    // problem.
    if (!mediahost::ReadPrivateFile(options.configFile, "configuration file", kLongestFile, text,
                                    problem) ||
        !gateway::ParseGatewayConfig(text, options.configFile, config, problem)) {
      std::fprintf(stderr, "neworistra-rtsp-gateway: %s\n", problem.c_str());
      return false;
    }
  }
  // Applied after the file so that the command line wins, and in the order given. The result is
  // not looked at because Take has already passed each pair through the same setter.
  for (const auto& value : options.serverValues) {
    gateway::SetGatewayValue(config, value.first, value.second, problem);
  }
  config.cameras.insert(config.cameras.end(), options.commandLine.cameras.begin(),
                        options.commandLine.cameras.end());
  if (!gateway::CheckGatewayConfig(config, problem)) {
    std::fprintf(stderr, "neworistra-rtsp-gateway: %s\n", problem.c_str());
    return false;
  }
  // Every secret is read once now, so that a file that cannot serve is told
  // at the start, not at a client's first request.
  for (const CameraConfig& camera : config.cameras) {
    // The password is read only to prove that it can be, then dropped at the end of each round;
    // the configuration goes on carrying just the path. A camera without a password file is passed
    // over.
    std::string password;
    if (!camera.passwordFile.empty() &&
        !mediahost::ReadPrivateLine(camera.passwordFile, "password file", password, problem)) {
      std::fprintf(stderr, "neworistra-rtsp-gateway: camera %s: %s\n", camera.name.c_str(),
                   problem.c_str());
      return false;
    }
  }
  // Without a users file the list stays as the caller gave it, which for main is empty, and
  // RtspGateway then sets up no authentication.
  if (!config.usersFile.empty()) {
    std::string text;
    if (!mediahost::ReadPrivateFile(config.usersFile, "users file", kLongestFile, text, problem) ||
        !gateway::ParseClientUsers(text, config.usersFile, users, problem)) {
      std::fprintf(stderr, "neworistra-rtsp-gateway: %s\n", problem.c_str());
      return false;
    }
  }
  return true;
}

// GLib runs this from the main loop as an ordinary source, not inside the signal handler itself,
// so calling into GLib is allowed here. Quitting only makes g_main_loop_run return; the shutdown
// itself happens in main.
gboolean OnSignal(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before the options are read, because it takes GStreamer's own --gst options out of argv,
  // where ReadOptions would otherwise meet them.
  gst_init(&argc, &argv);
  Options options;
  const tools::ReadOutcome read =
      tools::ReadOptions(argc, argv,
                         {{"config", required_argument, nullptr, kConfig},
                          {"listen", required_argument, nullptr, kListen},
                          {"port", required_argument, nullptr, kPort},
                          {"users-file", required_argument, nullptr, kUsersFile},
                          {"authentication", required_argument, nullptr, kAuthentication},
                          {"linger", required_argument, nullptr, kLinger},
                          {"timeout", required_argument, nullptr, kTimeout},
                          {"library", required_argument, nullptr, kLibrary},
                          {"camera", required_argument, nullptr, kCamera},
                          {"address", required_argument, nullptr, kAddress},
                          {"camera-port", required_argument, nullptr, kCameraPort},
                          {"user", required_argument, nullptr, kUser},
                          {"password-file", required_argument, nullptr, kPasswordFile},
                          {"group", required_argument, nullptr, kGroup},
                          {"format", required_argument, nullptr, kFormat},
                          {"size", required_argument, nullptr, kSize},
                          {"rate", required_argument, nullptr, kRate},
                          {"quality", required_argument, nullptr, kQuality},
                          {"standard", required_argument, nullptr, kStandard}},
                         PrintUsage, "neworistra-rtsp-gateway " NEWORISTRA_VERSION,
                         [&options](int code, const std::string& name, const char* value) {
                           return Take(code, name, value, options);
                         });
  if (read == tools::ReadOutcome::Done) return 0;
  // A faulty command line ends with 64, while a configuration, plug-in or listening failure ends
  // with 1, so a calling script can tell them apart.
  if (read == tools::ReadOutcome::Error) return 64;

  GatewayConfig config;
  std::vector<gateway::ClientUser> users;
  if (!LoadConfig(options, config, users)) return 1;
  // Looked up before the server exists, so that a missing plug-in ends the program at once, with a
  // hint, before any client can connect.
  if (gst_element_factory_find("neworistrasrc") == nullptr) {
    std::fprintf(stderr,
                 "neworistra-rtsp-gateway: the GStreamer element neworistrasrc is not installed "
                 "(its plug-in libgstneworistra.so; GST_PLUGIN_PATH names other folders)\n");
    return 1;
  }

  // A null context is the default one, where RtspGateway attaches its server and its tick, so
  // running this loop drives both.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Noted now because the list is moved into the server below and can no longer be asked
  // afterwards.
  const bool authenticate = !users.empty();
  int status = 0;
  {
    // The inner block makes the server's destructor, and with it Stop, run before the loop is
    // released, on the failure path as well as after a signal.
    gateway::RtspGateway server(config, std::move(users));
    std::string problem;
    if (!server.Start(problem)) {
      std::fprintf(stderr, "neworistra-rtsp-gateway: %s\n", problem.c_str());
      status = 1;
    } else {
      // Urls keeps the order of the configuration's cameras, so one index fits both lists.
      for (size_t index = 0; index < config.cameras.size(); ++index) {
        const CameraConfig& camera = config.cameras[index];
        std::printf("ready: %s (camera %s:%u, %s)\n", server.Urls()[index].c_str(),
                    camera.address.c_str(), camera.port,
                    camera.format == "mpeg4" ? "MPEG-4" : "Motion JPEG");
      }
      std::printf("clients %s\n",
                  authenticate ? "must authenticate" : "need no credentials (loopback only)");
      // Standard output is usually held back in a buffer when it goes to a pipe or a file; without
      // the flush, a program waiting for the "ready" lines could wait for as long as the gateway
      // runs.
      std::fflush(stdout);
      // Until these are in place, SIGINT and SIGTERM keep the effect they had before, so an
      // interrupt during Start does not pass through the orderly stop below.
      g_unix_signal_add(SIGINT, OnSignal, loop);
      g_unix_signal_add(SIGTERM, OnSignal, loop);
      g_main_loop_run(loop);
      std::printf("stopping\n");
      std::fflush(stdout);
    }
  }
  g_main_loop_unref(loop);
  // No gst_deinit: a camera session may still be closing (the plug-in waits
  // for it when the process ends), and it gives back GStreamer buffers.
  return status;
}
