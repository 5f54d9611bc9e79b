// The video capture object that the driver hands to the host.
#pragma once

#include <cstdint>

#include "InterfaceLayout.h"
#include "StreamSettings.h"

namespace korvel {
namespace ipcapture {

// Streams by index (below kMaxStreams). A started stream configures the
// camera, opens RTSP and delivers pictures on threads of its own until it
// is stopped; it retries and reopens by itself:
//   - it sends its size, frame period and quality to the camera first
//     (again every 3 s until the camera takes them). The camera then streams
//     them to every client, a recorder on the same camera included: a host
//     that only looks asks for the camera's current settings (a frame
//     period of 0 sends no rate, and the camera keeps its own);
//   - 3 s later it opens RTSP on port 554 (RTP and RTCP on the first free
//     UDP port pair from 3556), and takes RTP and RTCP from the camera's
//     address alone;
//   - no datagram for 5 s reopens the session; no whole picture within
//     10 s of a start (5 s once packets flow) is told to OnNoPicture.
// Any host thread may call; StopStream, ChangeResolution and StartStream
// may also be called from the stream's own callbacks (the call returns at
// once and the stopped stream's objects go later, on another thread).
class IIPVideoCapture {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPVideoCapture)  // slot 0
  // slot 1: the device number of the host's device settings, as Open read
  // it (the driver uses it for nothing else than the PTZ channel count)
  virtual uint32_t GetDeviceNumber() = 0;
  // slot 2: false for an index of kMaxStreams or more, or a stream that
  // runs already (also one whose start is still under way); the callback
  // must outlive the stream. The settings are read here and copied.
  virtual bool StartStream(uint32_t index, IIPStreamCallback* callback,
                           IIPStreamSettings* settings) = 0;
  // slot 3: stops the stream and waits for its threads (about a second at
  // the most, whatever the camera does); false when the index has none
  virtual bool StopStream(uint32_t index) = 0;
  // slot 4: stops the stream and starts it again with this size and frame
  // period (ms; 0: the camera's own rate) and the quality it had, so that
  // the camera is configured anew; false when the index has no stream. The
  // resolution is read here and copied.
  virtual bool ChangeResolution(uint32_t index, IIPResolution* resolution,
                                uint32_t framePeriod) = 0;
  virtual int32_t Reserved5() = 0;  // slot 5: 0
  // slot 6: true when the index has a stream (started, playing or
  // retrying); *status is then 0, the only status the driver keeps.
  // *second is always set to 0, and *flag to false when flagWanted. Each
  // pointer may be null.
  virtual bool GetStreamStatus(uint32_t index, int32_t* status, int32_t* second, bool* flag,
                               bool flagWanted) = 0;
  virtual bool Reserved7(uint32_t a, uint32_t b, uint32_t c) = 0;  // slot 7: false
  virtual bool Reserved8(uint32_t a, uint32_t b, uint32_t c) = 0;  // slot 8: false
};

class IIPVideoCaptureEx : public IIPVideoCapture {
public:
  NEWORISTRA_INTERFACE_INHERITS_SLOT0(IIPVideoCaptureEx)
  virtual bool Reserved9(uint32_t a) = 0;   // slot 9: false
  virtual bool Reserved10(uint32_t a) = 0;  // slot 10: false
};

// Number of stream indexes a video capture object serves (0..15).
constexpr uint32_t kMaxStreams = 16;

}  // namespace ipcapture
}  // namespace korvel
