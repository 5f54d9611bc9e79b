/*
 * Runs a simulated camera and a driver against each other for the I/O tests. The constructor gives
 * both sides the same port counts, Open starts the camera before the driver, and Start registers
 * the callback before the I/O object runs. The request targets built here serve both to warm the
 * camera up and to count polls in its log.
 */
#include "tests/io/IoCamera.h"

#include <vector>

#include "http/HttpRequest.h"
#include "http/Utils.h"
#include "tests/support/Eventually.h"
#include "tests/support/LibraryThreads.h"

namespace iotest {

simulator::SimulatedCameraOptions CameraOptions(unsigned group) {
  simulator::SimulatedCameraOptions options;
  options.description.group = group;
  return options;
}

IoCamera::IoCamera(unsigned groupNumber, uint32_t inputs, uint32_t outputs)
    : group(groupNumber),
      camera(CameraOptions(groupNumber)),
      host(camera, camera.Http().GetDescription().password, 1) {
  camera.DigitalIo().SetPortCounts(inputs, outputs);
  host.settings.inputCount = inputs;
  host.settings.outputCount = outputs;
  host.settings.parameters[1] = kNetworkTimeoutMs;
}

// The driver closes first, while the camera can still answer its requests.
IoCamera::~IoCamera() {
  host.Close();
  camera.Stop();
}

bool IoCamera::Open() {
  if (!camera.Start()) {
    return false;
  }
  host.settings.port = camera.HttpPort();  // known once the camera serves
  WarmUpCamera();
  if (!host.Open()) {
    return false;
  }
  io_ = host.Driver().GetIOApi();
  return io_ != nullptr;
}

void IoCamera::WarmUpCamera() {
  // Counted before the request, so a return to this number means the connection's thread is gone.
  const std::size_t threads = testsupport::ThreadCount();
  {
    Web::HttpRequest request(host.settings.address.c_str(), host.settings.port,
                             host.settings.userName.c_str(), host.settings.password.c_str(), 5000,
                             16, 0);
    std::vector<char> body;
    korvel::Utils::SendRequest(request, ReadTarget().c_str(), body, nullptr, true, 0, 8096);
  }
  // Its connection's thread on the camera has ended once the count is back.
  testsupport::WaitForThreadCount(threads, 5000);
  // The warm-up used the read page, which ReadCount would otherwise count as a poll.
  camera.Http().ClearRequests();
}

// Needs a successful Open, since io_ is null before it.
bool IoCamera::Start() { return io_->SetCallback(&callback) && io_->Start(); }

// For output 2 and value 1, group 1 gives "/gpio.cgi?action=apply&relayid=2&value=1" and any other
// group "/SetGPIO.cgi?Out2STA=1".
std::string IoCamera::WriteTarget(unsigned number, int value) const {
  if (group == 1) {
    return "/gpio.cgi?action=apply&relayid=" + std::to_string(number) +
           "&value=" + std::to_string(value);
  }
  return "/SetGPIO.cgi?Out" + std::to_string(number) + "STA=" + std::to_string(value);
}

std::string IoCamera::ReadTarget() const {
  return group == 1 ? "/gpio.cgi?action=retrieve" : "/GetGPIO.cgi";
}

// The target is relative: with 3 polls logged and a count of 2 it waits for 5, and gives false
// after kEventWait.
bool IoCamera::WaitForMorePolls(std::size_t count) {
  const std::size_t target = ReadCount() + count;
  return testsupport::Eventually([&] { return ReadCount() >= target; }, kEventWait);
}

bool IoCamera::CloseLeavesNoThread() {
  host.Close();
  io_ = nullptr;
  // A thread that was joined may still be listed for a moment, until the
  // system has reaped it.
  return testsupport::Eventually([] { return testsupport::LibraryThreadsAlive().empty(); },
                                 std::chrono::milliseconds(2000));
}

}  // namespace iotest
