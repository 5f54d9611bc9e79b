// The capture driver's host interfaces as an MSVC-built host declares them:
// the slot tables written out afresh (not taken from the library's host/
// folder), each slot 0 a plain virtual destructor, which MSVC lays out as one
// "scalar deleting destructor" slot. A slot the host never calls and the
// library must never call is a placeholder that the host's objects record as
// a wrong call (see HostObjects.h).
#pragma once

#include "Win32.h"

namespace msvc {

// Puts the first character in the lowest byte: 'J', 'P', 'E', 'G' are 0x4A, 0x50, 0x45, 0x47 and
// give 0x4745504A, which a little-endian machine stores in reading order. The casts to u8 keep a
// negative char from spreading sign bits over the other bytes.
constexpr u32 FourCC(char a, char b, char c, char d) {
  return static_cast<u32>(static_cast<u8>(a)) | static_cast<u32>(static_cast<u8>(b)) << 8 |
         static_cast<u32>(static_cast<u8>(c)) << 16 | static_cast<u32>(static_cast<u8>(d)) << 24;
}
constexpr u32 kJpeg = FourCC('J', 'P', 'E', 'G');
// FrameSink accepts either this code or kDivi for MPEG-4, but the first delivered picture must
// carry kDivx, which it treats as the mark of a key picture.
constexpr u32 kDivx = FourCC('D', 'I', 'V', 'X');
constexpr u32 kDivi = FourCC('D', 'I', 'V', 'I');
// Names a stream's format, not a picture's code: FrameSink is built with this number and derives
// from it which four-character codes it accepts.
constexpr u32 kMotionJpeg = 1;
constexpr u32 kMpeg4 = 2;
// The one size class that FrameSink::Check accepts on a delivered picture.
constexpr u32 kSizeClassLarge = 4;
// Success is 1 here, not 0, so a result must be compared with this constant and not tested for
// zero.
constexpr i32 kPtzOk = 1;

// ---- the host's objects: the library calls them ----

class CDebugInfoIf {
public:
  // The numbers at the line ends are slot positions, which follow from the order of declaration.
  // Moving, adding or removing a virtual function shifts the later slots, and calls then land in
  // the wrong function. MSVC may also order overloads differently from their declaration, so a new
  // function needs a name of its own.
  virtual ~CDebugInfoIf() {}                // 0
  virtual u8 GetLevel() const = 0;          // 1
  virtual const char* GetText() const = 0;  // 2
};

// The receiver reads the level and text during the call and does not delete the info object.
class IDebugInfoReceiver {
public:
  virtual ~IDebugInfoReceiver() {}                        // 0
  virtual void ReceiveDebugInfo(CDebugInfoIf* info) = 0;  // 1
};

// A picture passes through a fixed course: LendFrame creates it, the library fills it and calls
// Finish, OnFrame shows it, and DeliverFrame takes it back. FrameSink checks at delivery that both
// Finish and OnFrame happened.
class IIPFrame {
public:
  virtual ~IIPFrame() {}                         // 0
  virtual void Slot1() = 0;                      // 1
  virtual u8* GetData() = 0;                     // 2
  virtual void Slot3() = 0;                      // 3
  // Must end up between 1 and the capacity asked for in LendFrame; FrameSink reports 0 or a larger
  // length as a fault.
  virtual void SetDataLength(u32 length) = 0;    // 4
  virtual void Finish() = 0;                     // 5
  virtual void Slot6() = 0;                      // 6
  virtual void Slot7() = 0;                      // 7
  virtual void Slot8() = 0;                      // 8
  virtual void Slot9() = 0;                      // 9
  // Checked against the stream's format and not against the code given to LendFrame, so a later
  // MPEG-4 picture may be lent as kDivx and delivered as kDivi.
  virtual void SetCode(u32 code) = 0;            // 10
  virtual void Slot11() = 0;                     // 11
  virtual void SetHeight(u32 height) = 0;        // 12
  virtual void Slot13() = 0;                     // 13
  virtual void SetWidth(u32 width) = 0;          // 14
  virtual void Slot15() = 0;                     // 15
  virtual void SetSizeClass(u32 sizeClass) = 0;  // 16
};

// Lending hands out a new frame and delivering gives it back for deletion, so a frame must not be
// touched after DeliverFrame.
class IIPFrameSink {
public:
  virtual ~IIPFrameSink() {}                                                   // 0
  virtual void Slot1() = 0;                                                    // 1
  // FrameSink expects an empty owner for Motion JPEG and "COristra" for MPEG-4, and reports a
  // capacity of 0 as a fault.
  virtual IIPFrame* LendFrame(u32 code, u32 capacity, const char* owner) = 0;  // 2
  virtual void Slot3() = 0;                                                    // 3
  virtual void Slot4() = 0;                                                    // 4
  virtual void Slot5() = 0;                                                    // 5
  virtual void DeliverFrame(IIPFrame* frame) = 0;                              // 6
};

class IIPDeviceSettings {
public:
  virtual ~IIPDeviceSettings() {}            // 0
  virtual void Slot1() = 0;                  // 1
  virtual const char* GetDeviceModel() = 0;  // 2
  virtual u32 GetDeviceNumber() = 0;         // 3
  virtual void Slot4() = 0;                  // 4
  virtual u32 GetInputCount() = 0;           // 5
  virtual u32 GetOutputCount() = 0;          // 6
};

class IIPConnectionSettings {
public:
  virtual ~IIPConnectionSettings() {}     // 0
  virtual const char* GetAddress() = 0;   // 1
  virtual u16 GetPort() = 0;              // 2
  virtual void Slot3() = 0;               // 3
  virtual u32 GetVideoFormat() = 0;       // 4
  virtual const char* GetUserName() = 0;  // 5
  virtual const char* GetPassword() = 0;  // 6
};

// The device and connection objects belong to the settings object, which deletes them in its
// destructor. Their pointers must not be deleted by the receiver or used after the settings are
// gone.
class IIPCaptureSettings {
public:
  virtual ~IIPCaptureSettings() {}                             // 0
  virtual IIPDeviceSettings* GetDeviceSettings() = 0;          // 1
  virtual IIPConnectionSettings* GetConnectionSettings() = 0;  // 2
  virtual void Slot3() = 0;                                    // 3
  // The host answers indexes 1 to 9 and gives null for a parameter without text; any other index
  // is recorded as a wrong call.
  virtual const char* GetParameter(i32 index) = 0;             // 4
};

// Sizes are 16 bits wide here, while IIPFrame takes them as 32 bits.
class IIPResolution {
public:
  virtual ~IIPResolution() {}   // 0
  virtual u16 GetWidth() = 0;   // 1
  virtual u16 GetHeight() = 0;  // 2
};

class IIPRateSettings {
public:
  virtual ~IIPRateSettings() {}      // 0
  virtual u16 GetFramePeriod() = 0;  // 1
  virtual void Slot2() = 0;          // 2
  virtual u16 GetQuality() = 0;      // 3
};

class IIPPictureFormat {
public:
  virtual ~IIPPictureFormat() {}               // 0
  virtual void Slot1() = 0;                    // 1
  virtual void Slot2() = 0;                    // 2
  virtual IIPResolution* GetResolution() = 0;  // 3
};

// The picture size is reached in two steps, through GetPictureFormat and then GetResolution, while
// period and quality come from the rate settings.
class IIPStreamSettings {
public:
  virtual ~IIPStreamSettings() {}                    // 0
  virtual IIPPictureFormat* GetPictureFormat() = 0;  // 1
  virtual IIPRateSettings* GetRateSettings() = 0;    // 2
};

class IIPStreamCallback {
public:
  virtual ~IIPStreamCallback() {}             // 0
  // Has to come before DeliverFrame for the same picture: the host's callback marks the frame as
  // shown, and delivery reports an unmarked frame and then deletes it.
  virtual bool OnFrame(IIPFrame* frame) = 0;  // 1
  virtual void Slot2() = 0;                   // 2
  virtual void OnNoPicture() = 0;             // 3
};

// The host's IoCallback uses -1 for an input that has not been reported, so a reported state of -1
// could not be told from none.
class ICaptureIOCallback {
public:
  virtual ~ICaptureIOCallback() {}                        // 0
  virtual void OnInputChanged(u32 index, i32 state) = 0;  // 1
  virtual void OnIOError() = 0;                           // 2
};

// Success carries no data of its own; the results are in the description object that was given to
// StartQueryFunction.
class IIPCapabilityQueryCallback {
public:
  virtual ~IIPCapabilityQueryCallback() {}                     // 0
  virtual void Slot1() = 0;                                    // 1
  virtual void OnQuerySucceeded() = 0;                         // 2
  virtual void OnQueryFailed(u32 code, const char* text) = 0;  // 3
};

class IIPTextValue {
public:
  virtual ~IIPTextValue() {}                   // 0
  virtual void SetText(const char* text) = 0;  // 1
};

class IIPResolutionDescription {
public:
  virtual ~IIPResolutionDescription() {}  // 0
  virtual void SetResolution(const char* name, u32 width, u32 height,
                             u32 shortestIntervalMs) = 0;  // 1
};

class IIPValueList {
public:
  virtual ~IIPValueList() {}               // 0
  virtual void SetDefault(u32 value) = 0;  // 1
  virtual void AddValue(u32 value) = 0;    // 2
};

class IIPSettingDescription {
public:
  virtual ~IIPSettingDescription() {}             // 0
  virtual void SetDefault(const char* text) = 0;  // 1
  virtual void Slot2() = 0;                       // 2
  virtual void Slot3() = 0;                       // 3
  virtual void SetTextFlag(u32 flag) = 0;         // 4
  virtual void SetName(const char* name) = 0;     // 5
  virtual void SetReservedFlag(u32 flag) = 0;     // 6
};

// The parts it returns stay its property and are deleted with it, so the library fills them but
// must not delete them.
class IIPCapabilityDescription {
public:
  virtual ~IIPCapabilityDescription() {}                       // 0
  virtual void SetCapability(u32 id, u32 value) = 0;           // 1
  virtual void SetModelName(const char* name) = 0;             // 2
  // Asking again for the same index returns the same object, and an index of 5 or more gives null,
  // so the result needs a check before use.
  virtual IIPTextValue* GetAddressField(u32 index) = 0;        // 3
  virtual void Slot4() = 0;                                    // 4
  virtual IIPSettingDescription* GetSetting(u32 index) = 0;    // 5
  // Every call makes a further entry, unlike the lookups by index, and gives null once 32 exist.
  virtual IIPResolutionDescription* AddResolutionEntry() = 0;  // 6
  virtual void Slot7() = 0;                                    // 7
  virtual IIPValueList* GetValueList(u32 index) = 0;           // 8
};

// ---- the library's objects: the host calls them ----

struct PtzCapabilities {
  // The record is 14 times 4, so 56 bytes, in memory that the caller of GetCapabilities provides.
  // Both sides must agree on this size, or a write could run past its end.
  u32 field[14];
};

class IIPPTZApiEx {
public:
  virtual ~IIPPTZApiEx() {}                                               // 0
  virtual i32 IsPtzSupported() = 0;                                       // 1
  virtual i32 StartMove(u32 direction, i32 speed) = 0;                    // 2
  virtual i32 StopMove() = 0;                                             // 3
  virtual i32 Center(i32 a, i32 b, i32 c) = 0;                            // 4
  virtual i32 ZoomIn(i32 speed) = 0;                                      // 5
  virtual i32 ZoomOut(i32 speed) = 0;                                     // 6
  virtual i32 Unzoom(i32 a) = 0;                                          // 7
  virtual i32 AreaZoom(i32 a, i32 b, i32 c, i32 d) = 0;                   // 8
  virtual i32 FocusNear(i32 start) = 0;                                   // 9
  virtual i32 FocusFar(i32 start) = 0;                                    // 10
  virtual i32 IrisOpen(i32 start) = 0;                                    // 11
  virtual i32 IrisClose(i32 start) = 0;                                   // 12
  virtual i32 GetCapabilities(PtzCapabilities* record) = 0;               // 13
  virtual u32 GetPrepositionCount() = 0;                                  // 14
  // The caller provides the buffer and states its size, so no string changes owner between the two
  // modules.
  virtual i32 GetPrepositionName(u32 index, char* buffer, u32 size) = 0;  // 15
  virtual i32 GotoPreposition(u32 value, const char* name) = 0;           // 16
  virtual i32 AddPreposition(const char* name) = 0;                       // 17
  virtual i32 RemovePreposition(const char* name) = 0;                    // 18
  virtual i32 GetCurrentPrepositionName(char* buffer, u32 size) = 0;      // 19
  // Returns bool, unlike the i32 results around it. MSVC returns a bool in one byte of the
  // register and leaves the rest undefined, so declaring it i32 could turn false into a nonzero
  // number.
  virtual bool QueryFeature(u32 value) = 0;                               // 20
};

class IIPPTZDriverEx {
public:
  virtual ~IIPPTZDriverEx() {}                        // 0
  virtual IIPPTZApiEx* GetPTZApi(u32 channel) = 0;    // 1
  virtual IIPPTZApiEx* GetPTZApiEx(u32 channel) = 0;  // 2
};

class ICaptureIOApi {
public:
  virtual ~ICaptureIOApi() {}                                  // 0
  virtual bool SetCallback(ICaptureIOCallback* callback) = 0;  // 1
  virtual bool Start() = 0;                                    // 2
  virtual bool Stop() = 0;                                     // 3
  virtual u32 GetInputCount() = 0;                             // 4
  virtual u32 GetOutputCount() = 0;                            // 5
  virtual bool SetOutput(u32 index, i32 state) = 0;            // 6
};

class IIPVideoCaptureEx {
public:
  virtual ~IIPVideoCaptureEx() {}     // 0
  virtual u32 GetDeviceNumber() = 0;  // 1
  virtual bool StartStream(u32 index, IIPStreamCallback* callback,
                           IIPStreamSettings* settings) = 0;                            // 2
  virtual bool StopStream(u32 index) = 0;                                               // 3
  virtual bool ChangeResolution(u32 index, IIPResolution* resolution, u32 period) = 0;  // 4
  // Reserved functions hold their place in the table: without this one, GetStreamStatus would be
  // called through slot 5 instead of 6.
  virtual i32 Reserved5() = 0;                                                          // 5
  virtual bool GetStreamStatus(u32 index, i32* status, i32* second, bool* flag,
                               bool flagWanted) = 0;  // 6
  virtual bool Reserved7(u32 a, u32 b, u32 c) = 0;    // 7
  virtual bool Reserved8(u32 a, u32 b, u32 c) = 0;    // 8
  virtual bool Reserved9(u32 a) = 0;                  // 9
  virtual bool Reserved10(u32 a) = 0;                 // 10
};

// GetVideoCapture and GetVideoCaptureEx return the same type but are separate slots, as are the
// two PTZ getters, so neither of a pair can be dropped as a duplicate.
class IIPCaptureDriverEx3 {
public:
  virtual ~IIPCaptureDriverEx3() {}  // 0
  virtual bool Open(IDebugInfoReceiver* debug, IIPFrameSink* frames,
                    IIPCaptureSettings* settings) = 0;  // 1
  virtual void Close() = 0;                             // 2
  virtual IIPVideoCaptureEx* GetVideoCapture() = 0;     // 3
  virtual ICaptureIOApi* GetIOApi() = 0;                // 4
  virtual void* ReservedEx() = 0;                       // 5
  virtual IIPPTZDriverEx* GetPTZDriver() = 0;           // 6
  virtual void* ReservedEx2() = 0;                      // 7
  virtual IIPVideoCaptureEx* GetVideoCaptureEx() = 0;   // 8
  virtual IIPPTZDriverEx* GetPTZDriverEx() = 0;         // 9
};

// The exports.
typedef IIPCaptureDriverEx3* (*CreateFunction)();
// Takes back a driver made through CreateFunction. These pointer types name no calling convention,
// so on 32-bit x86 they get the compiler's default, __cdecl unless an option changes it, and the
// exports must match.
typedef void (*DeleteFunction)(IIPCaptureDriverEx3*);
// The callback enters the query here, while the description goes in through StartQueryFunction.
typedef int (*InitQueryFunction)(IIPCapabilityQueryCallback*, u8);
typedef int (*StartQueryFunction)(const char*, u16, const char*, const char*,
                                  IIPCapabilityDescription*);
typedef int (*EndQueryFunction)();

}  // namespace msvc
