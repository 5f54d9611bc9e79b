#include "platform/XmlDocument.h"

#include <pugixml.hpp>

namespace platform {

namespace {

// The text between elements is kept, so that the layout survives a reload;
// nothing of the file is dropped that a save could not write back.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration |
                                   pugi::parse_ws_pcdata | pugi::parse_pi | pugi::parse_comments;

pugi::xml_node NodeOf(void* handle) {
  return pugi::xml_node(static_cast<pugi::xml_node_struct*>(handle));
}

bool IsElement(const pugi::xml_node& node) { return node.type() == pugi::node_element; }

bool Matches(const pugi::xml_node& element, const XmlStep& step) {
  if (!IsElement(element) || step.element != element.name()) {
    return false;
  }
  for (const auto& wanted : step.attributes) {
    const pugi::xml_attribute attribute = element.attribute(wanted.first.c_str());
    if (!attribute || wanted.second != attribute.value()) {
      return false;
    }
  }
  return true;
}

// Depth first, children in order: the first match found is the first in
// document order. Every node is looked at once at most.
pugi::xml_node FindFrom(const pugi::xml_node& parent, const std::vector<XmlStep>& steps,
                        size_t index) {
  if (index == steps.size()) {
    return parent;
  }
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (Matches(child, steps[index])) {
      const pugi::xml_node found = FindFrom(child, steps, index + 1);
      if (found) {
        return found;
      }
    }
  }
  return pugi::xml_node();
}

size_t CountElements(const pugi::xml_node& parent) {
  size_t count = 0;
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    count += IsElement(child) ? 1 : 0;
  }
  return count;
}

class StringWriter : public pugi::xml_writer {
public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override {
    out_.append(static_cast<const char*>(data), size);
  }

private:
  std::string& out_;
};

}  // namespace

struct XmlDocument::Content {
  pugi::xml_document document;
};

XmlDocument::XmlDocument() : content_(std::make_unique<Content>()) {}

XmlDocument::~XmlDocument() = default;

bool XmlDocument::Load(const std::string& path) {
  const pugi::xml_parse_result result =
      content_->document.load_file(path.c_str(), kParseOptions, pugi::encoding_auto);
  if (!result || CountElements(content_->document) != 1) {
    content_->document.reset();
    return false;
  }
  return true;
}

bool XmlDocument::Serialize(std::string& bytes) const {
  bytes.clear();
  StringWriter writer(bytes);
  for (pugi::xml_node child = content_->document.first_child(); child;
       child = child.next_sibling()) {
    if (child != content_->document.first_child()) {
      bytes += '\n';
    }
    child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  }
  return true;
}

void XmlDocument::Clear() { content_->document.reset(); }

XmlNode XmlDocument::Wrap(void* node) {
  // No reference to hold: an empty owner, the node's address alone.
  return node == nullptr ? XmlNode()
                         : XmlNode(std::shared_ptr<void>(std::shared_ptr<void>(), node));
}

void* XmlDocument::Unwrap(const XmlNode& node) { return node.handle_.get(); }

XmlNode XmlDocument::Document() const { return Wrap(content_->document.internal_object()); }

XmlNode XmlDocument::Select(const std::vector<XmlStep>& steps) const {
  if (steps.empty()) {
    return XmlNode();
  }
  return Wrap(FindFrom(content_->document, steps, 0).internal_object());
}

XmlNode XmlDocument::Parent(XmlNode node) const {
  return Wrap(NodeOf(Unwrap(node)).parent().internal_object());
}

std::vector<std::string> XmlDocument::ChildElementNames(XmlNode parent) const {
  std::vector<std::string> names;
  for (pugi::xml_node child = NodeOf(Unwrap(parent)).first_child(); child;
       child = child.next_sibling()) {
    if (IsElement(child)) {
      names.emplace_back(child.name());
    }
  }
  return names;
}

bool XmlDocument::AppendDeclaration(const std::string& version, const std::string& encoding) {
  pugi::xml_node document = content_->document;
  for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_declaration) {
      return false;
    }
  }
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  return declaration && declaration.append_attribute("version").set_value(version.c_str()) &&
         declaration.append_attribute("encoding").set_value(encoding.c_str());
}

XmlNode XmlDocument::AppendElement(XmlNode parent, const std::string& name) {
  pugi::xml_node node = NodeOf(Unwrap(parent));
  const bool holdsElements =
      IsElement(node) || (node.type() == pugi::node_document && CountElements(node) == 0);
  if (!holdsElements || name.empty()) {
    return XmlNode();
  }
  return Wrap(node.append_child(name.c_str()).internal_object());
}

bool XmlDocument::AppendText(XmlNode parent, const std::string& text) {
  pugi::xml_node node = NodeOf(Unwrap(parent));
  if (!IsElement(node)) {
    return false;
  }
  pugi::xml_node added = node.append_child(pugi::node_pcdata);
  return added && added.set_value(text.c_str());
}

bool XmlDocument::Remove(XmlNode node) {
  pugi::xml_node removed = NodeOf(Unwrap(node));
  pugi::xml_node parent = removed.parent();
  return parent && parent.remove_child(removed);
}

bool XmlDocument::GetAttribute(XmlNode node, const std::string& name, std::string& value) const {
  const pugi::xml_attribute attribute = NodeOf(Unwrap(node)).attribute(name.c_str());
  if (!attribute) {
    return false;
  }
  value = attribute.value();
  return true;
}

bool XmlDocument::AddAttribute(XmlNode node, const std::string& name, const std::string& value) {
  pugi::xml_node element = NodeOf(Unwrap(node));
  if (!IsElement(element) || name.empty()) {
    return false;
  }
  pugi::xml_attribute attribute = element.attribute(name.c_str());
  if (!attribute) {
    attribute = element.append_attribute(name.c_str());
  }
  return attribute && attribute.set_value(value.c_str());
}

bool XmlDocument::ChangeAttribute(XmlNode node, const std::string& name, const std::string& value) {
  pugi::xml_attribute attribute = NodeOf(Unwrap(node)).attribute(name.c_str());
  return attribute && attribute.set_value(value.c_str());
}

}  // namespace platform
