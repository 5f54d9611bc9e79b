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

// Folder of the running executable (UTF-8), with a trailing separator ('/'
// on Linux, '\\' on Windows); empty when unknown.
std::string ExecutableFolder();

// The value of the process's environment variable `name`; false when it is
// not set. On Windows the process's own environment block is read (not a
// run-time library's copy), so a variable the host sets before it loads
// the library is seen whatever run-time library the host uses.
bool EnvironmentValue(const char* name, std::string& value);
// Sets the process's environment variable `name` (for this process and the
// libraries it loads afterwards); false when the system refuses.
bool SetEnvironmentValue(const char* name, const char* value);

// Product version: major, minor, build, revision.
using ProductVersion = std::array<uint16_t, 4>;

// The file name of the shared library `baseName`: "libQuenda.so" on Linux,
// "Quenda.dll" on Windows for "Quenda".
std::string SharedLibraryFileName(const std::string& baseName);

// Version of a shared library found the way the system loader finds
// `libraryName` (the one already loaded under that name, if any). Linux: the
// four numbers that follow the name in its real file name
// ("libQuenda.so.5.11.0.0"). Windows: the product version of its version
// resource. False when the library is not found or tells no version.
bool FindLibraryVersion(const char* libraryName, ProductVersion& version);

#if !defined(_WIN32)
// The four numbers after "<prefix>." in a file name; false unless exactly four
// decimal numbers of at most 65535 follow.
bool ParseVersionSuffix(const std::string& fileName, const std::string& prefix,
                        ProductVersion& version);
#endif

}  // namespace platform
