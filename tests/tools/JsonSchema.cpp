/*
 * Checks a parsed JSON value against a parsed schema and collects every breach as a line of text.
 * SchemaProblems() starts Check() at the root with an empty path; Check() goes through the
 * schema's keywords and calls itself for object members and array items, lengthening the path as
 * it descends. All levels append to the same list, so one breach does not hide later ones. Equal()
 * and HasType() answer the single questions that the keywords ask.
 */
#include "tests/tools/JsonSchema.h"

#include <cmath>
#include <set>

namespace toolstest {

namespace {

using testsupport::JsonValue;
using Kind = JsonValue::Kind;

// Compares by kind first, then by content, descending into arrays and objects. Array order counts,
// the order of object members does not.
bool Equal(const JsonValue& a, const JsonValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return a.boolean == b.boolean;
    case Kind::Number:
      return a.number == b.number;
    case Kind::Text:
      return a.text == b.text;
    case Kind::Array:
      if (a.items.size() != b.items.size()) return false;
      for (size_t i = 0; i < a.items.size(); ++i) {
        if (!Equal(a.items[i], b.items[i])) return false;
      }
      return true;
    case Kind::Object:
      // Without the count, extra members of `b` would go unseen, since only the names in `a` are
      // looked up: {"a":1} against {"a":1,"b":2} ends here.
      if (a.members.size() != b.members.size()) return false;
      for (const auto& member : a.members) {
        if (!b.Has(member.first) || !Equal(member.second, b[member.first])) return false;
      }
      return true;
  }
  return false;
}

bool HasType(const JsonValue& value, const std::string& type) {
  if (type == "null") return value.kind == Kind::Null;
  if (type == "boolean") return value.kind == Kind::Bool;
  if (type == "number") return value.kind == Kind::Number;
  if (type == "integer") {
    // Goes by the value and not the spelling: 5.0 is an integer, 5.5 is not.
    return value.kind == Kind::Number && std::floor(value.number) == value.number;
  }
  if (type == "string") return value.kind == Kind::Text;
  if (type == "array") return value.kind == Kind::Array;
  if (type == "object") return value.kind == Kind::Object;
  return false;
}

void Check(const JsonValue& schema, const JsonValue& value, const std::string& at,
           std::vector<std::string>& problems) {
  static const std::set<std::string> kNotes = {"description", "title", "$schema", "$id"};
  const auto fail = [&](const std::string& what) { problems.push_back(at + ": " + what); };
  for (const auto& keyword : schema.members) {
    const std::string& name = keyword.first;
    const JsonValue& rule = keyword.second;
    if (kNotes.count(name) != 0) continue;
    if (name == "type") {
      bool any = false;
      // The rule is either one type name or a list of them; one match is enough.
      if (rule.kind == Kind::Text) any = HasType(value, rule.text);
      for (const JsonValue& type : rule.items) any = any || HasType(value, type.text);
      if (!any) fail("not of the type the schema gives");
    } else if (name == "const") {
      if (!Equal(rule, value)) fail("not the constant the schema gives");
    } else if (name == "enum") {
      bool any = false;
      for (const JsonValue& choice : rule.items) any = any || Equal(choice, value);
      if (!any) fail("not one of the schema's values (" + value.text + ")");
    } else if (name == "minimum" || name == "maximum") {
      // The bounds themselves are allowed, and a value that is not a number passes, as its kind is
      // the business of "type".
      if (value.kind == Kind::Number &&
          (name == "minimum" ? value.number < rule.number : value.number > rule.number)) {
        fail(name + " " + std::to_string(rule.number) + " broken by " +
             std::to_string(value.number));
      }
    } else if (name == "required") {
      // Moves on to the next keyword; the remaining ones are still checked.
      if (value.kind != Kind::Object) continue;
      for (const JsonValue& key : rule.items) {
        if (!value.Has(key.text)) fail("no " + key.text);
      }
    } else if (name == "properties") {
      if (value.kind != Kind::Object) continue;
      for (const auto& member : value.members) {
        // A member without a rule is passed over here and left to "additionalProperties"; one that
        // is absent is left to "required".
        if (rule.Has(member.first)) {
          // The path grows by one step per level, as from "/summary" to "/summary/streams".
          Check(rule[member.first], member.second, at + "/" + member.first, problems);
        }
      }
    } else if (name == "additionalProperties") {
      if (value.kind != Kind::Object || rule.kind != Kind::Bool || rule.boolean) continue;
      for (const auto& member : value.members) {
        // Looks the names up in the neighbouring "properties", so the order of the two keywords in
        // the schema does not matter.
        if (!schema["properties"].Has(member.first)) fail(member.first + " is not in the schema");
      }
    } else if (name == "items") {
      for (size_t i = 0; i < value.items.size(); ++i) {
        Check(rule, value.items[i], at + "/" + std::to_string(i), problems);
      }
    } else {
      fail("the schema's keyword " + name + " is not checked here");
    }
  }
}

}  // namespace

std::vector<std::string> SchemaProblems(const JsonValue& schema, const JsonValue& value) {
  std::vector<std::string> problems;
  Check(schema, value, "", problems);
  return problems;
}

}  // namespace toolstest
