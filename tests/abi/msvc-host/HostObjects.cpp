/*
 * Plays the host's side of a capture session and checks how the library behaves. FrameSink lends a
 * frame, StreamCallback marks it as shown, and delivery checks it, stores the first few on disk
 * and deletes it. Faults are counted and printed without stopping the run, so one run can report
 * several. The settings objects answer the library's questions, and the debug receiver and
 * IoCallback keep what it reports.
 */
#include "HostObjects.h"

namespace msvc {

namespace {
// Constant-initialised: this host has no run-time library to run dynamic
// initialisers.
HostTally tally;
}  // namespace

HostTally& Tally() { return tally; }

void WrongSlot(const char* which) {
  Tally().wrongSlots.Add();
  Print(Text("FAILED: the library called ").Add(which).Get());
}

void DebugReceiver::ReceiveDebugInfo(CDebugInfoIf* info) {
  const u8 level = info->GetLevel();
  const Text text(info->GetText());
  if (level == 1) {
    failures_.Add();
    Print(Text("driver failure: ").Add(text.Get()).Get());
  }
  // The latest matching notice replaces an earlier one. The lock covers only opened_, which
  // OpenedNotice may read from another thread.
  if (level == 3 && text.Contains("DRIVER IS OPENED")) {
    lock_.Take();
    opened_ = text;
    lock_.Release();
  }
}

Text DebugReceiver::OpenedNotice() {
  lock_.Take();
  const Text text = opened_;
  lock_.Release();
  return text;
}

Frame::Frame(u32 askedCode, u32 capacity)
    : askedCode_(askedCode), capacity_(capacity), data_(new u8[capacity]) {}

Frame::~Frame() { delete[] data_; }

FrameSink::FrameSink(u32 format, const wchar_t* folder, u32 keep, u32 width, u32 height)
    : format_(format), keep_(keep), width_(width), height_(height) {
  u32 at = 0;
  // Copies at most 259 characters, which leaves the last of 260 places for the terminator; a
  // longer path is cut.
  for (; at + 1 < 260 && folder[at] != 0; ++at) folder_[at] = folder[at];
  folder_[at] = 0;
}

IIPFrame* FrameSink::LendFrame(u32 code, u32 capacity, const char* owner) {
  const u32 number = lent_.Get() + 1;
  lent_.Add();
  const bool jpeg = format_ == kMotionJpeg;
  // Motion JPEG allows kJpeg alone and MPEG-4 allows kDivx or kDivi. For kDivi the first test is
  // true in both formats, and the second then clears it for MPEG-4 only.
  if (code != (jpeg ? kJpeg : kDivx) && !(code == kDivi && !jpeg)) Fault("asked code", number);
  if (!SameText(owner, jpeg ? "" : "COristra")) Fault("owner", number);
  if (capacity == 0) Fault("capacity", number);
  // A frame is lent even after a fault, so the rest of the picture's course is still exercised.
  return new Frame(code, capacity);
}

void FrameSink::DeliverFrame(IIPFrame* delivered) {
  // The cast holds because LendFrame hands out nothing but Frame objects.
  Frame* frame = static_cast<Frame*>(delivered);
  const u32 number = delivered_.Get() + 1;
  // Picture numbers start at 1. With keep_ at 3, only pictures 1 to 3 can be stored, and a faulty
  // second one is not replaced by the fourth.
  if (Check(*frame, number) && number <= keep_) Store(*frame, number);
  // Raised after checking and storing, so the count covers only pictures that are finished with.
  delivered_.Add();
  delete delivered;  // through slot 0, MSVC's scalar deleting destructor
}

void FrameSink::Fault(const char* what, u32 number) {
  faults_.Add();
  Print(Text("FAILED: picture ").AddNumber(number).Add(": ").Add(what).Get());
}

// Runs all the checks and compares the fault count before and after, so a picture with two errors
// reports both.
bool FrameSink::Check(const Frame& frame, u32 number) {
  const u32 before = faults_.Get();
  if (!frame.finished_) Fault("delivered without Finish", number);
  if (!frame.shown_) Fault("delivered without OnFrame", number);
  if (frame.length_ == 0 || frame.length_ > frame.capacity_) Fault("data length", number);
  if (frame.width_ != width_ || frame.height_ != height_) Fault("width or height", number);
  if (frame.sizeClass_ != kSizeClassLarge) Fault("size class", number);
  const bool jpeg = format_ == kMotionJpeg;
  if (jpeg ? frame.code_ != kJpeg : (frame.code_ != kDivx && frame.code_ != kDivi)) {
    Fault("code", number);
  }
  if (!jpeg && number == 1 && frame.code_ != kDivx) Fault("first MPEG-4 picture not a key", number);
  // The length test comes first so that the two bytes are read only when they exist.
  if (jpeg && (frame.length_ < 2 || frame.data_[0] != 0xFF || frame.data_[1] != 0xD8)) {
    Fault("no JPEG start marker", number);
  }
  return faults_.Get() == before;
}

void FrameSink::Store(const Frame& frame, u32 number) {
  wchar_t name[300];
  Text file;
  file.AddWide(folder_);
  bool written = false;
  if (format_ == kMotionJpeg) {
    Text digits;
    digits.AddNumber(number);
    file.Add("\\stream00_");
    // Pads to six digits so that names sort by number: picture 12 has two digits, gets four zeros
    // and becomes stream00_000012.jpg.
    for (u32 pad = digits.Length(); pad < 6; ++pad) file.Add("0");
    file.Add(digits.Get()).Add(".jpg");
    file.ToWide(name, 300);
    OutputFile out;
    static const u8 kEndOfImage[2] = {0xFF, 0xD9};
    // A JPEG that lacks the end-of-image marker FF D9 gets it appended to the file, while the
    // frame itself stays unchanged.
    const bool ends = frame.length_ >= 2 && frame.data_[frame.length_ - 2] == 0xFF &&
                      frame.data_[frame.length_ - 1] == 0xD9;
    written = out.Open(name) && out.Write(frame.data_, frame.length_) &&
              (ends || out.Write(kEndOfImage, 2));
  } else {
    // All MPEG-4 pictures go one after another into a single file, opened at the first stored
    // picture and kept open. If opening fails, the next picture tries again.
    if (!mpeg4Open_) {
      file.Add("\\stream00.m4v");
      file.ToWide(name, 300);
      mpeg4Open_ = mpeg4_.Open(name);
    }
    written = mpeg4Open_ && mpeg4_.Write(frame.data_, frame.length_);
  }
  if (written) {
    written_.Add();
  } else {
    Fault("cannot be written", number);
  }
}

bool StreamCallback::OnFrame(IIPFrame* frame) {
  static_cast<Frame*>(frame)->shown_ = true;
  shown_.Add();
  return true;
}

CaptureSettings::CaptureSettings(const CameraFacts& camera, u32 format)
    : camera_(camera),
      device_(new DeviceSettings(camera)),
      connection_(new ConnectionSettings(camera, format)) {}

CaptureSettings::~CaptureSettings() {
  delete device_;
  delete connection_;
}

const char* CaptureSettings::GetParameter(i32 index) {
  if (index < 1 || index > 9) {
    WrongSlot("GetParameter with an index outside 1..9");
    return nullptr;
  }
  // Taken by reference because the returned pointer must outlive this call; a local copy would end
  // with it.
  const Text& value = camera_.parameters[index];
  return value.Length() > 0 ? value.Get() : nullptr;
}

IoCallback::IoCallback() {
  for (u32 index = 0; index < kInputs; ++index) states_[index] = -1;
}

void IoCallback::OnInputChanged(u32 index, i32 state) {
  // Pairs with the atomic load in State, so the state can be read from another thread. An index
  // beyond kInputs stores nothing but still counts as a change.
  if (index < kInputs) __atomic_store_n(&states_[index], state, __ATOMIC_SEQ_CST);
  changes_.Add();
}

i32 IoCallback::State(u32 index) const {
  return index < kInputs ? __atomic_load_n(&states_[index], __ATOMIC_SEQ_CST) : -1;
}

}  // namespace msvc
