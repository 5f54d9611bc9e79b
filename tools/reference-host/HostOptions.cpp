/*
 * Turns the command line into a HostOptions and holds the help text. ParseHostOptions gives
 * tools::ReadOptions a table of long options and a callback; for each option the callback runs
 * TakeOption, which handles flags and PTZ steps and passes the rest to TakeNumber, which in turn
 * passes what is not a number to TakeText. Each of these stores the value and returns a problem
 * text, empty when the value is good. Rules that join two options are checked only after the whole
 * line has been read.
 */
#include "HostOptions.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ExitCodes.h"
#include "ProjectInfo.h"
#include "platform/Ipv4Endpoint.h"
#include "tools/common/CommandLine.h"

namespace {

// The codes tie a row of the option table to its case in TakeOption, TakeNumber or TakeText.
// Starting at 1000 keeps them clear of the one-character codes that getopt_long returns for short
// options such as -h. A new option needs an entry here, a table row, a case in one of the three
// functions and its lines in PrintUsage.
enum Code {
  kLibrary = 1000,
  kAddress,
  kPort,
  kUser,
  kPasswordFile,
  kGroup,
  kFormat,
  kStandard,
  kSize,
  kPeriod,
  kQuality,
  kStreams,
  kSeconds,
  kTimeout,
  kOutput,
  kSnapshot,
  kContactSheet,
  kRecord,
  kNoQuery,
  kQuiet,
  kVerbose,
  kJson,
  kWatchInputs,
  kSetOutput,
  kInputs,
  kOutputs,
  kPtz,
  kFor,
  kPresetAdd,
  kPresetGoto,
  kPresetRemove,
  kPresetList,
};

#if defined(NEWORISTRA_HOST_RECORDING)
// Both variants end in a newline, because PrintUsage puts the text between two options as it is.
// The same macro decides in TakeText whether --record is taken, so help and behaviour change
// together.
constexpr const char kRecordUsage[] =
    "  --record FILE         record stream 0 into FILE, a Matroska file (.mkv) with\n"
    "                        each picture at the time it arrived: Motion JPEG or\n"
    "                        MPEG-4 as the camera sends it, playable as it stands\n";
#else
constexpr const char kRecordUsage[] =
    "  --record FILE         (not in this build: it needs libavformat, which the\n"
    "                        Windows build does not have)\n";
#endif

// The six %s are filled in this order: program, library file, default address, --record lines, PTZ
// lines, exit status lines. A literal percent sign in the format itself has to be doubled, but not
// in the texts passed as arguments. The ranges and defaults named here are typed by hand: a change
// in kRanges, in FrameStore::kPoolLimit (the pool of 256) or in ContactSheetPath has to be
// repeated in this text.
void PrintUsage(const char* program) {
  std::printf(
      "usage: %s [--address A] [options]\n"
      "Loads the capture driver, asks the camera what it offers (the capability query),\n"
      "opens a driver on it and streams live video for a while, optionally into files.\n"
      "When the camera cannot be asked or streamed, it finds out why, says so in one\n"
      "line and ends with the exit status of that cause (below).\n"
      "\n"
      "  --library PATH        the driver library; default: %s from this\n"
      "                        program's folder, else as the dynamic loader finds it\n"
      "  --address A           the camera's dotted IPv4 address (default %s, where\n"
      "                        neworistra-camera-sim serves by default)\n"
      "  --port P              the camera's HTTP port (default 80)\n"
      "  --user U              camera user (default admin)\n"
      "  --password-file F     the camera password is the first line of F\n"
      "                        (without it an empty password is sent)\n"
      "  --group 1|2           camera group (default: what the capability query describes,\n"
      "                        1 with --no-query)\n"
      "Stream settings: each one not given is the camera's current one, read from the\n"
      "camera first, so that a stream changes nothing at the camera:\n"
      "  --format mjpeg|mpeg4  video format\n"
      "  --standard ntsc|pal   video standard\n"
      "  --size WxH            picture size asked for (the camera may send another: the\n"
      "                        summary shows what came)\n"
      "  --period MS           milliseconds between pictures (0: the camera's own rate)\n"
      "  --quality Q           0..100\n"
      "  --streams N           streams of the camera at once, 1..16 (default 1)\n"
      "  --seconds S           how long to stream (default 10; 0: until Ctrl-C). A run\n"
      "                        that has no picture when S ends waits on for the first\n"
      "                        one or for the verdict, due 10 s after the stream plays;\n"
      "                        a run ends as soon as the cause of a failure is certain\n"
      "  --timeout MS          the driver's network time-out and that of the host's own\n"
      "                        requests, 100..60000 (default 5000)\n"
      "  --output DIR          write the pictures into DIR (made if missing): one .jpg file\n"
      "                        per Motion JPEG picture, one .m4v file per MPEG-4 stream,\n"
      "                        and the contact sheet contact-sheet.jpg\n"
      "%s"
      "  --snapshot FILE       wait for the first whole picture, write it to FILE and end:\n"
      "                        a JPEG file, or an MPEG-4 key picture\n"
      "  --contact-sheet FILE  where the contact sheet goes (Motion JPEG): one JPEG with a\n"
      "                        grid of 160x120 pictures taken at even intervals of the\n"
      "                        run, each labelled with its stream, its number in the\n"
      "                        stream and its time; one stream: 12 pictures in 4 columns,\n"
      "                        several: a row of 6 per stream\n"
      "  --no-query            skip the capability query\n"
      "  --quiet               no steps and no progress lines, only the summary\n"
      "  --verbose             also the driver's trace messages (level 5: its HTTP and RTSP\n"
      "                        requests and answers, its sessions and RTP figures)\n"
      "  --json                the capability report, the stream settings, the summary and\n"
      "                        the diagnosis as one JSON object on standard output (its\n"
      "                        schema: report.schema.json beside this program's documents)\n"
      "  --watch-inputs        no stream: start the camera's digital I/O for --seconds and\n"
      "                        print each input's first reading, each change and each I/O\n"
      "                        error with a time stamp\n"
      "  --set-output N=on|off|S\n"
      "                        switch output N (from 0) once the stream or the watch\n"
      "                        starts: on is state 2, off state 1, or the state S itself;\n"
      "                        may be given more than once. With a stream, the input\n"
      "                        changes are printed too\n"
      "  --inputs N, --outputs N\n"
      "                        the camera's digital inputs and outputs as the host tells\n"
      "                        the driver (default: what the capability query describes,\n"
      "                        0 with --no-query)\n"
      "  -V, --version         the version of this program\n"
      "  -h, --help            this text\n"
      "Options take their value as the next argument or after '=' (--seconds=5).\n"
      "\n"
      "What each mode changes at the camera:\n"
      "  the capability query, --watch-inputs   nothing (they only read)\n"
      "  a stream, --snapshot, --record         nothing with the camera's own stream\n"
      "                        settings; each one named (--format, --standard, --size,\n"
      "                        --period, --quality) is sent to the camera, which then\n"
      "                        streams it, also to a recorder on the same camera, until\n"
      "                        someone sets it again\n"
      "  --set-output          the relay named\n"
      "  PTZ steps             the head's position, and the camera's preset slots\n"
      "\n"
      "%s"
      "\n"
      "Progress line (once a second on a terminal, else every 5 s) and summary:\n"
      "  pictures    whole pictures the driver delivered, all streams together\n"
      "  N/s         pictures per second over the last interval (summary: since the\n"
      "              first picture of each stream); \"asked\" is the rate --period asks\n"
      "              for, \"camera's\" the camera's own rate when the host keeps it\n"
      "  kbit/s      picture data per second, as delivered\n"
      "  short       pictures fewer than that rate gives since each stream's first\n"
      "              picture: the camera sent fewer or some were lost on the way; pictures\n"
      "              the camera never sent cannot be told from lost ones here\n"
      "  refused     frames the host's pool of 256 could not lend: pictures this host\n"
      "              dropped itself (its writing fell behind)\n"
      "  no-picture  the driver's alerts that no whole picture came in time (the one\n"
      "              each stream start gives before its first picture is not counted)\n"
      "The summary has a row per stream: its pictures, their rate and the rate asked,\n"
      "the size asked and the size received, the no-picture alerts, and the RTP sequence\n"
      "gaps and session reopens that the driver's trace tells (\"-\" without it).\n"
      "\n"
      "%s",
      program, projectinfo::kLibraryFileName, projectinfo::kDefaultCameraAddress, kRecordUsage,
      PtzUsage(), ExitCodeUsage());
}

bool ReadSize(const char* text, uint16_t& width, uint16_t& height) {
  // Splits at the first x: "704x480" gives "704" and "480". The left part is copied into a string
  // of its own, because ReadNumber takes text that ends with a null and not a length.
  const char* x = std::strchr(text, 'x');
  if (x == nullptr) return false;
  unsigned long w = 0;
  unsigned long h = 0;
  // Both numbers are read into locals first, so a bad height leaves the caller's width and height
  // as they were. The upper bound of 65535 makes the casts to 16 bits lossless, and the lower
  // bound of 1 keeps out an empty picture.
  if (!tools::ReadNumber(std::string(text, x).c_str(), 1, 65535, w) ||
      !tools::ReadNumber(x + 1, 1, 65535, h)) {
    return false;
  }
  width = static_cast<uint16_t>(w);
  height = static_cast<uint16_t>(h);
  return true;
}

// "N=on", "N=off" or "N=S".
bool ReadOutputRequest(const std::string& text, OutputRequest& request) {
  // Splits at the first equals sign: "3=on" gives index 3 and state 2, "0=7" gives index 0 and
  // state 7. Text without the sign is refused.
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  unsigned long index = 0;
  if (!tools::ReadNumber(text.substr(0, equals).c_str(), 0, 1023, index)) return false;
  // The index is stored before the state is checked, so after a false return the request may be
  // half filled and must not be used.
  request.index = static_cast<uint32_t>(index);
  const std::string state = text.substr(equals + 1);
  unsigned long number = 0;
  if (state == "on") {
    request.state = 2;
  } else if (state == "off") {
    request.state = 1;
  } else if (tools::ReadNumber(state.c_str(), 0, 0x7FFFFFFF, number)) {
    request.state = static_cast<int32_t>(number);
  } else {
    return false;
  }
  return true;
}

bool IsDottedAddress(const std::string& text) {
  uint32_t address = 0;
  // Only the verdict counts here; the parsed address is dropped, and the options keep the text.
  return platform::ParseIpv4Address(text.c_str(), address);
}

// One option that takes a path, a name or a choice.
std::string TakeText(int code, const std::string& name, const std::string& text,
                     HostOptions& options) {
  // For options whose one rule is that the value is not empty, as in "--output=" with nothing
  // after the sign. The cases below store the text first and check it afterwards, so on a problem
  // the options already hold the refused value.
  const auto needed = [&](const char* what) {
    return text.empty() ? tools::ValueProblem(name, text, what) : std::string();
  };
  switch (code) {
    case kLibrary:
      options.library = text;
      return needed("the path of the driver library");
    case kAddress:
      options.address = text;
      // The text has to parse as an address, because a host name is not resolved here: "camera1"
      // ends in the problem text.
      return IsDottedAddress(text) ? std::string()
                                   : tools::ValueProblem(name, text,
                                                         "the camera's dotted IPv4 address, such "
                                                         "as 192.168.1.90: the driver takes no "
                                                         "host names");
    // The one text option here without a check: an empty user name is accepted too.
    case kUser:
      options.user = text;
      return std::string();
    // The file is read while the options are being parsed, so a file that cannot be read is
    // reported as a problem of the command line, before anything else starts. Only its path comes
    // from the arguments, which keeps the password itself off the command line.
    case kPasswordFile: {
      options.passwordFile = text;
      std::string problem;
      tools::ReadFirstLine(text, "password file", options.password, problem);
      return problem;
    }
    case kFormat:
      // formatGiven marks the format as named by the user, apart from the value itself, since a
      // named setting is sent to the camera and one left out is the camera's current one. The
      // other ...Given flags for stream settings work the same way.
      options.formatGiven = true;
      // Any text but "mpeg4" stores 1 for the moment; the next statement then refuses what is
      // neither of the two words.
      options.videoFormat = text == "mpeg4" ? 2 : 1;
      return text == "mjpeg" || text == "mpeg4" ? std::string()
                                                : tools::ValueProblem(name, text, "mjpeg or mpeg4");
    case kStandard:
      options.standardGiven = true;
      options.ntsc = text != "pal";
      return text == "ntsc" || text == "pal" ? std::string()
                                             : tools::ValueProblem(name, text, "ntsc or pal");
    case kSize:
      options.sizeGiven = true;
      // A refused size leaves width and height alone, though sizeGiven is already set.
      return ReadSize(text.c_str(), options.width, options.height)
                 ? std::string()
                 : tools::ValueProblem(name, text, "WIDTHxHEIGHT, each 1 to 65535");
    case kOutput:
      options.output = text;
      return needed("a folder");
    case kSnapshot:
      options.snapshot = text;
      return needed("a file name");
    case kContactSheet:
      options.contactSheet = text;
      return needed("a file name");
    // The option stays in the table in both builds, so that a build without libavformat answers
    // with the reason and not with an unknown option.
    case kRecord:
#if defined(NEWORISTRA_HOST_RECORDING)
      options.record = text;
      return needed("a file name");
#else
      return "--record needs libavformat, which this build does not have";
#endif
    case kSetOutput: {
      // Each --set-output adds an entry, so "--set-output 0=on --set-output 1=off" gives two
      // requests in that order. Options that hold a single value are overwritten instead, and the
      // last one given counts.
      OutputRequest request;
      options.outputRequests.push_back(request);
      return ReadOutputRequest(text, options.outputRequests.back())
                 ? std::string()
                 : tools::ValueProblem(name, text, "N=on, N=off or N=STATE, N from 0 to 1023");
    }
    default:
      return "unknown option " + name;
  }
}

// One option that takes a number.
std::string TakeNumber(int code, const std::string& name, const char* value, HostOptions& options) {
  // One row per numeric option, both ends included. A code found here is a number; a code not
  // found is left to TakeText.
  struct Range {
    int code;
    unsigned long minimum;
    unsigned long maximum;
  };
  // Each maximum fits the field that the switch below casts to: 65535 for the 16-bit port, period
  // and quality fields, and 86400 * 365 = 31536000 seconds, one year, for the 32-bit run time.
  // Widening a range means checking that cast as well.
  static constexpr Range kRanges[] = {
      {kPort, 1, 65535},  {kGroup, 1, 2},    {kPeriod, 0, 65535},
      {kQuality, 0, 100}, {kStreams, 1, 16}, {kSeconds, 0, 86400 * 365},
      {kInputs, 0, 64},   {kOutputs, 0, 64}, {kTimeout, 100, 60000},
  };
  for (const Range& range : kRanges) {
    if (range.code != code) continue;
    unsigned long number = 0;
    // A number out of range changes nothing in the options: "--streams 17" returns the problem
    // text with the limits 1 and 16.
    if (!tools::ReadNumber(value, range.minimum, range.maximum, number)) {
      return tools::RangeProblem(name, value, range.minimum, range.maximum);
    }
    switch (code) {
      case kPort:
        options.port = static_cast<uint16_t>(number);
        break;
      case kGroup:
        options.group = static_cast<uint32_t>(number);
        options.groupGiven = true;
        break;
      case kPeriod:
        options.periodGiven = true;
        options.framePeriodMs = static_cast<uint16_t>(number);
        break;
      case kQuality:
        options.qualityGiven = true;
        options.quality = static_cast<uint16_t>(number);
        break;
      case kStreams:
        options.streams = static_cast<uint32_t>(number);
        break;
      case kSeconds:
        options.seconds = static_cast<uint32_t>(number);
        break;
      case kInputs:
        options.inputs = static_cast<int>(number);
        break;
      case kOutputs:
        options.outputs = static_cast<int>(number);
        break;
      // Stands for kTimeout, the only row without a case of its own. A new row in kRanges needs
      // its own case, or its number would land in timeoutMs.
      default:
        options.timeoutMs = static_cast<uint32_t>(number);
        break;
    }
    return std::string();
  }
  // No row matched, so the value is text. TakeText builds a std::string from it, so value must not
  // be null here.
  return TakeText(code, name, value, options);
}

// A flag, a PTZ step or an option with a value; an empty text when good.
std::string TakeOption(int code, const std::string& name, const char* value, HostOptions& options) {
  // Options without a value have to be caught in this switch: further down, value is read as text
  // or as a number.
  switch (code) {
    case kNoQuery:
      options.query = false;
      return std::string();
    case kQuiet:
      options.quiet = true;
      return std::string();
    case kVerbose:
      options.verbose = true;
      return std::string();
    case kJson:
      options.json = true;
      return std::string();
    case kWatchInputs:
      options.watchInputs = true;
      return std::string();
    case kPresetList:
      // PTZ flags and PTZ options with a value fill the same options.ptz, and ParseHostOptions
      // later asks it whether PTZ steps were given at all.
      ParsePtzFlag("--preset-list", options.ptz);
      return std::string();
    case kPtz:
    case kFor:
    case kPresetAdd:
    case kPresetGoto:
    case kPresetRemove: {
      // ParsePtzOption gets the option's name and not its code, so one call serves all five
      // options. Its verdict comes back through the problem text.
      std::string problem;
      ParsePtzOption(name, value, options.ptz, problem);
      return problem;
    }
    default:
      return TakeNumber(code, name, value, options);
  }
}

}  // namespace

std::string HostOptions::ContactSheetPath() const {
  // A path given with --contact-sheet wins over the folder. With only "--output shots" the result
  // is "shots/contact-sheet.jpg"; with neither option it is empty. It is worked out on each call,
  // so the order of the two options on the command line does not matter.
  if (!contactSheet.empty()) return contactSheet;
  return output.empty() ? std::string() : output + "/contact-sheet.jpg";
}

// Returns Run when the options are good and the host should go on, Help when the reading is done
// with nothing left to run, and Error after a problem. On Error the options may be partly filled.
HostParse ParseHostOptions(int argc, char** argv, HostOptions& options) {
  // Set before the reading, so that --address replaces it.
  options.address = projectinfo::kDefaultCameraAddress;
  // Each row has the form of getopt_long's option struct: name, whether a value follows, a null
  // flag pointer and the code. With a null flag getopt_long returns the code itself. The lambda
  // holds options by reference, which is sound because ReadOptions takes options.address and the
  // rest within this call.
  const tools::ReadOutcome outcome =
      tools::ReadOptions(argc, argv,
                         {{"library", required_argument, nullptr, kLibrary},
                          {"address", required_argument, nullptr, kAddress},
                          {"port", required_argument, nullptr, kPort},
                          {"user", required_argument, nullptr, kUser},
                          {"password-file", required_argument, nullptr, kPasswordFile},
                          {"group", required_argument, nullptr, kGroup},
                          {"format", required_argument, nullptr, kFormat},
                          {"standard", required_argument, nullptr, kStandard},
                          {"size", required_argument, nullptr, kSize},
                          {"period", required_argument, nullptr, kPeriod},
                          {"quality", required_argument, nullptr, kQuality},
                          {"streams", required_argument, nullptr, kStreams},
                          {"seconds", required_argument, nullptr, kSeconds},
                          {"timeout", required_argument, nullptr, kTimeout},
                          {"output", required_argument, nullptr, kOutput},
                          {"snapshot", required_argument, nullptr, kSnapshot},
                          {"contact-sheet", required_argument, nullptr, kContactSheet},
                          {"record", required_argument, nullptr, kRecord},
                          {"no-query", no_argument, nullptr, kNoQuery},
                          {"quiet", no_argument, nullptr, kQuiet},
                          {"verbose", no_argument, nullptr, kVerbose},
                          {"json", no_argument, nullptr, kJson},
                          {"watch-inputs", no_argument, nullptr, kWatchInputs},
                          {"set-output", required_argument, nullptr, kSetOutput},
                          {"inputs", required_argument, nullptr, kInputs},
                          {"outputs", required_argument, nullptr, kOutputs},
                          {"ptz", required_argument, nullptr, kPtz},
                          {"for", required_argument, nullptr, kFor},
                          {"preset-add", required_argument, nullptr, kPresetAdd},
                          {"preset-goto", required_argument, nullptr, kPresetGoto},
                          {"preset-remove", required_argument, nullptr, kPresetRemove},
                          {"preset-list", no_argument, nullptr, kPresetList}},
                         PrintUsage,
                         std::string("neworistra-host ") + projectinfo::kVersion + " (loads " +
                             projectinfo::kLibraryFileName + ")",
                         [&options](int code, const std::string& name, const char* value) {
                           return TakeOption(code, name, value, options);
                         });
  // Only Run goes on to the checks below. Done, which needs no run, becomes Help, and whatever
  // remains becomes Error.
  if (outcome != tools::ReadOutcome::Run) {
    return outcome == tools::ReadOutcome::Done ? HostParse::Help : HostParse::Error;
  }
  // These checks wait until here because either option may come first: "--json --watch-inputs" and
  // "--watch-inputs --json" are refused alike. Watching inputs and PTZ steps run without a stream,
  // so there would be no stream summary to report.
  if (options.json && (options.watchInputs || !options.ptz.empty())) {
    tools::PrintProblem(argv[0],
                        "--json reports a query and a stream: not with --watch-inputs "
                        "or PTZ steps");
    return HostParse::Error;
  }
  // options.record is filled only in a build with recording; elsewhere TakeText has already
  // refused --record, and this test finds it empty.
  if (!options.record.empty() && (options.watchInputs || !options.ptz.empty())) {
    tools::PrintProblem(argv[0], "--record records a stream: not with --watch-inputs or PTZ steps");
    return HostParse::Error;
  }
  // The same two modes exclude a snapshot, which waits for a picture that only a stream delivers.
  if (!options.snapshot.empty() && (options.watchInputs || !options.ptz.empty())) {
    tools::PrintProblem(argv[0],
                        "--snapshot takes a picture of a stream: not with --watch-inputs "
                        "or PTZ steps");
    return HostParse::Error;
  }
  return HostParse::Run;
}

// Goes last into the help through PrintUsage. The numbers are typed by hand and not taken from
// ExitCode, so a new or changed code has to be entered in both places. The text is a literal: it
// lives as long as the program, and the caller must not free it.
const char* ExitCodeUsage() {
  return "Exit status:\n"
         "   0  pictures arrived (--snapshot: written; --watch-inputs: the digital I/O ran;\n"
         "      PTZ mode: every step gave 1)\n"
         "   1  the library, the driver, the query, digital I/O, PTZ control or a file failed\n"
         "   2  no picture arrived, and the diagnosis found no cause (or the run was\n"
         "      interrupted before a verdict was due)\n"
         "   3  pictures could not be written\n"
         "   4  a PTZ step gave another code than 1\n"
         "  10  nothing listens on the camera's HTTP port (connection refused)\n"
         "  11  no answer in time, or no route to the camera\n"
         "  12  HTTP 401: the camera refused the user or the password\n"
         "  13  HTTP 404: not a camera of these groups, or the wrong --group\n"
         "  14  the camera's port answers, but not with a camera's page\n"
         "  15  RTSP: nothing listens on port 554 (connection refused)\n"
         "  16  RTSP: port 554 takes the connection but does not answer\n"
         "  17  HTTP and RTSP answer, but no RTP picture arrives (a firewall on the UDP\n"
         "      ports 3556 and up?)\n"
         "  18  RTP datagrams arrive, but from another address than the camera's\n"
         "  19  RTP datagrams arrive from the camera, but they never make a whole picture\n"
         "  20  the camera does not tell its current stream settings: name them\n"
         "  64  bad options\n"
         "A camera whose pictures stop during a run ends it with the exit status of\n"
         "the cause found then.\n";
}
