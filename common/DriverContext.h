// IDriverContext: the driver as the objects it creates see it. Channels,
// readers and the I/O and PTZ objects keep a pointer to it, read the camera
// settings through it and report through its debug path. The driver copies
// the host's settings in Open before any of these objects runs a thread and
// changes them only in the next Open, after those objects are gone; so every
// accessor may be called from any thread in between.
#pragma once

#include <cstdint>
#include <string>

#include "common/StreamLimits.h"
#include "host/Frames.h"

class IDebugMessage;

namespace korvel {

class CTrace;

class IDriverContext {
public:
  virtual ~IDriverContext() = default;

  // The camera and how it is reached.
  virtual const std::string& GetAddress() const = 0;
  virtual uint16_t GetPort() const = 0;
  virtual const std::string& GetUserName() const = 0;
  virtual const std::string& GetPassword() const = 0;
  // HTTP time-out of every camera request, in milliseconds.
  virtual uint32_t GetNetworkTimeout() const = 0;

  // What the host configured for it.
  virtual bool IsNtsc() const = 0;
  virtual uint32_t GetVideoFormat() const = 0;
  virtual const StreamLimits& GetStreamLimits() const = 0;
  virtual uint32_t GetInputCount() const = 0;
  virtual uint32_t GetOutputCount() const = 0;
  virtual uint32_t GetCameraGroup() const = 0;
  virtual std::string GetMacAddress() const = 0;
  virtual const std::string& GetDeviceModel() const = 0;
  virtual uint32_t GetDeviceNumber() const = 0;
  virtual ipcapture::IIPFrameSink* GetFrameSink() const = 0;
  // The folder the preset file lies in, with a trailing separator; empty:
  // the executable's.
  virtual const std::string& GetPresetFolder() const = 0;

  // Where every object of this driver reports (the driver's IDebugMessage).
  virtual IDebugMessage& DebugPath() = 0;
  // Where its most detailed messages go (CTrace, through the debug path).
  virtual CTrace& TracePath() = 0;
};

}  // namespace korvel
