/*
 * Builds indented JSON text by appending to one string. Each value or key first passes through
 * BeforeValue, which places the comma, line break and indent; the first_ stack has one entry per
 * open level and so also gives the depth. Begin and End calls must pair up.
 */
#include "JsonWriter.h"

#include <cmath>
#include <cstdio>

void JsonWriter::Indent() {
  text_ += '\n';
  text_.append(2 * first_.size(), ' ');
}

void JsonWriter::BeforeValue() {
  // The key has already placed the comma and indent, so its value follows on the same line.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) text_ += ',';
    first_.back() = false;
    Indent();
  }
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  text_ += '{';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndObject() { return Close('}'); }

JsonWriter& JsonWriter::Close(char bracket) {
  const bool empty = first_.back();
  // Popped before indenting, so the bracket lines up with the line that opened the level; an empty
  // level closes as {} or [].
  first_.pop_back();
  if (!empty) Indent();
  text_ += bracket;
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  text_ += '[';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndArray() { return Close(']'); }

JsonWriter& JsonWriter::Key(const std::string& key) {
  BeforeValue();
  AppendQuoted(key);
  text_ += ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::Text(const std::string& value) {
  BeforeValue();
  AppendQuoted(value);
  return *this;
}

void JsonWriter::AppendQuoted(const std::string& value) {
  text_ += '"';
  for (const char c : value) {
    // Where char is signed, bytes from 0x80 up would otherwise compare as below 0x20 and be
    // escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text_ += '\\';
      text_ += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      text_ += escaped;
    } else {
      text_ += c;
    }
  }
  text_ += '"';
}

JsonWriter& JsonWriter::Number(uint64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Number(double value) {
  // JSON has no NaN or infinity.
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  text_ += text;
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

JsonWriter& JsonWriter::Raw(const std::string& value) {
  BeforeValue();
  for (const char c : value) {
    text_ += c;
    // Line feeds inside texts are already escaped, so each one here is layout: at depth 2 it gets
    // four more spaces.
    if (c == '\n') text_.append(2 * first_.size(), ' ');
  }
  return *this;
}
