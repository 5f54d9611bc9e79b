// The camera's side of the digital I/O, to the character: the requests each
// group's object sends, and how it reads each group's answer, hostile ones
// included.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/io/IoCamera.h"

namespace {

using iotest::IoCamera;
using iotest::kEventWait;
using simulator::HttpAnswer;
using simulator::SimulatedDigitalIo;
using Change = std::pair<uint32_t, int32_t>;

struct RequestCase {
  const char* name;
  unsigned group;
  uint32_t outputs;
  // After the start, each given once the one before has reached the camera.
  std::vector<std::pair<uint32_t, int32_t>> commands;
  std::vector<std::string> expected;  // every request to the write page
};

class RequestTexts : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestTexts, AreTheGroupsPagesToTheCharacter) {
  const RequestCase& c = GetParam();
  IoCamera io(c.group, 1, c.outputs);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  for (size_t i = 0; i < c.commands.size(); ++i) {
    EXPECT_TRUE(io.IO().SetOutput(c.commands[i].first, c.commands[i].second));
    ASSERT_TRUE(io.Camera().WaitForRelayWrites(i + 1, kEventWait)) << i;
  }
  ASSERT_TRUE(io.callback.WaitForInputChanges(1, kEventWait));
  ASSERT_TRUE(io.IO().Stop());

  const std::string writePage = c.group == 1 ? "/gpio.cgi?action=apply" : "/SetGPIO.cgi";
  const std::string readPage = c.group == 1 ? "/gpio.cgi?action=retrieve" : "/GetGPIO.cgi";
  std::vector<std::string> writes;
  for (const simulator::ReceivedRequest& request : io.camera.Http().Requests()) {
    EXPECT_TRUE(request.authorised) << request.target;
    EXPECT_EQ(request.method, "GET");
    if (request.target.rfind(writePage, 0) == 0) {
      writes.push_back(request.target);
    } else {
      EXPECT_EQ(request.target, readPage);
    }
  }
  EXPECT_EQ(writes, c.expected);
  EXPECT_EQ(io.callback.ErrorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, RequestTexts,
    ::testing::Values(RequestCase{"Group1StartWritesNothing", 1, 2, {}, {}},
                      RequestCase{"Group1OutputIndex0ToState2",
                                  1,
                                  1,
                                  {{0, 2}},
                                  {"/gpio.cgi?action=apply&relayid=1&value=1"}},
                      RequestCase{"Group1OutputIndex1ToState1",
                                  1,
                                  2,
                                  {{1, 2}, {1, 1}},
                                  {"/gpio.cgi?action=apply&relayid=2&value=1",
                                   "/gpio.cgi?action=apply&relayid=2&value=0"}},
                      RequestCase{"Group1FirstCommandOffIsWritten",
                                  1,
                                  1,
                                  {{0, 1}},
                                  {"/gpio.cgi?action=apply&relayid=1&value=0"}},
                      RequestCase{"Group2StartWritesNothing", 2, 2, {}, {}},
                      RequestCase{
                          "Group2OutputIndex0ToState2", 2, 1, {{0, 2}}, {"/SetGPIO.cgi?Out1STA=1"}},
                      RequestCase{"Group2StateFiveSwitchesToOneAsStateTwoDoes",
                                  2,
                                  1,
                                  {{0, 2}, {0, 5}},
                                  {"/SetGPIO.cgi?Out1STA=1", "/SetGPIO.cgi?Out1STA=1"}},
                      RequestCase{"Group1StateZeroSwitchesToOne",
                                  1,
                                  1,
                                  {{0, 0}},
                                  {"/gpio.cgi?action=apply&relayid=1&value=1"}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// What the host hears of one answer of the read page.
struct AnswerCase {
  const char* name;
  unsigned group;
  uint32_t inputs;
  HttpAnswer answer;
  std::vector<int32_t> expected;  // the state of each input; none: a failed poll
};

HttpAnswer Body(const std::string& body) { return HttpAnswer::Text(200, body); }

// Every byte of a literal, zero bytes included.
template <std::size_t N>
HttpAnswer Bytes(const char (&bytes)[N]) {
  return Body(std::string(bytes, N - 1));
}

// Exactly the largest answer the driver takes, of entries without the key.
HttpAnswer MebibyteWithoutKey() {
  std::string body;
  while (body.size() < 1024 * 1024) body += "gpi=0&Input_Sensor=0<br>";
  body.resize(1024 * 1024);
  return Body(body);
}

// A mebibyte of nothing but the key's name, without a separator.
HttpAnswer MebibyteOfKeyNames(const std::string& key, const std::string& delimiter) {
  std::string body;
  while (body.size() < 1024 * 1024) body += key + delimiter;
  body.resize(1024 * 1024);
  return Body(body);
}

class InputAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(InputAnswers, GiveTheseStates) {
  const AnswerCase& c = GetParam();
  IoCamera io(c.group, c.inputs, 0);
  io.Camera().Script(SimulatedDigitalIo::Pages::Reads, c.answer);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  if (c.expected.empty()) {
    ASSERT_TRUE(io.callback.WaitForErrors(1, kEventWait));
    EXPECT_TRUE(io.callback.InputChanges().empty());
  } else {
    ASSERT_TRUE(io.callback.WaitForInputChanges(c.expected.size(), kEventWait));
    std::vector<Change> expected;
    for (uint32_t index = 0; index < c.expected.size(); ++index) {
      expected.emplace_back(index, c.expected[index]);
    }
    EXPECT_EQ(io.callback.InputChanges(), expected);
    EXPECT_EQ(io.callback.ErrorCount(), 0u);
  }
  // The thread goes on polling.
  ASSERT_TRUE(io.WaitForMorePolls(1));
  EXPECT_TRUE(io.CloseLeavesNoThread());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, InputAnswers,
    ::testing::Values(
        AnswerCase{"Group1OneAndZero", 1, 2, Body("gpio1=1&gpio2=0"), {2, 1}},
        AnswerCase{"Group2LessThanEndsTheValue", 2, 1, Body("Input1_Sensor=0<br>"), {1}},
        AnswerCase{"Group2GreaterThanEndsTheValue",
                   2,
                   2,
                   Body("Input1_Sensor=1>Input2_Sensor=0>"),
                   {2, 1}},
        AnswerCase{"Group1MissingKeyOfInput3", 1, 3, Body("gpio1=0&gpio2=0"), {1, 1, 2}},
        AnswerCase{"Group2MissingKeyOfInput3",
                   2,
                   3,
                   Body("Input1_Sensor=0<br>Input2_Sensor=0<br>"),
                   {1, 1, 2}},
        AnswerCase{"Group1TenHoldsAZero", 1, 1, Body("gpio1=10"), {1}},
        AnswerCase{"Group2TenHoldsAZero", 2, 1, Body("Input1_Sensor=10<br>"), {1}},
        AnswerCase{"Group1Status401", 1, 2, HttpAnswer::Text(401, "401 Unauthorized"), {}},
        AnswerCase{"Group2Status401", 2, 2, HttpAnswer::Text(401, "401 Unauthorized"), {}},
        AnswerCase{"Group1EmptyBody", 1, 2, Body(""), {}},
        // Hostile answers: state 2 for every input, in bounded time and memory.
        AnswerCase{"Group1MebibyteWithoutKey", 1, 2, MebibyteWithoutKey(), {2, 2}},
        AnswerCase{"Group2MebibyteWithoutKey", 2, 2, MebibyteWithoutKey(), {2, 2}},
        AnswerCase{"Group1MebibyteOfKeyNames", 1, 2, MebibyteOfKeyNames("gpio1", "&"), {2, 2}},
        AnswerCase{
            "Group2MebibyteOfKeyNames", 2, 2, MebibyteOfKeyNames("Input1_Sensor", "<"), {2, 2}},
        AnswerCase{"Group1KeyWithoutValue", 1, 2, Body("gpio1=&gpio2="), {2, 2}},
        AnswerCase{"Group2KeyWithoutValue", 2, 2, Body("Input1_Sensor=<br>Input2_Sensor"), {2, 2}},
        // The answer is text up to its first zero byte: what follows is not read.
        AnswerCase{
            "Group1BinaryBytes", 1, 2, Bytes("\xff\xfe\x01gpio1=\x80\x81\x00gpio2=0"), {2, 2}},
        AnswerCase{"Group2BinaryBytes",
                   2,
                   2,
                   Bytes("\x1b\x7fInput1_Sensor=\xc3\x28<\x00Input2_Sensor=0<"),
                   {2, 2}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// An answer far larger than any page fails the poll; the driver stops
// reading it after its limit.
TEST(InputAnswers, BeyondTheLimitFailThePollAndAreNotReadToTheEnd) {
  for (unsigned group : {1u, 2u}) {
    IoCamera io(group, 2, 0);
    HttpAnswer huge;
    huge.generatedBodyBytes = 256ull * 1024 * 1024;
    io.Camera().Script(SimulatedDigitalIo::Pages::Reads, huge);
    ASSERT_TRUE(io.Open());
    ASSERT_TRUE(io.Start());
    ASSERT_TRUE(io.callback.WaitForErrors(1, kEventWait)) << "group " << group;
    EXPECT_TRUE(io.callback.InputChanges().empty());
    EXPECT_LT(io.camera.Http().GeneratedBytesSent(), 32ull * 1024 * 1024);
    EXPECT_TRUE(io.CloseLeavesNoThread());
  }
}

// The group 1 camera's gpio answer in its description (which the capability
// query counts inputs and relays from) follows its inputs and relays.
TEST(SimulatedGpioAnswer, FollowsTheInputsAndRelays) {
  IoCamera io(1, 2, 1);
  EXPECT_EQ(io.camera.Http().GetDescription().gpioAnswer, "gpio1=0&gpio2=1&relay1=0");
  io.Camera().SetInput(2, 0);
  ASSERT_TRUE(io.Open());
  ASSERT_TRUE(io.Start());
  EXPECT_TRUE(io.IO().SetOutput(0, 2));
  ASSERT_TRUE(io.Camera().WaitForRelayWrites(1, kEventWait));
  EXPECT_EQ(io.camera.Http().GetDescription().gpioAnswer, "gpio1=0&gpio2=0&relay1=1");
  EXPECT_EQ(io.Camera().ReadAnswer(), "gpio1=0&gpio2=0&relay1=1");
  io.Camera().SetPortCounts(3, 2);
  EXPECT_EQ(io.camera.Http().GetDescription().gpioAnswer,
            "gpio1=0&gpio2=0&gpio3=0&relay1=1&relay2=0");
}

}  // namespace
