// Command line of the reference host.
#pragma once

#include <cstdint>
#include <string>

struct HostOptions {
  std::string library = "libneworistra.so";
  std::string address = "127.0.0.1";
  uint16_t port = 80;
  std::string user = "admin";
  std::string password;        // read from passwordFile, never from the command line
  std::string passwordFile;
  uint32_t group = 1;
  uint32_t videoFormat = 1;    // 1 Motion JPEG, 2 MPEG-4
  bool ntsc = true;
  uint16_t width = 640;
  uint16_t height = 480;
  uint16_t framePeriodMs = 100;
  uint16_t quality = 60;
  uint32_t streams = 1;
  uint32_t seconds = 10;
  std::string output;          // folder for picture files; empty: keep none
  bool query = true;           // run the capability query first
  bool quiet = false;          // no live progress line
};

// Parses the command line; prints usage and returns false on a bad one.
bool ParseHostOptions(int argc, char** argv, HostOptions& options);
