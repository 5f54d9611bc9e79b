// The bytes of an MSXML document as this library writes its files: exactly
// the content as it stands, in UTF-8 without a byte-order mark, no
// indentation added, the nodes under the document node separated by one line
// feed, the declaration with its values in double quotes: the same bytes as
// the Linux build (pugixml's raw form) writes for the same content.
#pragma once

#include <objbase.h>
// after the COM headers
#include <msxml2.h>

#include <string>

namespace platform {
namespace windows {

// False when a node cannot be read. Document types write nothing.
bool WriteDocument(IXMLDOMNode* document, std::string& bytes);

}  // namespace windows
}  // namespace platform
