// Checks a JSON value against a JSON Schema, for the subset of the
// vocabulary the tool's schema uses: type (one or a list), enum, required,
// properties, additionalProperties: false, items, minimum, minLength and
// pattern. Returns the problems found, each with the path of the value;
// empty when the value is valid. A keyword outside the subset is reported
// too, so the schema cannot silently outgrow the check.
#pragma once

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace varnex::testing {

// Collects problems across the whole schema walk; an instance lives for one Check call only.
class TSchemaCheck {
 public:
  // A fresh checker per call, so no problems carry over between calls; the root value's path is
  // "$".
  static std::vector<std::string> Check(const nlohmann::json& schema, const nlohmann::json& value) {
    TSchemaCheck check;
    check.Visit(schema, value, "$");
    return check.problems_;
  }

 private:
  // "integer" accepts only numbers parsed as integers, so 3.0 fails; an unknown type name matches
  // nothing and is reported as a type mismatch.
  static bool HasType(const nlohmann::json& value, const std::string& type) {
    if (type == "object") return value.is_object();
    if (type == "array") return value.is_array();
    if (type == "string") return value.is_string();
    if (type == "integer") return value.is_number_integer();
    if (type == "number") return value.is_number();
    if (type == "boolean") return value.is_boolean();
    if (type == "null") return value.is_null();
    return false;
  }

  void Visit(const nlohmann::json& schema, const nlohmann::json& value, const std::string& path) {
    static const std::set<std::string> kKnown = {
        "$schema", "title",    "description", "type",
        "enum",    "required", "properties",  "additionalProperties",
        "items",   "minimum",  "minLength",   "pattern"};
    // An unknown keyword is reported, and checking of the known keywords goes on.
    for (const auto& [keyword, _] : schema.items()) {
      if (kKnown.count(keyword) == 0)
        problems_.push_back(path + ": keyword " + keyword + " not checked");
    }
    if (schema.contains("type")) {
      const nlohmann::json& type = schema["type"];
      bool ok = false;
      // "type" is either one name or a list of names; the loop runs over an empty array when it is
      // a single name, and any one match is enough.
      if (type.is_string()) ok = HasType(value, type.get<std::string>());
      for (const auto& one : type.is_array() ? type : nlohmann::json::array()) {
        ok = ok || HasType(value, one.get<std::string>());
      }
      if (!ok) {
        problems_.push_back(path + ": not of type " + type.dump());
        // After a type mismatch the rest of this schema is skipped, so a wrong-typed value yields
        // a single problem, not a cascade.
        return;
      }
    }
    if (schema.contains("enum")) {
      bool found = false;
      // Options are compared by JSON equality, so 1 and "1" differ.
      for (const auto& option : schema["enum"]) found = found || option == value;
      if (!found) problems_.push_back(path + ": " + value.dump() + " not in enum");
    }
    // Uses the JSON ordering, and only for numbers; non-numbers ignore "minimum".
    if (schema.contains("minimum") && value.is_number() && value < schema["minimum"]) {
      problems_.push_back(path + ": below minimum");
    }
    if (value.is_string()) {
      const std::string text = value.get<std::string>();
      // Counts bytes of the UTF-8 text, not characters.
      if (schema.contains("minLength") && text.size() < schema["minLength"].get<size_t>()) {
        problems_.push_back(path + ": too short");
      }
      // regex_search is unanchored: the pattern may match anywhere unless it uses ^ and $; it is
      // compiled again on every visit.
      if (schema.contains("pattern") &&
          !std::regex_search(text, std::regex(schema["pattern"].get<std::string>()))) {
        problems_.push_back(path + ": '" + text + "' does not match the pattern");
      }
    }
    if (value.is_object()) {
      // With no "required", the default empty array requires nothing.
      for (const auto& name : schema.value("required", nlohmann::json::array())) {
        if (!value.contains(name.get<std::string>())) {
          problems_.push_back(path + ": member " + name.get<std::string>() + " missing");
        }
      }
      // Only members named here are checked further; members outside it are just allowed or
      // refused.
      const nlohmann::json properties = schema.value("properties", nlohmann::json::object());
      for (const auto& [name, member] : value.items()) {
        if (properties.contains(name)) {
          Visit(properties[name], member, path + "." + name);
        } else if (schema.value("additionalProperties", true) == false) {
          problems_.push_back(path + ": member " + name + " not allowed");
        }
      }
    }
    // One "items" schema applies to every element; paths read like $.tables[0].
    if (value.is_array() && schema.contains("items")) {
      for (size_t i = 0; i < value.size(); ++i) {
        Visit(schema["items"], value[i], path + "[" + std::to_string(i) + "]");
      }
    }
  }

  // Each problem is its path followed by a short text, in the order found.
  std::vector<std::string> problems_;
};

}  // namespace varnex::testing
