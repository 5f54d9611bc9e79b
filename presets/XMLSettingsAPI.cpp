/*
 * Holds one XML settings file in memory and keeps each value in the "value" attribute of the
 * element that a slash-separated path names. Load parses the file and counts its users, edits
 * change the document, and Save writes it out; when Load asks for it, each edit also saves. Paths
 * are parsed into steps, which select an element or create what is missing of it. openLock_ guards
 * the count and is taken before documentLock_, which guards the document, its path and the last
 * failure. Reads and edits turn exceptions into empty or failed results.
 */
#include "presets/XMLSettingsAPI.h"

#include <exception>

#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "presets/FelnoFileBase.h"
#include "presets/SettingsFolder.h"
#include "presets/TextConversion.h"

namespace {

constexpr const char* kValueAttribute = "value";
constexpr const char* kXmlVersion = "1.0";
constexpr const char* kXmlEncoding = "utf-8";

using Steps = std::vector<platform::XmlStep>;

// Splits a path at each "/" that is not inside a bracketed predicate.
std::vector<std::string> SplitSteps(const std::string& path) {
  // Starting with one part keeps empty steps visible: "/a" gives "" and "a", and ParseStep then
  // refuses the path. In a[@n="x/y"]/b the slash between the quotes does not split.
  std::vector<std::string> parts(1);
  bool inPredicate = false;
  bool inQuotes = false;
  for (const char c : path) {
    if (inPredicate) {
      if (c == '"') {
        inQuotes = !inQuotes;
      } else if (c == ']' && !inQuotes) {
        inPredicate = false;
      }
    } else if (c == '[') {
      inPredicate = true;
    } else if (c == '/') {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  return parts;
}

// One predicate, the text between its brackets: @name="value". The name runs
// from after the at-sign to the equals sign, the value from the second
// character after the equals sign to the last quotation mark.
bool ParsePredicate(const std::string& text, platform::XmlStep& step) {
  const size_t at = text.find('@');
  const size_t equals = at == std::string::npos ? at : text.find('=', at);
  const size_t lastQuote = text.rfind('"');
  // For @id="7" the at-sign is at 0, the equals sign at 3 and the last quotation mark at 6, so the
  // name is 2 characters from 1 and the value 1 character from 5. An empty value passes; a lone
  // quotation mark does not, as it lies before equals + 2.
  if (equals == std::string::npos || equals == at + 1 || lastQuote == std::string::npos ||
      lastQuote < equals + 2 || text[equals + 1] != '"') {
    return false;
  }
  step.attributes.emplace_back(text.substr(at + 1, equals - at - 1),
                               text.substr(equals + 2, lastQuote - equals - 2));
  return true;
}

// A step: an element name, then any number of [@name="value"] predicates.
bool ParseStep(const std::string& text, platform::XmlStep& step) {
  const size_t bracket = text.find('[');
  step.element = text.substr(0, bracket);
  if (step.element.empty()) {
    return false;
  }
  size_t at = bracket;
  // Without a bracket the position is npos and the loop is skipped. After a closing bracket
  // another "[" or the end must follow, so a[@x="1"]b is refused.
  while (at != std::string::npos && at < text.size()) {
    if (text[at] != '[') {
      return false;
    }
    bool inQuotes = false;
    size_t end = at + 1;
    for (; end < text.size() && (inQuotes || text[end] != ']'); ++end) {
      inQuotes = text[end] == '"' ? !inQuotes : inQuotes;
    }
    if (end >= text.size() || !ParsePredicate(text.substr(at + 1, end - at - 1), step)) {
      return false;
    }
    at = end + 1;
  }
  return true;
}

// The steps of a path, cut to its longest length first; false when a step
// is not well formed (an empty name, a broken predicate).
bool ParsePath(std::string path, Steps& steps) {
  if (path.size() > CXMLSettingsAPI::kMaxPathLength) {
    path.resize(CXMLSettingsAPI::kMaxPathLength);
  }
  steps.clear();
  if (path.empty()) {
    return false;
  }
  for (const std::string& text : SplitSteps(path)) {
    platform::XmlStep step;
    if (!ParseStep(text, step)) {
      return false;
    }
    steps.push_back(std::move(step));
  }
  return true;
}

bool ParseWidePath(std::u16string path, Steps& steps) {
  // The limit applies twice: here to 16-bit units, then in ParsePath to UTF-8 bytes, which can be
  // more. A cut through a surrogate pair converts to the empty text, and the path is refused.
  if (path.size() > CXMLSettingsAPI::kMaxPathLength) {
    path.resize(CXMLSettingsAPI::kMaxPathLength);
  }
  return ParsePath(WideToUtf8(path), steps);
}

}  // namespace

CXMLSettingsAPI::CXMLSettingsAPI() = default;

CXMLSettingsAPI::~CXMLSettingsAPI() { Close(); }

void CXMLSettingsAPI::SetFolder(const std::string& folder) {
  folder_ = folder;
  if (!folder_.empty() && folder_.back() != '/') {
    folder_ += '/';
  }
}

std::string CXMLSettingsAPI::FullPath(const std::string& fileName) const {
  const std::string folder = folder_.empty() ? SettingsFolder() : folder_;
  return folder.empty() || fileName.empty() ? std::string() : folder + fileName;
}

std::unique_ptr<platform::XmlDocument> CXMLSettingsAPI::LoadFile(const std::string& path) {
  if (path.empty() || !CFelnoFileBase().IsNonEmptyFile(path)) {
    return nullptr;
  }
  auto document = std::make_unique<platform::XmlDocument>();
  return document->Load(path) ? std::move(document) : nullptr;
}

int32_t CXMLSettingsAPI::Load(const std::string& fileName, bool saveEachChange) {
  try {
    korvel::COptexGuard openGuard(openLock_);
    // While a document is open, a further Load raises the count and ignores both arguments; each
    // successful Load needs its own Close.
    if (openCount_ > 0) {
      ++openCount_;
      return kStatusOk;
    }
    const std::string path = FullPath(fileName);
    std::unique_ptr<platform::XmlDocument> document = LoadFile(path);
    if (document == nullptr) {
      return kStatusFailed;
    }
    korvel::COptexGuard documentGuard(documentLock_);
    document_ = std::move(document);
    path_ = path;
    saveEachChange_ = saveEachChange;
    openCount_ = 1;
    return kStatusOk;
  } catch (const std::exception&) {
    return kStatusFailed;
  }
}

int32_t CXMLSettingsAPI::Create(const std::string& fileName, const std::string& rootName) {
  try {
    korvel::COptexGuard openGuard(openLock_);
    const std::string path = FullPath(fileName);
    // Refused while a document is open. The new file is built in a local document that is not
    // held, so a Load has to follow.
    if (openCount_ > 0 || path.empty()) {
      return 0;
    }
    platform::XmlDocument document;
    const bool made = document.AppendDeclaration(kXmlVersion, kXmlEncoding) &&
                      !document.AppendElement(document.Document(), rootName).IsNull();
    std::string reason;
    const bool saved = made && document.Save(path, reason);
    korvel::COptexGuard documentGuard(documentLock_);
    lastSaveFailure_ = saved ? std::string() : reason;
    return saved ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int32_t CXMLSettingsAPI::Close() {
  korvel::COptexGuard openGuard(openLock_);
  // The last Close drops the document without saving it.
  if (openCount_ > 0 && --openCount_ == 0) {
    korvel::COptexGuard documentGuard(documentLock_);
    document_.reset();
    path_.clear();
  }
  return openCount_;
}

int32_t CXMLSettingsAPI::Save() {
  korvel::COptexGuard guard(documentLock_);
  return SaveLocked();
}

int32_t CXMLSettingsAPI::SaveLocked() {
  try {
    if (document_ == nullptr) {
      return 0;
    }
    std::string reason;
    const bool saved = document_->Save(path_, reason);
    lastSaveFailure_ = saved ? std::string() : reason;
    return saved ? 1 : 0;
  } catch (const std::exception&) {
    lastSaveFailure_ = "out of memory";
    return 0;
  }
}

std::string CXMLSettingsAPI::LastSaveFailure() const {
  korvel::COptexGuard guard(documentLock_);
  return lastSaveFailure_;
}

std::string CXMLSettingsAPI::OpenPath() const {
  korvel::COptexGuard guard(documentLock_);
  return path_;
}

int32_t CXMLSettingsAPI::Reload() {
  try {
    korvel::COptexGuard openGuard(openLock_);
    korvel::COptexGuard documentGuard(documentLock_);
    if (document_ == nullptr) {
      return kStatusFailed;
    }
    // Parsed into a second document that is swapped in after the root check, so a failure leaves
    // the held one in use, unsaved changes included. Success replaces such changes with the file's
    // content.
    std::unique_ptr<platform::XmlDocument> document = LoadFile(path_);
    if (document == nullptr) {
      return kStatusFailed;
    }
    // The same root element as the document held.
    const std::vector<std::string> heldRoots = document_->ChildElementNames(document_->Document());
    const std::vector<std::string> fileRoots = document->ChildElementNames(document->Document());
    if (heldRoots != fileRoots) {
      return kStatusFailed;
    }
    document_ = std::move(document);
    return kStatusOk;
  } catch (const std::exception&) {
    return kStatusFailed;
  }
}

int32_t CXMLSettingsAPI::SaveIfNeeded() {
  korvel::COptexGuard guard(documentLock_);
  return SaveIfNeededLocked();
}

// Gives 1 when no save is asked for, so an edit's 1 means that the change was made and, where
// wanted, written.
int32_t CXMLSettingsAPI::SaveIfNeededLocked() { return saveEachChange_ ? SaveLocked() : 1; }

platform::XmlNode CXMLSettingsAPI::SelectLocked(const Steps& steps) const {
  // The null node also stands for "no document open", so callers that have tested the node can use
  // document_ without a further test.
  return document_ != nullptr ? document_->Select(steps) : platform::XmlNode();
}

std::u16string CXMLSettingsAPI::GetValue(const std::u16string& path) {
  try {
    korvel::COptexGuard guard(documentLock_);
    Steps steps;
    std::string value;
    if (!ParseWidePath(path, steps)) {
      return std::u16string();
    }
    const platform::XmlNode node = SelectLocked(steps);
    // A missing element, a missing attribute, an empty value and malformed UTF-8 all read as the
    // empty text; the caller cannot tell them apart.
    if (node.IsNull() || !document_->GetAttribute(node, kValueAttribute, value)) {
      return std::u16string();
    }
    return Utf8ToWide(value);
  } catch (const std::exception&) {
    return std::u16string();
  }
}

int32_t CXMLSettingsAPI::SetValue(const std::u16string& value, const std::u16string& path) {
  try {
    korvel::COptexGuard guard(documentLock_);
    Steps steps;
    if (document_ == nullptr || !ParseWidePath(path, steps)) {
      return 0;
    }
    platform::XmlNode node = SelectLocked(steps);
    if (node.IsNull()) {
      if (CreateSteps(steps) == 0) {
        return 0;
      }
      node = SelectLocked(steps);
    }
    const std::string text = WideToUtf8(value);
    std::string old;
    // Empty text from a non-empty value means that the conversion failed; storing it would wipe
    // the old value.
    if (node.IsNull() || (!value.empty() && text.empty())) {
      return 0;
    }
    const bool set = document_->GetAttribute(node, kValueAttribute, old) && !old.empty()
                         ? document_->ChangeAttribute(node, kValueAttribute, text)
                         : document_->AddAttribute(node, kValueAttribute, text);
    return set ? SaveIfNeededLocked() : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

bool CXMLSettingsAPI::Exists(const std::string& path) {
  try {
    korvel::COptexGuard guard(documentLock_);
    Steps steps;
    return ParsePath(path, steps) && !SelectLocked(steps).IsNull();
  } catch (const std::exception&) {
    return false;
  }
}

int32_t CXMLSettingsAPI::Delete(const std::string& path) {
  try {
    korvel::COptexGuard guard(documentLock_);
    Steps steps;
    if (!ParsePath(path, steps)) {
      return 0;
    }
    const platform::XmlNode node = SelectLocked(steps);
    if (node.IsNull() || !document_->Remove(node)) {
      return 0;
    }
    // The element is already gone from the document, so a 0 from here means that the save failed.
    return SaveIfNeededLocked();
  } catch (const std::exception&) {
    return 0;
  }
}

int32_t CXMLSettingsAPI::CreatePath(const std::u16string& path) {
  try {
    korvel::COptexGuard guard(documentLock_);
    Steps steps;
    return document_ != nullptr && ParseWidePath(path, steps) ? CreateSteps(steps) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::vector<std::string> CXMLSettingsAPI::ChildNames(const std::string& path) {
  try {
    korvel::COptexGuard guard(documentLock_);
    Steps steps;
    if (!ParsePath(path, steps)) {
      return {};
    }
    const platform::XmlNode node = SelectLocked(steps);
    return node.IsNull() ? std::vector<std::string>() : document_->ChildElementNames(node);
  } catch (const std::exception&) {
    return {};
  }
}

int32_t CXMLSettingsAPI::CreateSteps(const Steps& steps) {
  if (!SelectLocked(steps).IsNull()) {
    return 1;
  }
  // The root element is never made here: a document without it failed Load.
  if (steps.size() < 2) {
    return 0;
  }
  // For a/b/c with just a present, the parent a/b is missing, so the recursive call makes b under
  // a, and c is added afterwards. With the root missing too, the recursion ends at one step with
  // 0.
  const Steps parentSteps(steps.begin(), steps.end() - 1);
  platform::XmlNode parent = SelectLocked(parentSteps);
  if (parent.IsNull()) {
    // The result is not used: with saving after each change it is 0 when the save failed, though
    // the element was made. Selecting again shows whether the parent exists.
    CreateSteps(parentSteps);
    parent = SelectLocked(parentSteps);
    if (parent.IsNull()) {
      return 0;
    }
  }
  // d: the nodes from the parent up to the document node, both counted.
  size_t depth = 0;
  for (platform::XmlNode node = parent; !node.IsNull(); node = document_->Parent(node)) {
    ++depth;
  }
  // The parent is an element, so at least it and the document node were counted and depth - 2
  // cannot wrap. With the root as parent, depth is 2: no tabs here and one tab inside the new
  // element. One level further down these are one and two.
  const std::string outerTabs(depth - 2, '\t');
  const platform::XmlStep& last = steps.back();
  if (!document_->AppendText(parent, outerTabs)) {
    return 0;
  }
  const platform::XmlNode element = document_->AppendElement(parent, last.element);
  if (element.IsNull() || !document_->AppendText(element, "\n" + std::string(depth - 1, '\t')) ||
      !document_->AppendText(parent, "\n" + outerTabs)) {
    return 0;
  }
  // The predicates become attributes, so that the path now selects the new element: item[@id="2"]
  // gets id 2. SetValue relies on this when it selects again.
  for (const auto& attribute : last.attributes) {
    if (!document_->AddAttribute(element, attribute.first, attribute.second)) {
      return 0;
    }
  }
  return SaveIfNeededLocked();
}

bool CXMLSettingsAPI::MoveAside(const std::string& fileName, const std::string& suffix,
                                unsigned maxCopies, std::string& movedTo) {
  movedTo.clear();
  const std::string path = FullPath(fileName);
  if (path.empty() || !CFelnoFileBase().IsNonEmptyFile(path)) {
    // Success with an empty movedTo tells the caller that there was no content to keep and a new
    // file may be made.
    return true;
  }
  const std::string base = path + suffix;
  std::string copy = base;
  // A name that opens is taken, and the next one is tried. With maxCopies 10 and the suffix
  // ".bad", the loop tests ".bad" to ".bad.8"; if all of them open, it ends with ".bad.9"
  // untested, and that name is used even if a copy has it.
  for (unsigned number = 1; number < maxCopies && platform::File().Open(copy, true, true);
       ++number) {
    copy = base + "." + std::to_string(number);
  }
  if (!platform::RenameFile(path, copy)) {
    return false;
  }
  movedTo = copy;
  return true;
}
