/*
 * Keeps an XML tree in an MSXML DOM document and lets callers load, search, edit and serialize it
 * through node handles. Names and text arrive as UTF-8, are converted and checked before they
 * enter the DOM, and go back out as UTF-8. Wrap and Unwrap form the border between XmlNode and the
 * COM interface, and a handle keeps a COM reference of its own. Load and Clear swap in a new DOM
 * document instead of emptying the old one, so handles given out earlier go on referring to the
 * old tree.
 */
#include "platform/XmlDocument.h"

#include <objbase.h>
#include <windows.h>
// after the COM headers
#include <msxml2.h>

#include <climits>
#include <cstdint>

#include "platform/windows/ComObjects.h"
#include "platform/windows/DomNodes.h"
#include "platform/windows/ScopedHandle.h"
#include "platform/windows/WideText.h"
#include "platform/windows/XmlWriter.h"

namespace platform {

namespace {

using windows::ApartmentUsage;
using windows::ComRef;
using windows::ElementOf;
using windows::FindAttribute;
using windows::FirstChild;
using windows::NameOf;
using windows::NextSibling;
using windows::Node;
using windows::SystemString;
using windows::TypeOf;
using windows::Variant;

// The MSXML 3.0 document class and the interface it is used through (the
// import libraries carry the other DOM interfaces' identifiers).
const CLSID kDomDocument30 = {
    0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};
const IID kXmlDomDocument2 = {
    0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Characters that XML 1.0 can carry at all (UTF-16 code units; a surrogate
// pair passes, a lone surrogate is refused when the text is converted).
bool IsXmlText(const std::wstring& text) {
  for (const wchar_t c : text) {
    const bool allowed =
        c == L'\t' || c == L'\n' || c == L'\r' || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
    if (!allowed) {
      return false;
    }
  }
  return true;
}

// A false result may leave `wide` filled: U+0001 converts well and is refused only by the second
// check. Callers must go by the result, not by the text.
bool ToXmlText(const std::string& utf8, std::wstring& wide) {
  return windows::ToWide(utf8, wide) && IsXmlText(wide);
}

// A new, empty DOM document: white space kept, loaded at once, nothing
// external resolved and no document type processed.
ComRef<IXMLDOMDocument2> NewDocument() {
  ComRef<IXMLDOMDocument2> document;
  if (FAILED(CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kXmlDomDocument2,
                              reinterpret_cast<void**>(document.Out())))) {
    return ComRef<IXMLDOMDocument2>();
  }
  // With async on, load could return before parsing ends, and LoadBytes would judge an unfinished
  // document.
  document->put_async(VARIANT_FALSE);
  // Indentation stays in the tree as text nodes, which is why the child walks below test the node
  // type.
  document->put_preserveWhiteSpace(VARIANT_TRUE);
  document->put_resolveExternals(VARIANT_FALSE);
  document->put_validateOnParse(VARIANT_FALSE);
  SystemString prohibitDtd(L"ProhibitDTD");
  Variant on;
  on.Get().vt = VT_BOOL;
  on.Get().boolVal = VARIANT_TRUE;
  document->setProperty(prohibitDtd.Get(), on.Get());  // refused by old MSXML 3.0 releases
  return document;
}

// The DOM's setAttribute creates a missing attribute and overwrites an existing one. AddAttribute
// relies on that directly; ChangeAttribute first checks that the attribute exists.
bool SetAttribute(IXMLDOMNode* node, const std::string& name, const std::string& value) {
  ComRef<IXMLDOMElement> element = ElementOf(node);
  std::wstring wideName;
  std::wstring wideValue;
  if (!element || name.empty() || !ToXmlText(name, wideName) || !ToXmlText(value, wideValue)) {
    return false;
  }
  SystemString attributeName(wideName);
  Variant text;
  return Variant::MakeText(wideValue, text) &&
         SUCCEEDED(element->setAttribute(attributeName.Get(), text.Get()));
}

// Names are compared in UTF-16, attribute values in UTF-8. All wanted attributes must be present
// with equal values, further ones on the element do not matter, and an empty list matches on the
// name alone.
bool Matches(IXMLDOMNode* node, const std::wstring& element,
             const std::vector<std::pair<std::wstring, std::string>>& attributes) {
  if (TypeOf(node) != NODE_ELEMENT || NameOf(node) != element) {
    return false;
  }
  for (const auto& wanted : attributes) {
    std::string value;
    if (!FindAttribute(node, wanted.first, value) || value != wanted.second) {
      return false;
    }
  }
  return true;
}

// A step with its names in the system's form.
struct WideStep {
  std::wstring element;
  std::vector<std::pair<std::wstring, std::string>> attributes;
};

// Depth first, children in order: the first match found is the first in
// document order.
Node FindFrom(const Node& parent, const std::vector<WideStep>& steps, size_t index) {
  // All steps are matched, so `parent` is the node that matched the last one.
  if (index == steps.size()) {
    return parent;
  }
  for (Node child = FirstChild(parent.Get()); child; child = NextSibling(child.Get())) {
    if (Matches(child.Get(), steps[index].element, steps[index].attributes)) {
      // A child that matches this step may still lack the rest, so an empty result moves on to the
      // next sibling. For steps r, a, b in <r><a/><a><b/></a></r>, the first a yields nothing and
      // the second yields b. The recursion goes as deep as there are steps, however deep the tree
      // is.
      Node found = FindFrom(child, steps, index + 1);
      if (found) {
        return found;
      }
    }
  }
  return Node();
}

bool HasElementChild(IXMLDOMNode* node) {
  for (Node child = FirstChild(node); child; child = NextSibling(child.Get())) {
    if (TypeOf(child.Get()) == NODE_ELEMENT) {
      return true;
    }
  }
  return false;
}

// `parent` is used unchecked, so callers establish it first. `added` may be null when the caller
// has no use for the node that the DOM hands back.
bool AppendChild(IXMLDOMNode* parent, IXMLDOMNode* child, Node* added) {
  Node result;
  if (FAILED(parent->appendChild(child, result.Out())) || !result) {
    return false;
  }
  if (added != nullptr) {
    *added = result;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::wstring widePath;
  if (!windows::ToWide(path, widePath)) {
    return false;
  }
  // Closed on every way out, also when the resize below throws.
  const windows::ScopedHandle file(CreateFileW(widePath.c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) {
    return false;
  }
  LARGE_INTEGER size{};
  // The upper limit keeps the size within the DWORD that a single ReadFile takes.
  bool read = GetFileSizeEx(file.Get(), &size) && size.QuadPart >= 0 && size.QuadPart <= LONG_MAX;
  if (read) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file counts as read, without a ReadFile call; LoadBytes refuses it later. A file
    // that shrank since its size was taken gives fewer bytes than asked for and fails.
    read = bytes.empty() ||
           (ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) &&
            got == bytes.size());
  }
  return read;
}

// The DOM's load of bytes held in memory (the DOM reads the encoding from
// them), so that no file name is ever taken for an address.
bool LoadBytes(IXMLDOMDocument2* document, const std::string& bytes) {
  if (bytes.empty() || bytes.size() > LONG_MAX) {
    return false;
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (array == nullptr) {
    return false;
  }
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    // No variant owns the array yet, so it is freed by hand here.
    SafeArrayDestroy(array);
    return false;
  }
  memcpy(data, bytes.data(), bytes.size());
  // The array must be unlocked before the variant takes it over, because a locked array cannot be
  // destroyed and would leak.
  SafeArrayUnaccessData(array);
  Variant source;
  source.Get().vt = VT_ARRAY | VT_UI1;
  source.Get().parray = array;  // freed with the variant
  VARIANT_BOOL loaded = VARIANT_FALSE;
  // Malformed XML makes load return S_FALSE, which SUCCEEDED accepts, so the flag has to be tested
  // as well.
  return SUCCEEDED(document->load(source.Get(), &loaded)) && loaded == VARIANT_TRUE;
}

}  // namespace

struct XmlDocument::Content {
  // Declared before the document, so it is constructed first and destroyed last: the DOM object is
  // created and released within its lifetime.
  ApartmentUsage apartment;
  // Null when the system has no MSXML 3.0: every operation then fails.
  ComRef<IXMLDOMDocument2> document = NewDocument();

  Node DocumentNode() const { return document ? Node::Share(document.Get()) : Node(); }
};

// Takes a reference of its own, so the caller's Node may go away right afterwards; the deleter
// gives it back when the last shared owner ends. The void pointer carries no type, so `node` must
// be exactly an IXMLDOMNode pointer for the casts to hold.
XmlNode XmlDocument::Wrap(void* node) {
  if (node == nullptr) {
    return XmlNode();
  }
  static_cast<IXMLDOMNode*>(node)->AddRef();
  return XmlNode(
      std::shared_ptr<void>(node, [](void* held) { static_cast<IXMLDOMNode*>(held)->Release(); }));
}

// The pointer is borrowed: it stays valid only as long as some XmlNode keeps the reference.
void* XmlDocument::Unwrap(const XmlNode& node) { return node.handle_.get(); }

namespace {

Node NodeOf(void* handle) { return Node::Share(static_cast<IXMLDOMNode*>(handle)); }

}  // namespace

XmlDocument::XmlDocument() : content_(std::make_unique<Content>()) {}

XmlDocument::~XmlDocument() = default;

// Clears first, so a failed load leaves an empty document, not the previous content. The file is
// parsed into a separate DOM document that replaces the empty one only once it proves to have a
// root element.
bool XmlDocument::Load(const std::string& path) {
  Clear();
  std::string bytes;
  ComRef<IXMLDOMDocument2> loaded = NewDocument();
  if (!loaded || !ReadWholeFile(path, bytes) || !LoadBytes(loaded.Get(), bytes)) {
    return false;
  }
  ComRef<IXMLDOMElement> root;
  // A document without a root answers S_FALSE, which a FAILED test would let through.
  if (loaded->get_documentElement(root.Out()) != S_OK || !root) {
    return false;
  }
  content_->document = loaded;
  return true;
}

bool XmlDocument::Serialize(std::string& bytes) const {
  bytes.clear();
  const Node document = content_->DocumentNode();
  return document && windows::WriteDocument(document.Get(), bytes);
}

void XmlDocument::Clear() { content_->document = NewDocument(); }

XmlNode XmlDocument::Document() const { return Wrap(content_->DocumentNode().Get()); }

XmlNode XmlDocument::Select(const std::vector<XmlStep>& steps) const {
  const Node document = content_->DocumentNode();
  // FindFrom would take an empty step list as matched at once and return the document node itself,
  // so it is refused here.
  if (steps.empty() || !document) {
    return XmlNode();
  }
  // Names are converted once, before the search, instead of at each node visited. A name that is
  // not UTF-8 ends the search with an empty node.
  std::vector<WideStep> wideSteps(steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    if (!windows::ToWide(steps[i].element, wideSteps[i].element)) {
      return XmlNode();
    }
    for (const auto& attribute : steps[i].attributes) {
      std::wstring name;
      if (!windows::ToWide(attribute.first, name)) {
        return XmlNode();
      }
      wideSteps[i].attributes.emplace_back(name, attribute.second);
    }
  }
  return Wrap(FindFrom(document, wideSteps, 0).Get());
}

XmlNode XmlDocument::Parent(XmlNode node) const {
  const Node child = NodeOf(Unwrap(node));
  Node parent;
  // The root element's parent is the document node. The document node itself, or a removed node,
  // has no parent: the call returns S_FALSE and the result is an empty node.
  if (!child || child->get_parentNode(parent.Out()) != S_OK) {
    return XmlNode();
  }
  return Wrap(parent.Get());
}

std::vector<std::string> XmlDocument::ChildElementNames(XmlNode parent) const {
  std::vector<std::string> names;
  const Node node = NodeOf(Unwrap(parent));
  for (Node child = FirstChild(node.Get()); child; child = NextSibling(child.Get())) {
    std::string name;
    // Direct children only, in document order, with repeated names kept. A name that does not
    // convert to UTF-8 is left out.
    if (TypeOf(child.Get()) == NODE_ELEMENT && windows::ToUtf8(NameOf(child.Get()), name)) {
      names.push_back(name);
    }
  }
  return names;
}

bool XmlDocument::AppendDeclaration(const std::string& version, const std::string& encoding) {
  const Node document = content_->DocumentNode();
  if (!document) {
    return false;
  }
  // The DOM shows an XML declaration as a processing instruction named xml; a second one is
  // refused.
  for (Node child = FirstChild(document.Get()); child; child = NextSibling(child.Get())) {
    if (TypeOf(child.Get()) == NODE_PROCESSING_INSTRUCTION && NameOf(child.Get()) == L"xml") {
      return false;
    }
  }
  std::wstring data;
  if (!ToXmlText("version=\"" + version + "\" encoding=\"" + encoding + "\"", data)) {
    return false;
  }
  SystemString target(L"xml");
  SystemString text(data);
  ComRef<IXMLDOMProcessingInstruction> declaration;
  // The declaration goes after the children already there, so call this before adding any others
  // if it is to come first.
  return SUCCEEDED(content_->document->createProcessingInstruction(target.Get(), text.Get(),
                                                                   declaration.Out())) &&
         declaration && AppendChild(document.Get(), declaration.Get(), nullptr);
}

XmlNode XmlDocument::AppendElement(XmlNode parent, const std::string& name) {
  const Node node = NodeOf(Unwrap(parent));
  const DOMNodeType type = TypeOf(node.Get());
  // An element takes any number of child elements, but the document node only one, its root: a
  // second AppendElement on the document returns an empty node.
  const bool holdsElements =
      type == NODE_ELEMENT || (type == NODE_DOCUMENT && !HasElementChild(node.Get()));
  std::wstring wideName;
  if (!holdsElements || !content_->document || name.empty() || !ToXmlText(name, wideName)) {
    return XmlNode();
  }
  SystemString elementName(wideName);
  ComRef<IXMLDOMElement> element;
  Node added;
  if (FAILED(content_->document->createElement(elementName.Get(), element.Out())) || !element ||
      !AppendChild(node.Get(), element.Get(), &added)) {
    return XmlNode();
  }
  return Wrap(added.Get());
}

// The text is stored as characters, not parsed: "a<b" becomes one text node and no markup. A
// further call appends another text node and leaves the earlier text alone.
bool XmlDocument::AppendText(XmlNode parent, const std::string& text) {
  const Node node = NodeOf(Unwrap(parent));
  std::wstring wideText;
  if (TypeOf(node.Get()) != NODE_ELEMENT || !content_->document || !ToXmlText(text, wideText)) {
    return false;
  }
  SystemString value(wideText);
  ComRef<IXMLDOMText> added;
  return SUCCEEDED(content_->document->createTextNode(value.Get(), added.Out())) && added &&
         AppendChild(node.Get(), added.Get(), nullptr);
}

bool XmlDocument::Remove(XmlNode node) {
  const Node removed = NodeOf(Unwrap(node));
  Node parent;
  Node old;
  // The document node has no parent and so cannot be removed. The caller's handle keeps the
  // removed node alive; `old` only takes the reference that removeChild returns and releases it.
  return removed && removed->get_parentNode(parent.Out()) == S_OK && parent &&
         SUCCEEDED(parent->removeChild(removed.Get(), old.Out()));
}

bool XmlDocument::GetAttribute(XmlNode node, const std::string& name, std::string& value) const {
  std::wstring wideName;
  // Read into a local first, so that `value` keeps its old content when the attribute is not
  // found.
  std::string found;
  if (!windows::ToWide(name, wideName) ||
      !FindAttribute(NodeOf(Unwrap(node)).Get(), wideName, found)) {
    return false;
  }
  value = found;
  return true;
}

bool XmlDocument::AddAttribute(XmlNode node, const std::string& name, const std::string& value) {
  return SetAttribute(NodeOf(Unwrap(node)).Get(), name, value);
}

bool XmlDocument::ChangeAttribute(XmlNode node, const std::string& name, const std::string& value) {
  const Node element = NodeOf(Unwrap(node));
  std::wstring wideName;
  std::string old;
  // The old value is read only to prove that the attribute exists; a missing one gives false and
  // is not created.
  return windows::ToWide(name, wideName) && FindAttribute(element.Get(), wideName, old) &&
         SetAttribute(element.Get(), name, value);
}

}  // namespace platform
