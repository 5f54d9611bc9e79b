// The folder the settings files (the preset files) live in: the folder of
// the running program, the host's executable, unless the integrator names
// another one with the environment variable NEWORISTRA_PRESET_FOLDER (the
// one place the library reads its environment for it).
#pragma once

#include <string>

// The environment variable that names the preset folder.
constexpr const char* kPresetFolderVariable = "NEWORISTRA_PRESET_FOLDER";

// The folder NEWORISTRA_PRESET_FOLDER names, with a trailing '/' added when
// it has none; empty when the variable is not set or empty.
std::string PresetFolderFromEnvironment();

// The folder with a trailing '/'; empty when it cannot be told.
std::string SettingsFolder();

// Test seam: every later SettingsFolder() answers `folder` (given with its
// trailing '/') instead, for the whole process; an empty text restores the
// executable's folder. Production code never calls it.
void OverrideSettingsFolderForTesting(const std::string& folder);
