// The driver object: the root of everything the library does for one camera.
#pragma once

#include <cstdint>

#include "CaptureSettings.h"
#include "DebugInfo.h"
#include "DigitalIO.h"
#include "Frames.h"
#include "InterfaceLayout.h"
#include "Ptz.h"
#include "VideoCapture.h"

namespace korvel {
namespace ipcapture {

// One driver per camera, made by CreateIPCapture and deleted by
// DeleteIPCapture. Open once; slots 3 to 9 then hand out the objects Open
// made (the same ones each time, null when there is none), which live until
// Close (a PTZ control handed out lives until the host deletes it, Ptz.h).
// Open and Close are called one at a time; the other slots from any thread.
//   Open   copies every setting (the objects need not outlive it) and
//          starts no thread; false when the camera group parameter is
//          absent or not 1 or 2, or the video standard parameter is absent
//          (CaptureSettings.h). Nothing is sent to the camera.
//   Close  stops every thread the driver started (streams, digital I/O,
//          PTZ), aborting requests under way, then deletes its objects; it
//          returns within a few seconds whatever the camera does. The
//          destructor closes too.
class IIPCaptureDriver {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPCaptureDriver)  // slot 0
  virtual bool Open(IDebugInfoReceiver* debugReceiver, IIPFrameSink* frameSink,
                    IIPCaptureSettings* settings) = 0;  // slot 1
  virtual void Close() = 0;                             // slot 2
  virtual IIPVideoCapture* GetVideoCapture() = 0;       // slot 3
  virtual ICaptureIOApi* GetIOApi() = 0;                // slot 4
};

class IIPCaptureDriverEx : public IIPCaptureDriver {
public:
  NEWORISTRA_INTERFACE_INHERITS_SLOT0(IIPCaptureDriverEx)
  virtual void* ReservedEx() = 0;              // slot 5: null
  virtual IIPPTZDriverEx* GetPTZDriver() = 0;  // slot 6
};

class IIPCaptureDriverEx2 : public IIPCaptureDriverEx {
public:
  NEWORISTRA_INTERFACE_INHERITS_SLOT0(IIPCaptureDriverEx2)
  virtual void* ReservedEx2() = 0;                     // slot 7: null
  virtual IIPVideoCaptureEx* GetVideoCaptureEx() = 0;  // slot 8
};

class IIPCaptureDriverEx3 : public IIPCaptureDriverEx2 {
public:
  NEWORISTRA_INTERFACE_INHERITS_SLOT0(IIPCaptureDriverEx3)
  virtual IIPPTZDriverEx* GetPTZDriverEx() = 0;  // slot 9
};

}  // namespace ipcapture
}  // namespace korvel
