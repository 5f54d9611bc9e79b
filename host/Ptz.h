// Pan/tilt/zoom control of a camera (group 1 cameras only), sent through
// the camera's serial pass-through in the protocol its serial port speaks
// (Pelco-D, or the short protocol of serial device 1), and the camera's
// named presets.
//
// Namespace: these interfaces stand in korvel, not korvel::ipcapture, as the
// hosts written for this family of drivers declare them; only the names
// differ, the slots are the binary contract.
//
// Movement and lens calls (StartMove, StopMove, ZoomIn, ZoomOut, Focus...,
// Iris...) are queued and return at once: PTZ_OK means queued, not done;
// the camera's refusal reaches the host only as a level 1 debug message.
// A newer waiting move replaces an older one (only the last counts).
// Preset calls are done when they return: they run on the caller's thread,
// after the commands queued before them, and wait for the camera's answer.
//
// Presets are kept by name in a preset file, Pixord_<MAC>.preset (the
// driver's numbered setting kParameterMac names it; without it there is no
// PTZ control), shared by every channel and every driver of that camera. It
// lives in the folder of the host's executable, or in the folder the
// environment variable NEWORISTRA_PRESET_FOLDER names, read at the driver's
// Open (set it for a host installed where it may not write, such as
// /usr/bin, or run from a read-only folder: otherwise every store gives
// PTZ_ERR_FAILED). A folder that cannot be written is named once in a level
// 1 message. A file that cannot be read is kept aside as .bad (.bad.1, ...)
// and a new one begun.
#pragma once

#include <cstdint>

#include "InterfaceLayout.h"

namespace korvel {

// The host's record of a camera's PTZ abilities: fourteen 32-bit fields.
struct PTZCapabilities {
  uint32_t field[14];
};

// Result codes of the PTZ operations.
constexpr int32_t PTZ_OK = 1;             // done; for a movement or lens call: queued
constexpr int32_t PTZ_ERR_QUEUE = -1;     // the command could not be queued (the control is
                                          // closed, or its thread could not take it)
constexpr int32_t PTZ_ERR_ARGUMENT = -3;  // an argument is invalid: a null or invalid name, a
                                          // speed out of range, a null or too small buffer
constexpr int32_t PTZ_ERR_FAILED = -18;   // not possible now, or the camera or the preset
                                          // file refused it (a message says which)
constexpr int32_t PTZ_ERR_PRESET = -23;   // no such preset, or its recall or removal failed
constexpr int32_t PTZ_ERR_NO_ROOM = -26;  // every preset slot of the camera is taken

// Directions of StartMove.
constexpr uint32_t kPtzLeft = 0;
constexpr uint32_t kPtzRight = 1;
constexpr uint32_t kPtzUp = 2;
constexpr uint32_t kPtzDown = 3;
constexpr uint32_t kPtzLeftUp = 4;
constexpr uint32_t kPtzRightUp = 5;
constexpr uint32_t kPtzLeftDown = 6;
constexpr uint32_t kPtzRightDown = 7;
constexpr uint32_t kPtzZoomTele = 8;  // what ZoomIn does
constexpr uint32_t kPtzZoomWide = 9;  // what ZoomOut does
// Speeds of StartMove, ZoomIn and ZoomOut: 1 (slowest) to 16 (fastest),
// scaled to the protocol (Pelco-D 4 to 64, the short protocol 0 to 7). 0
// moves nothing and gives PTZ_OK; any other value gives PTZ_ERR_ARGUMENT.
constexpr int32_t kPtzSlowest = 1;
constexpr int32_t kPtzFastest = 16;

// Control of one PTZ channel, called from any of the host's threads. Every
// call returns a PTZ_... code unless its line says otherwise.
//
//   StartMove   a direction above (another one sends a stop) at a speed
//               above; PTZ_OK queued, PTZ_ERR_ARGUMENT for the speed,
//               PTZ_ERR_FAILED when the camera's protocol is not known (its
//               comport page did not answer; asked again at most once per
//               network time-out), PTZ_ERR_QUEUE. Until StopMove the head
//               keeps moving. A successful move makes no preset current.
//   FocusNear, FocusFar, IrisOpen, IrisClose
//               start: not 0 starts the manual adjustment, 0 stops it; the
//               next move switches focus and iris back to automatic.
//   Center, Unzoom, AreaZoom
//               accepted (PTZ_OK) and not sent: these cameras have no such
//               commands.
//   IsPtzSupported   1 when the camera has a serial PTZ head the driver
//                    speaks to, else 0 (not a result code).
//   GetCapabilities  fills the record: fields 1 to 5 are 1, 6 and 9 to 13
//                    are 0, field 7 the preset capacity plus 1, field 8 the
//                    preset count; field 0 is the host's. PTZ_OK.
//   GetPrepositionCount   the presets of this channel (not a result code);
//                         the short protocol always lists its whole bank
//                         of 64 slots, the free ones as "empty pN ".
//   GetPrepositionName    the name of preset `index` (0 to count - 1) as
//                         UTF-8 into `buffer`; PTZ_ERR_ARGUMENT when the
//                         buffer is null or not longer than the name (a
//                         buffer of the name's length exactly is too
//                         small), PTZ_ERR_PRESET for an index out of range.
//   GotoPreposition       recalls the preset named (the first of that name
//                         in slot order); `value` is passed on and not used.
//                         PTZ_OK also when it is current already (then
//                         nothing is sent), PTZ_ERR_PRESET when there is no
//                         such name or the camera refused, PTZ_ERR_ARGUMENT
//                         for a null name.
//   AddPreposition        stores the head's position under `name` in the
//                         lowest free slot; PTZ_ERR_ARGUMENT for a null or
//                         empty name, one holding & ! < > ' " or a character
//                         XML cannot hold; PTZ_ERR_NO_ROOM when every slot
//                         is taken; PTZ_ERR_FAILED when the camera or the
//                         preset file refused (the preset stays in the
//                         camera and the list when only the file failed).
//                         An add right after a recall or an add (with no
//                         move between) renames that preset instead of
//                         storing a new one. With the short protocol a
//                         preset is stored by recalling a slot, then adding:
//                         an add with no slot recalled gives PTZ_ERR_FAILED.
//                         Names may repeat: each add of the same name takes
//                         another slot.
//   RemovePreposition     removes the first preset of that name;
//                         PTZ_ERR_PRESET when there is none. The short
//                         protocol clears the camera's whole bank.
//   GetCurrentPrepositionName   the preset last recalled or stored, unless
//                               the head moved since; PTZ_ERR_PRESET for none.
class IIPPTZApi {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPPTZApi)                                                 // slot 0
  virtual int32_t IsPtzSupported() = 0;                                                 // slot 1
  virtual int32_t StartMove(uint32_t direction, int32_t speed) = 0;                     // slot 2
  virtual int32_t StopMove() = 0;                                                       // slot 3
  virtual int32_t Center(int32_t a, int32_t b, int32_t c) = 0;                          // slot 4
  virtual int32_t ZoomIn(int32_t speed) = 0;                                            // slot 5
  virtual int32_t ZoomOut(int32_t speed) = 0;                                           // slot 6
  virtual int32_t Unzoom(int32_t a) = 0;                                                // slot 7
  virtual int32_t AreaZoom(int32_t a, int32_t b, int32_t c, int32_t d) = 0;             // slot 8
  virtual int32_t FocusNear(int32_t start) = 0;                                         // slot 9
  virtual int32_t FocusFar(int32_t start) = 0;                                          // slot 10
  virtual int32_t IrisOpen(int32_t start) = 0;                                          // slot 11
  virtual int32_t IrisClose(int32_t start) = 0;                                         // slot 12
  virtual int32_t GetCapabilities(PTZCapabilities* record) = 0;                         // slot 13
  virtual uint32_t GetPrepositionCount() = 0;                                           // slot 14
  virtual int32_t GetPrepositionName(uint32_t index, char* buffer, uint32_t size) = 0;  // 15
  virtual int32_t GotoPreposition(uint32_t value, const char* name) = 0;                // slot 16
  virtual int32_t AddPreposition(const char* name) = 0;                                 // slot 17
  virtual int32_t RemovePreposition(const char* name) = 0;                              // slot 18
  virtual int32_t GetCurrentPrepositionName(char* buffer, uint32_t size) = 0;           // slot 19
};

class IIPPTZApiEx : public IIPPTZApi {
public:
  NEWORISTRA_INTERFACE_INHERITS_SLOT0(IIPPTZApiEx)
  virtual bool QueryFeature(uint32_t value) = 0;  // slot 20: true for any value but 0
};

// The driver's PTZ object: one control per channel, for channels below the
// device number (IIPDeviceSettings::GetDeviceNumber); null for a group 2
// camera or without the MAC setting. The control is made at the first
// request and the same one is handed out again; it belongs to the host,
// which deletes it through slot 0 (DeleteInterfaceObject) when it is done,
// before or after the driver's Close. After Close its calls fail
// (PTZ_ERR_QUEUE, PTZ_ERR_FAILED) without touching the camera; a deleted
// control is made afresh by the next request.
class IIPPTZDriver {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPPTZDriver)             // slot 0
  virtual IIPPTZApi* GetPTZApi(uint32_t channel) = 0;  // slot 1
};

class IIPPTZDriverEx : public IIPPTZDriver {
public:
  NEWORISTRA_INTERFACE_INHERITS_SLOT0(IIPPTZDriverEx)
  // Slot 1 answers with the same object as slot 2.
  IIPPTZApi* GetPTZApi(uint32_t channel) override { return GetPTZApiEx(channel); }
  virtual IIPPTZApiEx* GetPTZApiEx(uint32_t channel) = 0;  // slot 2
};

}  // namespace korvel
