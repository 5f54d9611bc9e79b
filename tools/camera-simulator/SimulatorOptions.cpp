#include "tools/camera-simulator/SimulatorOptions.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tools/camera-simulator/DigitalIOControl.h"

namespace {

void PrintUsage(FILE* to, const char* program) {
  std::fprintf(
      to,
      "usage: %s --password-file FILE [options]\n"
      "A simulated Pixord camera: its HTTP pages (Basic authentication), RTSP on port 554\n"
      "and RTP pictures at the rate and size the host configures.\n"
      "  --password-file FILE   the camera password is the first line of FILE (required;\n"
      "                         there is no built-in password)\n"
      "  --user NAME            the camera user (default admin)\n"
      "  --group 1|2            camera group (default 1)\n"
      "  --camera-type N        group 2: the camera type the camera reports (default 81;\n"
      "                         known types 71, 68, 81, 67)\n"
      "  --standard ntsc|pal    video standard (default ntsc)\n"
      "  --serial-device N      group 1: the serial device its comport page reports for\n"
      "                         the PTZ head: 1 short commands, 2 Pelco-D (default), any\n"
      "                         other number leaves PTZ unavailable; each serial write is\n"
      "                         printed decoded\n"
      "  --address A            dotted IPv4 address to serve on (default 127.0.0.2)\n"
      "  --http-port P          HTTP port (default 80); RTSP is always on port 554\n"
      "  --source pattern|ffmpeg\n"
      "                         pictures: the built-in test pattern (default), or pictures\n"
      "                         made by the ffmpeg program (testsrc) at the configured size\n"
      "  --report-every S       seconds between two reports of the pictures sent (default 3)\n"
      "  --inputs N             digital inputs, 0..16 (default: group 1 two; group 2 one for\n"
      "                         camera types 81 and 67, else none)\n"
      "  --relays N             relay outputs, 0..16 (default: one; group 2 none for camera\n"
      "                         types other than 81 and 67)\n"
      "  --datagram-size N      largest RTP datagram in bytes, header included (default 1400;\n"
      "                         up to 65000: one-packet pictures)\n"
      "  --fault F              a fault of a hostile camera; may be given more than once:\n"
      "                           rtsp-trickle=MS   each RTSP answer a byte at a time over MS ms\n"
      "                           rtsp-silent       RTSP requests get no answer\n"
      "                           split-answer      group 1: \"ret=200\" in two pieces\n"
      "                           separate-vol      MPEG-4: the configuration in a packet of its "
      "own\n"
      "                           jpeg=KIND         every second JPEG picture broken: missing,\n"
      "                                             swapped, overlapping, no-table-header or\n"
      "                                             unknown-type\n"
      "                           sequence-zero     every RTP sequence number is 0\n"
      "  --help                 this text\n"
      "Ports below 1024 need root or a private network namespace (unshare -rn).\n"
      "It prints \"ready\" once it serves, a line per event, and ends on SIGINT or SIGTERM.\n"
      "%s",
      program, DigitalIOControl::Usage());
}

bool ReadNumber(const char* text, unsigned long minimum, unsigned long maximum,
                unsigned long& value) {
  char* end = nullptr;
  if (*text < '0' || *text > '9') return false;
  value = std::strtoul(text, &end, 10);
  return *end == '\0' && value >= minimum && value <= maximum;
}

// One --fault value; false when it names no fault.
bool ApplyFault(const std::string& text, SimulatorOptions& options) {
  const size_t equals = text.find('=');
  const std::string name = text.substr(0, equals);
  const std::string value = equals == std::string::npos ? std::string() : text.substr(equals + 1);
  unsigned long number = 0;
  if (name == "rtsp-trickle") {
    if (!ReadNumber(value.c_str(), 1, 600000, number)) return false;
    options.rtspTrickleMs = static_cast<uint32_t>(number);
    return true;
  }
  if (name == "jpeg") {
    return simulator::ParseJpegFault(value, options.jpegFault);
  }
  if (equals != std::string::npos) return false;
  if (name == "rtsp-silent") {
    options.rtspSilent = true;
  } else if (name == "split-answer") {
    options.splitConfigurationAnswer = true;
  } else if (name == "separate-vol") {
    options.mpeg4ConfigurationApart = true;
  } else if (name == "sequence-zero") {
    options.sequenceNumbersZero = true;
  } else {
    return false;
  }
  return true;
}

bool IsDottedAddress(const char* text) {
  in_addr address{};
  return inet_pton(AF_INET, text, &address) == 1;
}

// The first line of the file, without its line end.
bool ReadPassword(const std::string& path, std::string& password, std::string& problem) {
  std::ifstream file(path);
  if (!file) {
    problem = "cannot read the password file " + path;
    return false;
  }
  std::getline(file, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    problem = "the first line of the password file " + path + " is empty";
    return false;
  }
  return true;
}

}  // namespace

ParseOutcome ParseSimulatorOptions(int argc, char** argv, SimulatorOptions& options) {
  const auto fail = [argv](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", argv[0], message.c_str());
    PrintUsage(stderr, argv[0]);
    return ParseOutcome::Error;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      PrintUsage(stdout, argv[0]);
      return ParseOutcome::Help;
    }
    if (i + 1 >= argc) {
      return fail(name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown option " + name);
    }
    const char* value = argv[++i];
    const std::string text = value;
    unsigned long number = 0;
    bool ok = true;
    if (name == "--password-file") {
      options.passwordFile = text;
    } else if (name == "--user") {
      options.user = text;
      ok = !text.empty() && text.find(':') == std::string::npos;
    } else if (name == "--group") {
      ok = ReadNumber(value, 1, 2, number);
      options.group = static_cast<unsigned>(number);
    } else if (name == "--camera-type") {
      ok = ReadNumber(value, 0, 65535, number);
      options.cameraType = static_cast<uint32_t>(number);
    } else if (name == "--serial-device") {
      ok = ReadNumber(value, 0, 255, number);
      options.serialDevice = static_cast<unsigned>(number);
    } else if (name == "--standard") {
      ok = text == "ntsc" || text == "pal";
      options.ntsc = text == "ntsc";
    } else if (name == "--address") {
      ok = IsDottedAddress(value);
      options.address = text;
    } else if (name == "--http-port") {
      ok = ReadNumber(value, 1, 65535, number);
      options.httpPort = static_cast<uint16_t>(number);
    } else if (name == "--source") {
      ok = text == "pattern" || text == "ffmpeg";
      options.source = text == "ffmpeg" ? PictureMaker::Ffmpeg : PictureMaker::Pattern;
    } else if (name == "--report-every") {
      ok = ReadNumber(value, 1, 3600, number);
      options.reportSeconds = static_cast<unsigned>(number);
    } else if (name == "--inputs") {
      ok = ReadNumber(value, 0, 16, number);
      options.inputs = static_cast<int>(number);
    } else if (name == "--relays") {
      ok = ReadNumber(value, 0, 16, number);
      options.relays = static_cast<int>(number);
    } else if (name == "--datagram-size") {
      ok = ReadNumber(value, 200, 65000, number);
      options.datagramSize = static_cast<size_t>(number);
    } else if (name == "--fault") {
      ok = ApplyFault(text, options);
    } else {
      return fail("unknown option " + name);
    }
    if (!ok) {
      return fail("bad value for " + name + ": " + text);
    }
  }
  if (options.passwordFile.empty()) {
    return fail("no --password-file: the camera needs a password, and there is no built-in one");
  }
  std::string problem;
  if (!ReadPassword(options.passwordFile, options.password, problem)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], problem.c_str());
    return ParseOutcome::Error;
  }
  return ParseOutcome::Run;
}
