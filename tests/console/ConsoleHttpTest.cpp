// The console's safe defaults over plain HTTP, against a simulated camera in
// this process: who may open the page, which requests may change something
// at the camera, what the answers never hold, and the bounds of requests
// and viewers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "simulator/LoopbackAddress.h"
#include "simulator/SimulatedCamera.h"
#include "tests/console/ConsoleProgram.h"
#include "tests/support/Eventually.h"

namespace {

using namespace std::chrono_literals;
using consoletest::ConsoleProgram;

// One value serves as the simulated camera's password, as the content of the password file and as
// the text that must not turn up in any collected answer.
constexpr const char kPassword[] = "Sekr1t-of-the-camera";

// Each test gets a new scratch folder and a running camera, but no console: the tests start that
// themselves, because the listening address and the options are what they vary. TearDown ends the
// console first, while its camera still answers.
class ConsoleOverHttp : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    // The file ends in a newline that the camera's own copy of the password does not have.
    ASSERT_TRUE(testsupport::WriteWholeFile(folder_ / "password", std::string(kPassword) + "\n"));
    simulator::SimulatedCameraOptions options;
    options.address = cameraAddress_;
    options.description.password = kPassword;
    options.description.serialDevice = 2;  // Pelco-D
    camera_ = std::make_unique<simulator::SimulatedCamera>(options);
    // The camera has to run before StartConsole, which passes its HttpPort() on to the console's
    // command line.
    ASSERT_TRUE(camera_->Start()) << camera_->Error();
  }
  void TearDown() override {
    // A console that ended on its own or not cleanly (a sanitizer's report)
    // fails the test.
    std::string error;
    // A test may fail before its console was started, so there may be nothing to stop. The check
    // is an EXPECT so that a failed stop still lets the camera be stopped below.
    if (console_.Started()) {
      EXPECT_TRUE(console_.Stop(error)) << error << console_.Output();
    }
    camera_->Stop();
  }

  // Starts the console against the fixture's camera; `listen` is its address with port and `more`
  // holds further options. A failed ASSERT leaves only this helper, not the test that called it,
  // so the tests still check afterwards that the console really works.
  void StartConsole(const std::string& listen, const std::vector<std::string>& more = {}) {
    std::string error;
    ASSERT_TRUE(
        console_.Start(folder_,
                       {"--address", cameraAddress_, "--port", std::to_string(camera_->HttpPort()),
                        "--password-file", folder_ / "password"},
                       listen, more, error))
        << error;
  }

  // The page's headers for a change: its session cookie and token.
  httplib::Headers PageHeaders() {
    std::string cookie;
    std::string token;
    // An EXPECT, because the fatal ASSERT forms cannot stand in a function that returns a value.
    // After a failure the headers are still returned, with whatever the two texts hold.
    EXPECT_TRUE(console_.OpenPage(cookie, token));
    return {{"Cookie", cookie}, {"X-Console-Token", token}};
  }

  // The relay writes that switched relay 1 on.
  size_t RelayOnWrites() const {
    // The camera counts relays from 1 and the page from 0: a request with index=0&on=1 is recorded
    // as relay 1, value 1.
    size_t count = 0;
    for (const simulator::RelayWrite& write : camera_->DigitalIo().RelayWrites()) {
      if (write.relay == 1 && write.value == 1) ++count;
    }
    return count;
  }

  // Members are destroyed in reverse order, so the folder goes last and outlives the console that
  // was given files in it.
  testsupport::ScratchFolder folder_;
  // Every camera and console in these tests has an address number of its own: 0 and 1 here, 2 for
  // the second camera of the list, 3 to 6 in the ConsoleStream tests. Take a new number for a new
  // one.
  const std::string cameraAddress_ = simulator::LoopbackAddressForTest(0);
  const std::string consoleAddress_ = simulator::LoopbackAddressForTest(1);
  std::unique_ptr<simulator::SimulatedCamera> camera_;
  ConsoleProgram console_;
};

// Sends the same relay request with one thing wrong at a time, then once correctly. The refused
// requests come first, so that the final count of exactly one write also shows that none of them
// took effect late.
TEST_F(ConsoleOverHttp, OnlyThePagesOwnTokenChangesAnything) {
  StartConsole(consoleAddress_ + ":8080");
  std::string error;
  // With pictures arriving the camera is known to be reachable, so a missing relay write further
  // down cannot be put down to a camera that was not connected yet.
  ASSERT_TRUE(console_.WaitForPictures(30s, error)) << error;
  const httplib::Headers page = PageHeaders();
  const std::string cookie = page.find("Cookie")->second;
  const std::string token = page.find("X-Console-Token")->second;
  std::string otherCookie;
  std::string otherToken;
  // This is a genuine token, but one given out with another cookie. Its refusal below shows that a
  // token counts only together with the cookie of its own page.
  ASSERT_TRUE(console_.OpenPage(otherCookie, otherToken));
  const std::string self = "http://" + consoleAddress_ + ":8080";
  struct Case {
    const char* what;
    httplib::Headers headers;
    const char* contentType;
    int status;
  };
  // The cases keep plain pointers into this string, so it must outlive them and stay unchanged.
  const std::string form = "application/x-www-form-urlencoded";
  // Each case with a status of its own cause carries everything else correctly. The foreign Origin
  // and the text/plain body, for example, both come with a valid cookie and token, so only the
  // Origin or the content type can be the reason for the 403 or the 415.
  const std::vector<Case> refused = {
      {"no cookie, no token", {}, form.c_str(), 403},
      {"the cookie alone", {{"Cookie", cookie}}, form.c_str(), 403},
      {"the token alone", {{"X-Console-Token", token}}, form.c_str(), 403},
      {"another page's token",
       {{"Cookie", cookie}, {"X-Console-Token", otherToken}},
       form.c_str(),
       403},
      {"a token of another length",
       {{"Cookie", cookie}, {"X-Console-Token", token.substr(0, 31)}},
       form.c_str(),
       403},
      {"another site's page",
       {{"Cookie", cookie}, {"X-Console-Token", token}, {"Origin", "http://evil.example"}},
       form.c_str(),
       403},
      {"a body that is no form",
       {{"Cookie", cookie}, {"X-Console-Token", token}},
       "text/plain",
       415},
  };
  for (const Case& c : refused) {
    const httplib::Result answer =
        console_.Post("/camera/0/relay", "index=0&on=1", c.headers, c.contentType);
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
  }
  // Reading never changes: a GET of an action's path is no action.
  const httplib::Result get = console_.Get("/camera/0/relay?index=0&on=1", page);
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 404);
  EXPECT_EQ(RelayOnWrites(), 0u);

  // The page's headers are copied and given the console's own address as Origin, the counterpart
  // of the foreign one refused above. An Origin is not required: the preset test posts without one
  // and succeeds.
  httplib::Headers same = page;
  same.emplace("Origin", self);
  const httplib::Result allowed = console_.Post("/camera/0/relay", "index=0&on=1", same);
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->status, 200) << allowed->body;
  // The count is polled, so the test does not rely on the camera having recorded the write by the
  // time the 200 arrives.
  EXPECT_TRUE(testsupport::Eventually([this] { return RelayOnWrites() == 1; }, 10s));
}

// Follows two presets through store, move, recall, rename and remove, comparing three views of
// them: the console's state, the commands on the camera's serial line and the preset file.
TEST_F(ConsoleOverHttp, KeepsThePresetListAsTheDriverHasIt) {
  StartConsole(consoleAddress_ + ":8080");
  std::string error;
  ASSERT_TRUE(console_.WaitForPictures(30s, error)) << error;
  const httplib::Headers page = PageHeaders();
  // Gives the status and the answer's text as one string, such as "400 ...", so a check can look
  // for the status at the start or for the driver's words anywhere. No answer, or one that is not
  // JSON, gives "none", which matches none of the expected texts.
  const auto post = [&](const std::string& path, const std::string& body) {
    const httplib::Result answer = console_.Post(path, body, page);
    testsupport::JsonValue json;
    std::string problem;
    if (!answer || !testsupport::ParseJson(answer->body, json, problem)) return std::string("none");
    return std::to_string(answer->status) + " " + json["text"].text;
  };
  // Every name is followed by a comma, so the presets Door and Gate with Gate current read
  // "Door,Gate, current Gate". An empty current name is shown as "none".
  const auto presets = [&] {
    testsupport::JsonValue state;
    std::string names;
    if (!console_.State(state)) return std::string("no state");
    const testsupport::JsonValue& ptz = state["cameras"].items[0]["ptz"];
    for (const testsupport::JsonValue& name : ptz["presets"].items) names += name.text + ",";
    return names + " current " + (ptz["current"].text.empty() ? "none" : ptz["current"].text);
  };
  // A move between two stores: a store right after another (or after a
  // recall) renames the current preset, as the driver does.
  EXPECT_NE(post("/camera/0/preset", "action=store&name=Door").find("200"), std::string::npos);
  // The page's speed 4 appears on the serial line as pan speed 0x10, as the list of expected
  // writes below shows.
  EXPECT_NE(post("/camera/0/ptz", "action=right&press=1&speed=4").find("PTZ_OK"),
            std::string::npos);
  // Released once the move went out: a stop that finds the move still
  // waiting replaces it (the driver sends only the newest of the two).
  ASSERT_TRUE(camera_->Serial().WaitForWrites(2, 10000ms));
  EXPECT_NE(post("/camera/0/ptz", "action=right&press=0").find("StopMove() -> 1"),
            std::string::npos);
  EXPECT_NE(post("/camera/0/preset", "action=store&name=Gate").find("200"), std::string::npos);
  EXPECT_EQ(presets(), "Door,Gate, current Gate");
  // The recall makes Door the current preset, which the rename after it depends on: the driver
  // call reported for the rename, AddPreposition, is given only the new name and no old one.
  EXPECT_NE(
      post("/camera/0/preset", "action=recall&name=Door").find("GotoPreposition(0, \"Door\") -> 1"),
      std::string::npos);
  EXPECT_NE(post("/camera/0/preset", "action=rename&name=Door&to=Front+door")
                .find("AddPreposition(\"Front door\") -> 1"),
            std::string::npos);
  // Removing Gate also leaves no preset current, although Door was the one recalled and renamed
  // just before.
  EXPECT_NE(post("/camera/0/preset", "action=remove&name=Gate").find("200"), std::string::npos);
  EXPECT_EQ(presets(), "Front door, current none");
  // The driver's refusals come back with its code.
  const std::string refused = post("/camera/0/preset", "action=store&name=it%27s");
  // The %27 is an apostrophe in form encoding, so the driver is asked to store "it's" and answers
  // with its own error code. The two unknown actions after it are instead turned down with status
  // 400.
  EXPECT_NE(refused.find("-3 PTZ_ERR_ARGUMENT"), std::string::npos) << refused;
  EXPECT_EQ(post("/camera/0/preset", "action=explode&name=x").rfind("400", 0), 0u);
  EXPECT_EQ(post("/camera/0/ptz", "action=sideways&press=1").rfind("400", 0), 0u);

  std::vector<std::string> meanings;
  for (const simulator::SerialWrite& write : camera_->Serial().Writes()) {
    meanings.push_back(write.meaning);
  }
  // The whole list is compared, so an extra command fails the test as well. The rename, the
  // refused store and the two unknown actions add no entry, and the store after the move gets
  // number 2 instead of overwriting 1.
  const std::vector<std::string> expected = {
      "Pelco-D store preset 1", "Pelco-D pan right speed 0x10", "Pelco-D stop",
      "Pelco-D store preset 2", "Pelco-D recall preset 1",      "Pelco-D clear preset 2"};
  EXPECT_EQ(meanings, expected);
  // The removal rewrote the file with the new name.
  const std::string file = testsupport::ReadWholeFile(folder_ / "Pixord_000A1B2C3D4E.preset");
  EXPECT_NE(file.find("Front door"), std::string::npos) << file;
  EXPECT_EQ(file.find("Gate"), std::string::npos) << file;
}

TEST_F(ConsoleOverHttp, AnswersOnlyToItsOwnHostNames) {
  StartConsole(consoleAddress_ + ":8080", {"--allow-host", "console.example"});
  // The name has to match as a whole and in any letter case, and the port has to match too.
  // "console.example.evil.example" starts with the allowed name and is still refused.
  const struct {
    std::string host;
    int status;
  } cases[] = {
      {consoleAddress_ + ":8080", 200},
      {"localhost:8080", 200},
      {"console.example:8080", 200},
      {"CONSOLE.Example:8080", 200},
      {"evil.example:8080", 403},  // a DNS name pointed at this address
      {"console.example.evil.example:8080", 403},
      {consoleAddress_ + ":8081", 403},  // another port
      {consoleAddress_, 403},            // port 80
      {"127.0.0.99:8080", 403},          // another address
      {"[::1]:8080", 403},
      {"", 403},
  };
  for (const auto& c : cases) {
    // Both the page and the state are asked for, so a host check that covered only one of them
    // would fail here.
    for (const char* path : {"/", "/api/state"}) {
      const httplib::Result answer = console_.Get(path, {{"Host", c.host}});
      ASSERT_TRUE(answer) << c.host;
      EXPECT_EQ(answer->status, c.status) << "Host: " << c.host << " " << path;
    }
  }
}

TEST_F(ConsoleOverHttp, BeyondLoopbackEveryRequestNeedsTheAccessToken) {
  StartConsole("0.0.0.0:8080");
  const std::string said = console_.Output();
  const size_t at = said.find("?token=");
  ASSERT_NE(at, std::string::npos) << said;
  // "?token=" has 7 characters, so the token starts at `at` + 7. The next check confirms that the
  // 32 characters taken are all lower-case hex digits and not some neighbouring output.
  const std::string token = said.substr(at + 7, 32);
  ASSERT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << said;
  // Any address of this machine is its own.
  const httplib::Headers host = {{"Host", "127.0.0.1:8080"}};
  // The fifth path has a well-formed but wrong token. The last one gets the right token appended
  // below and is refused all the same, because a token in the address counts at "/" and not at
  // "/api/state".
  for (const char* path : {"/", "/api/state", "/console.js", "/camera/0/live.mjpg",
                           "/?token=0123456789abcdef0123456789abcdef", "/api/state?token="}) {
    const httplib::Result answer = console_.Get(
        path + (std::string(path) == "/api/state?token=" ? token : std::string()), host);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 403) << path;
  }
  // The right token is answered with a redirect to the bare "/", so the address the browser ends
  // up on no longer contains it.
  const httplib::Result first = console_.Get("/?token=" + token, host);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_EQ(first->get_header_value("Location"), "/");
  const std::string setCookie = first->get_header_value("Set-Cookie");
  EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos) << setCookie;
  EXPECT_NE(setCookie.find("SameSite=Strict"), std::string::npos) << setCookie;
  httplib::Headers kept = host;
  // Set-Cookie lists attributes after the first semicolon, and a Cookie header must not repeat
  // them: "a=b; HttpOnly" is sent back as "a=b".
  kept.emplace("Cookie", setCookie.substr(0, setCookie.find(';')));
  std::string cookie;
  std::string changeToken;
  // The access cookie has to go along here as well, since without it even the page itself is
  // answered with 403.
  ASSERT_TRUE(console_.OpenPage(cookie, changeToken, kept));
  const httplib::Result state = console_.Get("/api/state", kept);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200);
}

TEST_F(ConsoleOverHttp, NoAnswerHoldsTheCamerasPassword) {
  StartConsole(consoleAddress_ + ":8080");
  std::string error;
  ASSERT_TRUE(console_.WaitForPictures(30s, error)) << error;
  std::string cookie;
  std::string token;
  ASSERT_TRUE(console_.OpenPage(cookie, token));
  // Everything the console sends is gathered here and searched once at the end. The checks on the
  // way make sure that each part was really received, as an empty text would pass the search.
  std::string seen;
  for (const char* path : {"/", "/console.js", "/console.css", "/api/state"}) {
    const httplib::Result answer = console_.Get(path);
    ASSERT_TRUE(answer) << path;
    seen += answer->body;
  }
  // A few state events, and an action's answer.
  httplib::Client events(consoleAddress_, 8080);
  std::string streamed;
  // The event stream does not end by itself, so the receiver returns false once at least 8000
  // bytes have come, which makes the client drop the connection. The client reports that as an
  // error, so its result is not checked.
  events.Get("/api/events", {{"Cookie", cookie}}, [&](const char* data, size_t length) {
    streamed.append(data, length);
    return streamed.size() < 8000;
  });
  EXPECT_NE(streamed.find("event: state"), std::string::npos);
  seen += streamed;
  // Relay index 5 is answered with 409, which brings the text of a failed action into the search
  // too.
  const httplib::Result action = console_.Post("/camera/0/relay", "index=5&on=1",
                                               {{"Cookie", cookie}, {"X-Console-Token", token}});
  ASSERT_TRUE(action);
  EXPECT_EQ(action->status, 409);
  seen += action->body;
  EXPECT_EQ(seen.find(kPassword), std::string::npos);
  EXPECT_EQ(console_.Output().find(kPassword), std::string::npos) << console_.Output();
}

TEST_F(ConsoleOverHttp, ServesTheCamerasOfACameraList) {
  simulator::SimulatedCameraOptions options;
  options.address = simulator::LoopbackAddressForTest(2);
  // The group is the difference that matters between the two cameras: the fixture's camera keeps
  // the default and is reported as group 1, with PTZ.
  options.description.group = 2;
  options.description.password = kPassword;
  simulator::SimulatedCamera second(options);
  ASSERT_TRUE(second.Start()) << second.Error();
  // Each line of the list holds the options of one camera as they would stand on the command line.
  // The comment line and the blank line are there to be skipped: the state must show Gate and Yard
  // as entries 0 and 1.
  const std::string list = folder_ / "cameras";
  ASSERT_TRUE(testsupport::WriteWholeFile(
      list, "# the gate and the yard\n--address " + cameraAddress_ + " --port " +
                std::to_string(camera_->HttpPort()) + " --password-file " + (folder_ / "password") +
                " --name Gate\n\n--address " + options.address + " --port " +
                std::to_string(second.HttpPort()) + " --password-file " + (folder_ / "password") +
                " --name Yard\n"));
  std::string error;
  ASSERT_TRUE(console_.Start(folder_, {"--cameras", list}, consoleAddress_ + ":8080", {}, error))
      << error;
  ASSERT_TRUE(console_.WaitForPictures(30s, error, 2)) << error;
  testsupport::JsonValue state;
  ASSERT_TRUE(console_.State(state));
  const auto& cameras = state["cameras"].items;
  EXPECT_EQ(cameras[0]["name"].text, "Gate");
  EXPECT_EQ(cameras[0]["group"].number, 1);
  EXPECT_EQ(cameras[0]["ptz"].kind, testsupport::JsonValue::Kind::Object);
  EXPECT_EQ(cameras[1]["name"].text, "Yard");
  EXPECT_EQ(cameras[1]["group"].number, 2);
  // Group 2 cameras have no PTZ.
  EXPECT_EQ(cameras[1]["ptz"].kind, testsupport::JsonValue::Kind::Null);
  for (const char* path : {"/camera/0/live.mjpg", "/camera/1/live.mjpg"}) {
    httplib::Client client(consoleAddress_, 8080);
    size_t got = 0;
    // A live picture goes on without end, so the receiver stops it after 4096 bytes. That is
    // enough to show that each camera is served under its own number.
    const httplib::Result live = client.Get(path, [&](const char*, size_t length) {
      got += length;
      return got < 4096;
    });
    EXPECT_GE(got, 4096u) << path;
  }
  second.Stop();
}

// Runs without the fixture because the camera needs a stream format of its own before it starts. A
// first console must leave that format alone until the page changes it; a second one is given a
// size on its command line.
TEST(ConsoleStream, AsksForTheCamerasOwnSettingsUnlessToldOthers) {
  testsupport::ScratchFolder folder;
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "password", std::string(kPassword) + "\n"));
  simulator::SimulatedCameraOptions options;
  options.address = simulator::LoopbackAddressForTest(3);
  options.description.password = kPassword;
  options.initialFormat.width = 352;
  options.initialFormat.height = 240;
  options.initialFormat.framesPerSecond = 5;
  // Its quality number as a Motion JPEG configuration sets it (the bit rate
  // is an MPEG-4 one).
  options.initialFormat.jpegQuality = simulator::kDefaultGroup1JpegQuality;
  simulator::SimulatedCamera camera(options);
  ASSERT_TRUE(camera.Start()) << camera.Error();
  const simulator::StreamFormat before = camera.CurrentFormat();
  const std::vector<std::string> cameraOptions = {
      "--address",       options.address,    "--port", std::to_string(camera.HttpPort()),
      "--password-file", folder / "password"};
  const std::string listen = simulator::LoopbackAddressForTest(4) + ":8080";
  std::string error;
  {
    // This console lives in a block of its own because the second one listens on the same address
    // and port, which must be free again by then.
    ConsoleProgram console;
    ASSERT_TRUE(console.Start(folder, cameraOptions, listen, {}, error)) << error;
    ASSERT_TRUE(console.WaitForPictures(30s, error)) << error;
    testsupport::JsonValue state;
    ASSERT_TRUE(console.State(state));
    const testsupport::JsonValue& stream = state["cameras"].items[0]["stream"];
    EXPECT_EQ(stream["from"].text, "camera");
    EXPECT_EQ(stream["width"].number, 352);
    EXPECT_EQ(stream["height"].number, 240);
    // The comparison below would also hold if the console had never sent the camera a
    // configuration, so this makes sure that it did.
    EXPECT_FALSE(camera.ConfigurationTargets().empty());
    const simulator::StreamFormat after = camera.CurrentFormat();
    EXPECT_TRUE(after == before) << "the console changed the camera's stream: " << after.width
                                 << "x" << after.height << " " << after.framesPerSecond << "/s "
                                 << after.jpegQuality << " " << after.bitRate << " "
                                 << camera.ConfigurationTargets().back();

    // The page's explicit change reaches the camera.
    std::string cookie;
    std::string token;
    ASSERT_TRUE(console.OpenPage(cookie, token));
    // The period is in milliseconds: 500 gives 1000 / 500 = 2 pictures a second, the rate checked
    // below.
    const httplib::Result changed =
        console.Post("/camera/0/stream", "width=176&height=112&period=500&quality=60",
                     {{"Cookie", cookie}, {"X-Console-Token", token}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200) << changed->body;
    EXPECT_TRUE(testsupport::Eventually([&] { return camera.CurrentFormat().width == 176; }, 20s));
    EXPECT_EQ(camera.CurrentFormat().framesPerSecond, 2u);
    ASSERT_TRUE(console.Stop(error)) << error;
  }
  // A size named on the command line is asked for instead of the camera's.
  ConsoleProgram named;
  std::vector<std::string> withSize = cameraOptions;
  // Only the size is given, so the rest still comes from the camera and the state names both
  // sources. The page's change left the camera at a width of 176, so the 720 below can only come
  // from this option.
  withSize.insert(withSize.end(), {"--size", "720x480"});
  ASSERT_TRUE(named.Start(folder, withSize, listen, {}, error)) << error;
  ASSERT_TRUE(named.WaitForPictures(30s, error)) << error;
  testsupport::JsonValue state;
  ASSERT_TRUE(named.State(state));
  EXPECT_EQ(state["cameras"].items[0]["stream"]["from"].text, "camera and command line");
  EXPECT_EQ(camera.CurrentFormat().width, 720u);
  EXPECT_TRUE(named.Stop(error)) << error;
  camera.Stop();
}

TEST(ConsoleStream, ACameraThatComesLaterIsDiagnosedThenStreamed) {
  testsupport::ScratchFolder folder;
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "password", std::string(kPassword) + "\n"));
  simulator::SimulatedCameraOptions options;
  options.address = simulator::LoopbackAddressForTest(5);
  // The port is fixed because the console must be told it before the camera exists. The same
  // options start the camera later, so it appears exactly where the console has been trying.
  options.httpPort = 8090;
  options.description.password = kPassword;
  ConsoleProgram console;
  std::string error;
  ASSERT_TRUE(console.Start(
      folder,
      {"--address", options.address, "--port", "8090", "--password-file", folder / "password"},
      simulator::LoopbackAddressForTest(6) + ":8080", {}, error))
      << error;
  testsupport::JsonValue state;
  // Each call reads the state anew into the shared `state`. The check of the diagnosis text below
  // therefore looks at the same answer in which "refused" was found.
  const auto cause = [&] {
    return console.State(state) ? state["cameras"].items[0]["diagnosis"]["cause"].text
                                : std::string("no state");
  };
  EXPECT_TRUE(testsupport::Eventually([&] { return cause() == "refused"; }, 20s)) << cause();
  EXPECT_NE(state["cameras"].items[0]["diagnosis"]["text"].text.find(
                "nothing listens on " + options.address + ":8090 (connection refused)"),
            std::string::npos);
  simulator::SimulatedCamera camera(options);
  ASSERT_TRUE(camera.Start()) << camera.Error();
  // The console is not restarted: it has to find the camera by trying again, and then drop the
  // diagnosis, which the empty cause below shows.
  ASSERT_TRUE(console.WaitForPictures(40s, error)) << error;
  EXPECT_EQ(cause(), "");
  EXPECT_TRUE(console.Stop(error)) << error;
  camera.Stop();
}

TEST_F(ConsoleOverHttp, ShowsAnMpeg4StreamByItsKeyPictures) {
  StartConsole(consoleAddress_ + ":8080", {"--format", "mpeg4"});
  std::string error;
  ASSERT_TRUE(console_.WaitForPictures(30s, error)) << error;
  testsupport::JsonValue state;
  // The key picture's figures may come later than the first pictures, so they are polled. The
  // checks after this use the state left by the last poll.
  EXPECT_TRUE(testsupport::Eventually(
      [&] {
        return console_.State(state) &&
               state["cameras"].items[0]["figures"]["keyPicture"]["width"].number > 0;
      },
      10s));
  const testsupport::JsonValue& camera = state["cameras"].items[0];
  EXPECT_EQ(camera["format"].text, "mpeg4");
  EXPECT_EQ(camera["figures"]["keyPicture"]["width"].number, camera["figures"]["width"].number);
  EXPECT_EQ(camera["figures"]["keyPicture"]["time"].text.size(), 8u);  // "14:03:07"
  // The live path serves Motion JPEG, which this stream does not provide, so it is answered as not
  // found.
  const httplib::Result live = console_.Get("/camera/0/live.mjpg");
  ASSERT_TRUE(live);
  EXPECT_EQ(live->status, 404);
}

// A viewer of the live picture on a socket of its own: it reads the head
// of the answer, then lets the pictures come until it is closed.
class LiveViewer {
public:
  // Returns once the head of the answer is complete, so the console has already accepted or
  // refused a viewer when the next one is made. If connecting fails, the head stays empty and so
  // does Status().
  LiveViewer(const std::string& address, uint16_t port) {
    socket_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
    const std::string request = "GET /camera/0/live.mjpg HTTP/1.1\r\nHost: " + address + ":" +
                                std::to_string(port) + "\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the console into an error result; otherwise
    // SIGPIPE would end the whole test program.
    send(socket_, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    // The head may arrive in pieces, or with the first picture bytes behind it, so reading goes on
    // until the blank line has been seen. An end or error of the connection stops it early.
    while (head_.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head_.append(buffer, static_cast<size_t>(got));
    }
  }
  ~LiveViewer() { Close(); }
  // Setting the socket to -1 makes a second call harmless, as when the destructor follows an
  // explicit Close().
  void Close() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
  }
  // The status line of the answer.
  std::string Status() const { return head_.substr(0, head_.find("\r\n")); }

private:
  int socket_ = -1;
  std::string head_;
};

TEST_F(ConsoleOverHttp, BoundsRequestBodiesAndViewers) {
  StartConsole(consoleAddress_ + ":8080", {"--viewers", "2"});
  std::string error;
  ASSERT_TRUE(console_.WaitForPictures(30s, error)) << error;
  const httplib::Headers page = PageHeaders();
  // The request carries a valid cookie and token, so its body of over 20000 bytes is the only
  // reason for a refusal.
  const httplib::Result large =
      console_.Post("/camera/0/preset", "action=store&name=" + std::string(20000, 'x'), page);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 413);

  // The first viewer is held by pointer so that it can leave before the others. With a limit of 2,
  // the first two get the picture and the third gets 503.
  auto first = std::make_unique<LiveViewer>(consoleAddress_, 8080);
  LiveViewer second(consoleAddress_, 8080);
  LiveViewer third(consoleAddress_, 8080);
  EXPECT_EQ(first->Status(), "HTTP/1.1 200 OK");
  EXPECT_EQ(second.Status(), "HTTP/1.1 200 OK");
  EXPECT_EQ(third.Status(), "HTTP/1.1 503 Service Unavailable");
  // A viewer that goes frees its place.
  first.reset();
  testsupport::JsonValue state;
  // The console may take a moment to notice the closed connection. Waiting until it counts only
  // the second viewer keeps the fourth from being refused for a place that is about to become
  // free.
  EXPECT_TRUE(testsupport::Eventually(
      [&] { return console_.State(state) && state["viewers"]["pictures"].items[0].number == 1; },
      10s));
  LiveViewer fourth(consoleAddress_, 8080);
  EXPECT_EQ(fourth.Status(), "HTTP/1.1 200 OK");
}

}  // namespace
