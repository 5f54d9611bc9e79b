// The library's name, as the driver and the I/O handler report it.
#pragma once

namespace korvel {

constexpr const char* kLibraryName = "NewOristra";

}  // namespace korvel
