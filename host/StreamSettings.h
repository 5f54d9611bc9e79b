// The host's objects describing one live stream and receiving its events.
#pragma once

#include <cstdint>

#include "Frames.h"

namespace korvel {
namespace ipcapture {

class IIPResolution {
public:
  virtual ~IIPResolution() = default;               // slot 0
  virtual uint16_t GetWidth() = 0;                  // slot 1
  virtual uint16_t GetHeight() = 0;                 // slot 2
};

class IIPRateSettings {
public:
  virtual ~IIPRateSettings() = default;             // slot 0
  virtual uint16_t GetFramePeriod() = 0;            // slot 1: ms between pictures
  virtual void UnusedSlot2() {}                     // slot 2
  virtual uint16_t GetQuality() = 0;                // slot 3: 0..100
};

class IIPPictureFormat {
public:
  virtual ~IIPPictureFormat() = default;            // slot 0
  virtual void UnusedSlot1() {}                     // slot 1
  virtual void UnusedSlot2() {}                     // slot 2
  virtual IIPResolution* GetResolution() = 0;       // slot 3
};

class IIPStreamSettings {
public:
  virtual ~IIPStreamSettings() = default;           // slot 0
  virtual IIPPictureFormat* GetPictureFormat() = 0; // slot 1
  virtual IIPRateSettings* GetRateSettings() = 0;   // slot 2
};

class IIPStreamCallback {
public:
  virtual ~IIPStreamCallback() = default;           // slot 0
  // slot 1: a filled frame, before it is delivered (on a receive thread that
  // serves other streams too: a slow OnFrame delays them)
  virtual bool OnFrame(IIPFrame* frame) = 0;
  virtual void UnusedSlot2() {}                     // slot 2
  // slot 3: no complete picture within the picture time-out (channel thread)
  virtual void OnNoPicture() = 0;
};

}  // namespace ipcapture
}  // namespace korvel
