#include "ConsoleOptions.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ProjectInfo.h"
#include "platform/Ipv4Endpoint.h"
#include "tools/common/CommandLine.h"

namespace {

enum Code {
  // A camera's own.
  kAddress = 1000,
  kPort,
  kUser,
  kPasswordFile,
  kGroup,
  kFormat,
  kStandard,
  kTimeout,
  kName,
  kSize,
  kPeriod,
  kQuality,
  // The console's.
  kCameras,
  kListen,
  kAllowHost,
  kViewers,
  kLibrary,
  kVerbose,
};

const std::vector<option> kCameraOptions = {
    {"address", required_argument, nullptr, kAddress},
    {"port", required_argument, nullptr, kPort},
    {"user", required_argument, nullptr, kUser},
    {"password-file", required_argument, nullptr, kPasswordFile},
    {"group", required_argument, nullptr, kGroup},
    {"format", required_argument, nullptr, kFormat},
    {"standard", required_argument, nullptr, kStandard},
    {"timeout", required_argument, nullptr, kTimeout},
    {"name", required_argument, nullptr, kName},
    {"size", required_argument, nullptr, kSize},
    {"period", required_argument, nullptr, kPeriod},
    {"quality", required_argument, nullptr, kQuality},
};

void PrintUsage(const char* program) {
  std::printf(
      "usage: %s [--address A] [camera options] [--listen HOST:PORT] [options]\n"
      "       %s --cameras FILE [--listen HOST:PORT] [options]\n"
      "Serves a page that shows cameras as a recording server gets them through the\n"
      "capture driver: what each offers, its live picture and stream figures, its inputs\n"
      "and relays, a PTZ pad and its presets, and why, when something fails. It prints\n"
      "the address to open. It changes nothing at the camera until the page is told to:\n"
      "a relay switch, a PTZ button, a preset command or new stream settings.\n"
      "\n"
      "A camera:\n"
      "  --address A           the camera's dotted IPv4 address (default %s)\n"
      "  --port P              its HTTP port (default 80)\n"
      "  --user U              camera user (default admin)\n"
      "  --password-file F     the camera password is the first line of F (it never\n"
      "                        reaches the page)\n"
      "  --group 1|2           camera group (default: what the capability query describes)\n"
      "  --format mjpeg|mpeg4  video format (default: the camera's; MPEG-4 shows figures\n"
      "                        only)\n"
      "  --standard ntsc|pal   video standard (default: the camera's)\n"
      "  --timeout MS          the driver's network time-out, 100..60000 (default 5000)\n"
      "  --name TEXT           the camera's name on the page (default its address)\n"
      "  --size WxH, --period MS, --quality Q\n"
      "                        the stream to ask for instead of the camera's own settings\n"
      "                        (by default the console reads them from the camera and asks\n"
      "                        for exactly those, so that it changes nothing; --format and\n"
      "                        --standard alike)\n"
      "  --cameras FILE        several cameras (at most %zu): one a line, written as the\n"
      "                        options above (\"--address 192.168.1.90 --password-file\n"
      "                        /etc/cameras/gate --name Gate\"); # begins a comment line\n"
      "\n"
      "The page:\n"
      "  --listen HOST:PORT    where the page is served (default 127.0.0.1:8080). Any\n"
      "                        address beyond the loopback network (0.0.0.0: all) needs the\n"
      "                        access token printed at start, kept in a cookie after the\n"
      "                        first visit\n"
      "  --allow-host NAME     a host name the page may be opened by besides the address\n"
      "                        itself (and localhost on loopback); may be given more than\n"
      "                        once\n"
      "  --viewers N           pages open at once, 1..32 (default 4)\n"
      "  --library PATH        the driver library; default: %s from this\n"
      "                        program's folder, else as the dynamic loader finds it\n"
      "  --verbose             the driver's trace on standard error\n"
      "  --version             the version of this program\n"
      "  --help                this text\n"
      "Options take their value as the next argument or after '=' (--port=8081).\n",
      program, program, projectinfo::kDefaultCameraAddress, kMostCameras,
      projectinfo::kLibraryFileName);
}

bool IsDottedAddress(const std::string& text) {
  uint32_t address = 0;
  return platform::ParseIpv4Address(text.c_str(), address);
}

// One camera option; an empty text when good.
std::string TakeCameraOption(int code, const std::string& name, const char* value,
                             CameraConfig& camera) {
  HostOptions& host = camera.host;
  const std::string text = value;
  unsigned long number = 0;
  switch (code) {
    case kAddress:
      host.address = text;
      return IsDottedAddress(text) ? std::string()
                                   : tools::ValueProblem(name, text,
                                                         "the camera's dotted IPv4 address, such "
                                                         "as 192.168.1.90");
    case kPort:
      if (!tools::ReadNumber(value, 1, 65535, number)) {
        return tools::RangeProblem(name, text, 1, 65535);
      }
      host.port = static_cast<uint16_t>(number);
      return std::string();
    case kUser:
      host.user = text;
      return std::string();
    case kPasswordFile: {
      host.passwordFile = text;
      std::string problem;
      tools::ReadFirstLine(text, "password file", host.password, problem);
      return problem;
    }
    case kGroup:
      if (!tools::ReadNumber(value, 1, 2, number)) return tools::RangeProblem(name, text, 1, 2);
      host.group = static_cast<uint32_t>(number);
      host.groupGiven = true;
      return std::string();
    case kFormat:
      camera.formatGiven = true;
      host.videoFormat = text == "mpeg4" ? 2 : 1;
      return text == "mjpeg" || text == "mpeg4" ? std::string()
                                                : tools::ValueProblem(name, text, "mjpeg or mpeg4");
    case kStandard:
      camera.standardGiven = true;
      host.ntsc = text != "pal";
      return text == "ntsc" || text == "pal" ? std::string()
                                             : tools::ValueProblem(name, text, "ntsc or pal");
    case kTimeout:
      if (!tools::ReadNumber(value, 100, 60000, number)) {
        return tools::RangeProblem(name, text, 100, 60000);
      }
      host.timeoutMs = static_cast<uint32_t>(number);
      return std::string();
    case kName:
      camera.name = text;
      return text.empty() ? tools::ValueProblem(name, text, "a name") : std::string();
    case kSize: {
      const size_t x = text.find('x');
      unsigned long width = 0;
      unsigned long height = 0;
      camera.sizeGiven = true;
      if (x == std::string::npos ||
          !tools::ReadNumber(text.substr(0, x).c_str(), 1, 65535, width) ||
          !tools::ReadNumber(text.c_str() + x + 1, 1, 65535, height)) {
        return tools::ValueProblem(name, text, "WIDTHxHEIGHT, each 1 to 65535");
      }
      host.width = static_cast<uint16_t>(width);
      host.height = static_cast<uint16_t>(height);
      return std::string();
    }
    case kPeriod:
      camera.periodGiven = true;
      if (!tools::ReadNumber(value, 0, 65535, number))
        return tools::RangeProblem(name, text, 0, 65535);
      host.framePeriodMs = static_cast<uint16_t>(number);
      return std::string();
    case kQuality:
      camera.qualityGiven = true;
      if (!tools::ReadNumber(value, 0, 100, number)) return tools::RangeProblem(name, text, 0, 100);
      host.quality = static_cast<uint16_t>(number);
      return std::string();
    default:
      return "unknown option " + name;
  }
}

// "HOST:PORT" with a dotted IPv4 address (0.0.0.0 for every address).
bool ReadListen(const std::string& text, ConsoleOptions& options) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = text.substr(0, colon);
  unsigned long port = 0;
  if (!tools::ReadNumber(text.c_str() + colon + 1, 1, 65535, port)) return false;
  if (host != "0.0.0.0" && !IsDottedAddress(host)) return false;
  options.listenAddress = host;
  options.listenPort = static_cast<uint16_t>(port);
  return true;
}

// A host name as a Host header may carry it: letters, digits, '-' and '.'.
bool IsHostName(const std::string& text) {
  if (text.empty() || text.size() > 253) return false;
  for (const char c : text) {
    const bool good = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.';
    if (!good) return false;
  }
  return true;
}

bool ReadCameraFile(const std::string& path, std::vector<CameraConfig>& cameras,
                    std::string& problem) {
  std::ifstream file(path);
  if (!file) {
    problem = "cannot read the camera list " + path;
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (!ReadCameraList(text.str(), cameras, problem)) {
    problem = path + ": " + problem;
    return false;
  }
  return true;
}

CameraConfig NewCamera() {
  CameraConfig camera;
  camera.host.address = projectinfo::kDefaultCameraAddress;
  return camera;
}

}  // namespace

bool ConsoleOptions::Loopback() const { return listenAddress.rfind("127.", 0) == 0; }

bool ReadCameraList(const std::string& text, std::vector<CameraConfig>& cameras,
                    std::string& problem) {
  std::istringstream lines(text);
  size_t number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    std::istringstream words(line);
    std::vector<std::string> arguments = {"camera"};
    for (std::string word; words >> word;) arguments.push_back(word);
    if (arguments.size() == 1 || arguments[1][0] == '#') continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (cameras.size() == kMostCameras) {
      problem = where + "more than " + std::to_string(kMostCameras) + " cameras";
      return false;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    tools::OptionReader reader(static_cast<int>(arguments.size()), argv.data(), kCameraOptions);
    CameraConfig camera = NewCamera();
    for (;;) {
      const tools::OptionReader::Step step = reader.Next();
      if (step == tools::OptionReader::Step::End) break;
      problem = step == tools::OptionReader::Step::Problem
                    ? reader.Problem()
                    : TakeCameraOption(reader.Code(), reader.Name(), reader.Value(), camera);
      if (!problem.empty()) {
        problem = where + problem;
        return false;
      }
    }
    cameras.push_back(std::move(camera));
  }
  if (cameras.empty()) {
    problem = "no camera in the list";
    return false;
  }
  return true;
}

ConsoleParse ParseConsoleOptions(int argc, char** argv, ConsoleOptions& options) {
  CameraConfig camera = NewCamera();
  bool cameraOptionGiven = false;
  std::string cameraList;
  std::vector<option> all = kCameraOptions;
  all.insert(all.end(), {{"cameras", required_argument, nullptr, kCameras},
                         {"listen", required_argument, nullptr, kListen},
                         {"allow-host", required_argument, nullptr, kAllowHost},
                         {"viewers", required_argument, nullptr, kViewers},
                         {"library", required_argument, nullptr, kLibrary},
                         {"verbose", no_argument, nullptr, kVerbose}});
  const auto take = [&](int code, const std::string& name, const char* value) -> std::string {
    unsigned long number = 0;
    switch (code) {
      case kCameras:
        cameraList = value;
        return cameraList.empty() ? tools::ValueProblem(name, value, "a file") : std::string();
      case kListen:
        return ReadListen(value, options)
                   ? std::string()
                   : tools::ValueProblem(name, value,
                                         "HOST:PORT with a dotted IPv4 address or 0.0.0.0");
      case kAllowHost:
        options.allowedHosts.push_back(value);
        return IsHostName(value) ? std::string() : tools::ValueProblem(name, value, "a host name");
      case kViewers:
        if (!tools::ReadNumber(value, 1, 32, number))
          return tools::RangeProblem(name, value, 1, 32);
        options.viewers = static_cast<uint32_t>(number);
        return std::string();
      case kLibrary:
        options.library = value;
        return options.library.empty() ? tools::ValueProblem(name, value, "a path") : std::string();
      case kVerbose:
        options.verbose = true;
        return std::string();
      default:
        cameraOptionGiven = true;
        return TakeCameraOption(code, name, value, camera);
    }
  };
  const tools::ReadOutcome outcome =
      tools::ReadOptions(argc, argv, all, PrintUsage,
                         std::string("neworistra-console ") + projectinfo::kVersion + " (loads " +
                             projectinfo::kLibraryFileName + ")",
                         take);
  if (outcome != tools::ReadOutcome::Run) {
    return outcome == tools::ReadOutcome::Done ? ConsoleParse::Help : ConsoleParse::Error;
  }
  if (!cameraList.empty()) {
    std::string problem;
    if (cameraOptionGiven) {
      problem = "--cameras names every camera: its options go into the list, not here";
    } else {
      ReadCameraFile(cameraList, options.cameras, problem);
    }
    if (!problem.empty()) {
      tools::PrintProblem(argv[0], problem);
      return ConsoleParse::Error;
    }
  } else {
    options.cameras.push_back(std::move(camera));
  }
  for (CameraConfig& each : options.cameras) {
    if (each.name.empty()) each.name = each.host.address;
  }
  return ConsoleParse::Run;
}
