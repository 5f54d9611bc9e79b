// Product version of the host's core library.
#pragma once

#include <cstdint>
#include <tuple>

namespace korvel {

struct HostVersion {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
  uint16_t revision = 0;

  bool operator<(const HostVersion& other) const {
    return std::tie(major, minor, build, revision) <
           std::tie(other.major, other.minor, other.build, other.revision);
  }
};

// The version assumed when the host's core library or its version is not found.
constexpr HostVersion kAssumedHostVersion{5, 12, 0, 0};
// Hosts below this version show notices (level 3) as level 2.
constexpr HostVersion kNoticeLevelHostVersion{5, 12, 0, 0};

// The host's core library, "Quenda.dll" on Windows, "libQuenda.so" on Linux.
constexpr const char* kHostCoreLibraryBaseName = "Quenda";

// Reads the version of the host's core library, or kAssumedHostVersion.
HostVersion ReadHostVersion();

}  // namespace korvel
