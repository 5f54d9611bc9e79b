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

// Declares the driver as a chain of abstract interfaces through which video, I/O and PTZ objects
// are reached. Each Ex level derives from the one before and appends its slots, so a pointer to a
// later level also serves where an earlier one is expected. Declaration order fixes the slot
// numbers: a method added after slot 4 here would push ReservedEx from 5 to 6.
class IIPCaptureDriver {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPCaptureDriver)                       // slot 0
  virtual bool Open(IDebugInfoReceiver* debugReceiver, IIPFrameSink* frameSink,
                    IIPCaptureSettings* settings) = 0;               // slot 1
  virtual void Close() = 0;                                          // slot 2
  virtual IIPVideoCapture* GetVideoCapture() = 0;                    // slot 3
  virtual ICaptureIOApi* GetIOApi() = 0;                             // slot 4
};

class IIPCaptureDriverEx : public IIPCaptureDriver {
public:
  // Adds no slot of its own: the base ends at slot 4 and ReservedEx follows at 5.
  NEWORISTRA_INTERFACE_INHERITS_SLOT0(IIPCaptureDriverEx)
  virtual void* ReservedEx() = 0;                                    // slot 5: null
  virtual IIPPTZDriverEx* GetPTZDriver() = 0;                        // slot 6
};

class IIPCaptureDriverEx2 : public IIPCaptureDriverEx {
public:
  NEWORISTRA_INTERFACE_INHERITS_SLOT0(IIPCaptureDriverEx2)
  virtual void* ReservedEx2() = 0;                                   // slot 7: null
  // Has its own slot, so slot 3 keeps its plain IIPVideoCapture return type for users of the base
  // interface.
  virtual IIPVideoCaptureEx* GetVideoCaptureEx() = 0;                // slot 8
};

// GetPTZDriverEx returns the same type as slot 6 but is a separate pure virtual, so a concrete
// driver must define both.
class IIPCaptureDriverEx3 : public IIPCaptureDriverEx2 {
public:
  NEWORISTRA_INTERFACE_INHERITS_SLOT0(IIPCaptureDriverEx3)
  virtual IIPPTZDriverEx* GetPTZDriverEx() = 0;                      // slot 9
};

}  // namespace ipcapture
}  // namespace korvel
