// What the tests of the two programs share: the programs of this build,
// running one to its end, the simulator program as a camera, and the checks
// that a written picture decodes without a warning.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "simulator/ChildProcess.h"
#include "simulator/JpegCodec.h"

namespace toolstest {

extern const std::string kSimulator;
extern const std::string kHost;
extern const std::string kLibrary;
extern const std::string kDemoScript;
extern const std::string kBuildFolder;
extern const std::string kSourceFolder;

// Whether this build has no sanitizer: the end-to-end runs of the demo
// script and the examples of the README and docs/ take many seconds and run
// there only.
bool PlainBuild();

struct Outcome {
  int exitCode = -1;
  std::string output;  // standard output and error
};

// Starts a program and waits for its end.
Outcome RunToEnd(const std::vector<std::string>& arguments, std::chrono::milliseconds limit);

// A password of letters and digits, new each time.
std::string RandomPassword();

// The simulator program serving on `address`.
class SimulatorProgram {
public:
  // Starts it with `password` and the further arguments, and waits for its
  // "ready" line. False with `error` set.
  bool Start(const std::string& address, const std::string& passwordFile,
             const std::vector<std::string>& more, std::string& error);
  // SIGTERM, and its end; false when it did not end cleanly.
  bool Stop(std::string& error);
  const std::string& Output() const { return process_.Output(); }
  simulator::ChildProcess& Process() { return process_; }

private:
  simulator::ChildProcess process_;
};

// Files of the folder whose names end with `suffix`, sorted.
std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& suffix);

// libjpeg decodes the file without an error and without a warning (such as
// "Premature end of JPEG file"); `problem` says what went wrong.
bool JpegDecodesCleanly(const std::string& path, simulator::DecodedJpeg& image,
                        std::string& problem);
// FFmpeg decodes the whole MPEG-4 file and says nothing at its error level;
// `frames` is what ffprobe counts.
bool Mpeg4DecodesCleanly(const std::string& path, unsigned& frames, std::string& problem);

}  // namespace toolstest

// Skips a heavy end-to-end test outside the plain build.
#define SKIP_UNLESS_PLAIN_BUILD()                                       \
  do {                                                                  \
    if (!::toolstest::PlainBuild()) {                                   \
      GTEST_SKIP() << "a long end-to-end run: the plain build runs it"; \
    }                                                                   \
  } while (0)
