// The host's objects describing one live stream and receiving its events.
#pragma once

#include <cstdint>

#include "Frames.h"
#include "InterfaceLayout.h"

namespace korvel {
namespace ipcapture {

class IIPResolution {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPResolution)  // slot 0
  virtual uint16_t GetWidth() = 0;           // slot 1
  virtual uint16_t GetHeight() = 0;          // slot 2
};

class IIPRateSettings {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPRateSettings)  // slot 0
  virtual uint16_t GetFramePeriod() = 0;       // slot 1: ms between pictures,
                                               // 0: the camera's own rate
  virtual void UnusedSlot2() {}                // slot 2
  virtual uint16_t GetQuality() = 0;           // slot 3: 0..100
};

class IIPPictureFormat {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPPictureFormat)  // slot 0
  virtual void UnusedSlot1() {}                 // slot 1
  virtual void UnusedSlot2() {}                 // slot 2
  virtual IIPResolution* GetResolution() = 0;   // slot 3
};

// What a stream asks of the camera; read by StartStream on the host's
// thread (the driver copies the values).
class IIPStreamSettings {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPStreamSettings)      // slot 0
  virtual IIPPictureFormat* GetPictureFormat() = 0;  // slot 1
  virtual IIPRateSettings* GetRateSettings() = 0;    // slot 2
};

// The host's object of one stream; it must outlive the stream
// (StopStream).
class IIPStreamCallback {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPStreamCallback)  // slot 0
  // slot 1: a filled frame, before it is delivered (on a receive thread that
  // serves other streams too: a slow OnFrame delays them). The result: true
  // takes the picture; false tells an MPEG-4 stream to drop its pictures
  // until the next key picture (Motion JPEG ignores it). The frame is
  // delivered either way.
  virtual bool OnFrame(IIPFrame* frame) = 0;
  virtual void UnusedSlot2() {}  // slot 2
  // slot 3: no complete picture within the picture time-out: 10 s after a
  // start, 5 s once packets flow; once at every start, before the first
  // picture (channel thread)
  virtual void OnNoPicture() = 0;
};

}  // namespace ipcapture
}  // namespace korvel
