// A small JSON Schema validator for the reference host's report schema: the
// keywords that schema uses (type, const, enum, minimum, maximum, required,
// properties, additionalProperties, items), each checked as JSON Schema
// 2020-12 defines it; "description", "title", "$schema" and "$id" are
// notes. A keyword it does not know fails the schema itself, so the schema
// cannot grow past what is checked.
#pragma once

#include <string>
#include <vector>

#include "tests/support/JsonReader.h"

namespace toolstest {

// The places where `value` breaks `schema` ("/summary/streams/0/rate: ...");
// empty when it conforms.
std::vector<std::string> SchemaProblems(const testsupport::JsonValue& schema,
                                        const testsupport::JsonValue& value);

}  // namespace toolstest
