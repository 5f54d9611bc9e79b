// Command line of the support console: one camera given by its options, or
// several in a camera list (--cameras FILE: one camera a line, written as
// that camera's options on the command line), and where the page is served.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostOptions.h"

struct CameraConfig {
  std::string name;  // shown on the page; the address when none was given
  HostOptions host;  // address, port, user, password, group, format, standard, time-out,
                     // and the stream asked for
  // The stream settings named on the command line, which are asked for
  // instead of the camera's own.
  bool formatGiven = false;
  bool standardGiven = false;
  bool sizeGiven = false;
  bool periodGiven = false;
  bool qualityGiven = false;
};

struct ConsoleOptions {
  std::string library;  // empty: found by its file name (DriverLibrary)
  std::string listenAddress = "127.0.0.1";
  uint16_t listenPort = 8080;
  std::vector<std::string> allowedHosts;  // host names the page may be asked by
  uint32_t viewers = 4;                   // pages at once; each camera's live picture alike
  bool verbose = false;                   // the driver's trace on standard error
  std::vector<CameraConfig> cameras;

  // Whether the page is served on the loopback network only (no access
  // token then).
  bool Loopback() const;
};

enum class ConsoleParse {
  Run,
  Help,   // --help or --version printed
  Error,  // a problem and a hint printed
};

ConsoleParse ParseConsoleOptions(int argc, char** argv, ConsoleOptions& options);

// Reads a camera list: one camera per line as its options ("--address
// 192.168.1.90 --password-file /etc/cameras/gate --name Gate"), blank lines
// and lines beginning with # left out. False with `problem` naming the line.
bool ReadCameraList(const std::string& text, std::vector<CameraConfig>& cameras,
                    std::string& problem);

// The most cameras one console serves.
constexpr size_t kMostCameras = 16;
