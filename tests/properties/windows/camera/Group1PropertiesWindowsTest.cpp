// The group 1 property reading through the real HTTP path of the Windows
// build (HttpRequest over WinHTTP) against the camera simulator: the record
// it fills, and the credentials error a refused password gives.
#include <gtest/gtest.h>

#include <string>

#include "http/HttpRequest.h"
#include "properties/CameraProperties.h"
#include "properties/Group1CameraProperties.h"
#include "properties/PageAnswer.h"
#include "tests/platform/windows/camera/CameraEnvironment.h"

namespace {

struct Reading {
  bool read = false;
  uint32_t error = 0;
  korvel::CCameraProperties record;
  std::string mac;
};

Reading ReadWithPassword(const std::string& password) {
  Web::HttpRequest request(wine_camera::Address().c_str(), 80, wine_camera::User().c_str(),
                           password.c_str(), 5000, 16, 0);
  korvel::CGroup1CameraProperties reader(1);
  Reading reading;
  reading.read = reader.ReadProperties(request, reading.record, reading.error);
  reading.mac = reader.GetMacAddress();
  return reading;
}

TEST(Group1PropertiesWindows, ReadsTheCameraAndTellsARefusedPasswordApart) {
  std::string reason;
  ASSERT_TRUE(wine_camera::Present(reason)) << reason;

  const Reading good = ReadWithPassword(wine_camera::Password());
  EXPECT_TRUE(good.read);
  EXPECT_EQ(good.mac, "000A1B2C3D4E");
  EXPECT_EQ(good.record.GetInputCount(), 2u);
  EXPECT_TRUE(good.record.HasSerialPort());

  const Reading refused = ReadWithPassword(wine_camera::Password() + "-wrong");
  EXPECT_FALSE(refused.read);
  EXPECT_EQ(refused.error, korvel::kPropertyErrorCredentials);
  EXPECT_TRUE(refused.mac.empty());

  // Only the GPIO page refused: the reading still succeeds, without inputs.
  ASSERT_TRUE(wine_camera::Command("fail reads 401", "now fail: 401"));
  const Reading gpioRefused = ReadWithPassword(wine_camera::Password());
  ASSERT_TRUE(wine_camera::Command("recover", "answer again"));
  EXPECT_TRUE(gpioRefused.read);  // only the network page decides
  EXPECT_EQ(gpioRefused.record.GetInputCount(), 0u);
}

}  // namespace
