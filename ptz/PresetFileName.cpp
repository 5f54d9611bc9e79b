#include "ptz/PresetFileName.h"

#include <algorithm>

#include "common/FormatString.h"
#include "platform/File.h"

namespace korvel {

namespace {

bool IsControlByte(char c) {
  // Where char is signed, bytes from 0x80 are negative and would count as below 0x20 without the
  // cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

bool MakePresetFileName(const std::string& macAddress, std::string& fileName) {
  fileName.clear();
  if (macAddress.empty() || macAddress.find_first_of("/\\") != std::string::npos ||
      macAddress.find("..") != std::string::npos ||
      std::any_of(macAddress.begin(), macAddress.end(), IsControlByte)) {
    return false;
  }
  fileName = FormatString("Pixord_%s.preset", macAddress.c_str());
  if (!platform::IsPlainFileName(fileName)) {
    fileName.clear();
    return false;
  }
  return true;
}

}  // namespace korvel
