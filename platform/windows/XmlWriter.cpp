/*
 * Turns an MSXML document tree into UTF-8 text by walking it node by node. WriteDocument visits
 * the nodes directly under the document and hands each to AppendNode, which chooses the output
 * form by node type; AppendElement calls back into AppendNode for its children, so the recursion
 * goes as deep as the elements nest. The helpers append to one caller-owned string, and those that
 * can fail return false at the first node they cannot read, which may leave half-written text
 * behind. WriteDocument therefore collects each top-level node in a string of its own.
 */
#include "platform/windows/XmlWriter.h"

#include <utility>
#include <vector>

#include "platform/windows/DomNodes.h"
#include "platform/windows/WideText.h"

namespace platform {
namespace windows {

namespace {

enum class EscapeContext { Text, Attribute };

// The context decides what must be escaped: a quote would end an attribute value but is plain in
// text, and '>' is written as a reference in text but stays as it is in an attribute. Bytes of
// 0x80 and above pass through, so multi-byte UTF-8 sequences stay whole.
void AppendEscaped(const std::string& text, EscapeContext context, std::string& out) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>' && context == EscapeContext::Text) {
      out += "&gt;";
    } else if (c == '"' && context == EscapeContext::Attribute) {
      out += "&quot;";
    } else if (byte < 0x20 &&
               (context == EscapeContext::Attribute || (c != '\t' && c != '\n' && c != '\r'))) {
      // Two decimal digits are enough, since the byte is below 32: a tab in an attribute becomes
      // "&#09;" and byte 31 becomes "&#31;". A literal tab or line break in an attribute would
      // come back from an XML parser as a space.
      out += "&#";
      out += static_cast<char>('0' + byte / 10);
      out += static_cast<char>('0' + byte % 10);
      out += ';';
    } else {
      out += c;
    }
  }
}

void AppendAttribute(const std::string& name, const std::string& value, std::string& out) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendEscaped(value, EscapeContext::Attribute, out);
  out += '"';
}

// The pseudo-attributes of a declaration's text (name="value" or
// name='value', separated by blanks); false when the text is not of that form.
bool ParseDeclaration(const std::string& text,
                      std::vector<std::pair<std::string, std::string>>& attributes) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t at = 0;
  for (;;) {
    while (at < text.size() && isBlank(text[at])) {
      ++at;
    }
    if (at == text.size()) {
      return true;
    }
    const size_t nameStart = at;
    while (at < text.size() && !isBlank(text[at]) && text[at] != '=') {
      ++at;
    }
    const std::string name = text.substr(nameStart, at - nameStart);
    while (at < text.size() && isBlank(text[at])) {
      ++at;
    }
    if (name.empty() || at == text.size() || text[at] != '=') {
      return false;
    }
    ++at;
    while (at < text.size() && isBlank(text[at])) {
      ++at;
    }
    if (at == text.size() || (text[at] != '"' && text[at] != '\'')) {
      return false;
    }
    const char quote = text[at++];
    // The value runs to the next quote of the same kind, so the other kind may stand inside it:
    // 'a"b' yields a"b, which AppendAttribute later writes as a&quot;b.
    const size_t end = text.find(quote, at);
    if (end == std::string::npos) {
      return false;
    }
    attributes.emplace_back(name, text.substr(at, end - at));
    at = end + 1;
  }
}

// Declared ahead because AppendElement and AppendNode call each other.
bool AppendNode(IXMLDOMNode* node, bool atDocumentLevel, std::string& out);

bool AppendElement(IXMLDOMNode* node, std::string& out) {
  std::string name;
  if (!ToUtf8(NameOf(node), name)) {
    return false;
  }
  out += '<';
  out += name;
  ComRef<IXMLDOMNamedNodeMap> attributes;
  long count = 0;
  if (SUCCEEDED(node->get_attributes(attributes.Out())) && attributes &&
      SUCCEEDED(attributes->get_length(&count))) {
    for (long i = 0; i < count; ++i) {
      Node attribute;
      std::string attributeName;
      std::string value;
      if (FAILED(attributes->get_item(i, attribute.Out())) || !attribute ||
          !ToUtf8(NameOf(attribute.Get()), attributeName) || !ValueOf(attribute.Get(), value)) {
        return false;
      }
      AppendAttribute(attributeName, value, out);
    }
  }
  // An element without children takes the short form "<name/>", so no end tag follows.
  Node child = FirstChild(node);
  if (!child) {
    out += "/>";
    return true;
  }
  out += '>';
  for (; child; child = NextSibling(child.Get())) {
    if (!AppendNode(child.Get(), false, out)) {
      return false;
    }
  }
  out += "</";
  out += name;
  out += '>';
  return true;
}

bool AppendProcessingInstruction(IXMLDOMNode* node, bool atDocumentLevel, std::string& out) {
  std::string target;
  std::string data;
  if (!ToUtf8(NameOf(node), target) || !ValueOf(node, data)) {
    return false;
  }
  std::vector<std::pair<std::string, std::string>> attributes;
  // MSXML exposes the XML declaration as a processing instruction named "xml". Its values are
  // parsed so that they can be rewritten in double quotes; if the text does not parse, it is
  // copied unchanged by the general form below.
  if (atDocumentLevel && target == "xml" && ParseDeclaration(data, attributes)) {
    out += "<?xml";
    for (const auto& attribute : attributes) {
      AppendAttribute(attribute.first, attribute.second, out);
    }
    out += "?>";
    return true;
  }
  out += "<?";
  out += target;
  if (!data.empty()) {
    out += ' ';
    out += data;
  }
  out += "?>";
  return true;
}

void AppendCData(const std::string& text, std::string& out) {
  out += "<![CDATA[";
  size_t from = 0;
  for (size_t end = text.find("]]>"); end != std::string::npos; end = text.find("]]>", from)) {
    // A "]]>" inside ends one section and starts the next.
    out.append(text, from, end + 2 - from);
    out += "]]><![CDATA[";
    // Resuming at the '>' keeps the same "]]>" from being found again. The text "a]]>b" becomes
    // "<![CDATA[a]]]]><![CDATA[>b]]>".
    from = end + 2;
  }
  out.append(text, from, std::string::npos);
  out += "]]>";
}

// False when the node cannot be read; node kinds the file never holds (a
// document type) write nothing.
bool AppendNode(IXMLDOMNode* node, bool atDocumentLevel, std::string& out) {
  std::string value;
  switch (TypeOf(node)) {
    case NODE_ELEMENT:
      return AppendElement(node, out);
    case NODE_TEXT:
      if (!ValueOf(node, value)) {
        return false;
      }
      AppendEscaped(value, EscapeContext::Text, out);
      return true;
    case NODE_CDATA_SECTION:
      if (!ValueOf(node, value)) {
        return false;
      }
      AppendCData(value, out);
      return true;
    case NODE_COMMENT:
      if (!ValueOf(node, value)) {
        return false;
      }
      // No escaping here, since XML recognises no entity references inside a comment.
      out += "<!--" + value + "-->";
      return true;
    case NODE_PROCESSING_INSTRUCTION:
      return AppendProcessingInstruction(node, atDocumentLevel, out);
    default:
      return true;
  }
}

}  // namespace

// After a failure `bytes` still holds the top-level nodes completed before the unreadable one, so
// callers must check the result before using it.
bool WriteDocument(IXMLDOMNode* document, std::string& bytes) {
  bytes.clear();
  bool first = true;
  for (Node child = FirstChild(document); child; child = NextSibling(child.Get())) {
    std::string part;
    if (!AppendNode(child.Get(), true, part)) {
      return false;
    }
    // Skipped before the separator is added, so a document type between the declaration and the
    // root leaves no blank line.
    if (part.empty()) {
      continue;
    }
    if (!first) {
      bytes += '\n';
    }
    bytes += part;
    first = false;
  }
  return true;
}

}  // namespace windows
}  // namespace platform
