// XmlDocument: the XML DOM the settings files are kept in. The document is
// loaded with the text between elements kept as it is, changed node by node,
// and written back raw, so that a file keeps its layout byte for byte. Texts
// are UTF-8. Nodes are reached through XmlNode handles, which stay valid
// while their node is part of the document. Not thread-safe: the user locks.
//
// Linux: pugixml. Windows: the MSXML 3.0 DOM document, loaded without
// resolving anything external; the file is written by this layer itself, in
// the same bytes as on Linux. There a text or value that XML 1.0 cannot carry
// (a control character other than tab, line feed and carriage return) is
// refused, since no reader could load the file again.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class XmlNode {
public:
  XmlNode() = default;
  bool IsNull() const { return handle_ == nullptr; }

private:
  friend class XmlDocument;
#if defined(_WIN32)
  // Holds a reference on the system's node object.
  explicit XmlNode(std::shared_ptr<void> handle) : handle_(std::move(handle)) {}
  std::shared_ptr<void> handle_;
#else
  explicit XmlNode(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
#endif
};

// One step of a path: an element name, and attributes the element must carry
// with exactly these values.
struct XmlStep {
  std::string element;
  std::vector<std::pair<std::string, std::string>> attributes;
};

class XmlDocument {
public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Replaces the content with the file's, keeping the text between elements
  // (line breaks and tabs included), the declaration, comments and processing
  // instructions. False, leaving the document empty, when the file cannot be
  // read or is not a well-formed document with exactly one root element.
  bool Load(const std::string& path);
  // The content exactly as it stands, in UTF-8 without a byte-order mark:
  // no indentation is added, and the nodes directly under the document node
  // (declaration, root element) are separated by one line feed. False when
  // the content cannot be written out.
  bool Serialize(std::string& bytes) const;
  // Writes Serialize's bytes as the file's whole content, replacing it in one
  // step (platform/FileReplacement.h). False, with the file as it was, when
  // it cannot be written whole; `reason` then says why.
  bool Save(const std::string& path, std::string& reason) const;
  bool Save(const std::string& path) const;
  // Empties the document.
  void Clear();

  // The document node: the parent of the declaration and the root element.
  XmlNode Document() const;
  // The first element in document order that `steps` name, counted from the
  // document node (the first step names the root element); null for none.
  XmlNode Select(const std::vector<XmlStep>& steps) const;
  // Null for the document node.
  XmlNode Parent(XmlNode node) const;
  // The names of the elements directly under `parent`, in document order.
  std::vector<std::string> ChildElementNames(XmlNode parent) const;

  // Appends the declaration <?xml version=".." encoding=".."?> to the
  // document node; false when the document already has one.
  bool AppendDeclaration(const std::string& version, const std::string& encoding);
  // Appends an element as the last child of `parent`; null when `parent`
  // cannot hold one (the document node already has its root element).
  XmlNode AppendElement(XmlNode parent, const std::string& name);
  // Appends a text node as the last child of `parent` (an element).
  bool AppendText(XmlNode parent, const std::string& text);
  // Removes `node` with everything inside it; the nodes around it stay.
  bool Remove(XmlNode node);

  // The value of the attribute `name` of element `node`; false when absent.
  bool GetAttribute(XmlNode node, const std::string& name, std::string& value) const;
  // Gives element `node` the attribute `name` with `value`, replacing the
  // value of an attribute of that name it already has.
  bool AddAttribute(XmlNode node, const std::string& name, const std::string& value);
  // Changes the value of an attribute `node` already has; false when absent.
  bool ChangeAttribute(XmlNode node, const std::string& name, const std::string& value);

private:
#if defined(_WIN32)
  // A handle of a system node object (it takes a reference of its own), and
  // the object behind a handle.
  static XmlNode Wrap(void* node);
  static void* Unwrap(const XmlNode& node);
#endif

  struct Content;
  std::unique_ptr<Content> content_;
};

}  // namespace platform
