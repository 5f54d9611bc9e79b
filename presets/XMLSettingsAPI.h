// CXMLSettingsAPI: a small settings store over one XML file in the settings
// folder (the executable's, or one given with SetFolder). Elements are found by a path of element
// names separated by "/", starting with the root element's name ("Pixord/A/B"); a step may carry
// predicates in the form Name[@attribute="value"]. Each value lives in the attribute "value" of the
// element at its path. Missing elements along a path are created with text of line breaks and tabs
// around them, which gives the file its indented layout. No failure of the DOM leaves this layer:
// every operation reports it as its result. The file is always replaced whole
// (platform/FileReplacement.h): a save that fails leaves it as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ThreadSafety.h"
#include "platform/XmlDocument.h"
#include "threading/Optex.h"

class CXMLSettingsAPI {
public:
  // Results of Load.
  static constexpr int32_t kStatusOk = 0;
  static constexpr int32_t kStatusFailed = static_cast<int32_t>(0x80004005u);
  // Longer paths are cut to this many characters.
  static constexpr size_t kMaxPathLength = 1023;

  CXMLSettingsAPI();
  virtual ~CXMLSettingsAPI();

  // The folder the file names of Load and Create are taken in, with a
  // trailing '/' (a missing one is added); empty: the settings folder (the
  // executable's). Set it before the first Load.
  void SetFolder(const std::string& folder);
  // The full name of `fileName` in the folder; empty when the folder cannot
  // be told.
  std::string FullPath(const std::string& fileName) const;
  CXMLSettingsAPI(const CXMLSettingsAPI&) = delete;
  CXMLSettingsAPI& operator=(const CXMLSettingsAPI&) = delete;

  // Opens the document of `fileName` (in the settings folder). While open,
  // a further Load only counts, and needs a Close of its own. kStatusFailed
  // when the file is missing, empty or not a well-formed document. With
  // `saveEachChange` every SetValue, Delete and CreatePath saves the file.
  int32_t Load(const std::string& fileName, bool saveEachChange);
  // Writes a new document of the declaration and an empty root element named
  // `rootName` to `fileName`, replacing any file there; this object stays
  // closed. 1 when written, 0 when this object is open or the file could not
  // be written.
  int32_t Create(const std::string& fileName, const std::string& rootName);
  // Undoes one Load; the document is released by the last. Returns the
  // number of Loads still open.
  int32_t Close();
  // Reads the open document's file again, in place of what is held: for a
  // file that another writer may have changed. kStatusOk when reloaded; when
  // the file is missing, empty or not a well-formed document with the same
  // root element, kStatusFailed and the document is kept as it was.
  int32_t Reload();
  // Writes the document to its file: 1 done, 0 not (closed, or not written;
  // LastSaveFailure then says why).
  int32_t Save();
  // Why the last Save that failed did; empty when the last one succeeded.
  std::string LastSaveFailure() const;
  // The full name of the open document's file; empty while closed.
  std::string OpenPath() const;
  // 1 without saveEachChange, otherwise Save's result.
  int32_t SaveIfNeeded();

  // The "value" attribute of the element at `path`; empty when there is none.
  std::u16string GetValue(const std::u16string& path);
  // Sets it, creating the elements of the path as needed: 1 done, 0 failed.
  int32_t SetValue(const std::u16string& value, const std::u16string& path);
  bool Exists(const std::string& path);
  // Removes the element at `path`; the text around it stays. 1 or 0.
  int32_t Delete(const std::string& path);
  // Creates the elements of `path` that are missing: 1 or 0.
  int32_t CreatePath(const std::u16string& path);
  // The names of the elements directly under the element at `path`, in
  // document order; none when there is no such element.
  std::vector<std::string> ChildNames(const std::string& path);

  // Renames a file of that name that holds anything, so that its content is
  // kept when a new file takes its place: to its name plus `suffix`, or when
  // such a copy exists already, plus `suffix`, "." and the lowest number from
  // 1 that is free; once `maxCopies` copies exist, the newest replaces the
  // last of them. True when nothing is in the way any more; `movedTo` is then
  // the copy's full name (empty when there was nothing to move).
  bool MoveAside(const std::string& fileName, const std::string& suffix, unsigned maxCopies,
                 std::string& movedTo);

private:
  using Steps = std::vector<platform::XmlStep>;

  int32_t CreateSteps(const Steps& steps) REQUIRES(documentLock_);
  platform::XmlNode SelectLocked(const Steps& steps) const REQUIRES(documentLock_);
  int32_t SaveLocked() REQUIRES(documentLock_);
  // The file at `path` as a document with exactly one root element; null
  // when it is missing, empty or not well formed.
  static std::unique_ptr<platform::XmlDocument> LoadFile(const std::string& path);
  int32_t SaveIfNeededLocked() REQUIRES(documentLock_);

  int32_t openCount_ GUARDED_BY(openLock_) = 0;
  korvel::COptex openLock_{korvel::COptex::kDefaultSpinCount};
  // Null while closed.
  std::unique_ptr<platform::XmlDocument> document_ GUARDED_BY(documentLock_);
  std::string path_ GUARDED_BY(documentLock_);
  bool saveEachChange_ GUARDED_BY(documentLock_) = false;
  std::string lastSaveFailure_ GUARDED_BY(documentLock_);
  // Written before the first Load, read by every Load and Create.
  std::string folder_;
  mutable korvel::COptex documentLock_{korvel::COptex::kDefaultSpinCount};
};
