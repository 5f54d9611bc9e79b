#include "HostOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void PrintUsage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [options]\n"
               "  --library PATH        the driver library (default libneworistra.so)\n"
               "  --address A --port P  the camera (dotted IPv4, HTTP port)\n"
               "  --user U              camera user\n"
               "  --password-file F     file whose first line is the camera password\n"
               "  --group 1|2           camera group\n"
               "  --format mjpeg|mpeg4  video format\n"
               "  --standard ntsc|pal   video standard\n"
               "  --size WxH            picture size (default 640x480)\n"
               "  --period MS           milliseconds between pictures (default 100)\n"
               "  --quality Q           0..100 (default 60)\n"
               "  --streams N           streams of the camera at once, 1..16 (default 1)\n"
               "  --seconds S           how long to stream (default 10)\n"
               "  --output DIR          write the pictures into DIR\n"
               "  --no-query            skip the capability query\n"
               "  --quiet               no live progress line\n",
               program);
}

bool ReadNumber(const char* text, unsigned long maximum, unsigned long& value) {
  char* end = nullptr;
  value = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && value <= maximum;
}

bool ReadPasswordFile(const std::string& path, std::string& password) {
  std::ifstream file(path);
  if (!file) {
    return false;
  }
  std::getline(file, password);
  return true;
}

}  // namespace

bool ParseHostOptions(int argc, char** argv, HostOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const bool hasValue = i + 1 < argc;
    const char* value = hasValue ? argv[i + 1] : "";
    unsigned long number = 0;
    bool ok = true;
    bool usesValue = true;
    if (name == "--library") {
      options.library = value;
    } else if (name == "--address") {
      options.address = value;
    } else if (name == "--port") {
      ok = ReadNumber(value, 65535, number);
      options.port = static_cast<uint16_t>(number);
    } else if (name == "--user") {
      options.user = value;
    } else if (name == "--password-file") {
      options.passwordFile = value;
      ok = ReadPasswordFile(value, options.password);
    } else if (name == "--group") {
      ok = ReadNumber(value, 2, number) && number >= 1;
      options.group = static_cast<uint32_t>(number);
    } else if (name == "--format") {
      ok = std::strcmp(value, "mjpeg") == 0 || std::strcmp(value, "mpeg4") == 0;
      options.videoFormat = std::strcmp(value, "mpeg4") == 0 ? 2 : 1;
    } else if (name == "--standard") {
      ok = std::strcmp(value, "ntsc") == 0 || std::strcmp(value, "pal") == 0;
      options.ntsc = std::strcmp(value, "pal") != 0;
    } else if (name == "--size") {
      unsigned width = 0, height = 0;
      ok = std::sscanf(value, "%ux%u", &width, &height) == 2 && width <= 65535 && height <= 65535;
      options.width = static_cast<uint16_t>(width);
      options.height = static_cast<uint16_t>(height);
    } else if (name == "--period") {
      ok = ReadNumber(value, 65535, number);
      options.framePeriodMs = static_cast<uint16_t>(number);
    } else if (name == "--quality") {
      ok = ReadNumber(value, 100, number);
      options.quality = static_cast<uint16_t>(number);
    } else if (name == "--streams") {
      ok = ReadNumber(value, 16, number) && number >= 1;
      options.streams = static_cast<uint32_t>(number);
    } else if (name == "--seconds") {
      ok = ReadNumber(value, 86400, number);
      options.seconds = static_cast<uint32_t>(number);
    } else if (name == "--output") {
      options.output = value;
    } else if (name == "--no-query") {
      options.query = false;
      usesValue = false;
    } else if (name == "--quiet") {
      options.quiet = true;
      usesValue = false;
    } else {
      ok = false;
      usesValue = false;
    }
    if (!ok || (usesValue && !hasValue)) {
      std::fprintf(stderr, "bad option: %s %s\n", name.c_str(), usesValue ? value : "");
      PrintUsage(argv[0]);
      return false;
    }
    if (usesValue) {
      ++i;
    }
  }
  return true;
}
