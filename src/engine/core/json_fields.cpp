/*
 * Reads JSON text into flat sets of named plain values, either one object or an array of them. The
 * text first goes through a parse with a depth limit, then each object is copied into a map that
 * the typed getters search. Failed parsing returns nothing and puts the reason in error, while a
 * getter returns nothing both for an absent field and for one of another type.
 */
#include "engine/core/json_fields.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace engine {

namespace {

using nlohmann::json;

// The parser reports every value as it goes; a nested container is refused at once, before
// anything of it is built.
std::optional<JsonFields> fields_of(const json& object, std::string& error) {
  if (!object.is_object()) {
    error = "expected a JSON object";
    return std::nullopt;
  }
  std::map<std::string, JsonScalar, std::less<>> out;
  for (const auto& [key, value] : object.items()) {
    switch (value.type()) {
      case json::value_t::null: out[key] = nullptr; break;
      case json::value_t::boolean: out[key] = value.get<bool>(); break;
      // Integers become doubles too, so beyond 2^53 low digits can be lost: 9007199254740993 is
      // kept as 9007199254740992.
      case json::value_t::number_integer:
      case json::value_t::number_unsigned:
      case json::value_t::number_float: out[key] = value.get<double>(); break;
      case json::value_t::string: out[key] = value.get<std::string>(); break;
      // The limits the callers pass (1 and 2) already stop nested containers during parsing; this
      // keeps the result flat if a larger limit is ever passed.
      default:
        error = "field \"" + key + "\" is not a plain value";
        return std::nullopt;
    }
  }
  return JsonFields(std::move(out));
}

// Parses with a depth limit: objects inside objects (or arrays inside the list) are refused
// while parsing, so a deeply nested body costs nothing but its bytes.
std::optional<json> parse_shallow(std::string_view text, int max_depth, std::string& error) {
  int depth = 0;
  bool too_deep = false;
  json::parser_callback_t limit = [&](int d, json::parse_event_t event, json&) {
    if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) {
      // The parser counts the outermost container as 0. With max_depth 1, {"a":{}} gives depth 1
      // for the outer object and 2 for the inner one, which is refused.
      depth = d + 1;
      if (depth > max_depth) too_deep = true;
    }
    // Returning false drops the value but raises no error, so the flag stays set and is checked
    // again once parsing ends.
    return !too_deep;
  };
  try {
    json value = json::parse(text.begin(), text.end(), limit, true, false);
    if (too_deep) {
      error = "nested values are not accepted";
      return std::nullopt;
    }
    return value;
  } catch (const json::exception& e) {
    // Broken syntax after a nested value is still reported as nesting, the first problem met.
    error = too_deep ? "nested values are not accepted" : std::string("not valid JSON (") + e.what() + ")";
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> JsonFields::string(std::string_view name) const {
  const auto it = fields_.find(name);
  if (it == fields_.end()) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

std::optional<double> JsonFields::number(std::string_view name) const {
  const auto it = fields_.find(name);
  if (it == fields_.end()) return std::nullopt;
  if (const auto* d = std::get_if<double>(&it->second)) return *d;
  return std::nullopt;
}

std::optional<bool> JsonFields::boolean(std::string_view name) const {
  const auto it = fields_.find(name);
  if (it == fields_.end()) return std::nullopt;
  if (const auto* b = std::get_if<bool>(&it->second)) return *b;
  return std::nullopt;
}

std::optional<long long> JsonFields::whole_number(std::string_view name, long long lo, long long hi) const {
  const auto d = number(name);
  // The test is on the value, not the spelling: 3.0 and 3e0 pass as 3, while 3.5 gives nothing.
  if (!d || !std::isfinite(*d) || std::floor(*d) != *d) return std::nullopt;
  // Both ends are included: with lo 1 and hi 10, 10 passes and 11 gives nothing.
  if (*d < double(lo) || *d > double(hi)) return std::nullopt;
  return static_cast<long long>(*d);
}

std::optional<JsonFields> parse_json_fields(std::string_view text, std::string& error) {
  auto value = parse_shallow(text, 1, error);
  if (!value) return std::nullopt;
  return fields_of(*value, error);
}

std::optional<std::vector<JsonFields>> parse_json_field_list(std::string_view text, std::string& error,
                                                             std::size_t max_items) {
  auto value = parse_shallow(text, 2, error);
  if (!value) return std::nullopt;
  if (!value->is_array()) {
    error = "expected a JSON array";
    return std::nullopt;
  }
  // Exactly max_items is accepted. The count is known only after the whole text is parsed, so this
  // limits the conversion, not the parsing.
  if (value->size() > max_items) {
    error = "more than " + std::to_string(max_items) + " items";
    return std::nullopt;
  }
  std::vector<JsonFields> out;
  out.reserve(value->size());
  for (const json& item : *value) {
    auto fields = fields_of(item, error);
    // One bad item fails the whole list, so a caller never gets part of it; an empty array gives
    // an empty list.
    if (!fields) return std::nullopt;
    out.push_back(std::move(*fields));
  }
  return out;
}

}  // namespace engine
