#include "HostOptions.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#ifndef NEWORISTRA_BUILD_LIBRARY
#define NEWORISTRA_BUILD_LIBRARY ""
#endif

namespace {

void PrintUsage(FILE* to, const char* program) {
  std::fprintf(
      to,
      "usage: %s --address A [options]\n"
      "Loads the capture driver, asks the camera what it offers (the capability query),\n"
      "opens a driver on it and streams live video for a while, optionally into files.\n"
      "\n"
      "  --library PATH        the driver library; default: this build's library\n"
      "                        (%s)\n"
      "                        when it exists, else libneworistra.so as the dynamic\n"
      "                        loader finds it\n"
      "  --address A           the camera's dotted IPv4 address (default 127.0.0.1)\n"
      "  --port P              the camera's HTTP port (default 80)\n"
      "  --user U              camera user (default admin)\n"
      "  --password-file F     the camera password is the first line of F\n"
      "                        (without it an empty password is sent)\n"
      "  --group 1|2           camera group (default: what the capability query describes,\n"
      "                        1 with --no-query)\n"
      "  --format mjpeg|mpeg4  video format (default mjpeg)\n"
      "  --standard ntsc|pal   video standard (default ntsc)\n"
      "  --size WxH            picture size asked for (default 640x480; the camera may\n"
      "                        send another: the summary shows what came)\n"
      "  --period MS           milliseconds between pictures (default 100; 0: the camera's\n"
      "                        own rate)\n"
      "  --quality Q           0..100 (default 60)\n"
      "  --streams N           streams of the camera at once, 1..16 (default 1)\n"
      "  --seconds S           how long to stream (default 10; 0: until Ctrl-C)\n"
      "  --output DIR          write the pictures into DIR (made if missing): one .jpg file\n"
      "                        per Motion JPEG picture, one .m4v file per MPEG-4 stream\n"
      "  --no-query            skip the capability query\n"
      "  --quiet               no progress lines, only the summary\n"
      "  --watch-inputs        no stream: start the camera's digital I/O for --seconds and\n"
      "                        print each input change and I/O error with a time stamp\n"
      "  --set-output N=on|off|S\n"
      "                        switch output N (from 0) once the stream or the watch\n"
      "                        starts: on is state 2, off state 1, or the state S itself;\n"
      "                        may be given more than once. With a stream, the input\n"
      "                        changes are printed too\n"
      "  --inputs N, --outputs N\n"
      "                        the camera's digital inputs and outputs as the host tells\n"
      "                        the driver (default: what the capability query describes,\n"
      "                        0 with --no-query)\n"
      "  --help                this text\n"
      "\n"
      "%s"
      "\n"
      "Progress line (once a second on a terminal, else every 5 s) and summary:\n"
      "  pictures    whole pictures the driver delivered, all streams together\n"
      "  N/s         pictures per second over the last interval (summary: since the\n"
      "              first picture of each stream); \"asked\" is the rate --period asks for\n"
      "  kbit/s      picture data per second, as delivered\n"
      "  short       pictures fewer than the asked rate gives since each stream's first\n"
      "              picture: the camera sent fewer or some were lost on the way; pictures\n"
      "              the camera never sent cannot be told from lost ones here\n"
      "  refused     frames the host's pool of 256 could not lend: pictures this host\n"
      "              dropped itself (its writing fell behind)\n"
      "  no-picture  the driver's alerts that no whole picture came in time (one comes at\n"
      "              each stream start, before the first picture)\n"
      "\n"
      "Exit status: 0 pictures arrived (--watch-inputs: the digital I/O ran; PTZ mode:\n"
      "every step gave 1); 1 the library, query, driver, digital I/O, PTZ control or output\n"
      "folder failed; 2 no picture arrived; 3 pictures could not be written; 4 a PTZ step\n"
      "gave another code; 64 bad options.\n",
      program, *NEWORISTRA_BUILD_LIBRARY != '\0' ? NEWORISTRA_BUILD_LIBRARY : "none", PtzUsage());
}

bool ReadNumber(const char* text, unsigned long minimum, unsigned long maximum,
                unsigned long& value) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  value = std::strtoul(text, &end, 10);
  return *end == '\0' && value >= minimum && value <= maximum;
}

bool ReadSize(const char* text, uint16_t& width, uint16_t& height) {
  const char* x = std::strchr(text, 'x');
  if (x == nullptr) return false;
  unsigned long w = 0;
  unsigned long h = 0;
  if (!ReadNumber(std::string(text, x).c_str(), 1, 65535, w) || !ReadNumber(x + 1, 1, 65535, h)) {
    return false;
  }
  width = static_cast<uint16_t>(w);
  height = static_cast<uint16_t>(h);
  return true;
}

// "N=on", "N=off" or "N=S".
bool ReadOutputRequest(const std::string& text, OutputRequest& request) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  unsigned long index = 0;
  if (!ReadNumber(text.substr(0, equals).c_str(), 0, 1023, index)) return false;
  request.index = static_cast<uint32_t>(index);
  const std::string state = text.substr(equals + 1);
  unsigned long number = 0;
  if (state == "on") {
    request.state = 2;
  } else if (state == "off") {
    request.state = 1;
  } else if (ReadNumber(state.c_str(), 0, 0x7FFFFFFF, number)) {
    request.state = static_cast<int32_t>(number);
  } else {
    return false;
  }
  return true;
}

bool ReadPasswordFile(const std::string& path, std::string& password) {
  std::ifstream file(path);
  if (!file) {
    return false;
  }
  std::getline(file, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return true;
}

}  // namespace

HostParse ParseHostOptions(int argc, char** argv, HostOptions& options) {
  const auto fail = [argv](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", argv[0], message.c_str());
    PrintUsage(stderr, argv[0]);
    return HostParse::Error;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      PrintUsage(stdout, argv[0]);
      return HostParse::Help;
    }
    if (name == "--no-query") {
      options.query = false;
      continue;
    }
    if (name == "--quiet") {
      options.quiet = true;
      continue;
    }
    if (ParsePtzFlag(name, options.ptz) == PtzParse::Taken) {
      continue;
    }
    if (name == "--watch-inputs") {
      options.watchInputs = true;
      continue;
    }
    if (i + 1 >= argc) {
      return fail(name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown option " + name);
    }
    const char* value = argv[++i];
    const std::string text = value;
    unsigned long number = 0;
    bool ok = true;
    if (name == "--library") {
      options.library = text;
      ok = !text.empty();
    } else if (name == "--address") {
      options.address = text;
      ok = !text.empty();
    } else if (name == "--port") {
      ok = ReadNumber(value, 1, 65535, number);
      options.port = static_cast<uint16_t>(number);
    } else if (name == "--user") {
      options.user = text;
    } else if (name == "--password-file") {
      options.passwordFile = text;
      if (!ReadPasswordFile(text, options.password)) {
        return fail("cannot read the password file " + text);
      }
    } else if (name == "--group") {
      ok = ReadNumber(value, 1, 2, number);
      options.group = static_cast<uint32_t>(number);
      options.groupGiven = true;
    } else if (name == "--format") {
      ok = text == "mjpeg" || text == "mpeg4";
      options.videoFormat = text == "mpeg4" ? 2 : 1;
    } else if (name == "--standard") {
      ok = text == "ntsc" || text == "pal";
      options.ntsc = text != "pal";
    } else if (name == "--size") {
      ok = ReadSize(value, options.width, options.height);
    } else if (name == "--period") {
      ok = ReadNumber(value, 0, 65535, number);
      options.framePeriodMs = static_cast<uint16_t>(number);
    } else if (name == "--quality") {
      ok = ReadNumber(value, 0, 100, number);
      options.quality = static_cast<uint16_t>(number);
    } else if (name == "--streams") {
      ok = ReadNumber(value, 1, 16, number);
      options.streams = static_cast<uint32_t>(number);
    } else if (name == "--seconds") {
      ok = ReadNumber(value, 0, 86400 * 365, number);
      options.seconds = static_cast<uint32_t>(number);
    } else if (name == "--output") {
      options.output = text;
      ok = !text.empty();
    } else if (name == "--set-output") {
      OutputRequest request;
      ok = ReadOutputRequest(text, request);
      options.outputRequests.push_back(request);
    } else if (name == "--inputs") {
      ok = ReadNumber(value, 0, 64, number);
      options.inputs = static_cast<int>(number);
    } else if (name == "--outputs") {
      ok = ReadNumber(value, 0, 64, number);
      options.outputs = static_cast<int>(number);
    } else {
      std::string problem;
      const PtzParse ptz = ParsePtzOption(name, text, options.ptz, problem);
      if (ptz == PtzParse::NotPtz) {
        return fail("unknown option " + name);
      }
      if (ptz == PtzParse::Bad) {
        return fail(problem);
      }
    }
    if (!ok) {
      return fail("bad value for " + name + ": " + text);
    }
  }
  return HostParse::Run;
}

std::string LibraryToLoad(const HostOptions& options) {
  if (!options.library.empty()) {
    return options.library;
  }
  const std::string built = NEWORISTRA_BUILD_LIBRARY;
  if (!built.empty() && access(built.c_str(), R_OK) == 0) {
    return built;
  }
  return "libneworistra.so";
}
