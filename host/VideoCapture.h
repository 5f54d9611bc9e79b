// The video capture object that the driver hands to the host.
#pragma once

#include <cstdint>

#include "InterfaceLayout.h"
#include "StreamSettings.h"

namespace korvel {
namespace ipcapture {

// Streams by index (below kMaxStreams). A started stream configures the
// camera, opens RTSP and delivers pictures on threads of its own until it
// is stopped; it retries and reopens by itself.
class IIPVideoCapture {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPVideoCapture)                             // slot 0
  virtual uint32_t GetDeviceNumber() = 0;                                 // slot 1
  // slot 2: false for an index of kMaxStreams or more, or a stream that
  // runs already; the callback must outlive the stream
  virtual bool StartStream(uint32_t index, IIPStreamCallback* callback,
                           IIPStreamSettings* settings) = 0;
  // slot 3: stops the stream and waits for its threads; false when the
  // index has none
  virtual bool StopStream(uint32_t index) = 0;
  virtual bool ChangeResolution(uint32_t index, IIPResolution* resolution,
                                uint32_t framePeriod) = 0;                // slot 4
  virtual int32_t Reserved5() = 0;                                        // slot 5: 0
  virtual bool GetStreamStatus(uint32_t index, int32_t* status, int32_t* second,
                               bool* flag, bool flagWanted) = 0;          // slot 6
  virtual bool Reserved7(uint32_t a, uint32_t b, uint32_t c) = 0;         // slot 7: false
  virtual bool Reserved8(uint32_t a, uint32_t b, uint32_t c) = 0;         // slot 8: false
};

class IIPVideoCaptureEx : public IIPVideoCapture {
public:
  NEWORISTRA_INTERFACE_INHERITS_SLOT0(IIPVideoCaptureEx)
  virtual bool Reserved9(uint32_t a) = 0;                                 // slot 9: false
  virtual bool Reserved10(uint32_t a) = 0;                                // slot 10: false
};

// Number of stream indexes a video capture object serves (0..15).
constexpr uint32_t kMaxStreams = 16;

}  // namespace ipcapture
}  // namespace korvel
