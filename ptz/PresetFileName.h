// The name of a camera's preset file, made from the MAC address text the
// host gives for it: "Pixord_<MAC>.preset". The text must leave the name a
// plain file name inside the settings folder.
#pragma once

#include <string>

namespace korvel {

// False, with `fileName` empty, for an empty text, for a text holding a
// path separator ('/' or '\\'), ".." or a control byte, and for one that
// leaves no plain file name on this system (platform::IsPlainFileName: on
// Windows, a ':' or another character its file names may not hold).
bool MakePresetFileName(const std::string& macAddress, std::string& fileName);

}  // namespace korvel
