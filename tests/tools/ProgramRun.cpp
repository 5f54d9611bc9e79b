/*
 * Runs the programs under test as child processes and judges the pictures they write. Failures
 * come back as values with a text, not as test assertions, so the calling test decides what is
 * fatal. RunToEnd serves programs that end by themselves, while SimulatorProgram keeps one running
 * between Start and Stop. The picture checks are stricter than plain decoding: a decoder that
 * succeeds but complains counts as a failure.
 */
#include "tests/tools/ProgramRun.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "simulator/FfmpegPeer.h"
#include "simulator/ProgramSearch.h"

namespace toolstest {

namespace fs = std::filesystem;

const std::string kSimulator = NEWORISTRA_CAMERA_SIM;
const std::string kHost = NEWORISTRA_HOST;
const std::string kLibrary = NEWORISTRA_LIBRARY;
const std::string kDemoScript = NEWORISTRA_DEMO_SCRIPT;
const std::string kBuildFolder = NEWORISTRA_BUILD_FOLDER;
const std::string kSourceFolder = NEWORISTRA_SOURCE_FOLDER;

bool PlainBuild() { return NEWORISTRA_PLAIN_BUILD != 0; }

Outcome RunToEnd(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
  simulator::ChildProcess child;
  std::string error;
  Outcome outcome;
  // A program that does not start or outlasts the limit leaves exitCode at -1, so a test that
  // expects 0 fails and finds the reason in the output.
  if (!child.Start(arguments, error) || !child.Wait(limit, error)) {
    outcome.output = "did not run to its end: " + error + "\n" + child.Output();
    return outcome;
  }
  outcome.exitCode = child.ExitCode();
  outcome.output = child.Output();
  return outcome;
}

std::string RandomPassword() {
  std::random_device random;
  std::string password;
  // The alphabet has exactly 32 characters, 24 letters and 8 digits, leaving out l, o, 0 and 1,
  // which are easily confused. The remainder picks an index from 0 to 31, so the string and the 32
  // must change together.
  for (int i = 0; i < 16; ++i) password += "abcdefghijkmnpqrstuvwxyz23456789"[random() % 32];
  return password;
}

bool SimulatorProgram::Start(const std::string& address, const std::string& passwordFile,
                             const std::vector<std::string>& more, std::string& error) {
  std::vector<std::string> arguments = {kSimulator, "--address", address, "--password-file",
                                        passwordFile};
  arguments.insert(arguments.end(), more.begin(), more.end());
  // The wait begins only if the start succeeded. Once "ready:" has been seen, the caller can
  // connect without a delay of its own.
  return process_.Start(arguments, error) &&
         process_.WaitForOutput("ready:", std::chrono::seconds(30), error);
}

bool SimulatorProgram::Stop(std::string& error) {
  if (!process_.Signal(SIGTERM) || !process_.Wait(std::chrono::seconds(15), error)) {
    return false;
  }
  // Ending within the time is not enough: the simulator has to handle SIGTERM and exit with 0.
  if (process_.ExitCode() != 0) {
    error = "the simulator ended with " + std::to_string(process_.ExitCode());
    return false;
  }
  return true;
}

std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code passed in, a folder that cannot be opened gives an empty list and no
  // exception.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // The size is compared first, since the subtraction would wrap around for a name shorter than
    // the suffix.
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      names.push_back(entry.path().string());
    }
  }
  // A directory is listed in no particular order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

bool JpegDecodesCleanly(const std::string& path, simulator::DecodedJpeg& image,
                        std::string& problem) {
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses keep this from being read as the declaration of a function.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (!simulator::JpegCodec::Decode(bytes, image)) {
    problem = path + ": " + image.error;
    return false;
  }
  // libjpeg can deliver a picture from damaged data and merely warn, so a warning fails the check
  // too. Only the first one is named.
  if (!image.warnings.empty()) {
    problem = path + ": libjpeg warns (message code " + std::to_string(image.warnings.front()) +
              (image.warnings.front() == simulator::JpegCodec::MissingEndOfImageWarning()
                   ? ", the end-of-image marker is missing)"
                   : ")");
    return false;
  }
  return true;
}

bool Mpeg4DecodesCleanly(const std::string& path, unsigned& frames, std::string& problem) {
  simulator::FfmpegPeer ffmpeg;
  // The null output decodes the whole file and throws the pictures away, and at level "error"
  // FFmpeg is silent unless something is wrong. Any output is therefore a failure, even after a
  // successful exit.
  if (!ffmpeg.Run({"-hide_banner", "-nostdin", "-v", "error", "-f", "m4v", "-i", path, "-f", "null",
                   "-"})) {
    problem = "FFmpeg does not decode " + path + ": " + ffmpeg.LastError();
    return false;
  }
  if (!ffmpeg.LastOutput().empty()) {
    problem = "FFmpeg decodes " + path + " with errors: " + ffmpeg.LastOutput();
    return false;
  }
  simulator::ChildProcess probe;
  std::string error;
  const std::string program = simulator::FindProgram("ffprobe");
  // The conditions run in order and stop at the first failure, so nothing is started when ffprobe
  // is not found. `frames` is set only on success.
  if (program.empty() ||
      !probe.Start({program, "-v", "error", "-count_frames", "-select_streams", "v:0",
                    "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1:nk=1", path},
                   error) ||
      !probe.Wait(std::chrono::seconds(60), error) || probe.ExitCode() != 0) {
    problem = "ffprobe does not read " + path + ": " + error + probe.Output();
    return false;
  }
  // The chosen output format prints the bare value without a key or section, so "1" and a newline
  // become 1.
  frames = static_cast<unsigned>(std::strtoul(probe.Output().c_str(), nullptr, 10));
  return true;
}

}  // namespace toolstest
