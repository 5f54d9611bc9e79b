// The I/O objects a driver made through the exports holds from Open to
// Close: the I/O handler with its description and debug entry, and the
// digital I/O object of the camera's group that slot 4 hands out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/OristraDriver.h"
#include "host/Exports.h"
#include "io/PixordGroup1DigitalIO.h"
#include "io/PixordGroup2DigitalIO.h"
#include "io/PixordIOHandler.h"
#include "tests/support/CameraHost.h"
#include "tests/support/FakeCaptureSettings.h"
#include "tests/support/RecordingDebugReceiver.h"

namespace {

using korvel::COristraDriver;
using korvel::CPixordIOHandler;
using korvel::ipcapture::IOHandlerDescription;
using testsupport::FakeCaptureSettings;
using testsupport::RecordingDebugReceiver;

// A driver made by the exports, opened on settings of a group 1 camera with
// 2 inputs and 1 output; nothing is asked of the camera.
class OpenedDriver : public ::testing::Test {
protected:
  // Open gets pointers to the receiver and settings, so everything in settings is filled in first.
  // A failed ASSERT here makes GoogleTest skip the test body, so the tests can rely on an open
  // driver.
  void SetUp() override {
    settings.SetGroup1Defaults();
    settings.address = "10.0.0.7";
    settings.port = 8081;
    settings.userName = "viewer";
    settings.password = "pa55";
    settings.inputCount = 2;
    settings.outputCount = 1;
    driver_.reset(CreateIPCapture());
    ASSERT_TRUE(driver_->Open(&receiver, nullptr, &settings));
  }

  // The cast to a reference throws std::bad_cast if the exports made another class, which
  // GoogleTest reports as a failure.
  COristraDriver& Driver() { return dynamic_cast<COristraDriver&>(*driver_); }
  // Valid only between Open and Close: GetIoHandler gives null after Close, and this dereferences
  // it unchecked.
  CPixordIOHandler& Handler() { return *Driver().GetIoHandler(); }

  // Members are destroyed in reverse order, so driver_ stays last: it goes first, while the
  // settings and receiver it was opened with still exist.
  FakeCaptureSettings settings;
  RecordingDebugReceiver receiver;
  testsupport::DriverHandle driver_;
};

TEST_F(OpenedDriver, HandlerDescribesTwoInputsOneOutputAndNothingElse) {
  const IOHandlerDescription* description = Handler().GetDescription();
  ASSERT_NE(description, nullptr);
  // Asking twice gives the same address, so the description is one lasting object and not built
  // anew for each call.
  EXPECT_EQ(description, Handler().GetDescription());
  EXPECT_EQ(description->numbers[0], 2u);
  EXPECT_EQ(description->numbers[1], 1u);
  EXPECT_EQ(description->numbers[2], 1000u);
  // Messages count from 1 while the arrays count from 0: a wrong numbers[3] is reported as "number
  // 4".
  for (int i = 3; i < 15; ++i) EXPECT_EQ(description->numbers[i], 0u) << "number " << i + 1;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(description->flags[i], 0u) << "flag " << i + 1;
  for (int i = 0; i < 35; ++i) {
    // Unused texts are empty strings, not null pointers; the ASSERT ends the test at the first
    // null.
    ASSERT_NE(description->texts[i], nullptr) << "text " << i + 1;
    EXPECT_STREQ(description->texts[i], "") << "text " << i + 1;
  }
}

TEST_F(OpenedDriver, HandlerAnswersWithTheDriversNameAndSettings) {
  EXPECT_STREQ(Handler().GetDriverName(), "NewOristra");
  // The name the handler gives must be the one in the open notice, which is sent exactly once.
  ASSERT_EQ(receiver.Containing("DRIVER IS OPENED (name: NewOristra,").size(), 1u);
  EXPECT_EQ(Handler().GetPort(), 8081);
  // The driver's own texts, not copies.
  EXPECT_EQ(Handler().GetAddress(), Driver().GetAddress().c_str());
  EXPECT_EQ(Handler().GetUserName(), Driver().GetUserName().c_str());
  EXPECT_EQ(Handler().GetPassword(), Driver().GetPassword().c_str());
  // The checks above compare addresses only; these compare the characters with what SetUp put into
  // the settings.
  EXPECT_STREQ(Handler().GetAddress(), "10.0.0.7");
  EXPECT_STREQ(Handler().GetUserName(), "viewer");
  EXPECT_STREQ(Handler().GetPassword(), "pa55");
}

TEST_F(OpenedDriver, HandlerDebugMessageKeepsPercentSignsAndTheLevel) {
  korvel::ipcapture::CIPCaptureIOBaseHandlerIf& handler = Handler();
  // The argument has its own percent signs. Formatting the finished text a second time would take
  // its %s, %n and %x as conversions with no arguments behind them.
  handler.DebugMessage(1, "%s", "50% done, 100%s %n %x");
  // Both kinds of percent sign in one call: %d%% with 75 becomes "75%", while the %20 inside the
  // argument stays as it is.
  handler.DebugMessage(3, "%d%% of %s", 75, "http://camera/a%20b");
  // Without arguments the text is still treated as a format, so %% shrinks to one percent sign.
  handler.DebugMessage(2, "plain %%");
  const std::vector<testsupport::DebugRecord> records = receiver.Records();
  ASSERT_EQ(records.size(), 4u);  // the open notice first
  EXPECT_EQ(records[1].level, 1);
  EXPECT_EQ(records[1].text, "50% done, 100%s %n %x");
  EXPECT_EQ(records[2].level, 3);
  EXPECT_EQ(records[2].text, "75% of http://camera/a%20b");
  EXPECT_EQ(records[3].level, 2);
  EXPECT_EQ(records[3].text, "plain %");
}

TEST_F(OpenedDriver, Slot4HandsOutTheGroupsObjectFromOpenToClose) {
  korvel::ipcapture::ICaptureIOApi* io = driver_->GetIOApi();
  ASSERT_NE(io, nullptr);
  // Repeated calls hand out the same object, so a host may ask again instead of keeping the
  // pointer.
  EXPECT_EQ(driver_->GetIOApi(), io);
  EXPECT_NE(dynamic_cast<korvel::CPixordGroup1DigitalIO*>(io), nullptr);
  EXPECT_EQ(io->GetInputCount(), 2u);
  EXPECT_EQ(io->GetOutputCount(), 1u);
  // After Close the old io pointer is only a stale value; the test asks the driver again and does
  // not call through it.
  driver_->Close();
  EXPECT_EQ(driver_->GetIOApi(), nullptr);
  EXPECT_EQ(Driver().GetIoHandler(), nullptr);
}

// One row of settings with the outcome expected of Open. The fields opens and digitalIoGroup are
// independent: a failed Open can still leave a digital I/O object behind.
struct OpenCase {
  const char* name;
  const char* group;   // parameter 2
  bool videoStandard;  // parameter 3 present
  uint32_t inputs;
  uint32_t outputs;
  bool opens;
  int digitalIoGroup;  // 0: none
};

class OpenMakes : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenMakes, TheHandlerAlwaysAndTheDigitalIoOfTheGroupWhenThereIsIo) {
  const OpenCase& c = GetParam();
  FakeCaptureSettings settings;
  settings.SetGroup1Defaults();
  settings.parameters[2] = c.group;
  // Parameter 3 is taken out altogether, not set to an empty text.
  if (!c.videoStandard) settings.parameters.erase(3);
  settings.inputCount = c.inputs;
  settings.outputCount = c.outputs;
  testsupport::DriverHandle driver(CreateIPCapture());
  // EXPECT rather than ASSERT, because the rows where Open fails must still go through the checks
  // below. The driver is also opened here without a debug receiver.
  EXPECT_EQ(driver->Open(nullptr, nullptr, &settings), c.opens);
  EXPECT_NE(dynamic_cast<COristraDriver&>(*driver).GetIoHandler(), nullptr);
  korvel::ipcapture::ICaptureIOApi* io = driver->GetIOApi();
  // Casting a null pointer gives null, so with no I/O object both casts compare false and only
  // digitalIoGroup 0 passes all three checks.
  EXPECT_EQ(dynamic_cast<korvel::CPixordGroup1DigitalIO*>(io) != nullptr, c.digitalIoGroup == 1);
  EXPECT_EQ(dynamic_cast<korvel::CPixordGroup2DigitalIO*>(io) != nullptr, c.digitalIoGroup == 2);
  EXPECT_EQ(io == nullptr, c.digitalIoGroup == 0);
  // Close has to release the objects after a failed Open too.
  driver->Close();
  EXPECT_EQ(dynamic_cast<COristraDriver&>(*driver).GetIoHandler(), nullptr);
  EXPECT_EQ(driver->GetIOApi(), nullptr);
}

// The two failing rows pin down the order inside Open: group "3" fails with a handler but no
// digital I/O, while a missing parameter 3 fails when both exist. One input or one output alone is
// enough for a digital I/O object; 0 and 0 gives none, yet Open succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenMakes,
    ::testing::Values(OpenCase{"Group1InputsAndOutputs", "1", true, 2, 1, true, 1},
                      OpenCase{"Group2OnlyAnInput", "2", true, 1, 0, true, 2},
                      OpenCase{"Group2OnlyAnOutput", "2", true, 0, 1, true, 2},
                      OpenCase{"NoInputsNoOutputs", "1", true, 0, 0, true, 0},
                      OpenCase{"GroupThreeFailsAfterTheHandler", "3", true, 2, 1, false, 0},
                      OpenCase{"NoVideoStandardFailsAfterTheDigitalIO", "2", false, 2, 1, false,
                               2}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
