/*
 * Checks how a camera's group is found from its clock pages, using simulated cameras on the
 * loopback address. The probe asks the group-2 page first and turns to the group-1 page only when
 * that gives no 200 answer; 0 means that neither page settled it. The cameras record their
 * requests, so the tests check the order of the questions as well as the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/HttpRequest.h"
#include "properties/CameraGroupProbe.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/SimulatedHttpCamera.h"

namespace {

using simulator::HttpAnswer;
using simulator::SimulatedHttpCamera;

uint32_t Probe(const simulator::SimulatedHttpCamera& camera, const char* password = "secret") {
  // Each probe gets a new request object, so nothing carries over from the one before.
  Web::HttpRequest request(camera.Address().c_str(), camera.Port(), "admin", password, 2000, 16, 0);
  return korvel::ProbeCameraGroup(request);
}

TEST(CameraGroupProbe, ClockPageTellsTheGroup) {
  simulator::CameraDescription group2;
  group2.group = 2;
  simulator::SimulatedHttpCamera camera2(group2, 0);
  simulator::SimulatedHttpCamera camera1(simulator::CameraDescription(), 1);
  ASSERT_TRUE(camera2.Start());
  ASSERT_TRUE(camera1.Start());

  EXPECT_EQ(Probe(camera2), 2u);
  // The first page settled it, so the second is not asked.
  EXPECT_EQ(camera2.RequestTargets(), std::vector<std::string>{"/GetTime.cgi"});

  EXPECT_EQ(Probe(camera1), 1u);
  EXPECT_EQ(camera1.RequestTargets(),
            (std::vector<std::string>{"/GetTime.cgi", "/time.cgi?action=retrieve"}));

  // Refused credentials on both pages: both are asked, no group.
  camera1.ClearRequests();
  EXPECT_EQ(Probe(camera1, "wrong"), 0u);
  EXPECT_EQ(camera1.RequestTargets(),
            (std::vector<std::string>{"/GetTime.cgi", "/time.cgi?action=retrieve"}));

  // Any 200 answer of the group-2 page decides, body or not.
  camera1.Script("/GetTime.cgi", simulator::HttpAnswer::Text(200, ""));
  // This camera is a group-1 one, but the scripted empty 200 answer on the first page is enough
  // for 2.
  EXPECT_EQ(Probe(camera1), 2u);
}

TEST(CameraGroupProbe, Group1AnswerNeedsAllFourValues) {
  simulator::SimulatedHttpCamera camera;
  ASSERT_TRUE(camera.Start());
  // Case and order do not matter, and line ends, blanks and & all separate the values. An answer
  // fails when serverdate is missing or empty, or when blanks surround an equals sign.
  const std::pair<std::string, uint32_t> answers[] = {
      {"ret=0\r\nmethod=1\r\nservertime=12:00:00\r\nserverdate=2010/01/01", 1},
      {"RET=0&Method=1&ServerTime=12:00:00&ServerDate=2010/01/01", 1},
      {"serverdate=2010/01/01 servertime=12:00:00\nmethod=1\rret=0\r\n", 1},
      {"ret=0\r\nmethod=1\r\nservertime=12:00:00", 0},
      {"ret=0\r\nmethod=1\r\nservertime=12:00:00\r\nserverdate=", 0},
      {"ret = 0\r\nmethod=1\r\nservertime=12:00:00\r\nserverdate=2010/01/01", 0},
      {"", 0},
  };
  for (const auto& [body, group] : answers) {
    camera.Script("/time.cgi", simulator::HttpAnswer::Text(200, body));
    EXPECT_EQ(Probe(camera), group) << body;
    // The parser is also called directly, so a wrong result can be traced to it or to the probe.
    EXPECT_EQ(korvel::IsGroup1ClockAnswer(body.c_str()), group == 1) << body;
  }
  camera.Script("/time.cgi", simulator::HttpAnswer::Text(204, ""));
  EXPECT_EQ(Probe(camera), 0u);
  // A 401 on the group-2 page still asks the group-1 page.
  camera.ClearScript("/time.cgi");
  camera.Script("/GetTime.cgi", simulator::HttpAnswer::Text(401, ""));
  camera.ClearRequests();
  EXPECT_EQ(Probe(camera), 1u);
  EXPECT_EQ(camera.CountRequests("/time.cgi?action=retrieve"), 1u);
}

TEST(CameraGroupProbe, UnreachableCameraHasNoGroup) {
  // No camera is started for this address, so the request itself fails.
  Web::HttpRequest request(simulator::LoopbackAddressForTest(4).c_str(), 9, "admin", "secret", 2000,
                           16, 0);
  EXPECT_EQ(korvel::ProbeCameraGroup(request), 0u);
}

}  // namespace
