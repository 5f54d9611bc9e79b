#include "tests/platform/windows/camera/CameraEnvironment.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace wine_camera {

namespace {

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
  const std::size_t before = Log().size();
  {
    std::ofstream control(Variable("NEWORISTRA_CAMERA_CONTROL"), std::ios::binary);
    if (!control) {
      return false;
    }
    control << line << '\n';
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    const std::string log = Log();
    if (log.size() > before && log.find(confirmation, before) != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace wine_camera
