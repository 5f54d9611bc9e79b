// Simulated cameras in a child process of their own, so that what they cost
// (encoding, sending, the kernel's loopback delivery that runs on the
// sender's side) never shows in the CPU time of the process that receives
// their streams. The child is forked while the calling process still has a
// single thread (fork copies only the calling thread), and then takes
// commands over a socket pair: start cameras, silence them, report counts.
// It ends when the parent closes its end or dies.
//
// Besides the cameras' own sessions, the child can replay a recorded RTP
// stream (simulator/DatagramReplay.h) from a camera's address to any port:
// to the client of a camera's session, or to another receiver, so that
// different receivers get the very same datagrams at the very same pace.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/DatagramReplay.h"

namespace bench {

struct CameraProcessCounts {
  uint64_t picturesSent = 0;     // by all cameras since they started
  size_t playingSessions = 0;    // sessions sending now, all cameras together
  uint64_t cpuMicroseconds = 0;  // user + system time of the camera process
};

class SimulatedCameraProcess {
public:
  SimulatedCameraProcess() = default;
  // Ends the child (its cameras stop first) and reaps it.
  ~SimulatedCameraProcess();
  SimulatedCameraProcess(const SimulatedCameraProcess&) = delete;
  SimulatedCameraProcess& operator=(const SimulatedCameraProcess&) = delete;

  // Forks the child. Call it before this process starts any thread.
  // `cpuList` ("2-14", "0,2,4-6") binds the child to those CPUs; empty keeps
  // the CPUs this process may run on.
  bool Start(const std::string& cpuList, std::string& error);
  bool IsRunning() const { return pid_ > 0; }

  // Stops the cameras that run and starts one camera of `group` per address,
  // with RTSP on port 554 and HTTP on a free port (returned in `httpPorts`,
  // in the order of the addresses). Addresses and password must hold no
  // white space.
  bool StartCameras(const std::vector<std::string>& addresses, unsigned group,
                    const std::string& password, std::vector<uint16_t>& httpPorts,
                    std::string& error);
  bool StopCameras(std::string& error);
  // While silent, the sessions keep their pace but send nothing.
  bool SetSilent(bool silent, std::string& error);
  bool ReadCounts(CameraProcessCounts& counts, std::string& error);

  // Loads the recording to replay from a datagram file (RtpDatagramList.h);
  // `pictures`: how many it holds.
  bool LoadRecording(const std::string& path, size_t& pictures, std::string& error);
  // Where the playing session of camera `camera` (in the order of
  // StartCameras) sends its RTP datagrams; false while none plays.
  bool SessionTarget(size_t camera, std::string& address, uint16_t& port, std::string& error);
  // Replays the recording from the address of camera `camera` to `address`
  // and `port`, as `plan` says; answers once the last picture left.
  bool Replay(size_t camera, const std::string& address, uint16_t port,
              const simulator::ReplayPlan& plan, simulator::ReplayResult& result,
              std::string& error);

private:
  bool Exchange(const std::string& command, std::string& answer, std::string& error, int timeoutMs);
  void End();

  pid_t pid_ = -1;
  int socket_ = -1;
  std::string received_;
};

}  // namespace bench
