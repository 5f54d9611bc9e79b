// Which top folder of the tree may include which. The library's layers only
// point down (platform at the bottom, the driver at the top), host/ may be
// included by all and includes nothing else, the library never includes the
// programs, the tests or the simulator, and only the platform layer includes
// the system's own headers. Only platform/ and host/ tell the platforms apart
// (no #if on _WIN32, __linux__ and the like in the library's other folders).
// The platform layer's backends, platform/posix/ and platform/windows/, are
// each private to themselves: everything else, the portable headers and the
// shared code of platform/ included, sees only the portable headers.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace layout {

struct IncludeViolation {
  std::string file;  // relative to the tree's root
  unsigned line = 0;
  std::string included;  // or the conditional directive, starting with '#'
  std::string reason;
};

// The library's folders, lowest first.
const std::vector<std::string>& LibraryFolders();

// For each area of the tree (a top folder, or a program's folder below
// tools/), the areas its files may include, its own among them.
const std::map<std::string, std::set<std::string>>& AllowedIncludes();

// Checks every C++ file below `root` (build folders and hidden folders left
// out) against the table of allowed includes.
std::vector<IncludeViolation> CheckIncludeRules(const std::filesystem::path& root);

// One line per violation: "file:line: includes <what>: <reason>", or
// "file:line: <directive>: <reason>".
std::string Describe(const std::vector<IncludeViolation>& violations);

}  // namespace layout
