#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "driver/OristraDriver.h"
#include "host/Exports.h"
#include "tests/support/FakeCaptureSettings.h"
#include "tests/support/RecordingDebugReceiver.h"

// The host's settings objects declared from the slot tables alone, not from
// host/: every slot records its number, so the test sees exactly which slots
// the driver calls and in which order.
// Outside the anonymous namespace, so that the compiler cannot assume it
// sees every class derived from these and call them directly.
namespace own {

// Record dereferences this without a check, so it must point at a live vector before the driver
// touches one of the objects below.
std::vector<std::string>* g_calls = nullptr;
void Record(const std::string& call) { g_calls->push_back(call); }

class Device {
public:
  virtual ~Device() = default;
  virtual void Slot1() { Record("device.1"); }
  virtual const char* Slot2() {
    Record("device.2");
    return "P-463";
  }
  virtual uint32_t Slot3() {
    Record("device.3");
    return 7;
  }
  virtual void Slot4() { Record("device.4"); }
  virtual uint32_t Slot5() {
    Record("device.5");
    return 2;
  }
  virtual uint32_t Slot6() {
    Record("device.6");
    return 1;
  }
};

class Connection {
public:
  virtual ~Connection() = default;
  virtual const char* Slot1() {
    Record("connection.1");
    return "10.1.2.3";
  }
  virtual uint16_t Slot2() {
    Record("connection.2");
    return 8080;
  }
  virtual void Slot3() { Record("connection.3"); }
  virtual uint32_t Slot4() {
    Record("connection.4");
    return 2;
  }
  virtual const char* Slot5() {
    Record("connection.5");
    return "user";
  }
  virtual const char* Slot6() {
    Record("connection.6");
    return "pass";
  }
};

class Settings {
public:
  explicit Settings(const char* group) : group_(group) {}
  virtual ~Settings() = default;
  virtual Device* Slot1() {
    Record("settings.1");
    return &device_;
  }
  virtual Connection* Slot2() {
    Record("settings.2");
    return &connection_;
  }
  virtual void Slot3() { Record("settings.3"); }
  virtual const char* Slot4(int32_t index) {
    Record("settings.4(" + std::to_string(index) + ")");
    switch (index) {
      case 1:
        return "2500";
      case 2:
        return group_;
      case 3:
        return "1";
      case 8:
        return "256,512,e";
      case 9:
        return "00AABBCCDDEE";
      default:
        return "42";
    }
  }

private:
  const char* group_;
  Device device_;
  Connection connection_;
};

// Here the direction is reversed: the driver supplies the object and the test calls it by slot, so
// the functions stay pure and record nothing.
class DebugRecord {
public:
  virtual ~DebugRecord() = default;
  virtual uint8_t Slot1() const = 0;
  virtual const char* Slot2() const = 0;
};

class DebugReceiver {
public:
  virtual ~DebugReceiver() = default;
  virtual void Slot1(DebugRecord* record) {
    Record("debug.1");
    // The text may be null, which is stored as an empty string. Storing std::string copies the
    // characters, so the list does not depend on the record after the call.
    texts.push_back(record->Slot2() != nullptr ? record->Slot2() : "");
    levels.push_back(record->Slot1());
  }
  std::vector<std::string> texts;
  std::vector<int> levels;
};

}  // namespace own

namespace {

using korvel::COristraDriver;
using korvel::HostVersion;
using testsupport::FakeCaptureSettings;
using testsupport::RecordingDebugReceiver;

const std::vector<std::string> kCommonOpenCalls = {
    "settings.4(1)", "settings.2",    "connection.4", "settings.1", "device.3",     "settings.1",
    "device.2",      "settings.1",    "device.5",     "settings.1", "device.6",     "settings.2",
    "connection.1",  "settings.2",    "connection.2", "settings.2", "connection.5", "settings.2",
    "connection.6",  "settings.4(2)", "settings.4(3)"};
const std::vector<std::string> kGroup1Parameters = {"settings.4(4)", "settings.4(5)",
                                                    "settings.4(6)", "settings.4(7)",
                                                    "settings.4(8)", "settings.4(9)"};
const std::vector<std::string> kNoticeCalls = {"settings.1",   "device.2",   "settings.2",
                                               "connection.1", "settings.2", "connection.2",
                                               "debug.1"};

template <typename T>
T* AsHost(void* object) {
  // The types are unrelated to the compiler. The calls land correctly only because both class
  // families lay out their tables in the same order, with the table pointer at the start of the
  // object.
  return reinterpret_cast<T*>(object);
}

struct OpenOrderCase {
  const char* group;
  bool readsGroup1Parameters;
};

class OpenOrder : public ::testing::TestWithParam<OpenOrderCase> {};

TEST_P(OpenOrder, CallsTheHostsSlotsInOrder) {
  std::vector<std::string> calls;
  // Set before Open, whose first slot call already records.
  own::g_calls = &calls;
  own::Settings settings(GetParam().group);
  own::DebugReceiver receiver;
  COristraDriver driver;
  ASSERT_TRUE(driver.Open(AsHost<IDebugInfoReceiver>(&receiver), nullptr,
                          AsHost<korvel::ipcapture::IIPCaptureSettings>(&settings)));

  // Group 1 gives 21 + 6 + 7 = 34 calls, group 2 gives 21 + 7 = 28.
  std::vector<std::string> expected = kCommonOpenCalls;
  if (GetParam().readsGroup1Parameters) {
    expected.insert(expected.end(), kGroup1Parameters.begin(), kGroup1Parameters.end());
  }
  expected.insert(expected.end(), kNoticeCalls.begin(), kNoticeCalls.end());
  // Comparing the whole list catches extra, missing and swapped calls. It happens before the
  // getters run, so nothing they do can enter the comparison.
  EXPECT_EQ(calls, expected);
  ASSERT_EQ(receiver.texts.size(), 1u);
  EXPECT_EQ(receiver.texts[0],
            "DRIVER IS OPENED (name: NewOristra, device model: P-463, address: 10.1.2.3:8080)");

  // Each value traces back to one slot: 2500 from settings.4(1), 2 from connection.4, 7 from
  // device.3, 2 from device.5 and 1 from device.6.
  EXPECT_EQ(driver.GetNetworkTimeout(), 2500u);
  EXPECT_EQ(driver.GetVideoFormat(), 2u);
  EXPECT_EQ(driver.GetDeviceNumber(), 7u);
  EXPECT_EQ(driver.GetInputCount(), 2u);
  EXPECT_EQ(driver.GetOutputCount(), 1u);
  EXPECT_EQ(driver.GetAddress(), "10.1.2.3");
  EXPECT_EQ(driver.GetPort(), 8080);
  EXPECT_EQ(driver.GetUserName(), "user");
  EXPECT_EQ(driver.GetPassword(), "pass");
  EXPECT_EQ(driver.GetDeviceModel(), "P-463");
  EXPECT_FALSE(driver.IsNtsc());
  // The driver, the receiver and the settings are destroyed after this line, in that order, so
  // their destructors must not make a recorded call.
  own::g_calls = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Groups, OpenOrder,
                         ::testing::Values(OpenOrderCase{"1", true}, OpenOrderCase{"2", false}),
                         [](const auto& caseInfo) {
                           return std::string("Group") + caseInfo.param.group;
                         });

// Members are destroyed in reverse order, so the driver goes first, while the receiver and the
// settings it was opened with still exist.
class DriverOpen : public ::testing::Test {
protected:
  FakeCaptureSettings settings;
  RecordingDebugReceiver receiver;
  COristraDriver driver;

  bool Open() { return driver.Open(&receiver, nullptr, &settings); }
};

TEST_F(DriverOpen, NetworkTimeoutDefaultsTo5000) {
  struct Case {
    const char* text;  // null: parameter absent
    uint32_t expected;
  };
  // A missing parameter, a zero and a text without a number all give 5000. Leading blanks, a plus
  // sign and trailing letters are accepted: "  1200ms" gives 1200.
  for (const Case& c : {Case{nullptr, 5000}, Case{"0", 5000}, Case{"abc", 5000},
                        Case{"  1200ms", 1200}, Case{"+700", 700}}) {
    FakeCaptureSettings caseSettings;
    caseSettings.SetGroup2Defaults();
    if (c.text == nullptr) {
      caseSettings.parameters.erase(1);
    } else {
      caseSettings.parameters[1] = c.text;
    }
    // A new driver for each case, so that a timeout left from the case before cannot pass for the
    // expected one.
    COristraDriver caseDriver;
    ASSERT_TRUE(caseDriver.Open(nullptr, nullptr, &caseSettings));
    EXPECT_EQ(caseDriver.GetNetworkTimeout(), c.expected) << (c.text ? c.text : "(absent)");
  }
}

TEST_F(DriverOpen, FailsWithoutAValidGroupOrVideoStandardAndSaysNothing) {
  // The cast gives all four elements one type; a bare nullptr among string literals would leave
  // the list's element type undeducible.
  for (const char* group : {static_cast<const char*>(nullptr), "0", "3", "x"}) {
    FakeCaptureSettings caseSettings;
    caseSettings.SetGroup1Defaults();
    if (group == nullptr) {
      caseSettings.parameters.erase(2);
    } else {
      caseSettings.parameters[2] = group;
    }
    RecordingDebugReceiver caseReceiver;
    COristraDriver caseDriver;
    EXPECT_FALSE(caseDriver.Open(&caseReceiver, nullptr, &caseSettings));
    // A refused Open sends no notice and leaves no capture object behind.
    EXPECT_TRUE(caseReceiver.Records().empty());
    EXPECT_EQ(caseDriver.GetVideoCapture(), nullptr);
  }
  // Now the group is valid and only parameter 3, the video standard, is missing.
  settings.SetGroup1Defaults();
  settings.parameters.erase(3);
  EXPECT_FALSE(Open());
  EXPECT_TRUE(receiver.Records().empty());
}

TEST_F(DriverOpen, VideoStandardOneIsPalAnyOtherNumberNtsc) {
  // Only the number 1 means PAL, with leading blanks allowed. A text such as "x" is still a
  // present parameter and gives NTSC, whereas an absent one makes Open fail, as tested above.
  for (const auto& [text, ntsc] : std::vector<std::pair<std::string, bool>>{
           {"1", false}, {"0", true}, {"2", true}, {" 1", false}, {"x", true}}) {
    FakeCaptureSettings caseSettings;
    caseSettings.SetGroup2Defaults();
    caseSettings.parameters[3] = text;
    COristraDriver caseDriver;
    ASSERT_TRUE(caseDriver.Open(nullptr, nullptr, &caseSettings));
    EXPECT_EQ(caseDriver.IsNtsc(), ntsc) << text;
  }
}

TEST_F(DriverOpen, Group1ReadsStreamLimitsAndMac) {
  settings.SetGroup1Defaults();
  ASSERT_TRUE(Open());
  const korvel::StreamLimits& limits = driver.GetStreamLimits();
  EXPECT_EQ(limits.maxQualityJpeg, 16);
  EXPECT_EQ(limits.minQualityJpeg, 4);
  EXPECT_EQ(limits.maxQualityMpeg, 3000);
  EXPECT_EQ(limits.minQualityMpeg, 256);
  EXPECT_EQ(limits.bitrateList, (std::vector<uint32_t>{256, 512, 768, 1000, 1500, 2000, 3000}));
  EXPECT_EQ(driver.GetMacAddress(), "000A1B2C3D4E");
  EXPECT_EQ(driver.GetCameraGroup(), 1u);
}

TEST_F(DriverOpen, Group2IgnoresStreamLimitsAndMac) {
  settings.SetGroup1Defaults();
  // Only the group changes; the other group 1 parameters stay in place. The zeros and empty values
  // below therefore show that the driver did not take them, not that they were missing.
  settings.parameters[2] = "2";
  ASSERT_TRUE(Open());
  const korvel::StreamLimits& limits = driver.GetStreamLimits();
  EXPECT_EQ(limits.maxQualityJpeg, 0);
  EXPECT_EQ(limits.minQualityJpeg, 0);
  EXPECT_EQ(limits.maxQualityMpeg, 0);
  EXPECT_EQ(limits.minQualityMpeg, 0);
  EXPECT_TRUE(limits.bitrateList.empty());
  EXPECT_EQ(driver.GetMacAddress(), "");
  EXPECT_EQ(driver.GetCameraGroup(), 2u);
}

TEST(BitrateList, NumbersCountOnlyWhenFollowedByAComma) {
  struct Case {
    const char* text;
    std::vector<uint32_t> expected;
  };
  // A number is kept once its comma is reached, so "256,512" loses the 512. An entry that starts
  // with e ends the list, which is why "1,2,e3,4," stops after 2, while any other text such as "x"
  // counts as 0.
  const Case cases[] = {
      {"256,512,768,1000,1500,2000,3000,e", {256, 512, 768, 1000, 1500, 2000, 3000}},
      {"256,512,e", {256, 512}},
      {"256,512", {256}},
      {"", {}},
      {"e,256,", {}},
      {" 64 ,x,", {64, 0}},
      {"1,2,e3,4,", {1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(korvel::ParseBitrateList(c.text), c.expected) << c.text;
  }
}

TEST(DriverSlots, ReservedSlotsAndUncreatedObjectsAreNull) {
  COristraDriver driver;
  // The calls go through the interface, as a host makes them, not through the concrete class.
  korvel::ipcapture::IIPCaptureDriverEx3& face = driver;
  EXPECT_EQ(face.ReservedEx(), nullptr);
  EXPECT_EQ(face.ReservedEx2(), nullptr);
  EXPECT_EQ(face.GetIOApi(), nullptr);
  EXPECT_EQ(face.GetPTZDriver(), nullptr);
  EXPECT_EQ(face.GetPTZDriverEx(), nullptr);
  // Close without a preceding Open must do no harm, and the same object must still open
  // afterwards.
  face.Close();
  FakeCaptureSettings settings;
  settings.SetGroup1Defaults();
  ASSERT_TRUE(face.Open(nullptr, nullptr, &settings));
  EXPECT_EQ(face.ReservedEx(), nullptr);
  EXPECT_EQ(face.ReservedEx2(), nullptr);
}

TEST(DriverExports, CreateAndDeleteUnderEveryName) {
  // All 16 pairs are tried, since an object created under one name may be deleted under another.
  for (CreateIPCaptureFunction create :
       {&CreateIPCapture, &CreateIPCaptureEx, &CreateIPCaptureEx2, &CreateIPCaptureEx3}) {
    for (DeleteIPCaptureFunction destroy :
         {&DeleteIPCapture, &DeleteIPCaptureEx, &DeleteIPCaptureEx2, &DeleteIPCaptureEx3}) {
      korvel::ipcapture::IIPCaptureDriverEx3* driver = create();
      ASSERT_NE(driver, nullptr);
      EXPECT_NE(dynamic_cast<korvel::COristraDriver*>(driver), nullptr);
      destroy(driver);
      // Deleting null must be accepted under every name as well.
      destroy(nullptr);
    }
  }
}

// Messages sent through the driver, by the host version found at Open.
struct LevelCase {
  HostVersion version;
  int32_t sent;
  int expected;  // -1: not delivered
};

class MessageLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(MessageLevels, AreMappedByHostVersion) {
  const LevelCase& c = GetParam();
  // The driver asks this function for the host version instead of the running process, which lets
  // one test program play several hosts.
  COristraDriver driver([&c] { return c.version; });
  FakeCaptureSettings settings;
  settings.SetGroup2Defaults();
  RecordingDebugReceiver receiver;
  ASSERT_TRUE(driver.Open(&receiver, nullptr, &settings));
  // Counted after Open, so that the open notice is not taken for the message under test.
  const size_t before = receiver.Records().size();
  driver.Message(c.sent, "level %d", static_cast<int>(c.sent));
  const std::vector<testsupport::DebugRecord> records = receiver.Records();
  if (c.expected < 0) {
    EXPECT_EQ(records.size(), before);
  } else {
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(records.back().level, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, MessageLevels,
    ::testing::Values(LevelCase{{5, 11, 0, 0}, 3, 2}, LevelCase{{5, 12, 0, 0}, 3, 3},
                      LevelCase{{6, 0, 0, 0}, 3, 3}, LevelCase{{5, 11, 9, 9}, 3, 2},
                      LevelCase{{5, 11, 0, 0}, 1, 1}, LevelCase{{5, 12, 0, 0}, 1, 1},
                      LevelCase{{5, 11, 0, 0}, 4, -1}, LevelCase{{5, 12, 0, 0}, 4, -1},
                      LevelCase{{5, 11, 0, 0}, 19, 3}, LevelCase{{5, 12, 0, 0}, 19, 3}),
    [](const auto& caseInfo) {
      const LevelCase& c = caseInfo.param;
      // The fourth version number is not part of the name, so two cases that differ only there
      // would clash; test names must be unique.
      return "Host" + std::to_string(c.version.major) + "_" + std::to_string(c.version.minor) +
             "_" + std::to_string(c.version.build) + "_Level" + std::to_string(c.sent);
    });

TEST(DriverMessages, EmptyTextArrivesAsNullAndLongTextWhole) {
  COristraDriver driver;
  FakeCaptureSettings settings;
  settings.SetGroup2Defaults();
  RecordingDebugReceiver receiver;
  ASSERT_TRUE(driver.Open(&receiver, nullptr, &settings));
  // The receiver gets a null text here, not an empty string.
  driver.Message(1, "%s", "");
  const std::string big(10000, 'q');
  driver.Message(1, "%s", big.c_str());
  // The percent sign comes in as an argument and must not be read as a format a second time.
  driver.Message(1, "%s", "50% done");
  const auto records = receiver.Records();
  ASSERT_EQ(records.size(), 4u);  // the open notice first
  EXPECT_FALSE(records[1].hasText);
  EXPECT_EQ(records[2].text, big);
  EXPECT_EQ(records[3].text, "50% done");
}

TEST(DriverMessages, WithoutReceiverNothingIsDelivered) {
  COristraDriver driver;
  driver.Message(1, "before open %d", 1);  // no receiver: formatted and dropped
  FakeCaptureSettings settings;
  settings.SetGroup2Defaults();
  ASSERT_TRUE(driver.Open(nullptr, nullptr, &settings));
  driver.Message(1, "after open %d", 2);
}

TEST(DriverMessages, AcceptsManyThreadsAtOnce) {
  COristraDriver driver;
  FakeCaptureSettings settings;
  settings.SetGroup2Defaults();
  RecordingDebugReceiver receiver;
  ASSERT_TRUE(driver.Open(&receiver, nullptr, &settings));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&driver, t] {
      for (int i = 0; i < 200; ++i) {
        driver.Message(1, "thread %d message %d", t, i);
        // The results are ignored on purpose: the calls only run alongside the messages to
        // exercise shared access.
        if (driver.ShouldReport()) driver.GetNetworkTimeout();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The open notice plus 8 * 200 messages makes 1601; a lost or doubled message changes the count.
  EXPECT_EQ(receiver.Records().size(), 1u + 8 * 200);
}

}  // namespace
