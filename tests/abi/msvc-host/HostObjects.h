// The MSVC-ABI test host's own objects, handed to the library. Each counts
// its construction and destruction (the host deletes every one of them with
// delete, which MSVC sends through slot 0), and each placeholder slot records
// a call the library must never make.
#pragma once

#include "HostInterfaces.h"
#include "Runtime.h"

namespace msvc {

// Objects made and destroyed, and calls of placeholder slots, of the whole
// process.
struct HostTally {
  Counter made;
  Counter destroyed;
  Counter wrongSlots;
};
HostTally& Tally();
void WrongSlot(const char* which);

class Lock {
public:
  void Take() { AcquireSRWLockExclusive(&word_); }
  void Release() { ReleaseSRWLockExclusive(&word_); }

private:
  void* word_ = nullptr;
};

class Tallied {
protected:
  Tallied() { Tally().made.Add(); }
  ~Tallied() { Tally().destroyed.Add(); }
};

class DebugReceiver final : public IDebugInfoReceiver, Tallied {
public:
  void ReceiveDebugInfo(CDebugInfoIf* info) override;
  // The text of the "DRIVER IS OPENED" notice (level 3), empty until it came.
  Text OpenedNotice();
  u32 Failures() const { return failures_.Get(); }

private:
  Lock lock_;
  Text opened_;
  Counter failures_;
};

class Frame final : public IIPFrame, Tallied {
public:
  Frame(u32 askedCode, u32 capacity);
  ~Frame();
  void Slot1() override { WrongSlot("IIPFrame slot 1"); }
  u8* GetData() override { return data_; }
  void Slot3() override { WrongSlot("IIPFrame slot 3"); }
  void SetDataLength(u32 length) override { length_ = length; }
  void Finish() override { finished_ = true; }
  void Slot6() override { WrongSlot("IIPFrame slot 6"); }
  void Slot7() override { WrongSlot("IIPFrame slot 7"); }
  void Slot8() override { WrongSlot("IIPFrame slot 8"); }
  void Slot9() override { WrongSlot("IIPFrame slot 9"); }
  void SetCode(u32 code) override { code_ = code; }
  void Slot11() override { WrongSlot("IIPFrame slot 11"); }
  void SetHeight(u32 height) override { height_ = height; }
  void Slot13() override { WrongSlot("IIPFrame slot 13"); }
  void SetWidth(u32 width) override { width_ = width; }
  void Slot15() override { WrongSlot("IIPFrame slot 15"); }
  void SetSizeClass(u32 sizeClass) override { sizeClass_ = sizeClass; }

  u32 askedCode_;
  u32 capacity_;
  u8* data_;
  u32 length_ = 0;
  bool finished_ = false;
  bool shown_ = false;
  u32 code_ = 0;
  u32 width_ = 0;
  u32 height_ = 0;
  u32 sizeClass_ = 0;
};

// Lends frames, checks each delivered one and writes the first `keep`
// pictures into `folder`, as the Linux reference host stores them: a JPEG
// file per Motion JPEG picture (with the end-of-image marker the camera's
// scan data lacks) named stream00_NNNNNN.jpg, the MPEG-4 pictures one after
// the other in stream00.m4v.
class FrameSink final : public IIPFrameSink, Tallied {
public:
  FrameSink(u32 format, const wchar_t* folder, u32 keep, u32 width, u32 height);
  void Slot1() override { WrongSlot("IIPFrameSink slot 1"); }
  IIPFrame* LendFrame(u32 code, u32 capacity, const char* owner) override;
  void Slot3() override { WrongSlot("IIPFrameSink slot 3"); }
  void Slot4() override { WrongSlot("IIPFrameSink slot 4"); }
  void Slot5() override { WrongSlot("IIPFrameSink slot 5"); }
  void DeliverFrame(IIPFrame* frame) override;

  u32 Delivered() const { return delivered_.Get(); }
  u32 Written() const { return written_.Get(); }
  // Frames that came back wrong (not finished, not shown to the stream
  // callback, of the wrong code, size or size class, asked for wrongly).
  u32 Faults() const { return faults_.Get(); }

private:
  bool Check(const Frame& frame, u32 number);
  void Store(const Frame& frame, u32 number);
  void Fault(const char* what, u32 number);

  const u32 format_;
  wchar_t folder_[260];
  const u32 keep_;
  const u32 width_;
  const u32 height_;
  Counter lent_;
  Counter delivered_;
  Counter written_;
  Counter faults_;
  OutputFile mpeg4_;
  bool mpeg4Open_ = false;
};

class StreamCallback final : public IIPStreamCallback, Tallied {
public:
  bool OnFrame(IIPFrame* frame) override;
  void Slot2() override { WrongSlot("IIPStreamCallback slot 2"); }
  void OnNoPicture() override { noPicture_.Add(); }
  u32 Shown() const { return shown_.Get(); }

private:
  Counter shown_;
  Counter noPicture_;
};

class Resolution final : public IIPResolution, Tallied {
public:
  Resolution(u16 width, u16 height) : width_(width), height_(height) {}
  u16 GetWidth() override { return width_; }
  u16 GetHeight() override { return height_; }

private:
  u16 width_;
  u16 height_;
};

class PictureFormat final : public IIPPictureFormat, Tallied {
public:
  explicit PictureFormat(IIPResolution* resolution) : resolution_(resolution) {}
  void Slot1() override { WrongSlot("IIPPictureFormat slot 1"); }
  void Slot2() override { WrongSlot("IIPPictureFormat slot 2"); }
  IIPResolution* GetResolution() override { return resolution_; }

private:
  IIPResolution* resolution_;
};

class RateSettings final : public IIPRateSettings, Tallied {
public:
  RateSettings(u16 periodMs, u16 quality) : periodMs_(periodMs), quality_(quality) {}
  u16 GetFramePeriod() override { return periodMs_; }
  void Slot2() override { WrongSlot("IIPRateSettings slot 2"); }
  u16 GetQuality() override { return quality_; }

private:
  u16 periodMs_;
  u16 quality_;
};

class StreamSettings final : public IIPStreamSettings, Tallied {
public:
  StreamSettings(IIPPictureFormat* format, IIPRateSettings* rate) : format_(format), rate_(rate) {}
  IIPPictureFormat* GetPictureFormat() override { return format_; }
  IIPRateSettings* GetRateSettings() override { return rate_; }

private:
  IIPPictureFormat* format_;
  IIPRateSettings* rate_;
};

// What the host knows of the camera and the driver's numbered settings.
struct CameraFacts {
  Text address;
  u16 port = 80;
  Text user;
  Text password;
  u32 inputs = 0;
  u32 outputs = 0;
  Text parameters[10];  // by index 1..9; empty: absent
};

class DeviceSettings final : public IIPDeviceSettings, Tallied {
public:
  explicit DeviceSettings(const CameraFacts& camera) : camera_(camera) {}
  void Slot1() override { WrongSlot("IIPDeviceSettings slot 1"); }
  const char* GetDeviceModel() override { return "Pixord"; }
  u32 GetDeviceNumber() override { return 1; }
  void Slot4() override { WrongSlot("IIPDeviceSettings slot 4"); }
  u32 GetInputCount() override { return camera_.inputs; }
  u32 GetOutputCount() override { return camera_.outputs; }

private:
  const CameraFacts& camera_;
};

class ConnectionSettings final : public IIPConnectionSettings, Tallied {
public:
  ConnectionSettings(const CameraFacts& camera, u32 format) : camera_(camera), format_(format) {}
  const char* GetAddress() override { return camera_.address.Get(); }
  u16 GetPort() override { return camera_.port; }
  void Slot3() override { WrongSlot("IIPConnectionSettings slot 3"); }
  u32 GetVideoFormat() override { return format_; }
  const char* GetUserName() override { return camera_.user.Get(); }
  const char* GetPassword() override { return camera_.password.Get(); }

private:
  const CameraFacts& camera_;
  u32 format_;
};

class CaptureSettings final : public IIPCaptureSettings, Tallied {
public:
  CaptureSettings(const CameraFacts& camera, u32 format);
  ~CaptureSettings();
  IIPDeviceSettings* GetDeviceSettings() override { return device_; }
  IIPConnectionSettings* GetConnectionSettings() override { return connection_; }
  void Slot3() override { WrongSlot("IIPCaptureSettings slot 3"); }
  const char* GetParameter(i32 index) override;

private:
  const CameraFacts& camera_;
  IIPDeviceSettings* device_;
  IIPConnectionSettings* connection_;
};

class IoCallback final : public ICaptureIOCallback, Tallied {
public:
  IoCallback();
  void OnInputChanged(u32 index, i32 state) override;
  void OnIOError() override { errors_.Add(); }
  // The last state reported for input `index` (-1: none).
  i32 State(u32 index) const;
  u32 Changes() const { return changes_.Get(); }

private:
  static constexpr u32 kInputs = 16;
  i32 states_[kInputs];
  Counter changes_;
  Counter errors_;
};

}  // namespace msvc
