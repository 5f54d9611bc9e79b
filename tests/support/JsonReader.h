// A small JSON reader for the tests of the programs' --json output: parses
// one whole JSON text (RFC 8259) into a tree, or says where it is not JSON.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct JsonValue {
  enum class Kind { Null, Bool, Number, Text, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;              // Array
  std::map<std::string, JsonValue> members;  // Object

  bool Has(const std::string& key) const { return members.count(key) > 0; }
  // The member `key`; a null value when there is none.
  const JsonValue& operator[](const std::string& key) const;
};

// False with `error` set (what and where) when `text` is not one JSON value
// with nothing but blanks around it.
bool ParseJson(const std::string& text, JsonValue& value, std::string& error);

}  // namespace testsupport
