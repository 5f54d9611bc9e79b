// The folder the settings files (the preset files) live in: the folder of
// the running program, the host's executable.
#pragma once

#include <string>

// The folder with a trailing '/'; empty when it cannot be told.
std::string SettingsFolder();

// Test seam: every later SettingsFolder() answers `folder` (given with its
// trailing '/') instead, for the whole process; an empty text restores the
// executable's folder. Production code never calls it.
void OverrideSettingsFolderForTesting(const std::string& folder);
