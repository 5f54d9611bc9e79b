// Command line of the camera simulator program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "simulator/JpegFaults.h"

enum class PictureMaker {
  Pattern,  // the simulator's built-in test pattern (JPEG) or synthetic MPEG-4
  Ffmpeg,   // pictures made by the ffmpeg program at the configured size
};

struct SimulatorOptions {
  unsigned group = 1;
  std::string address = "127.0.0.2";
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

  // Faults of a hostile camera (--fault), for trying a host against them.
  uint32_t rtspTrickleMs = 0;  // each RTSP answer spread over this long
  bool rtspSilent = false;     // RTSP requests get no answer
  bool splitConfigurationAnswer = false;
  bool mpeg4ConfigurationApart = false;
  simulator::JpegFault jpegFault = simulator::JpegFault::None;
  bool sequenceNumbersZero = false;
};

enum class ParseOutcome {
  Run,    // options are good
  Help,   // --help: usage printed to standard output
  Error,  // a message and the usage printed to standard error
};

ParseOutcome ParseSimulatorOptions(int argc, char** argv, SimulatorOptions& options);
