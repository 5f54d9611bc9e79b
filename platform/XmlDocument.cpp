// What both systems' documents share: a save is the document's bytes
// (Serialize, each system's own) written as the file's whole content in one
// step.
#include "platform/XmlDocument.h"

#include "platform/FileReplacement.h"

namespace platform {

bool XmlDocument::Save(const std::string& path) const {
  std::string reason;
  return Save(path, reason);
}

bool XmlDocument::Save(const std::string& path, std::string& reason) const {
  std::string bytes;
  if (!Serialize(bytes)) {
    reason = "the document cannot be written out";
    return false;
  }
  return ReplaceFileContent(path, bytes, reason);
}

}  // namespace platform
