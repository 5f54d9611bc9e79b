// Every example of the README and of docs/*.md, run as written (on this
// build's programs, with /tmp/ standing for a folder of the test's own), and
// the pictures it writes decoded without a warning. Every code block of
// these pages says what it is: an example run here, an excerpt of a file of
// the tree, or a block not run here and why. Every link between them leads
// to a file, and a heading, that exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/JsonReader.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/tools/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace toolstest;

struct CodeBlock {
  std::string marker;  // "example: NAME", "excerpt: PATH", "not run here: ..." or empty
  std::string text;    // the block's lines, indentation removed
  std::string file;    // the page, relative to the tree's root
  unsigned line = 0;   // where it begins in the page
  unsigned end = 0;    // its last line
};

// The pages: the README and docs/*.md, relative to the tree's root.
std::vector<std::string> Pages() {
  std::vector<std::string> pages;
  for (const auto& entry : fs::directory_iterator(kSourceFolder + "/docs")) {
    if (entry.path().extension() == ".md") {
      pages.push_back("docs/" + entry.path().filename().string());
    }
  }
  std::sort(pages.begin(), pages.end());
  pages.insert(pages.begin(), "README.md");
  return pages;
}

std::vector<std::string> Lines(const std::string& page) {
  std::ifstream file(kSourceFolder + "/" + page);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// A line of blanks gives an empty string. So does a lone "\r" from a CRLF file: start is 0, end is
// npos, and the length npos - 0 + 1 wraps round to 0.
std::string Trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  const size_t end = text.find_last_not_of(" \t\r");
  return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// A page's code blocks (indented by four blanks, or fenced), each with the
// marker comment of the nearest line before it.
std::vector<CodeBlock> PageBlocks(const std::string& page) {
  const std::vector<std::string> lines = Lines(page);
  std::vector<CodeBlock> blocks;
  std::string marker;
  bool blankBefore = true;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string trimmed = Trimmed(line);
    if (trimmed.rfind("<!--", 0) == 0) {
      marker = Trimmed(trimmed.substr(4, trimmed.find("-->") - 4));
      blankBefore = false;
      continue;
    }
    const bool fenced = line.rfind("```", 0) == 0;
    const bool indented = blankBefore && line.rfind("    ", 0) == 0;
    if (fenced || indented) {
      CodeBlock block;
      block.marker = marker;
      block.file = page;
      block.line = static_cast<unsigned>(i + 1);
      if (fenced) {
        for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) {
          block.text += lines[i] + "\n";
        }
        block.end = static_cast<unsigned>(i + 1);
      } else {
        for (; i < lines.size() && (lines[i].rfind("    ", 0) == 0 || Trimmed(lines[i]).empty());
             ++i) {
          block.text += (lines[i].size() > 4 ? lines[i].substr(4) : std::string()) + "\n";
        }
        --i;
        block.end = static_cast<unsigned>(i + 1);
      }
      blocks.push_back(block);
      marker.clear();
      blankBefore = false;
      continue;
    }
    if (!trimmed.empty()) marker.clear();
    blankBefore = trimmed.empty();
  }
  return blocks;
}

// The code blocks of every page.
std::vector<CodeBlock> ReadmeBlocks() {
  std::vector<CodeBlock> blocks;
  for (const std::string& page : Pages()) {
    const std::vector<CodeBlock> more = PageBlocks(page);
    blocks.insert(blocks.end(), more.begin(), more.end());
  }
  return blocks;
}

struct ExampleCase {
  const char* name;
  std::vector<std::string> says;  // what its output holds; "{tmp}" is the folder
};

// The examples, each with what it must say.
const std::vector<ExampleCase>& Examples() {
  static const std::vector<ExampleCase> examples = {
      {"install", {"driver (3): DRIVER IS OPENED", "10 pictures"}},
      {"mpeg4",
       {"summary: ", "stream, MPEG-4 640x480", "written to {tmp}/pictures",
        "recording: {tmp}/recording.mkv (MPEG-4 640x480, "}},
      {"diagnosis",
       {"no picture: HTTP and RTSP answer, but no RTP picture arrived", "exit status 17"}},
      {"verbose",
       {"HTTP GET /time.cgi?action=retrieve -> 200", "RTSP session 0 request: PLAY rtsp://",
        "contact sheet: {tmp}/pictures/contact-sheet.jpg (", "snapshot: {tmp}/snapshot.jpg ("}},
      {"ptz",
       {"StartMove(1 right, 8) -> 1 PTZ_OK", "Pelco-D pan right speed 0x20",
        "GotoPreposition(0, \"Door\") -> 1 PTZ_OK", "RemovePreposition(\"Gate\") -> 1 PTZ_OK"}},
      {"io",
       {"input 0 is 1 (off, the camera's 0): first reading", "input 1 is 1 (off",
        "input 0 is 2 (on", "relay 1 set to 1", "watch: 2 input changes, 2 first readings"}},
  };
  return examples;
}

// The search goes on behind the inserted text, so `to` may contain `from`: "/tmp/a" with "/tmp/x/"
// for "/tmp/" becomes "/tmp/x/a", and the next search starts at 7. `from` must not be empty, or
// the loop would never end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(Readme, SaysOfEveryCodeBlockWhatItIs) {
  std::set<std::string> examples;
  for (const CodeBlock& block : ReadmeBlocks()) {
    EXPECT_TRUE(block.marker.rfind("example: ", 0) == 0 ||
                block.marker.rfind("excerpt: ", 0) == 0 ||
                block.marker.rfind("not run here: ", 0) == 0)
        << block.file << ":" << block.line << " has no marker: " << block.text;
    if (block.marker.rfind("example: ", 0) == 0) {
      EXPECT_TRUE(examples.insert(block.marker.substr(9)).second)
          << block.file << ":" << block.line << ": a second example " << block.marker;
    }
  }
  std::set<std::string> tested;
  for (const ExampleCase& example : Examples()) tested.insert(example.name);
  EXPECT_EQ(examples, tested) << "every example of the README and docs/ runs here";
}

TEST(Readme, ExcerptsAreThoseOfTheirFiles) {
  for (const CodeBlock& block : ReadmeBlocks()) {
    if (block.marker.rfind("excerpt: ", 0) != 0) continue;
    const std::string path = kSourceFolder + "/" + block.marker.substr(9);
    const std::string file = testsupport::ReadWholeFile(path);
    ASSERT_FALSE(file.empty()) << block.file << ":" << block.line << ": " << path;
    std::istringstream lines(block.text);
    for (std::string line; std::getline(lines, line);) {
      if (!Trimmed(line).empty()) {
        EXPECT_NE(file.find(line), std::string::npos)
            << block.file << ":" << block.line << ": not in " << path << ": " << line;
      }
    }
  }
}

// A heading's anchor as the pages' renderers make it: lower case, a blank
// a hyphen, and every other character but letters, digits, '-' and '_'
// left out.
std::string Anchor(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ') {
      anchor += '-';
    } else if (std::isalnum(byte) || c == '-' || c == '_' || byte >= 0x80) {
      anchor += static_cast<char>(std::tolower(byte));
    }
  }
  return anchor;
}

// Whether line `number` (from 1) of a page lies in one of its code blocks.
bool InCodeBlock(const std::vector<CodeBlock>& blocks, unsigned number) {
  return std::any_of(blocks.begin(), blocks.end(), [number](const CodeBlock& block) {
    return number >= block.line && number <= block.end;
  });
}

// The anchors of a page's headings (a repeated heading's with -1, -2, ...).
std::set<std::string> Anchors(const std::string& page) {
  const std::vector<std::string> lines = Lines(page);
  const std::vector<CodeBlock> blocks = PageBlocks(page);
  std::set<std::string> anchors;
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t text = lines[i].find_first_not_of('#');
    if (text == 0 || text == std::string::npos || lines[i][text] != ' ' ||
        InCodeBlock(blocks, static_cast<unsigned>(i + 1))) {
      continue;
    }
    const std::string anchor = Anchor(Trimmed(lines[i].substr(text)));
    std::string unique = anchor;
    for (unsigned n = 1; anchors.count(unique) > 0; ++n) unique = anchor + "-" + std::to_string(n);
    anchors.insert(unique);
  }
  return anchors;
}

// The targets of a line's links, "[text](target)".
std::vector<std::string> LinkTargets(const std::string& line) {
  std::vector<std::string> targets;
  for (size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
    const size_t end = line.find(')', at + 2);
    if (end == std::string::npos) break;
    const std::string target = line.substr(at + 2, end - at - 2);
    if (!target.empty() && target.find_first_of(" \t") == std::string::npos) {
      targets.push_back(target);
    }
  }
  return targets;
}

TEST(Readme, LinksLeadToPagesAndHeadingsThatExist) {
  unsigned links = 0;
  for (const std::string& page : Pages()) {
    const std::vector<std::string> lines = Lines(page);
    const std::vector<CodeBlock> blocks = PageBlocks(page);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (InCodeBlock(blocks, static_cast<unsigned>(i + 1))) continue;
      const std::string where = page + ":" + std::to_string(i + 1) + ": ";
      for (const std::string& target : LinkTargets(lines[i])) {
        if (target.find("://") != std::string::npos) continue;
        ++links;
        const size_t hash = target.find('#');
        const std::string path = target.substr(0, hash);
        const std::string linked =
            path.empty()
                ? page
                : (fs::path(page).parent_path() / path).lexically_normal().generic_string();
        if (!fs::exists(kSourceFolder + "/" + linked)) {
          ADD_FAILURE() << where << target << ": no " << linked << " in the tree";
          continue;
        }
        if (hash != std::string::npos) {
          const std::string anchor = target.substr(hash + 1);
          EXPECT_EQ(Anchors(linked).count(anchor), 1u)
              << where << target << ": " << linked << " has no heading #" << anchor;
        }
      }
    }
  }
  EXPECT_GT(links, 0u);
}

class ReadmeExample : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ReadmeExample, RunsAsWrittenAndItsPicturesDecodeWithoutAWarning) {
  SKIP_UNLESS_PLAIN_BUILD();
  const ExampleCase& example = GetParam();
  const std::string marker = std::string("example: ") + example.name;
  std::string script;
  for (const CodeBlock& block : ReadmeBlocks()) {
    if (block.marker == marker) script = block.text;
  }
  ASSERT_FALSE(script.empty()) << "no example " << example.name << " in the README or docs/";

  testsupport::ScratchFolder folder;
  const std::string tmp = folder.Path();
  ASSERT_TRUE(testsupport::WriteWholeFile(tmp + "/camera-password", RandomPassword() + "\n"));
  // A host of its own, with the library beside it, so that the preset file
  // it keeps beside itself is the test's.
  fs::create_directory(tmp + "/bin");
  fs::copy_file(kHost, tmp + "/bin/neworistra-host");
  fs::create_symlink(kLibrary, tmp + "/bin/libneworistra.so.1");
  script = Replaced(script, "/tmp/", tmp + "/");
  script = Replaced(script, "build/release/tools/reference-host/neworistra-host",
                    tmp + "/bin/neworistra-host");
  script =
      Replaced(script, "build/release/tools/camera-simulator/neworistra-camera-sim", kSimulator);
  script = Replaced(script, "build/release", kBuildFolder);
  const Outcome run =
      RunToEnd({"/bin/bash", "-c", "cd \"$0\" || exit 1\n" + script, kSourceFolder}, 180s);
  ASSERT_EQ(run.exitCode, 0) << script << "\n" << run.output;
  for (const std::string& text : example.says) {
    EXPECT_NE(run.output.find(Replaced(text, "{tmp}", tmp)), std::string::npos) << text << "\n"
                                                                                << run.output;
  }

  unsigned pictures = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tmp)) {
    const std::string path = entry.path().string();
    const std::string extension = entry.path().extension().string();
    std::string problem;
    if (extension == ".jpg") {
      simulator::DecodedJpeg image;
      EXPECT_TRUE(JpegDecodesCleanly(path, image, problem)) << problem;
      ++pictures;
    } else if (extension == ".m4v") {
      unsigned frames = 0;
      EXPECT_TRUE(Mpeg4DecodesCleanly(path, frames, problem)) << problem;
      EXPECT_GT(frames, 0u) << path;
      ++pictures;
    } else if (extension == ".json") {
      testsupport::JsonValue report;
      EXPECT_TRUE(testsupport::ParseJson(testsupport::ReadWholeFile(path), report, problem))
          << path << ": " << problem;
      EXPECT_EQ(report["exitCode"].number, 0) << path;
    }
  }
  const bool writesPictures =
      std::string(example.name) == "mpeg4" || std::string(example.name) == "verbose";
  if (writesPictures) {
    EXPECT_GT(pictures, 0u) << run.output;
  }
}

// The example's name ends the test's name, so one example can be picked with a filter. GoogleTest
// allows only letters, digits and underscores there, which limits the names in the table.
INSTANTIATE_TEST_SUITE_P(Examples, ReadmeExample, ::testing::ValuesIn(Examples()),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
