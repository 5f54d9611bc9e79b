// neworistra-rtsp-gateway end to end, as an NVR or a player meets it: two
// simulated cameras (Motion JPEG on a group 1 camera, MPEG-4 on a group 2
// one) served by the gateway program, each read by FFmpeg and ffprobe at
// once through one shared camera session, every picture decoded and matched
// with the simulator's own; clients beyond loopback refused without
// credentials; and a gateway that will not start unsafely.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simulator/ChildProcess.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/NetSocket.h"
#include "simulator/ProgramSearch.h"
#include "simulator/SimulatedCamera.h"
#include "tests/e2e/PictureChecks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace std::chrono_literals;
using simulator::ChildProcess;
using testsupport::ScratchFolder;

constexpr const char kCameraPassword[] = "only-the-gateway-knows-it";
constexpr const char kCameraUser[] = "camera-operator";
constexpr unsigned kPictures = 50;

std::string WritePrivate(const ScratchFolder& folder, const std::string& name,
                         const std::string& content, mode_t mode = 0600) {
  const std::string path = folder / name;
  EXPECT_TRUE(testsupport::WriteWholeFile(path, content));
  ::chmod(path.c_str(), mode);
  return path;
}

// A simulated camera that counts the sessions it plays.
struct Camera {
  Camera(unsigned group, unsigned addressIndex) {
    simulator::SimulatedCameraOptions options;
    options.description.group = group;
    options.description.userName = kCameraUser;
    options.description.password = kCameraPassword;
    options.addressIndex = addressIndex;
    camera = std::make_unique<simulator::SimulatedCamera>(options);
    camera->SetEventListener([this](const simulator::CameraEvent& event) {
      if (event.kind != simulator::CameraEvent::Kind::Playing) return;
      std::lock_guard<std::mutex> lock(mutex);
      ++sessionsPlayed;
    });
    EXPECT_TRUE(camera->Start()) << camera->Error();
  }
  unsigned SessionsPlayed() {
    std::lock_guard<std::mutex> lock(mutex);
    return sessionsPlayed;
  }
  std::unique_ptr<simulator::SimulatedCamera> camera;
  std::mutex mutex;
  unsigned sessionsPlayed = 0;
};

std::string CameraSection(const std::string& name, const Camera& camera, const char* format,
                          const std::string& passwordFile) {
  return "[camera " + name + "]\naddress = " + camera.camera->Address() +
         "\nport = " + std::to_string(camera.camera->HttpPort()) + "\nuser = " + kCameraUser +
         "\npassword-file = " + passwordFile + "\nformat = " + format +
         "\nsize = 320x240\nrate = 25\n";
}

// The gateway program with a configuration, until it ends.
class Gateway {
public:
  bool Start(const std::vector<std::string>& arguments, std::string& error) {
    std::vector<std::string> command = {NEWORISTRA_GATEWAY, "--library", NEWORISTRA_LIBRARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return process_.Start(command, error) && process_.WaitForOutput("\nclients ", 10000ms, error);
  }
  ChildProcess& Process() { return process_; }
  ~Gateway() {
    if (!process_.Running()) return;
    process_.Signal(SIGTERM);
    std::string error;
    process_.Wait(10000ms, error);
  }

private:
  ChildProcess process_;
};

// FFmpeg decoding `pictures` pictures of `url` to RGB into `file`, over
// TCP (a loaded machine drops UDP datagrams, which would lose pictures that
// were sent).
std::vector<std::string> FfmpegClient(const std::string& url, const std::string& file) {
  return {simulator::FindProgram("ffmpeg"),
          "-nostdin",
          "-loglevel",
          "error",
          "-rtsp_transport",
          "tcp",
          "-i",
          url,
          "-frames:v",
          std::to_string(kPictures),
          "-fps_mode",
          "passthrough",
          "-f",
          "rawvideo",
          "-pix_fmt",
          "rgb24",
          "-y",
          file};
}

// ffprobe reading the stream and `pictures` of its pictures, over TCP.
std::vector<std::string> FfprobeClient(const std::string& url) {
  return {simulator::FindProgram("ffprobe"),
          "-v",
          "error",
          "-rtsp_transport",
          "tcp",
          "-select_streams",
          "v:0",
          "-show_entries",
          "stream=codec_name,width,height:frame=width",
          "-read_intervals",
          "%+#" + std::to_string(kPictures),
          "-of",
          "compact",
          url};
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// Every decoded picture is one of the simulator's, in the order it sent them.
void ExpectTheCamerasPictures(const std::string& file, unsigned width, unsigned height) {
  const std::string bytes = testsupport::ReadWholeFile(file);
  const size_t pictureBytes = static_cast<size_t>(width) * height * 3;
  ASSERT_EQ(bytes.size(), pictureBytes * kPictures) << file;
  std::vector<uint64_t> numbers;
  for (size_t at = 0; at < bytes.size(); at += pictureBytes) {
    const std::vector<uint8_t> rgb(bytes.begin() + at, bytes.begin() + at + pictureBytes);
    uint64_t number = 0;
    std::string problem;
    ASSERT_TRUE(e2etest::ShownPictureNumberOfRgb(rgb, width, height, number, problem))
        << "picture " << at / pictureBytes << ": " << problem;
    numbers.push_back(number);
  }
  EXPECT_TRUE(e2etest::InStreamOrder(numbers)) << e2etest::NumbersText(numbers);
}

TEST(Gateway, TwoClientsOfEachFormatShareOneCameraSessionAndGetItsPictures) {
  REQUIRE_PEER_PROGRAM("ffmpeg");
  REQUIRE_PEER_PROGRAM("ffprobe");
  Camera mjpeg(1, 0);
  Camera mpeg4(2, 1);
  ScratchFolder folder;
  const std::string password = WritePrivate(folder, "camera.password", kCameraPassword);
  const std::string config =
      WritePrivate(folder, "gateway.conf",
                   "[gateway]\nlinger = 3\n" + CameraSection("yard", mjpeg, "mjpeg", password) +
                       CameraSection("door", mpeg4, "mpeg4", password));
  Gateway gateway;
  std::string error;
  ASSERT_TRUE(gateway.Start({"--config", config}, error)) << error;
  // Started by the first client, not before.
  EXPECT_TRUE(mjpeg.camera->ConfigurationTargets().empty());

  struct Client {
    std::string name;
    std::unique_ptr<ChildProcess> process = std::make_unique<ChildProcess>();
  };
  std::vector<Client> clients;
  for (const char* name : {"yard", "door"}) {
    const std::string url = std::string("rtsp://127.0.0.1:8554/") + name;
    clients.push_back({std::string(name) + " ffmpeg"});
    ASSERT_TRUE(clients.back().process->Start(FfmpegClient(url, folder / name), error)) << error;
    clients.push_back({std::string(name) + " ffprobe"});
    ASSERT_TRUE(clients.back().process->Start(FfprobeClient(url), error)) << error;
  }
  std::map<std::string, std::string> outputs;
  for (Client& client : clients) {
    ASSERT_TRUE(client.process->Wait(60000ms, error)) << client.name << ": " << error;
    EXPECT_EQ(client.process->ExitCode(), 0) << client.name << ": " << client.process->Output();
    outputs[client.name] = client.process->Output();
  }
  // Both cameras play on: the last client has gone less than the linger ago.
  EXPECT_EQ(mjpeg.camera->PlayingSessions(), 1u);
  EXPECT_EQ(mpeg4.camera->PlayingSessions(), 1u);

  struct Expected {
    const char* name;
    Camera& camera;
    const char* codec;
  };
  for (const Expected& expected :
       {Expected{"yard", mjpeg, "mjpeg"}, Expected{"door", mpeg4, "mpeg4"}}) {
    SCOPED_TRACE(expected.name);
    const simulator::StreamFormat format = expected.camera.camera->CurrentFormat();
    const std::string& probe = outputs[std::string(expected.name) + " ffprobe"];
    EXPECT_NE(probe.find("stream|codec_name=" + std::string(expected.codec) + "|width=" +
                         std::to_string(format.width) + "|height=" + std::to_string(format.height)),
              std::string::npos)
        << probe;
    EXPECT_EQ(Count(probe, "frame|width=" + std::to_string(format.width)), kPictures) << probe;
    ExpectTheCamerasPictures(folder / expected.name, format.width, format.height);
    EXPECT_EQ(expected.camera.SessionsPlayed(), 1u) << "one camera session for all its clients";
    EXPECT_TRUE(expected.camera.camera->WaitForPlayingSessions(0, 15000))
        << "the session outlived its linger";
  }
}

// One RTSP request on a connection of its own, and the whole answer.
std::string RtspExchange(const std::string& request) {
  simulator::NetSocket socket = simulator::NetSocket::Tcp();
  if (!socket.Connect("127.0.0.1", 8554) || !socket.SetReceiveTimeout(10000)) return "";
  socket.Send(request.data(), request.size());
  std::string answer;
  char buffer[4096];
  for (;;) {
    const size_t head = answer.find("\r\n\r\n");
    if (head != std::string::npos) {
      const size_t length = answer.find("Content-Length: ");
      const size_t body = length == std::string::npos ? 0 : std::stoul(answer.substr(length + 16));
      if (answer.size() >= head + 4 + body) return answer;
    }
    const long got = socket.Receive(buffer, sizeof buffer);
    if (got <= 0) return answer;
    answer.append(buffer, static_cast<size_t>(got));
  }
}

// Listening on every address, the gateway lets in only the users of its
// users file (Digest and Basic here), and what a client learns of the
// camera holds none of its credentials.
TEST(Gateway, BeyondLoopbackOnlyItsUsersGetIn) {
  REQUIRE_PEER_PROGRAM("ffprobe");
  Camera camera(1, 0);
  ScratchFolder folder;
  const std::string password = WritePrivate(folder, "camera.password", kCameraPassword);
  const std::string users = WritePrivate(folder, "users", "nvr:viewer-pass\n");
  const std::string config = WritePrivate(folder, "gateway.conf",
                                          "[gateway]\nlisten = 0.0.0.0\nusers-file = " + users +
                                              "\nauthentication = both\n" +
                                              CameraSection("yard", camera, "mjpeg", password));
  Gateway gateway;
  std::string error;
  ASSERT_TRUE(gateway.Start({"--config", config}, error)) << error;
  EXPECT_NE(gateway.Process().Output().find("clients must authenticate"), std::string::npos);

  const std::string describe = "DESCRIBE rtsp://127.0.0.1:8554/yard RTSP/1.0\r\nCSeq: 1\r\n";
  const std::string refused = RtspExchange(describe + "\r\n");
  EXPECT_EQ(refused.rfind("RTSP/1.0 401", 0), 0u) << refused;
  EXPECT_NE(refused.find("WWW-Authenticate: Digest"), std::string::npos) << refused;
  EXPECT_NE(refused.find("WWW-Authenticate: Basic"), std::string::npos) << refused;
  const std::string wrong =
      RtspExchange(describe + "Authorization: " +
                   simulator::SimulatedHttpCamera::BasicAuthorization("nvr", "guess") + "\r\n\r\n");
  EXPECT_EQ(wrong.rfind("RTSP/1.0 401", 0), 0u) << wrong;
  const std::string described =
      RtspExchange(describe + "Authorization: " +
                   simulator::SimulatedHttpCamera::BasicAuthorization("nvr", "viewer-pass") +
                   "\r\nAccept: application/sdp\r\n\r\n");
  EXPECT_EQ(described.rfind("RTSP/1.0 200", 0), 0u) << described;
  EXPECT_NE(described.find("m=video"), std::string::npos) << described;
  for (const std::string& secret : {std::string(kCameraPassword), std::string(kCameraUser)}) {
    EXPECT_EQ(described.find(secret), std::string::npos) << secret << " in " << described;
    EXPECT_EQ(gateway.Process().Output().find(secret), std::string::npos)
        << secret << " in the gateway's output";
  }
  EXPECT_EQ(described.find(camera.camera->Address()), std::string::npos) << described;

  ChildProcess anonymous;
  ASSERT_TRUE(anonymous.Start(FfprobeClient("rtsp://127.0.0.1:8554/yard"), error)) << error;
  ASSERT_TRUE(anonymous.Wait(30000ms, error)) << error;
  EXPECT_NE(anonymous.ExitCode(), 0) << anonymous.Output();
  EXPECT_NE(anonymous.Output().find("401"), std::string::npos) << anonymous.Output();
  ChildProcess digest;  // FFmpeg answers the Digest challenge
  ASSERT_TRUE(digest.Start(FfprobeClient("rtsp://nvr:viewer-pass@127.0.0.1:8554/yard"), error))
      << error;
  ASSERT_TRUE(digest.Wait(30000ms, error)) << error;
  EXPECT_EQ(digest.ExitCode(), 0) << digest.Output();
  EXPECT_NE(digest.Output().find("stream|codec_name=mjpeg"), std::string::npos) << digest.Output();
}

// A camera that is away: its first client's request ends after the
// gateway's time-out with "503 Service Unavailable" rather than waiting for
// ever, the operator reads why, and the next client is tried afresh.
TEST(Gateway, AClientOfACameraThatIsAwayIsAnsweredWithItsCause) {
  REQUIRE_PEER_PROGRAM("ffprobe");
  Gateway gateway;
  std::string error;
  ASSERT_TRUE(gateway.Start(
      {"--camera", "gone", "--address", simulator::LoopbackAddressForTest(0), "--timeout", "2"},
      error))
      << error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    ChildProcess client;
    ASSERT_TRUE(client.Start(FfprobeClient("rtsp://127.0.0.1:8554/gone"), error)) << error;
    ASSERT_TRUE(client.Wait(20000ms, error)) << error;
    EXPECT_NE(client.ExitCode(), 0);
    EXPECT_NE(client.Output().find("503"), std::string::npos) << client.Output();
  }
  ASSERT_TRUE(gateway.Process().WaitForOutput("camera gone: error: no picture from the camera",
                                              5000ms, error))
      << gateway.Process().Output();
  EXPECT_NE(gateway.Process().Output().find("camera gone: warning: the camera cannot be asked "
                                            "(refused): nothing listens on"),
            std::string::npos)
      << gateway.Process().Output();
}

TEST(Gateway, RefusesToStartUnsafely) {
  ScratchFolder folder;
  const std::string password = WritePrivate(folder, "camera.password", kCameraPassword);
  const std::string camera =
      "[camera yard]\naddress = 127.0.0.2\npassword-file = " + password + "\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"a configuration others may read",
       {"--config", WritePrivate(folder, "open.conf", camera, 0644)},
       "chmod 600"},
      {"beyond loopback without users",
       {"--config", WritePrivate(folder, "wide.conf", "[gateway]\nlisten = 0.0.0.0\n" + camera)},
       "give a users-file"},
      {"a camera password others may read",
       {"--camera", "yard", "--address", "127.0.0.2", "--password-file",
        WritePrivate(folder, "open.password", kCameraPassword, 0640)},
       "chmod 600"},
      {"a password on the command line",
       {"--camera", "yard", "--password", "x"},
       "unknown option --password"},
  };
  for (const Case& c : cases) {
    ChildProcess gateway;
    std::vector<std::string> command = {NEWORISTRA_GATEWAY};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    std::string error;
    ASSERT_TRUE(gateway.Start(command, error)) << error;
    ASSERT_TRUE(gateway.Wait(10000ms, error)) << c.name << ": " << error;
    EXPECT_NE(gateway.ExitCode(), 0) << c.name;
    EXPECT_NE(gateway.Output().find(c.said), std::string::npos)
        << c.name << ": " << gateway.Output();
    EXPECT_EQ(gateway.Output().find(kCameraPassword), std::string::npos) << c.name;
  }
}

}  // namespace
