/*
 * Small readers over MSXML node interfaces that turn result codes and out parameters into plain
 * values. TypeOf accepts null, and so do ElementOf and FindAttribute, which ask it first; the
 * other functions call through the node at once and need a real one.
 */
#include "platform/windows/DomNodes.h"

#include "platform/windows/WideText.h"

namespace platform {
namespace windows {

DOMNodeType TypeOf(IXMLDOMNode* node) {
  DOMNodeType type = NODE_INVALID;
  if (node == nullptr || FAILED(node->get_nodeType(&type))) {
    return NODE_INVALID;
  }
  return type;
}

std::wstring NameOf(IXMLDOMNode* node) {
  SystemString name;
  if (FAILED(node->get_nodeName(name.Out())) || name.Get() == nullptr) {
    return std::wstring();
  }
  // A BSTR carries its own length, so nothing here depends on finding a terminator.
  return std::wstring(name.Get(), SysStringLen(name.Get()));
}

bool ValueOf(IXMLDOMNode* node, std::string& value) {
  Variant text;
  value.clear();
  if (FAILED(node->get_nodeValue(text.Out()))) {
    return false;
  }
  // A node kind without a value, such as an element, reports VT_NULL; that counts as read, with
  // `value` left empty.
  if (text.Get().vt == VT_NULL || text.Get().vt == VT_EMPTY) {
    return true;
  }
  return text.Get().vt == VT_BSTR &&
         ToUtf8(text.Get().bstrVal, SysStringLen(text.Get().bstrVal), value);
}

Node FirstChild(IXMLDOMNode* node) {
  Node child;
  // S_FALSE is a success code meaning there is no child, so SUCCEEDED would not tell the two cases
  // apart.
  if (node->get_firstChild(child.Out()) != S_OK) {
    child.Reset();
  }
  return child;
}

Node NextSibling(IXMLDOMNode* node) {
  Node next;
  if (node->get_nextSibling(next.Out()) != S_OK) {
    next.Reset();
  }
  return next;
}

ComRef<IXMLDOMElement> ElementOf(IXMLDOMNode* node) {
  if (TypeOf(node) != NODE_ELEMENT) {
    return ComRef<IXMLDOMElement>();
  }
  return ComRef<IXMLDOMNode>::Share(node).As<IXMLDOMElement>(IID_IXMLDOMElement);
}

bool FindAttribute(IXMLDOMNode* node, const std::wstring& name, std::string& value) {
  ComRef<IXMLDOMElement> element = ElementOf(node);
  SystemString attributeName(name);
  ComRef<IXMLDOMAttribute> attribute;
  if (!element || element->getAttributeNode(attributeName.Get(), attribute.Out()) != S_OK ||
      !attribute) {
    return false;
  }
  return ValueOf(attribute.Get(), value);
}

}  // namespace windows
}  // namespace platform
