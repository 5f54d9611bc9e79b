// Pan/tilt/zoom control of a camera.
#pragma once

#include <cstdint>

#include "InterfaceLayout.h"

namespace korvel {

// The host's record of a camera's PTZ abilities: fourteen 32-bit fields.
struct PTZCapabilities {
  uint32_t field[14];
};

// Result codes of the PTZ operations.
constexpr int32_t PTZ_OK = 1;
constexpr int32_t PTZ_ERR_QUEUE = -1;
constexpr int32_t PTZ_ERR_ARGUMENT = -3;
constexpr int32_t PTZ_ERR_FAILED = -18;
constexpr int32_t PTZ_ERR_PRESET = -23;
constexpr int32_t PTZ_ERR_NO_ROOM = -26;

// Control of one PTZ channel.
class IIPPTZApi {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPPTZApi)                                      // slot 0
  virtual int32_t IsPtzSupported() = 0;                                      // slot 1
  virtual int32_t StartMove(uint32_t direction, int32_t speed) = 0;          // slot 2
  virtual int32_t StopMove() = 0;                                            // slot 3
  virtual int32_t Center(int32_t a, int32_t b, int32_t c) = 0;               // slot 4
  virtual int32_t ZoomIn(int32_t speed) = 0;                                 // slot 5
  virtual int32_t ZoomOut(int32_t speed) = 0;                                // slot 6
  virtual int32_t Unzoom(int32_t a) = 0;                                     // slot 7
  virtual int32_t AreaZoom(int32_t a, int32_t b, int32_t c, int32_t d) = 0;  // slot 8
  virtual int32_t FocusNear(int32_t start) = 0;                              // slot 9
  virtual int32_t FocusFar(int32_t start) = 0;                               // slot 10
  virtual int32_t IrisOpen(int32_t start) = 0;                               // slot 11
  virtual int32_t IrisClose(int32_t start) = 0;                              // slot 12
  virtual int32_t GetCapabilities(PTZCapabilities* record) = 0;              // slot 13
  virtual uint32_t GetPrepositionCount() = 0;                                // slot 14
  virtual int32_t GetPrepositionName(uint32_t index, char* buffer, uint32_t size) = 0;  // 15
  virtual int32_t GotoPreposition(uint32_t value, const char* name) = 0;     // slot 16
  virtual int32_t AddPreposition(const char* name) = 0;                      // slot 17
  virtual int32_t RemovePreposition(const char* name) = 0;                   // slot 18
  virtual int32_t GetCurrentPrepositionName(char* buffer, uint32_t size) = 0;// slot 19
};

class IIPPTZApiEx : public IIPPTZApi {
public:
  NEWORISTRA_INTERFACE_INHERITS_SLOT0(IIPPTZApiEx)
  virtual bool QueryFeature(uint32_t value) = 0;                             // slot 20
};

// The driver's PTZ object: one control per channel.
class IIPPTZDriver {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPPTZDriver)                                   // slot 0
  virtual IIPPTZApi* GetPTZApi(uint32_t channel) = 0;                        // slot 1
};

class IIPPTZDriverEx : public IIPPTZDriver {
public:
  NEWORISTRA_INTERFACE_INHERITS_SLOT0(IIPPTZDriverEx)
  // Slot 1 answers with the same object as slot 2.
  IIPPTZApi* GetPTZApi(uint32_t channel) override { return GetPTZApiEx(channel); }
  virtual IIPPTZApiEx* GetPTZApiEx(uint32_t channel) = 0;                    // slot 2
};

}  // namespace korvel
