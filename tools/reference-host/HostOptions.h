// Command line of the reference host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CameraProbe.h"
#include "PtzOptions.h"

// One --set-output: output `index` (from 0) to `state` (1 off, 2 on).
struct OutputRequest {
  uint32_t index = 0;
  int32_t state = 0;
};

struct HostOptions {
  std::string library;  // empty: found by its versioned name (DriverLibrary)
  std::string address;  // the programs' default camera address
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
  // Which of the stream settings the command line names; the others are
  // the camera's current ones (CurrentStreamSettings).
  bool formatGiven = false;
  bool standardGiven = false;
  bool sizeGiven = false;
  bool periodGiven = false;
  bool qualityGiven = false;
  // The camera's own rate (pictures/s) when the host keeps it (a frame
  // period of 0 asks for no rate); 0 when not known.
  uint32_t keptRate = 0;
  uint32_t streams = 1;
  uint32_t seconds = 10;      // 0: until SIGINT or SIGTERM
  uint32_t timeoutMs = 5000;  // the driver's network time-out, and the diagnosis's
  std::string output;         // folder for picture files; empty: keep none
  std::string snapshot;       // write the first whole picture here and end
  std::string contactSheet;   // empty: contact-sheet.jpg in the output folder, if any
  std::string record;         // a Matroska recording of stream 0 (builds with libavformat)
  bool query = true;          // run the capability query first
  bool quiet = false;         // no progress lines
  bool verbose = false;       // the driver's trace messages too
  bool json = false;          // the report and the summary as JSON on standard output

  // PTZ mode when not empty: these steps instead of streaming.
  std::vector<PtzStep> ptz;

  // Digital I/O.
  bool watchInputs = false;                   // watch the inputs instead of streaming
  std::vector<OutputRequest> outputRequests;  // sent once the stream or the watch starts
  int inputs = -1;   // told to the driver; -1: what the capability query describes
  int outputs = -1;  // (0 without the query)

  // Whether every stream setting is named on the command line.
  bool AllStreamSettingsGiven() const {
    return formatGiven && standardGiven && sizeGiven && periodGiven && qualityGiven;
  }
  // The pictures per second the stream is to bring: asked, or kept (0:
  // not known).
  double ExpectedRate() const {
    return framePeriodMs > 0 ? 1000.0 / framePeriodMs : static_cast<double>(keptRate);
  }
  // Where the contact sheet goes; empty: none is made.
  std::string ContactSheetPath() const;
  // The camera's address, port, credentials and the time-out.
  CameraAccess Access() const { return CameraAccess{address, port, user, password, timeoutMs}; }
};

enum class HostParse {
  Run,    // options are good
  Help,   // --help or --version: printed to standard output
  Error,  // a message and a hint printed to standard error
};

// Parses the command line.
HostParse ParseHostOptions(int argc, char** argv, HostOptions& options);
