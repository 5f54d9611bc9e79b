// What the RTSP gateway serves and how: the server's settings and one entry
// per camera, from a configuration file of sections and "key = value"
// lines, the command line, or both (the command line's server settings win,
// its cameras come after the file's).
//
//   [gateway]
//   listen = 127.0.0.1        dotted IPv4 address, 0.0.0.0 for every one
//   port = 8554
//   users-file = PATH         "user:password" lines; required beyond loopback
//   authentication = digest   digest, basic or both
//   linger = 10               seconds a camera's session outlives its last client
//   timeout = 20              seconds without a picture before a client's stream fails
//
//   [camera NAME]             served as rtsp://HOST:PORT/NAME
//   address = 192.168.1.90    required
//   port = 80
//   user = admin
//   password-file = PATH      the camera's password: the file's first line
//   group = auto              auto, 1 or 2
//   format = mjpeg            mjpeg or mpeg4
//   size = 640x480
//   rate = 10                 pictures per second, 0: the camera's own
//   quality = 60
//   standard = ntsc           ntsc or pal
//
// Blank lines and lines starting with '#' or ';' are left out. Every
// problem names its file and line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gateway {

struct CameraConfig {
  std::string name;
  std::string address;
  uint32_t port = 80;
  std::string user = "admin";
  std::string passwordFile;
  std::string group = "auto";
  std::string format = "mjpeg";
  uint32_t width = 640;
  uint32_t height = 480;
  uint32_t rate = 10;
  uint32_t quality = 60;
  std::string standard = "ntsc";
};

enum class Authentication { Digest, Basic, Both };

struct GatewayConfig {
  std::string listen = "127.0.0.1";
  uint32_t port = 8554;
  std::string usersFile;
  Authentication authentication = Authentication::Digest;
  uint32_t lingerSeconds = 10;
  uint32_t timeoutSeconds = 20;
  std::string library;  // the element's library property; empty: its own search
  std::vector<CameraConfig> cameras;
};

// Reads configuration text (from `origin`, for the problem texts) into
// `config`, on top of what it holds. False with `problem` set.
bool ParseGatewayConfig(const std::string& text, const std::string& origin, GatewayConfig& config,
                        std::string& problem);

// One setting of the [gateway] section or of a camera, as the file and the
// command line both give them. False with `problem` set (without origin).
bool SetGatewayValue(GatewayConfig& config, const std::string& key, const std::string& value,
                     std::string& problem);
bool SetCameraValue(CameraConfig& camera, const std::string& key, const std::string& value,
                    std::string& problem);
// A name a camera can be served under: letters, digits, '.', '_' and '-'.
bool IsCameraName(const std::string& name);

// Whether a whole configuration can be served: at least one camera, names
// unique, every camera with an address, and a users file whenever the
// gateway listens beyond loopback.
bool CheckGatewayConfig(const GatewayConfig& config, std::string& problem);

// Whether `address` (dotted IPv4) is a loopback address (127.0.0.0/8).
bool IsLoopback(const std::string& address);

// A client allowed in when the gateway asks clients to authenticate.
struct ClientUser {
  std::string name;
  std::string password;
};

// The users file's text: one "user:password" per line (the password is the
// rest of the line, colons and all), blank and '#' lines left out. False
// with `problem` set; a problem names the line, never its password.
bool ParseClientUsers(const std::string& text, const std::string& origin,
                      std::vector<ClientUser>& users, std::string& problem);

}  // namespace gateway
