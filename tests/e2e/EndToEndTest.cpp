// The library driven the way a host drives it, through its exported
// functions and the host interfaces only, against the camera simulator
// program over loopback: the capability query, one stream of each format,
// the digital I/O, the PTZ head and its presets, and bounded stops. The same
// program runs on Linux and, cross-built, under wine, against the same
// native simulator: what passes on one platform passes on the other.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/Exports.h"
#include "host/Ptz.h"
#include "simulator/Mpeg4PatternEncoder.h"
#include "tests/e2e/PictureChecks.h"
#include "tests/e2e/SimulatorProgram.h"
#include "tests/support/ExpectedDescription.h"
#include "tests/support/FakeCaptureSettings.h"
#include "tests/support/FakeStreamSettings.h"
#include "tests/support/PresetFile.h"
#include "tests/support/RecordingCapabilityHost.h"
#include "tests/support/RecordingDebugReceiver.h"
#include "tests/support/RecordingFrameSink.h"
#include "tests/support/RecordingIoCallback.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2etest::SimulatorProgram;
using korvel::ipcapture::IIPCaptureDriverEx3;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Generous bounds for a loaded machine and wine's start-up.
constexpr milliseconds kCallbackWait = seconds(30);
constexpr milliseconds kLogWait = seconds(20);
// The longest a stop or a close may take: the library bounds every stop
// well below this.
constexpr auto kStopBound = seconds(8);

const SimulatorProgram& Simulator() {
  static const SimulatorProgram simulator;
  return simulator;
}

class WithSimulator : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(Simulator().Problem(), "") << "run this program through its runner";
  }
  const SimulatorProgram& simulator_ = Simulator();
};

// --- Capability query -------------------------------------------------------

class CapabilityQuery : public WithSimulator {
protected:
  void TearDown() override { EXPECT_EQ(UninitCapabilityQuery(), 1); }

  // Runs one query to its callback; the callback's calls.
  std::vector<testsupport::RecordingQueryCallback::Call> Query(const char* password,
                                                               int expectedStart) {
    EXPECT_EQ(InitCapabilityQuery(&callback_, 1), 1);
    EXPECT_EQ(StartCapabilityQuery(simulator_.Address().c_str(), simulator_.HttpPort(),
                                   simulator_.User().c_str(), password, &description_),
              expectedStart);
    EXPECT_TRUE(callback_.WaitForCalls(1, kCallbackWait));
    return callback_.Calls();
  }

  testsupport::RecordingQueryCallback callback_;
  testsupport::RecordingCapabilityDescription description_;
};

TEST_F(CapabilityQuery, DescribesTheCameraTheSimulatorServes) {
  const auto calls = Query(simulator_.Password().c_str(), 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "OnQuerySucceeded()");
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());
  testsupport::Group1Facts facts;
  facts.address = simulator_.Address();
  facts.port = simulator_.HttpPort();
  EXPECT_EQ(description_.Calls(), testsupport::ExpectedGroup1(facts).Calls());
}

// The simulator serves its clock page without a password, so the group is
// known and the first page that asks for one refuses.
TEST_F(CapabilityQuery, AWrongPasswordFailsWithTheCredentialsCode) {
  const auto calls = Query("not-the-password", 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text.rfind("OnQueryFailed(1, ", 0), 0u) << calls[0].text;
  EXPECT_TRUE(description_.Calls().empty());
}

// Run against a simulator whose every page answers 404 (no camera there).
TEST_F(CapabilityQuery, NoCameraBehindTheAddressFailsWithTheOtherCode) {
  const auto calls = Query(simulator_.Password().c_str(), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "OnQueryFailed(3, Failed to get camera properties)");
  EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
  EXPECT_TRUE(description_.Calls().empty());
}

// --- A driver opened on the simulator's camera ------------------------------

struct DriverDeleter {
  void operator()(IIPCaptureDriverEx3* driver) const { DeleteIPCapture(driver); }
};
using DriverHandle = std::unique_ptr<IIPCaptureDriverEx3, DriverDeleter>;

class OpenDriver : public WithSimulator {
protected:
  void SetUp() override {
    WithSimulator::SetUp();
    settings_.SetGroup1Defaults();
    settings_.address = simulator_.Address();
    settings_.port = simulator_.HttpPort();
    settings_.userName = simulator_.User();
    settings_.password = simulator_.Password();
    settings_.inputCount = 2;
    settings_.outputCount = 1;
    settings_.parameters[9] = presetFile_.Mac();
  }
  // A failed test shows what the library said, traces included: that tells
  // a refused request from one never sent.
  void TearDown() override {
    if (!HasFailure()) return;
    for (const testsupport::DebugRecord& record : debug_.Records()) {
      std::cout << "library, level " << record.level << ": " << record.text << "\n";
    }
  }
  // Creates and opens the driver, the video in format 1 (Motion JPEG) or 2
  // (MPEG-4).
  IIPCaptureDriverEx3& Open(uint32_t videoFormat) {
    settings_.videoFormat = videoFormat;
    driver_.reset(CreateIPCapture());
    if (driver_ == nullptr) throw std::runtime_error("CreateIPCapture gave no driver");
    EXPECT_TRUE(driver_->Open(&debug_, &sink_, &settings_));
    return *driver_;
  }
  // Closes and deletes the driver; how long that took.
  Clock::duration Close() {
    const auto start = Clock::now();
    driver_.reset();
    return Clock::now() - start;
  }
  // The simulator's line count now: what a later wait looks beyond.
  size_t Mark() const { return simulator_.Lines().size(); }
  void ExpectLine(const std::string& part, size_t since) const {
    EXPECT_GE(simulator_.WaitForLine(part, since, kLogWait), 0)
        << "the simulator never said \"" << part << "\"";
  }

  testsupport::TestPresetFile presetFile_{
      ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  testsupport::FakeCaptureSettings settings_;
  testsupport::RecordingDebugReceiver debug_;
  testsupport::RecordingFrameSink sink_;
  DriverHandle driver_;
};

// --- Streams ----------------------------------------------------------------

constexpr uint16_t kWidth = 352;
constexpr uint16_t kHeight = 240;
constexpr uint16_t kFramePeriodMs = 100;  // 10 pictures a second
constexpr size_t kPictures = 12;

class Streaming : public OpenDriver {
protected:
  // Streams index 0 of a driver in `videoFormat` until kPictures have come,
  // then stops; the pictures in delivery order.
  std::vector<const testsupport::RecordingFrame*> StreamSome(uint32_t videoFormat,
                                                             const char* describedFormat) {
    const size_t mark = Mark();
    IIPCaptureDriverEx3& driver = Open(videoFormat);
    korvel::ipcapture::IIPVideoCaptureEx* capture = driver.GetVideoCaptureEx();
    if (capture == nullptr) throw std::runtime_error("the driver has no video capture object");
    EXPECT_TRUE(capture->StartStream(0, &callback_, &streamSettings_));
    EXPECT_TRUE(sink_.WaitForDeliveries(kPictures, kCallbackWait));
    ExpectLine(std::string("-> ") + describedFormat + " 352x240, 10 pictures/s", mark);
    ExpectLine("playing to", mark);

    const auto stopStart = Clock::now();
    EXPECT_TRUE(capture->StopStream(0));
    EXPECT_LT(Clock::now() - stopStart, kStopBound);
    ExpectLine("stopped (pictures sent in all:", mark);
    EXPECT_LT(Close(), kStopBound);
    EXPECT_EQ(sink_.OutstandingCount(), 0u);
    EXPECT_EQ(sink_.ForeignDeliveries(), 0u);
    return sink_.Delivered();
  }

  testsupport::CallLog callLog_;
  testsupport::RecordingStreamCallback callback_{callLog_};
  testsupport::FakeStreamSettings streamSettings_{kWidth, kHeight, kFramePeriodMs, 60};
};

TEST_F(Streaming, MotionJpegPicturesArriveWholeAndInOrder) {
  const auto frames = StreamSome(1, "Motion JPEG");
  ASSERT_GE(frames.size(), kPictures);
  std::vector<uint64_t> numbers;
  for (const testsupport::RecordingFrame* frame : frames) {
    SCOPED_TRACE("picture " + std::to_string(numbers.size()));
    EXPECT_EQ(testsupport::FourCCText(frame->code), "JPEG");
    EXPECT_EQ(frame->width, kWidth);
    EXPECT_EQ(frame->height, kHeight);
    EXPECT_TRUE(frame->finished);
    const e2etest::JpegLayout layout = e2etest::ReadJpegLayout(frame->Bytes());
    ASSERT_EQ(layout.problem, "");
    EXPECT_EQ(layout.width, kWidth);
    EXPECT_EQ(layout.height, kHeight);
    uint64_t number = 0;
    std::string problem;
    ASSERT_TRUE(e2etest::ShownPictureNumber(frame->Bytes(), kWidth, kHeight, number, problem))
        << problem;
    numbers.push_back(number);
  }
  EXPECT_TRUE(e2etest::InStreamOrder(numbers)) << e2etest::NumbersText(numbers);
}

TEST_F(Streaming, Mpeg4PicturesAreTheOnesTheCameraSentInOrder) {
  const auto frames = StreamSome(2, "MPEG-4");
  ASSERT_GE(frames.size(), kPictures);
  // The simulator's pictures are known: picture n is its pattern encoder's
  // picture n, an intra picture (I-VOP), with the stream headers once a
  // second. Each is a key picture: those without the headers come with the
  // headers in front. The first one delivered begins with the camera's
  // headers, and each later one is a later picture of the stream.
  simulator::Mpeg4PatternEncoder encoder(kWidth, kHeight);
  const std::vector<uint8_t> withHeaders = encoder.Picture(0, true);
  const std::vector<uint8_t> alone = encoder.Picture(0, false);
  ASSERT_GT(withHeaders.size(), alone.size());
  const std::vector<uint8_t> headers(withHeaders.begin(),
                                     withHeaders.end() - static_cast<std::ptrdiff_t>(alone.size()));
  uint64_t next = 0;
  bool first = true;
  for (const testsupport::RecordingFrame* frame : frames) {
    SCOPED_TRACE("picture " + std::to_string(next));
    EXPECT_EQ(frame->width, kWidth);
    EXPECT_EQ(frame->height, kHeight);
    EXPECT_EQ(testsupport::FourCCText(frame->code), "DIVX");
    const std::vector<uint8_t> bytes = frame->Bytes();
    bool found = false;
    for (uint64_t number = next; number < next + 200 && !found; ++number) {
      const bool key = number % 10 == 0;
      if (first && !key) continue;
      std::vector<uint8_t> expected = key ? std::vector<uint8_t>() : headers;
      const std::vector<uint8_t> picture = encoder.Picture(number, key);
      expected.insert(expected.end(), picture.begin(), picture.end());
      if (expected == bytes) {
        found = true;
        next = number + 1;
      }
    }
    ASSERT_TRUE(found) << "not one of the camera's next pictures (" << bytes.size() << " bytes)";
    first = false;
  }
}

// --- Digital I/O ------------------------------------------------------------

class DigitalIo : public OpenDriver {};

TEST_F(DigitalIo, InputChangesAndRelayWritesCrossTheNetworkBothWays) {
  IIPCaptureDriverEx3& driver = Open(1);
  korvel::ipcapture::ICaptureIOApi* io = driver.GetIOApi();
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->GetInputCount(), 2u);
  EXPECT_EQ(io->GetOutputCount(), 1u);
  testsupport::RecordingIoCallback callback;
  ASSERT_TRUE(io->SetCallback(&callback));
  size_t mark = Mark();
  ASSERT_TRUE(io->Start());
  // The first poll tells both inputs (the simulator starts with input 1 low
  // and input 2 high); the start writes no relay.
  ASSERT_TRUE(callback.WaitForInputChanges(2, kCallbackWait));
  const std::vector<std::pair<uint32_t, int32_t>> initial = {{0, 1}, {1, 2}};
  EXPECT_EQ(callback.InputChanges(), initial);

  // An input changed at the camera reaches the host's callback.
  ASSERT_TRUE(simulator_.Command("input 1 1"));
  ASSERT_TRUE(callback.WaitForInputChanges(3, kCallbackWait));
  EXPECT_EQ(callback.InputChanges().back(), (std::pair<uint32_t, int32_t>{0, 2}));

  // A relay the host switches is written at the camera, the first command
  // as every other.
  EXPECT_TRUE(io->SetOutput(0, 2));
  ExpectLine("relay 1 set to 1", mark);
  EXPECT_LT(simulator_.WaitForLine("relay 1 set to 0", mark, std::chrono::milliseconds(0)), 0);

  // The camera's input page failing is an I/O error for the host.
  ASSERT_TRUE(simulator_.Command("fail reads 500"));
  EXPECT_TRUE(callback.WaitForErrors(1, kCallbackWait));
  ASSERT_TRUE(simulator_.Command("recover"));
  ASSERT_TRUE(simulator_.Command("input 1 0"));

  const auto stopStart = Clock::now();
  EXPECT_TRUE(io->Stop());
  EXPECT_LT(Clock::now() - stopStart, kStopBound);
  EXPECT_LT(Close(), kStopBound);
}

// --- PTZ and presets --------------------------------------------------------

class Ptz : public OpenDriver {
protected:
  korvel::IIPPTZApiEx& Control() {
    IIPCaptureDriverEx3& driver = Open(1);
    korvel::IIPPTZDriverEx* ptz = driver.GetPTZDriverEx();
    korvel::IIPPTZApiEx* control = ptz != nullptr ? ptz->GetPTZApiEx(0) : nullptr;
    if (control == nullptr) throw std::runtime_error("the driver handed out no PTZ control");
    return *control;
  }
};

TEST_F(Ptz, MovesAndStoredPresetsReachTheSerialPortAndThePresetFile) {
  korvel::IIPPTZApiEx& control = Control();
  EXPECT_EQ(control.IsPtzSupported(), korvel::PTZ_OK);
  size_t mark = Mark();
  EXPECT_EQ(control.StartMove(0, 16), korvel::PTZ_OK);
  ExpectLine("serial port 2 write FF010004400045", mark);
  mark = Mark();
  EXPECT_EQ(control.StopMove(), korvel::PTZ_OK);
  ExpectLine("serial port 2 write FF010000000001", mark);

  // Presets go to the camera before the call returns.
  mark = Mark();
  EXPECT_EQ(control.AddPreposition("Door"), korvel::PTZ_OK);
  ExpectLine("serial port 2 write FF010003000105", mark);
  EXPECT_EQ(control.StopMove(), korvel::PTZ_OK);  // moved by hand: no preset current
  mark = Mark();
  EXPECT_EQ(control.AddPreposition("Gate"), korvel::PTZ_OK);
  ExpectLine("serial port 2 write FF010003000206", mark);
  EXPECT_EQ(presetFile_.Read(), testsupport::kTwoStoresFile);
  mark = Mark();
  EXPECT_EQ(control.GotoPreposition(0, "Door"), korvel::PTZ_OK);
  ExpectLine("serial port 2 write FF010007000109", mark);

  EXPECT_LT(Close(), kStopBound);
  // A new driver finds the names in the file.
  korvel::IIPPTZApiEx& again = Control();
  char name[64];
  ASSERT_EQ(again.GetPrepositionCount(), 2u);
  ASSERT_EQ(again.GetPrepositionName(1, name, sizeof name), korvel::PTZ_OK);
  EXPECT_STREQ(name, "Gate");
  EXPECT_LT(Close(), kStopBound);
}

}  // namespace
