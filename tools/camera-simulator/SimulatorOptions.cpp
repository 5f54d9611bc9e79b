/*
 * Turns the program's arguments into a SimulatorOptions that main can act on, or prints why it
 * cannot. ParseSimulatorOptions gives tools::ReadOptions a table of long options and a callback;
 * the callback passes an option's code, name and value to TakeOption, which checks and stores it,
 * with ReadFault doing so for --fault. Problems travel back as return values, a text that is empty
 * when the option is good or false from ReadFault, and neither function prints. The password is
 * read from its file only after the options have been accepted, so the struct is complete only
 * when the outcome is Run.
 */
#include "tools/camera-simulator/SimulatorOptions.h"

#include <cstdio>

#include "ProjectInfo.h"
#include "simulator/NetSocket.h"
#include "tools/camera-simulator/DigitalIoControl.h"
#include "tools/camera-simulator/StopRequest.h"
#include "tools/common/CommandLine.h"

namespace {

// The values start at 1000, above the character codes, because getopt_long reports a short option
// such as -h by its letter; a long option's code can then never be taken for one.
enum Code {
  kPasswordFile = 1000,
  kUser,
  kGroup,
  kCameraType,
  kStandard,
  kSerialDevice,
  kAddress,
  kHttpPort,
  kSource,
  kReportEvery,
  kInputs,
  kRelays,
  kDatagramSize,
  kFault,
  kOpenPage,
  kVerbose,
};

// Shown when ReadFault refuses a value. Nothing derives this text from ReadFault, so a change to
// the names there does not reach it, nor the help text, by itself.
const char kFaultNames[] =
    "http-silent, http-not-found, http-not-camera, rtsp-refused, rtsp-silent, rtp-drop, "
    "no-marker, settings-hidden, rtp-from=ADDRESS, jpeg-no-restart, rtsp-trickle=MS, split-answer, "
    "separate-vol, "
    "jpeg=KIND or sequence-zero";

// The whole text is one printf format with four %s: the program, the default address, the ways to
// stop and the digital I/O commands, in that order. Text added here must keep that order, and a
// percent sign in it would have to be doubled.
void PrintUsage(const char* program) {
  std::printf(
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
      "  --address A            dotted IPv4 address to serve on (default %s, the\n"
      "                         reference host's default camera)\n"
      "  --http-port P          HTTP port (default 80); RTSP is always on port 554\n"
      "  --source pattern|ffmpeg\n"
      "                         pictures: the built-in test pattern (default; it shows the\n"
      "                         picture number modulo 100 and a square that crosses the\n"
      "                         picture), or pictures made by the ffmpeg program (testsrc)\n"
      "  --report-every S       seconds between two reports of the pictures sent (default 3)\n"
      "  --inputs N             digital inputs, 0..16 (default: group 1 two; group 2 one for\n"
      "                         camera types 81 and 67, else none)\n"
      "  --relays N             relay outputs, 0..16 (default: one; group 2 none for camera\n"
      "                         types other than 81 and 67)\n"
      "  --open-page PATH       a page the camera serves without asking for the password\n"
      "                         (/time.cgi as some cameras do); may be given more than once\n"
      "  --datagram-size N      largest RTP datagram in bytes, header included (default 1400;\n"
      "                         up to 65000: one-packet pictures)\n"
      "  --fault F              a fault from the start; may be given more than once.\n"
      "                         For trying a host's diagnosis:\n"
      "                           http-silent      HTTP requests are taken, never answered\n"
      "                           http-not-found   every page answers 404 (no camera)\n"
      "                           http-not-camera  every page answers 200 with a web page\n"
      "                                            that is no camera's\n"
      "                           rtsp-refused     nothing listens on the RTSP port 554\n"
      "                           rtsp-silent      RTSP connections are taken, never answered\n"
      "                           rtp-drop         sessions play, but no RTP datagram is sent\n"
      "                                            (as a firewall before the host would)\n"
      "                           no-marker        RTP flows, but no picture ever ends\n"
      "                           settings-hidden  the page of the current stream settings\n"
      "                                            answers 404\n"
      "                           rtp-from=A       RTP leaves from the address A, not the\n"
      "                                            camera's (two interfaces, a forwarder)\n"
      "                           jpeg-no-restart  group 2 with --source ffmpeg: FFmpeg's JPEG\n"
      "                                            files lack the restart markers group 2\n"
      "                                            sends, so none can be packetized\n"
      "                         Of a hostile camera:\n"
      "                           rtsp-trickle=MS  each RTSP answer a byte at a time over MS ms\n"
      "                           split-answer     group 1: \"ret=200\" in two pieces\n"
      "                           separate-vol     MPEG-4: the configuration in a packet of its\n"
      "                                            own\n"
      "                           jpeg=KIND        every second JPEG picture broken: missing,\n"
      "                                            swapped, overlapping, no-table-header or\n"
      "                                            unknown-type\n"
      "                           sequence-zero    every RTP sequence number is 0\n"
      "                         Of a lossy network:\n"
      "                           lose-every=N     every N-th RTP datagram is lost\n"
      "                           lose-percent=P   P percent of them lost at random\n"
      "                           repeat-every=N   every N-th sent twice\n"
      "                           reorder-every=N  of the pictures of three datagrams or\n"
      "                                            more, every N-th has two swapped\n"
      "  --verbose              also a line per HTTP request (its target and the answer's\n"
      "                         status) and per RTSP request of each session\n"
      "  -V, --version          the version of this program\n"
      "  -h, --help             this text\n"
      "Options take their value as the next argument or after '=' (--group=2).\n"
      "On Linux, ports below 1024 need root or a private network namespace (unshare -rn).\n"
      "It prints \"ready\" once it serves, then a line per event. It ends on\n"
      "%s.\n"
      "%s",
      program, projectinfo::kDefaultCameraAddress, StopRequest::Ways(), DigitalIoControl::Usage());
}

bool IsDottedAddress(const char* text) { return simulator::NetSocket::IsDottedAddress(text); }

// One --fault value; false when it names no fault.
bool ReadFault(const std::string& text, SimulatorFaults& faults) {
  // Splits at the first '=', so "rtsp-trickle=500" gives the name "rtsp-trickle" and the value
  // "500". Without '=' the position is npos, and substr(0, npos) takes the whole text as the name.
  const size_t equals = text.find('=');
  const std::string name = text.substr(0, equals);
  // The test for npos is needed: npos + 1 wraps to 0, and substr(0) would make the whole text the
  // value too.
  const std::string value = equals == std::string::npos ? std::string() : text.substr(equals + 1);
  if (name == "rtsp-trickle") {
    unsigned long number = 0;
    // Zero is refused because rtspTrickleMs == 0 is how the struct says that the fault is off. The
    // upper end is ten minutes.
    if (!tools::ReadNumber(value.c_str(), 1, 600000, number)) return false;
    faults.rtspTrickleMs = static_cast<uint32_t>(number);
    return true;
  }
  if (name == "jpeg") {
    return simulator::ParseJpegFault(value, faults.jpegFault);
  }
  if (name == "rtp-from") {
    // Stored before it is checked; a false result makes TakeOption report the option, whatever is
    // in the field by then.
    faults.rtpSource = value;
    return IsDottedAddress(value.c_str());
  }
  // The faults of the form NAME=N differ only in the field they fill, so the name picks a pointer
  // to it. Null means another name, which may still be lose-percent or one of the plain faults
  // further down.
  unsigned* every = name == "lose-every"      ? &faults.network.dropEvery
                    : name == "repeat-every"  ? &faults.network.duplicateEvery
                    : name == "reorder-every" ? &faults.network.reorderEvery
                                              : nullptr;
  unsigned long number = 0;
  if (every != nullptr || name == "lose-percent") {
    // An interval runs from 2 to 100000, a share from 1 to 50 percent. An interval of 1 would hit
    // every datagram, so lose-every=1 is refused; rtp-drop is the fault for sending none.
    if (!tools::ReadNumber(value.c_str(), every != nullptr ? 2 : 1, every != nullptr ? 100000 : 50,
                           number)) {
      return false;
    }
    if (every != nullptr) {
      *every = static_cast<unsigned>(number);
    } else {
      // The share is kept as a fraction: lose-percent=5 is stored as 0.05.
      faults.network.dropShare = static_cast<double>(number) / 100.0;
    }
    return true;
  }
  // The names below are plain switches and take no value. The test is for the '=' itself, so
  // "rtp-drop=" is refused just as "rtp-drop=1" is.
  if (equals != std::string::npos) return false;
  // Finds the switch that belongs to the name. Switches are only ever turned on here, so several
  // --fault options add up and their order does not matter.
  bool* fault = name == "http-silent"       ? &faults.httpSilent
                : name == "http-not-found"  ? &faults.httpNotFound
                : name == "http-not-camera" ? &faults.httpNotCamera
                : name == "rtsp-refused"    ? &faults.rtspRefused
                : name == "rtsp-silent"     ? &faults.rtspSilent
                : name == "rtp-drop"        ? &faults.rtpDropped
                : name == "no-marker"       ? &faults.withholdMarker
                : name == "settings-hidden" ? &faults.settingsHidden
                : name == "jpeg-no-restart" ? &faults.jpegWithoutRestartMarkers
                : name == "split-answer"    ? &faults.splitConfigurationAnswer
                : name == "separate-vol"    ? &faults.mpeg4ConfigurationApart
                : name == "sequence-zero"   ? &faults.sequenceNumbersZero
                                            : nullptr;
  if (fault == nullptr) return false;
  *fault = true;
  return true;
}

// One option and its value; an empty text when it is good.
std::string TakeOption(int code, const std::string& name, const char* value,
                       SimulatorOptions& options) {
  // The value must point to a string even for --verbose, which takes no argument, because a
  // std::string cannot be built from a null pointer.
  const std::string text = value;
  unsigned long number = 0;
  // Reads the value into number and returns the problem, if there is one. The numeric cases store
  // number without looking at the result first; the returned text alone tells the caller that the
  // option is bad. Each maximum fits the field it is cast to, such as 65535 for the 16-bit HTTP
  // port.
  const auto inRange = [&](unsigned long minimum, unsigned long maximum) {
    return tools::ReadNumber(value, minimum, maximum, number)
               ? std::string()
               : tools::RangeProblem(name, text, minimum, maximum);
  };
  std::string problem;
  switch (code) {
    case kPasswordFile:
      options.passwordFile = text;
      break;
    case kUser:
      options.user = text;
      // Basic authentication sends the name and the password joined by ':', and the receiver
      // splits them at the first one. A colon in the name would move part of it into the password.
      if (text.empty() || text.find(':') != std::string::npos) {
        problem = tools::ValueProblem(name, text, "a name without ':'");
      }
      break;
    case kGroup:
      problem = inRange(1, 2);
      options.group = static_cast<unsigned>(number);
      break;
    case kCameraType:
      // Any number up to 65535 is taken, not just the known types in the help text, so a host can
      // also be tried with a type it does not know.
      problem = inRange(0, 65535);
      options.cameraType = static_cast<uint32_t>(number);
      break;
    case kSerialDevice:
      problem = inRange(0, 255);
      options.serialDevice = static_cast<unsigned>(number);
      break;
    case kStandard:
      if (text != "ntsc" && text != "pal") problem = tools::ValueProblem(name, text, "ntsc or pal");
      // Any text but "ntsc" gives false here, a misspelt one included; that one is already marked
      // by the problem set above.
      options.ntsc = text == "ntsc";
      break;
    case kAddress:
      if (!IsDottedAddress(value)) {
        problem = tools::ValueProblem(name, text, "a dotted IPv4 address such as 127.0.0.2");
      }
      options.address = text;
      break;
    case kHttpPort:
      problem = inRange(1, 65535);
      options.httpPort = static_cast<uint16_t>(number);
      break;
    case kSource:
      if (text != "pattern" && text != "ffmpeg") {
        problem = tools::ValueProblem(name, text, "pattern or ffmpeg");
      }
      options.source = text == "ffmpeg" ? PictureMaker::Ffmpeg : PictureMaker::Pattern;
      break;
    case kReportEvery:
      // At least 1, because ServeUntilStopped divides by the time since the last report. With 0 it
      // would do so on each wake-up, however short the time had been.
      problem = inRange(1, 3600);
      options.reportSeconds = static_cast<unsigned>(number);
      break;
    case kInputs:
      // Zero is a real choice, a camera without inputs, and differs from the default of -1, which
      // leaves the count to the camera group and type. The same holds for the relays.
      problem = inRange(0, 16);
      options.inputs = static_cast<int>(number);
      break;
    case kRelays:
      problem = inRange(0, 16);
      options.relays = static_cast<int>(number);
      break;
    case kDatagramSize:
      // The maximum stays below the 65507 bytes of payload that a UDP datagram over IPv4 can
      // carry.
      problem = inRange(200, 65000);
      options.datagramSize = static_cast<size_t>(number);
      break;
    case kFault:
      // The same faults struct is passed for each --fault, so that later ones add to earlier ones.
      if (!ReadFault(text, options.faults)) problem = tools::ValueProblem(name, text, kFaultNames);
      break;
    case kOpenPage:
      // A request names its page by a path that begins with '/', so a page given without it could
      // not match. Each use of the option adds a page, whereas a repeated --user or --group
      // replaces the earlier value.
      if (text.empty() || text[0] != '/') {
        problem = tools::ValueProblem(name, text, "a path such as /time.cgi");
      }
      options.openPages.push_back(text);
      break;
    case kVerbose:
      options.verbose = true;
      break;
    // Reached only by a code that has no case above, for example that of an option added to the
    // table in ParseSimulatorOptions and forgotten here.
    default:
      problem = "unknown option " + name;
      break;
  }
  return problem;
}

}  // namespace

// Fills options in three stages: defaults, command line, password. Each failure is printed before
// Error is returned, so the caller only has to choose the exit status.
ParseOutcome ParseSimulatorOptions(int argc, char** argv, SimulatorOptions& options) {
  // The struct leaves the address empty, so the default is set here. It has to come before the
  // options are read, or it would overwrite the value of --address.
  options.address = projectinfo::kDefaultCameraAddress;
  const tools::ReadOutcome outcome =
      tools::ReadOptions(argc, argv,
                         {{"password-file", required_argument, nullptr, kPasswordFile},
                          {"user", required_argument, nullptr, kUser},
                          {"group", required_argument, nullptr, kGroup},
                          {"camera-type", required_argument, nullptr, kCameraType},
                          {"standard", required_argument, nullptr, kStandard},
                          {"serial-device", required_argument, nullptr, kSerialDevice},
                          {"address", required_argument, nullptr, kAddress},
                          {"http-port", required_argument, nullptr, kHttpPort},
                          {"source", required_argument, nullptr, kSource},
                          {"report-every", required_argument, nullptr, kReportEvery},
                          {"inputs", required_argument, nullptr, kInputs},
                          {"relays", required_argument, nullptr, kRelays},
                          {"datagram-size", required_argument, nullptr, kDatagramSize},
                          {"fault", required_argument, nullptr, kFault},
                          {"open-page", required_argument, nullptr, kOpenPage},
                          {"verbose", no_argument, nullptr, kVerbose}},
                         PrintUsage, std::string("neworistra-camera-sim ") + projectinfo::kVersion,
                         [&options](int code, const std::string& name, const char* value) {
                           // The reader passes only code, name and value; the capture by reference
                           // adds the struct to fill, which outlives the call.
                           return TakeOption(code, name, value, options);
                         });
  // Done stands for --help or --version, where the text asked for has been printed. It leaves
  // before the password check, so both work without a password file.
  if (outcome != tools::ReadOutcome::Run) {
    return outcome == tools::ReadOutcome::Done ? ParseOutcome::Help : ParseOutcome::Error;
  }
  // Checked after the whole command line, since the option may stand anywhere in it. An empty
  // value, as in "--password-file=", ends here as well.
  if (options.passwordFile.empty()) {
    tools::PrintProblem(argv[0],
                        "no --password-file: the camera needs a password, and there is no "
                        "built-in one");
    return ParseOutcome::Error;
  }
  std::string problem;
  if (!tools::ReadFirstLine(options.passwordFile, "password file", options.password, problem)) {
    tools::PrintProblem(argv[0], problem);
    return ParseOutcome::Error;
  }
  // A file that can be read but has an empty first line is refused too, so that the camera never
  // runs with an empty password.
  if (options.password.empty()) {
    tools::PrintProblem(
        argv[0], "the first line of the password file " + options.passwordFile + " is empty");
    return ParseOutcome::Error;
  }
  return ParseOutcome::Run;
}
