// Writes one JSON value into a text: objects and arrays nested by Begin and
// End, keys, and texts escaped as JSON needs (control characters as \u00XX,
// bytes of 0x80 and above passed on as they are, for UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class JsonWriter {
public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The key of the next value in an object.
  JsonWriter& Key(const std::string& key);

  JsonWriter& Text(const std::string& value);
  JsonWriter& Number(uint64_t value);
  JsonWriter& Number(double value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // A whole value written by another writer, indented to fit here.
  JsonWriter& Raw(const std::string& value);

  // The text so far (whole once every Begin has its End).
  const std::string& Result() const { return text_; }

private:
  void BeforeValue();
  void Indent();
  JsonWriter& Close(char bracket);
  void AppendQuoted(const std::string& value);

  std::string text_;
  std::vector<bool> first_;  // per open level: no value in it yet
  bool afterKey_ = false;
};
