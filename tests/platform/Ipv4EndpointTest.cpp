// The one reader of a camera's address, and the test that tells an address
// text from a host name.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/Ipv4Endpoint.h"

namespace {

TEST(Ipv4Address, OneFormIsAnAddressEveryOtherNumericFormIsRefused) {
  const struct {
    const char* text;
    bool address;    // ParseIpv4Address takes it
    uint32_t value;  // what it reads
    bool numeric;    // IsNumericAddressText: never to be looked up as a name
  } cases[] = {
      {"127.0.0.10", true, 0x7F00000A, true},
      {"192.168.1.90", true, 0xC0A8015A, true},
      {"0.0.0.0", true, 0, true},
      {"255.255.255.254", true, 0xFFFFFFFE, true},
      {"127.000.000.010", false, 0, true},  // zero-padded; octal 127.0.0.8 elsewhere
      {"127.0.0.010", false, 0, true},
      {"127.1", false, 0, true},
      {"0x7f.0.0.1", false, 0, true},
      {"2130706433", false, 0, true},
      {"127.0.0.1.", false, 0, true},
      {"256.1.1.1", false, 0, true},
      {"1.2.3.4.5", false, 0, true},
      {"255.255.255.255", false, 0, true},
      {"127.0.0.1 ", false, 0, true},
      {"", false, 0, false},
      {"camera.local", false, 0, false},
      {"3com.example", false, 0, false},
      {"127.0.0.1x", false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t value = 0;
    EXPECT_EQ(platform::ParseIpv4Address(c.text, value), c.address);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(platform::IsNumericAddressText(c.text), c.numeric);
  }
  uint32_t value = 0;
  EXPECT_FALSE(platform::ParseIpv4Address(nullptr, value));
  EXPECT_FALSE(platform::IsNumericAddressText(nullptr));
}

// A local address to bind to is read as the classic inet_addr reads it.
TEST(Ipv4Address, LocalAddressesAreReadTheClassicWay) {
  uint32_t value = 0;
  EXPECT_TRUE(platform::ParseClassicIpv4Address("127.1", value));
  EXPECT_EQ(value, 0x7F000001u);
  EXPECT_TRUE(platform::ParseClassicIpv4Address("127.0.0.010", value));
  EXPECT_EQ(value, 0x7F000008u);
  EXPECT_FALSE(platform::ParseClassicIpv4Address("255.255.255.255", value));
  EXPECT_FALSE(platform::ParseClassicIpv4Address("camera", value));
}

}  // namespace
