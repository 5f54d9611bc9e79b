// Facts about the machine, the process and the host it runs in.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

// Number of processors the system has online (at least 1).
uint32_t ProcessorCount();
// Number of processors this process may run on (at least 1): fewer than
// ProcessorCount when it is bound to some of them.
uint32_t UsableProcessorCount();

// Folder of the running executable, with a trailing '/'; empty when unknown.
std::string ExecutableFolder();

// Product version: major, minor, build, revision.
using ProductVersion = std::array<uint16_t, 4>;

// Version of a shared library found the way the dynamic loader finds
// `libraryName` (for example "libQuenda.so"): the four numbers that follow
// the name in its real file name ("libQuenda.so.5.11.0.0"). False when the
// library is not found or its file name carries no four numbers.
bool FindLibraryVersion(const char* libraryName, ProductVersion& version);

// The four numbers after "<prefix>." in a file name; false unless exactly four
// decimal numbers of at most 65535 follow.
bool ParseVersionSuffix(const std::string& fileName, const std::string& prefix,
                        ProductVersion& version);

}  // namespace platform
