#include "tests/layout/IncludeRules.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace layout {

namespace fs = std::filesystem;

const std::vector<std::string>& LibraryFolders() {
  static const std::vector<std::string> folders = {
      "platform", "common", "threading", "http", "properties",
      "video",    "io",     "presets",   "ptz",  "driver",
  };
  return folders;
}

namespace {

std::set<std::string> Library() { return {LibraryFolders().begin(), LibraryFolders().end()}; }

std::set<std::string> With(std::set<std::string> folders, std::initializer_list<const char*> more) {
  folders.insert(more.begin(), more.end());
  return folders;
}

}  // namespace

// For each area of the tree, the areas its files may include. An area is a
// top folder, or a program's folder below tools/. docs/architecture.md draws
// it (ArchitecturePageTest.cpp keeps the two alike).
const std::map<std::string, std::set<std::string>>& AllowedIncludes() {
  static const std::map<std::string, std::set<std::string>> table = {
      {"host", {"host"}},
      {"platform", {"platform"}},
      {"common", {"common", "platform", "host"}},
      {"threading", {"threading", "common", "platform", "host"}},
      {"http", {"http", "threading", "common", "platform", "host"}},
      {"properties", {"properties", "http", "threading", "common", "platform", "host"}},
      {"video", {"video", "http", "threading", "common", "platform", "host"}},
      {"io", {"io", "http", "threading", "common", "platform", "host"}},
      // The preset list's camera interface lives with the list, so presets
      // stand below ptz.
      {"presets", {"presets", "threading", "common", "platform", "host"}},
      {"ptz", {"ptz", "presets", "http", "threading", "common", "platform", "host"}},
      {"driver", With(Library(), {"host"})},
      // A peer of the library: it shares none of its code.
      {"simulator", {"simulator"}},
      // The reference host is built against host/ (and the programs' shared
      // command-line helpers); of the library's code it shares only a few
      // parts of the platform layer (sockets, console, clock, folders).
      {"tools/common", {"tools/common"}},
      {"tools/reference-host", {"tools/reference-host", "tools/common", "host", "platform"}},
      {"tools/camera-simulator", {"tools/camera-simulator", "tools/common", "simulator"}},
      // The console is a host too, built on the reference host's kit.
      {"tools/console",
       {"tools/console", "tools/reference-host", "tools/common", "host", "platform"}},
      {"examples", {"examples", "host"}},
      // The GStreamer element and the RTSP gateway drive the driver as a
      // host, with the reference host's pieces.
      {"gst", {"gst", "host", "platform", "tools/reference-host", "tools/common"}},
      {"fuzz", With(Library(), {"host", "fuzz"})},
      {"bench", With(Library(), {"host", "bench", "simulator", "tests"})},
      {"tests", With(Library(), {"host", "tests", "simulator", "tools/reference-host",
                                 "tools/camera-simulator", "tools/console", "tools/common", "fuzz",
                                 "examples", "gst"})},
  };
  return table;
}

namespace {

// The folders that hold one system's backend of the platform layer. Each is
// private to itself: the portable headers, the shared code and the rest of
// the tree see the platform through the portable headers alone.
const std::vector<std::string> kBackendFolders = {"platform/posix", "platform/windows"};

// The backend folder a path lies in (relative to the root, or as a quoted
// include names it); empty for none.
std::string BackendFolderOf(const std::string& path) {
  for (const std::string& folder : kBackendFolders) {
    if (path.compare(0, folder.size() + 1, folder + "/") == 0) {
      return folder;
    }
  }
  return std::string();
}

bool IsSourceFile(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".h" || extension == ".cpp" || extension == ".hpp" || extension == ".c";
}

// The area a file (relative to the root) belongs to.
std::string AreaOf(const fs::path& relative) {
  auto step = relative.begin();
  if (step == relative.end()) {
    return std::string();
  }
  const std::string top = step->string();
  if (top == "tools" && ++step != relative.end() && std::next(step) != relative.end()) {
    return top + "/" + step->string();
  }
  return top;
}

// The area a quoted include names: its first path steps, or for a bare file
// name the including file's own folder (or host/, which the reference host
// has on its include path).
std::string AreaOfInclude(const fs::path& root, const fs::path& includer,
                          const std::string& included) {
  if (included.find('/') == std::string::npos) {
    if (fs::exists(root / includer.parent_path() / included)) {
      return AreaOf(includer);
    }
    if (fs::exists(root / "host" / included)) {
      return "host";
    }
    return AreaOf(includer);
  }
  return AreaOf(fs::path(included));
}

// The include directive of a line: its delimiter ('"' or '<') and the name
// between the delimiters; false when the line holds none.
bool ParseInclude(const std::string& line, char& delimiter, std::string& name) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') {
    return false;
  }
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) {
    return false;
  }
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) {
    return false;
  }
  delimiter = line[at];
  const size_t end = line.find(delimiter == '"' ? '"' : '>', at + 1);
  if (end == std::string::npos) {
    return false;
  }
  name = line.substr(at + 1, end - at - 1);
  return true;
}

// Macros that tell one platform or compiler family from another.
const std::set<std::string>& PlatformMacros() {
  static const std::set<std::string> macros = {
      "_WIN32",      "_WIN64",      "WIN32",      "__linux__",     "__linux",
      "linux",       "__unix__",    "__unix",     "__APPLE__",     "_MSC_VER",
      "__MINGW32__", "__MINGW64__", "__CYGWIN__", "_POSIX_VERSION"};
  return macros;
}

// A conditional directive (#if, #ifdef, #ifndef, #elif...) that names a
// platform macro: the directive as written; empty for any other line.
std::string PlatformConditional(const std::string& line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') {
    return std::string();
  }
  at = line.find_first_not_of(" \t", at + 1);
  const bool conditional = at != std::string::npos &&
                           (line.compare(at, 2, "if") == 0 || line.compare(at, 4, "elif") == 0);
  if (!conditional) {
    return std::string();
  }
  std::string word;
  for (size_t i = at; i <= line.size(); ++i) {
    const char c = i < line.size() ? line[i] : ' ';
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += c;
      continue;
    }
    if (PlatformMacros().count(word) > 0) {
      return line.substr(line.find('#'));
    }
    word.clear();
    if (c == '/' && i + 1 < line.size() && (line[i + 1] == '/' || line[i + 1] == '*')) {
      break;  // a comment
    }
  }
  return std::string();
}

void CheckFile(const fs::path& root, const fs::path& relative,
               std::vector<IncludeViolation>& violations) {
  const std::string area = AreaOf(relative);
  const auto& table = AllowedIncludes();
  const auto allowed = table.find(area);
  const bool inLibrary = Library().count(area) > 0;

  std::ifstream in(root / relative);
  std::string text;
  unsigned number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (inLibrary && area != "platform") {
      const std::string conditional = PlatformConditional(text);
      if (!conditional.empty()) {
        violations.push_back({relative.generic_string(), number, conditional,
                              "only platform/ and host/ tell the platforms apart"});
        continue;
      }
    }
    char delimiter = 0;
    std::string included;
    if (!ParseInclude(text, delimiter, included)) {
      continue;
    }
    if (delimiter == '"') {
      if (allowed == table.end()) {
        violations.push_back({relative.generic_string(), number, included,
                              "folder " + area + " is not in the table of allowed includes"});
        continue;
      }
      const std::string target = AreaOfInclude(root, relative, included);
      const std::string backend = BackendFolderOf(included);
      if (allowed->second.count(target) == 0) {
        violations.push_back(
            {relative.generic_string(), number, included, area + " may not include " + target});
      } else if (!backend.empty() && BackendFolderOf(relative.generic_string()) != backend) {
        violations.push_back({relative.generic_string(), number, included,
                              "only " + backend + "/ includes " + backend + "/"});
      }
    } else if (inLibrary && area != "platform") {
      // The standard library's headers have no extension and no folder.
      if (included.find_first_of("./") != std::string::npos) {
        violations.push_back({relative.generic_string(), number, included,
                              "only platform/ includes the system's headers"});
      }
    }
  }
}

bool IsLeftOut(const fs::path& relative) {
  const std::string top = relative.begin()->string();
  return top.empty() || top[0] == '.' || top == "build";
}

}  // namespace

std::vector<IncludeViolation> CheckIncludeRules(const fs::path& root) {
  std::vector<IncludeViolation> violations;
  for (auto entry = fs::recursive_directory_iterator(root);
       entry != fs::recursive_directory_iterator(); ++entry) {
    const fs::path relative = fs::relative(entry->path(), root);
    if (entry->is_directory() && IsLeftOut(relative)) {
      entry.disable_recursion_pending();
      continue;
    }
    if (entry->is_regular_file() && IsSourceFile(entry->path()) && relative.has_parent_path()) {
      CheckFile(root, relative, violations);
    }
  }
  return violations;
}

std::string Describe(const std::vector<IncludeViolation>& violations) {
  std::ostringstream text;
  for (const IncludeViolation& violation : violations) {
    const bool directive = !violation.included.empty() && violation.included[0] == '#';
    text << violation.file << ":" << violation.line << ": " << (directive ? "" : "includes ")
         << violation.included << ": " << violation.reason << "\n";
  }
  return text.str();
}

}  // namespace layout
