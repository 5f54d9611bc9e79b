// Reading the nodes of an MSXML DOM: kind, name, value, children and
// attributes, with texts in UTF-8.
#pragma once

#include <objbase.h>
// after the COM headers
#include <msxml2.h>

#include <string>

#include "platform/windows/ComObjects.h"

namespace platform {
namespace windows {

using Node = ComRef<IXMLDOMNode>;

// NODE_INVALID for null or a node that cannot tell.
DOMNodeType TypeOf(IXMLDOMNode* node);
// The node's name (an element's or attribute's name, a processing
// instruction's target); empty when it cannot tell.
std::wstring NameOf(IXMLDOMNode* node);
// The node's value (text, attribute value, instruction data); empty for an
// element. False when it cannot be read or is no UTF-16.
bool ValueOf(IXMLDOMNode* node, std::string& value);
Node FirstChild(IXMLDOMNode* node);
Node NextSibling(IXMLDOMNode* node);
// Null unless the node is an element.
ComRef<IXMLDOMElement> ElementOf(IXMLDOMNode* node);
// The value of an element's attribute; false when it has none of that name.
bool FindAttribute(IXMLDOMNode* node, const std::wstring& name, std::string& value);

}  // namespace windows
}  // namespace platform
