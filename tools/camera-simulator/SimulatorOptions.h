// Command line of the camera simulator program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/JpegFaults.h"

enum class PictureMaker {
  Pattern,  // the simulator's built-in test pattern (JPEG or intra MPEG-4)
  Ffmpeg,   // pictures made by the ffmpeg program at the configured size
};

// Faults the camera shows from the start (--fault, may be given more than
// once): for trying what a host says about them, and how the driver copes
// with a hostile camera.
struct SimulatorFaults {
  bool httpSilent = false;     // HTTP requests are taken and never answered
  bool httpNotFound = false;   // every page answers 404: a web server that is no camera
  bool httpNotCamera = false;  // every page answers 200 with a web page that is no camera's
  bool rtspRefused = false;    // nothing listens on the RTSP port
  bool rtspSilent = false;     // RTSP connections are taken and never answered
  bool rtpDropped = false;     // sessions play but no RTP datagram leaves the camera
  // Group 2 with --source ffmpeg: FFmpeg's JPEG files go out as FFmpeg made
  // them, without the restart markers the group's RTP layout needs.
  bool jpegWithoutRestartMarkers = false;
  bool withholdMarker = false;  // packets flow, but no picture ever ends
  bool settingsHidden = false;  // the page of the current stream settings answers 404
  std::string rtpSource;        // RTP leaves from this address, not the camera's (empty: its own)

  // Faults of a hostile camera, for trying the driver against them.
  uint32_t rtspTrickleMs = 0;  // each RTSP answer spread over this long
  bool splitConfigurationAnswer = false;
  bool mpeg4ConfigurationApart = false;
  simulator::JpegFault jpegFault = simulator::JpegFault::None;
  bool sequenceNumbersZero = false;
};

struct SimulatorOptions {
  unsigned group = 1;
  std::string address;  // the programs' default camera address
  uint16_t httpPort = 80;
  std::string user = "admin";
  std::string passwordFile;
  std::string password;  // read from passwordFile, never from the command line
  bool ntsc = true;
  uint32_t cameraType = 81;  // group 2 only
  // Group 1: the protocol of the PTZ port (1 short commands, 2 Pelco-D).
  unsigned serialDevice = 2;
  PictureMaker source = PictureMaker::Pattern;
  unsigned reportSeconds = 3;  // how often the pictures sent are reported
  int inputs = -1;             // digital inputs; -1: as the camera group and type have them
  int relays = -1;             // relay outputs; -1: likewise
  size_t datagramSize = 1400;  // largest RTP datagram, header included
  SimulatorFaults faults;
  std::vector<std::string> openPages;  // served without authentication
  bool verbose = false;                // a line per HTTP request and RTSP request
};

enum class ParseOutcome {
  Run,    // options are good
  Help,   // --help or --version: printed to standard output
  Error,  // a message and a hint printed to standard error
};

ParseOutcome ParseSimulatorOptions(int argc, char** argv, SimulatorOptions& options);
