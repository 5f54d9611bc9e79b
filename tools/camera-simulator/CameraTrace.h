// The simulator program's lines about what its camera does: configuration
// requests, RTSP sessions, pictures it cannot send and, with --verbose,
// every HTTP request with the answer's status and every RTSP request line
// of each session. No line shows a credential.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "simulator/SimulatedCamera.h"

class CameraTrace {
public:
  using Say = std::function<void(const std::string&)>;

  CameraTrace(simulator::SimulatedCamera& camera, Say say, bool verbose);

  // A line for an event of the camera (its event listener).
  void SayEvent(const simulator::CameraEvent& event);
  // A line for every HTTP request from now on; call it before the camera
  // starts.
  void TraceRequests();

  static std::string DescribeFormat(const simulator::StreamFormat& format);

private:
  // The camera's quality numbers in its group's words.
  std::string DescribeQuality(const simulator::StreamFormat& format) const;
  // The RTSP request lines of a session not told yet.
  void SayRtspRequests(size_t connection);

  simulator::SimulatedCamera& camera_;
  Say say_;
  const bool verbose_;
  std::mutex mutex_;
  std::map<size_t, size_t> toldRequests_;  // per RTSP connection
};
