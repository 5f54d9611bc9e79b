// docs/architecture.md against the tree: its picture of the layers and its
// table of the other folders say what the enforced include table says, and
// its layout table names every top folder and only folders that exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/layout/IncludeRules.h"

namespace fs = std::filesystem;

namespace {

using Includes = std::map<std::string, std::set<std::string>>;

// The lines of the page's section under `heading`, up to the next section.
std::vector<std::string> Section(const std::string& heading) {
  std::ifstream file(fs::path(NEWORISTRA_SOURCE_DIR) / "docs" / "architecture.md");
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("## ", 0) == 0) inside = line == heading;
    if (inside) lines.push_back(line);
  }
  return lines;
}

std::string Trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string()
                                    : text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// The words a text writes in backquotes.
std::vector<std::string> Quoted(const std::string& text) {
  std::vector<std::string> words;
  for (size_t open = text.find('`'); open != std::string::npos;) {
    const size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    if (close > open + 1) words.push_back(text.substr(open + 1, close - open - 1));
    open = text.find('`', close + 1);
  }
  return words;
}

// A table row's first two cells, the first naming a folder in backquotes;
// false for any other line.
bool TableRow(const std::string& line, std::string& first, std::string& second) {
  if (line.rfind("|", 0) != 0) return false;
  const size_t middle = line.find('|', 1);
  const size_t end = middle == std::string::npos ? middle : line.find('|', middle + 1);
  if (end == std::string::npos) return false;
  first = line.substr(1, middle - 1);
  second = line.substr(middle + 1, end - middle - 1);
  return first.find('`') != std::string::npos;
}

// A line of the layers' picture, "    area -> below, below" or "    area":
// false for any other line.
bool PictureLine(const std::string& line, std::string& area, std::set<std::string>& below) {
  if (line.rfind("    ", 0) != 0 || Trimmed(line).empty()) return false;
  const size_t arrow = line.find("->");
  area = Trimmed(line.substr(0, arrow));
  if (area.find_first_not_of("abcdefghijklmnopqrstuvwxyz/-") != std::string::npos) return false;
  if (arrow == std::string::npos) return true;
  std::istringstream names(line.substr(arrow + 2));
  for (std::string name; std::getline(names, name, ',');) {
    if (!Trimmed(name).empty()) below.insert(Trimmed(name));
  }
  return true;
}

void AddIncluded(std::set<std::string>& allowed, const std::string& area, const Includes& direct,
                 std::set<std::string>& seen) {
  allowed.insert(area);
  if (!seen.insert(area).second) return;
  const auto below = direct.find(area);
  if (below == direct.end()) return;
  for (const std::string& next : below->second) AddIncluded(allowed, next, direct, seen);
}

// What the section "The layers" allows: the picture's lines ("a -> b, c":
// a includes b and c directly, and what they may include) and the table of
// the other folders (what each may include besides itself; "the library"
// stands for every library folder).
Includes DocumentedIncludes(std::vector<std::string>& problems) {
  Includes direct;
  Includes documented;
  for (const std::string& line : Section("## The layers")) {
    std::string area, first, second;
    std::set<std::string> below;
    if (PictureLine(line, area, below)) {
      direct[area].insert(below.begin(), below.end());
    } else if (TableRow(line, first, second)) {
      const std::vector<std::string> folders = Quoted(first);
      if (folders.size() != 1) {
        problems.push_back("a row of more than one folder: " + line);
        continue;
      }
      std::set<std::string>& allowed = documented[folders[0]];
      allowed.insert(folders[0]);
      for (const std::string& name : Quoted(second)) allowed.insert(name);
      const size_t library = second.find("the library");
      if (library != std::string::npos && library == second.find_first_not_of(' ')) {
        allowed.insert(layout::LibraryFolders().begin(), layout::LibraryFolders().end());
      }
    }
  }
  for (const auto& [area, below] : direct) {
    std::set<std::string> seen;
    if (documented.count(area) > 0) problems.push_back(area + " is drawn and in the table");
    AddIncluded(documented[area], area, direct, seen);
  }
  return documented;
}

std::string Listed(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return "{" + text + "}";
}

TEST(ArchitecturePage, DrawsTheLayersOfTheIncludeTable) {
  std::vector<std::string> problems;
  const Includes documented = DocumentedIncludes(problems);
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
  ASSERT_FALSE(documented.empty()) << "no layers in docs/architecture.md";

  const Includes& enforced = layout::AllowedIncludes();
  for (const auto& [area, allowed] : enforced) {
    const auto shown = documented.find(area);
    if (shown == documented.end()) {
      ADD_FAILURE() << area << " may include " << Listed(allowed) << ", the page does not say";
    } else {
      EXPECT_EQ(Listed(shown->second), Listed(allowed))
          << "what docs/architecture.md lets " << area << " include, and what the table does";
    }
  }
  for (const auto& [area, allowed] : documented) {
    EXPECT_EQ(enforced.count(area), 1u) << area << " is on the page, not in the include table";
  }
}

TEST(ArchitecturePage, LayoutNamesEveryFolder) {
  const fs::path root(NEWORISTRA_SOURCE_DIR);
  std::set<std::string> documented;
  for (const std::string& line : Section("## Layout")) {
    std::string first, second;
    if (!TableRow(line, first, second)) continue;
    for (std::string folder : Quoted(first)) {
      if (folder.empty() || folder.back() != '/') continue;
      folder.pop_back();
      documented.insert(folder);
      EXPECT_TRUE(fs::is_directory(root / folder))
          << "the layout names " << folder << "/, which the tree does not have";
    }
  }
  ASSERT_FALSE(documented.empty()) << "no layout table in docs/architecture.md";
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name[0] == '.' || name == "build") continue;
    EXPECT_EQ(documented.count(name), 1u)
        << "the layout of docs/architecture.md leaves out " << name << "/";
  }
}

}  // namespace
