/*
 * Reads a JSON text into a tree of JsonValue by recursive descent. ParseJson clears the result and
 * runs a Parser over the text; Value looks at the next character and hands over to the method for
 * that kind, and Array and Object call Value again for their contents. The methods share one read
 * position and one error text, and a false result passes straight up to Whole, which adds the
 * offset.
 */
#include "tests/support/JsonReader.h"

#include <cctype>
#include <cstdlib>

namespace testsupport {

namespace {

class Parser {
public:
  explicit Parser(const std::string& text) : text_(text) {}

  bool Whole(JsonValue& value, std::string& error) {
    // The comma expression skips trailing blanks before the end is checked, so "1 " passes while
    // "1 2" fails with "text after the value".
    const bool ok =
        Value(value, 0) && (Blanks(), at_ == text_.size() || Fail("text after the value"));
    // The offset is where reading stopped, which can lie past the fault: "01" is reported at
    // offset 2, after both digits were read.
    if (!ok) error = error_ + " at offset " + std::to_string(at_);
    return ok;
  }

private:
  // The outermost value has depth 0, so a value inside 64 containers is still read and one deeper
  // fails. This bounds the recursion.
  static constexpr int kDeepest = 64;

  bool Fail(const std::string& what) {
    // The first failure is kept, so a more general message from a caller can't replace it.
    if (error_.empty()) error_ = what;
    return false;
  }
  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // Skips blanks even when the character doesn't match; otherwise the position stays, so callers
  // can try one character and then another.
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Checks only the word's own letters. In "truex" the word is accepted and the x is refused by
  // whoever reads next.
  bool Word(const char* word) {
    const std::string expected = word;
    if (text_.compare(at_, expected.size(), expected) != 0) return Fail("unknown word");
    at_ += expected.size();
    return true;
  }

  bool Value(JsonValue& value, int depth) {
    if (depth > kDeepest) return Fail("nested too deeply");
    Blanks();
    if (at_ >= text_.size()) return Fail("a value is missing");
    const char c = text_[at_];
    if (c == '{') return Object(value, depth);
    if (c == '[') return Array(value, depth);
    if (c == '"') {
      value.kind = JsonValue::Kind::Text;
      return Text(value.text);
    }
    if (c == 't' || c == 'f') {
      value.kind = JsonValue::Kind::Bool;
      value.boolean = c == 't';
      return Word(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      value.kind = JsonValue::Kind::Null;
      return Word("null");
    }
    // Any other character ends up here, so a stray letter or bracket is reported as "not a value".
    return Number(value);
  }

  bool Number(JsonValue& value) {
    const size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const size_t digits = at_;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    if (at_ == digits) return Fail("not a value");
    // A lone 0 passes, as in "-0.5", because only a zero followed by further digits is refused.
    if (text_[digits] == '0' && at_ - digits > 1) return Fail("a number with a leading zero");
    if (at_ < text_.size() && text_[at_] == '.') {
      const size_t fraction = ++at_;
      while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
      if (at_ == fraction) return Fail("a number without digits after its point");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      const size_t exponent = at_;
      while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
      if (at_ == exponent) return Fail("a number without exponent digits");
    }
    value.kind = JsonValue::Kind::Number;
    // The grammar was checked above, so strtod gets just the characters of this number and none
    // that follow it.
    value.number = std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
    return true;
  }

  // Expects the position to be on the opening quote, which it skips without looking. Decoded
  // characters are appended to `out`; bytes from 0x80 up are copied unchanged.
  bool Text(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return Fail("a control character in a text");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      // A backslash as the last character leaves the loop and is reported as a missing closing
      // quote.
      if (at_ >= text_.size()) break;
      const char escape = text_[at_++];
      switch (escape) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (at_ + 4 > text_.size()) return Fail("a short \\u escape");
          const unsigned long code = std::strtoul(text_.substr(at_, 4).c_str(), nullptr, 16);
          at_ += 4;
          // Enough for the tests: the code points below 0x800.
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            // Writes two UTF-8 bytes: for 00E9 the upper bits give 0xC0 | 3 = 0xC3 and the lower
            // six give 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            return Fail("a \\u escape above 0x7FF");
          }
          break;
        }
        default:
          return Fail("an unknown escape");
      }
    }
    return Fail("a text without its closing quote");
  }

  bool Array(JsonValue& value, int depth) {
    ++at_;
    value.kind = JsonValue::Kind::Array;
    // The empty array is handled first because the loop demands a value each time round. For the
    // same reason "[1,]" fails: after the comma, Value meets the bracket.
    if (Take(']')) return true;
    do {
      value.items.emplace_back();
      // The element is filled in place; `items` doesn't grow again until this call returns, so the
      // reference stays valid.
      if (!Value(value.items.back(), depth + 1)) return false;
    } while (Take(','));
    return Take(']') || Fail("']' or ',' expected");
  }

  bool Object(JsonValue& value, int depth) {
    ++at_;
    value.kind = JsonValue::Kind::Object;
    if (Take('}')) return true;
    do {
      Blanks();
      std::string key;
      // Text doesn't check for its opening quote, so it has to be done here. This also refuses a
      // comma before the closing brace.
      if (at_ >= text_.size() || text_[at_] != '"') return Fail("a key expected");
      if (!Text(key)) return false;
      // Must come before members[key] below, which creates the entry and would make each key look
      // like a duplicate.
      if (value.members.count(key) != 0) return Fail("the key \"" + key + "\" twice");
      if (!Take(':')) return Fail("':' expected");
      if (!Value(value.members[key], depth + 1)) return false;
    } while (Take(','));
    return Take('}') || Fail("'}' or ',' expected");
  }

  // Held by reference, so the text must outlive the parser; ParseJson uses both within one
  // expression.
  const std::string& text_;
  size_t at_ = 0;
  std::string error_;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
  // One shared empty value answers every missing key. It has no members itself, so chained lookups
  // such as v["a"]["b"] work without checks in between.
  static const JsonValue kNone;
  const auto found = members.find(key);
  return found == members.end() ? kNone : found->second;
}

bool ParseJson(const std::string& text, JsonValue& value, std::string& error) {
  // Drops what an earlier parse left. After a failure `value` may hold the part read so far, and
  // `error` is written only in that case.
  value = JsonValue();
  return Parser(text).Whole(value, error);
}

}  // namespace testsupport
