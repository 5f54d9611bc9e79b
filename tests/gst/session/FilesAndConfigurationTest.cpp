// The files the element and the gateway read secrets from (read only when
// private to their owner, bounded, never waiting on a FIFO), the MPEG-4
// configuration the element takes apart for its caps, and the gateway's
// configuration and users files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "gst/gateway/GatewayConfig.h"
#include "gst/session/Mpeg4Configuration.h"
#include "gst/session/PrivateFile.h"
#include "simulator/Mpeg4StreamBuilder.h"
#include "tests/support/ScratchFolder.h"

namespace {

using testsupport::ScratchFolder;
using testsupport::WriteWholeFile;

struct ModeCase {
  mode_t mode;
  bool readable;
};

TEST(PrivateFile, IsReadOnlyWhenNoOneButItsOwnerMayReadOrWriteIt) {
  ScratchFolder folder;
  const std::string path = folder / "password";
  ASSERT_TRUE(WriteWholeFile(path, "first line\r\nsecond line\n"));
  for (const ModeCase& c : {ModeCase{0600, true}, ModeCase{0400, true}, ModeCase{0640, false},
                            ModeCase{0604, false}, ModeCase{0620, false}, ModeCase{0602, false}}) {
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    std::string line;
    std::string problem;
    EXPECT_EQ(mediahost::ReadPrivateLine(path, "password file", line, problem), c.readable)
        << std::oct << c.mode;
    if (c.readable) {
      EXPECT_EQ(line, "first line");
    } else {
      EXPECT_TRUE(line.empty());
      EXPECT_NE(problem.find("chmod 600 " + path), std::string::npos) << problem;
      EXPECT_EQ(problem.find("first line"), std::string::npos) << problem;
    }
  }
}

TEST(PrivateFile, RefusesWhatIsNoRegularFileAndBoundsWhatItReads) {
  ScratchFolder folder;
  std::string line;
  std::string problem;
  EXPECT_FALSE(mediahost::ReadPrivateLine(folder / "missing", "password file", line, problem));
  EXPECT_NE(problem.find("No such file"), std::string::npos) << problem;
  EXPECT_FALSE(mediahost::ReadPrivateLine(folder.Path(), "password file", line, problem));
  EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
  // A FIFO nobody writes into is refused at once instead of holding the reader.
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(mediahost::ReadPrivateLine(fifo, "password file", line, problem));
  EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;

  const std::string longLine = folder / "long";
  ASSERT_TRUE(WriteWholeFile(longLine, std::string(10000, 'x')));
  ASSERT_EQ(::chmod(longLine.c_str(), 0600), 0);
  ASSERT_TRUE(mediahost::ReadPrivateLine(longLine, "password file", line, problem)) << problem;
  EXPECT_EQ(line.size(), 4096u);
  std::string content;
  EXPECT_FALSE(mediahost::ReadPrivateFile(longLine, "users file", 9999, content, problem));
  EXPECT_TRUE(content.empty());
  ASSERT_TRUE(mediahost::ReadPrivateFile(longLine, "users file", 10000, content, problem));
  EXPECT_EQ(content.size(), 10000u);
}

TEST(Mpeg4Configuration, IsWhatAKeyPictureHoldsBeforeItsFirstGovOrVop) {
  simulator::VolFields fields;
  fields.width = 320;
  fields.height = 240;
  const std::vector<uint8_t> headers = simulator::Mpeg4StreamBuilder::KeyPictureHeaders(fields);
  const std::vector<uint8_t> vop = simulator::Mpeg4StreamBuilder::Vop(100);
  const std::vector<uint8_t> gov = {0x00, 0x00, 0x01, 0xB3, 0x00, 0x10, 0x07, 0x00};
  const auto joined = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const std::vector<uint8_t> withGov = joined({headers, gov, vop});
  const std::vector<uint8_t> key = joined({headers, vop});
  const std::vector<uint8_t> vol = simulator::Mpeg4StreamBuilder::VideoObjectLayer(fields);
  const std::vector<uint8_t> volFirst = joined({vol, vop});
  struct Case {
    const char* name;
    const std::vector<uint8_t>& picture;
    size_t length;
  };
  for (const Case& c : {Case{"key picture", key, headers.size()},
                        Case{"with a group of VOPs", withGov, headers.size()},
                        Case{"a layer first", volFirst, vol.size()}, Case{"a VOP alone", vop, 0},
                        Case{"headers alone", headers, 0}}) {
    EXPECT_EQ(mediahost::Mpeg4ConfigurationLength(c.picture.data(), c.picture.size()), c.length)
        << c.name;
  }
}

TEST(GatewayConfig, ReadsTheServerAndEveryCamera) {
  const std::string text =
      "# a gateway\n"
      "[gateway]\n"
      "listen = 0.0.0.0\n"
      "port = 9554\n"
      "users-file = /etc/gateway-users\n"
      "authentication = both\n"
      "linger = 3\n"
      "\n"
      "[camera front-door]\n"
      "address = 192.168.1.90\n"
      "password-file = /etc/front.password\n"
      "format = mpeg4\n"
      "size = 352x240\n"
      "rate = 5\n"
      "group = 2\n"
      "[camera yard]\n"
      "  address=10.0.0.7  \n";
  gateway::GatewayConfig config;
  std::string problem;
  ASSERT_TRUE(gateway::ParseGatewayConfig(text, "gateway.conf", config, problem)) << problem;
  EXPECT_EQ(config.listen, "0.0.0.0");
  EXPECT_EQ(config.port, 9554u);
  EXPECT_EQ(config.usersFile, "/etc/gateway-users");
  EXPECT_EQ(config.authentication, gateway::Authentication::Both);
  EXPECT_EQ(config.lingerSeconds, 3u);
  ASSERT_EQ(config.cameras.size(), 2u);
  const gateway::CameraConfig& front = config.cameras[0];
  EXPECT_EQ(front.name, "front-door");
  EXPECT_EQ(front.address, "192.168.1.90");
  EXPECT_EQ(front.passwordFile, "/etc/front.password");
  EXPECT_EQ(front.format, "mpeg4");
  EXPECT_EQ(front.width, 352u);
  EXPECT_EQ(front.height, 240u);
  EXPECT_EQ(front.rate, 5u);
  EXPECT_EQ(front.group, "2");
  EXPECT_EQ(config.cameras[1].address, "10.0.0.7");
  EXPECT_EQ(config.cameras[1].format, "mjpeg");
  EXPECT_TRUE(gateway::CheckGatewayConfig(config, problem)) << problem;
}

TEST(GatewayConfig, NamesTheLineOfEveryMistake) {
  struct Case {
    const char* text;
    const char* expected;  // in the problem
  };
  for (const Case& c : {
           Case{"port = 1\n", "gateway.conf:1: port: a setting before any section"},
           Case{"[gateway]\nlisten = camera.local\n", "gateway.conf:2: listen:"},
           Case{"[gateway]\nport = 70000\n", "gateway.conf:2: port: '70000' is no number"},
           Case{"[gateway]\nauthentication = none\n", "is none of digest, basic, both"},
           Case{"[camera ../x]\n", "gateway.conf:1: [camera ../x] is no section"},
           Case{"[cameras]\n", "is no section"},
           Case{"[camera a]\naddress = 10.0.0.300\n", "gateway.conf:2: address:"},
           Case{"[camera a]\nsize = 640\n", "is no size"},
           Case{"[camera a]\nformat = h264\n", "is none of mjpeg, mpeg4"},
           Case{"[camera a]\npassword = secret\n", "unknown camera setting password"},
           Case{"[camera a]\njust words\n", "gateway.conf:2: a setting is KEY = VALUE"},
       }) {
    gateway::GatewayConfig config;
    std::string problem;
    EXPECT_FALSE(gateway::ParseGatewayConfig(c.text, "gateway.conf", config, problem)) << c.text;
    EXPECT_NE(problem.find(c.expected), std::string::npos) << problem;
  }
}

TEST(GatewayConfig, BeyondLoopbackClientsMustAuthenticate) {
  gateway::GatewayConfig config;
  config.cameras.push_back(gateway::CameraConfig());
  config.cameras[0].name = "a";
  config.cameras[0].address = "10.0.0.7";
  std::string problem;
  for (const char* loopback : {"127.0.0.1", "127.3.2.1"}) {
    config.listen = loopback;
    EXPECT_TRUE(gateway::CheckGatewayConfig(config, problem)) << problem;
  }
  for (const char* beyond : {"0.0.0.0", "192.168.1.2"}) {
    config.listen = beyond;
    EXPECT_FALSE(gateway::CheckGatewayConfig(config, problem)) << beyond;
    EXPECT_NE(problem.find("users-file"), std::string::npos) << problem;
  }
  config.usersFile = "/etc/users";
  EXPECT_TRUE(gateway::CheckGatewayConfig(config, problem)) << problem;
  config.cameras.push_back(config.cameras[0]);
  EXPECT_FALSE(gateway::CheckGatewayConfig(config, problem));
  EXPECT_NE(problem.find("named twice"), std::string::npos) << problem;
}

TEST(GatewayConfig, ReadsUsersAndNeverShowsAPassword) {
  std::vector<gateway::ClientUser> users;
  std::string problem;
  ASSERT_TRUE(
      gateway::ParseClientUsers("# viewers\nnvr:pa:ss word\r\n\nvlc:x\n", "users", users, problem))
      << problem;
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].name, "nvr");
  EXPECT_EQ(users[0].password, "pa:ss word");
  EXPECT_EQ(users[1].password, "x");
  for (const char* bad : {"nvr\n", "nvr:\n", "n v r:hidden-one\n", ":hidden-one\n", "# none\n"}) {
    users.clear();
    EXPECT_FALSE(gateway::ParseClientUsers(bad, "users", users, problem)) << bad;
    EXPECT_EQ(problem.find("hidden-one"), std::string::npos) << problem;
  }
}

}  // namespace
