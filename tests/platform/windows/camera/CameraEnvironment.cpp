/*
 * Reads what the test script passed in environment variables, anew at each call, and talks to the
 * simulator through two paths named there: command lines are written to one, and its output is
 * read back from the other. Present should be asked first, because the other readers give an empty
 * text for an unset variable. Command finds out through Log whether the simulator has acted.
 */
#include "tests/platform/windows/camera/CameraEnvironment.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/Eventually.h"

namespace wine_camera {

namespace {

// An unset variable reads as empty, like one set to nothing; a std::string must not be built from
// getenv's null.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

bool Present(std::string& reason) {
  for (const char* name : {"NEWORISTRA_CAMERA_ADDRESS", "NEWORISTRA_CAMERA_PASSWORD",
                           "NEWORISTRA_CAMERA_LOG", "NEWORISTRA_CAMERA_CONTROL"}) {
    if (Variable(name).empty()) {
      reason = std::string(name) + " is not set: run this program with tests/run-wine.sh --camera";
      return false;
    }
  }
  return true;
}

std::string Address() { return Variable("NEWORISTRA_CAMERA_ADDRESS"); }
std::string User() { return Variable("NEWORISTRA_CAMERA_USER"); }
std::string Password() { return Variable("NEWORISTRA_CAMERA_PASSWORD"); }
std::string QuietAddress() { return Variable("NEWORISTRA_QUIET_ADDRESS"); }

std::string Log() {
  std::ifstream in(Variable("NEWORISTRA_CAMERA_LOG"), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Command(const std::string& line, const std::string& confirmation) {
  // Taken before the line is sent: only output past this length counts, so the same confirmation
  // from an earlier command does not match.
  const std::size_t before = Log().size();
  {
    // The block ends the stream's life before the wait begins, which flushes the line out to the
    // simulator.
    std::ofstream control(Variable("NEWORISTRA_CAMERA_CONTROL"), std::ios::binary);
    if (!control) {
      return false;
    }
    control << line << '\n';
  }
  // The whole log is read at each look: not too often.
  return testsupport::Eventually(
      [&] {
        const std::string log = Log();
        return log.size() > before && log.find(confirmation, before) != std::string::npos;
      },
      std::chrono::seconds(5), std::chrono::milliseconds(20));
}

}  // namespace wine_camera
