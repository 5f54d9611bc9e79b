// Command line of the reference host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PtzOptions.h"

// One --set-output: output `index` (from 0) to `state` (1 off, 2 on).
struct OutputRequest {
  uint32_t index = 0;
  int32_t state = 0;
};

struct HostOptions {
  std::string library;  // empty: this build's library, else libneworistra.so
  std::string address = "127.0.0.1";
  uint16_t port = 80;
  std::string user = "admin";
  std::string password;  // read from passwordFile, never from the command line
  std::string passwordFile;
  uint32_t group = 1;
  bool groupGiven = false;   // otherwise the group the capability query describes
  uint32_t videoFormat = 1;  // 1 Motion JPEG, 2 MPEG-4
  bool ntsc = true;
  uint16_t width = 640;
  uint16_t height = 480;
  uint16_t framePeriodMs = 100;
  uint16_t quality = 60;
  uint32_t streams = 1;
  uint32_t seconds = 10;  // 0: until SIGINT or SIGTERM
  std::string output;     // folder for picture files; empty: keep none
  bool query = true;      // run the capability query first
  bool quiet = false;     // no progress lines

  // PTZ mode when not empty: these steps instead of streaming.
  std::vector<PtzStep> ptz;

  // Digital I/O.
  bool watchInputs = false;                   // watch the inputs instead of streaming
  std::vector<OutputRequest> outputRequests;  // sent once the stream or the watch starts
  int inputs = -1;   // told to the driver; -1: what the capability query describes
  int outputs = -1;  // (0 without the query)
};

enum class HostParse {
  Run,    // options are good
  Help,   // --help: usage printed to standard output
  Error,  // a message and the usage printed to standard error
};

// Parses the command line.
HostParse ParseHostOptions(int argc, char** argv, HostOptions& options);

// The library to load: --library, or the library of this build when it
// exists, or "libneworistra.so" as the dynamic loader finds it.
std::string LibraryToLoad(const HostOptions& options);
