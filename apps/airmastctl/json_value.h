#pragma once
// The little JSON the shell needs for a configuration: objects that keep
// their members' order, arrays, strings, integers, booleans and null. Read
// strictly (one value, nothing after it, no fractions or exponents), written
// with one member a line.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace airmastctl {

class JsonValue {
 public:
  using Object = std::vector<std::pair<std::string, JsonValue>>;
  using Array = std::vector<JsonValue>;

  JsonValue() = default;
  JsonValue(std::nullptr_t) {}
  JsonValue(bool b) : v_(b) {}
  JsonValue(std::int64_t n) : v_(n) {}
  JsonValue(int n) : v_(std::int64_t{n}) {}
  JsonValue(std::string s) : v_(std::move(s)) {}
  JsonValue(const char* s) : v_(std::string(s)) {}
  JsonValue(Object o) : v_(std::move(o)) {}
  JsonValue(Array a) : v_(std::move(a)) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
  const bool* boolean() const { return std::get_if<bool>(&v_); }
  const std::int64_t* integer() const { return std::get_if<std::int64_t>(&v_); }
  const std::string* string() const { return std::get_if<std::string>(&v_); }
  const Object* object() const { return std::get_if<Object>(&v_); }
  const Array* array() const { return std::get_if<Array>(&v_); }
  // "null", "boolean", "number", "string", "object" or "array".
  const char* type_name() const;

  friend bool operator==(const JsonValue&, const JsonValue&) = default;

  std::string dump(int indent = 0) const;

  struct Parsed;
  static Parsed parse(std::string_view text);

 private:
  std::variant<std::monostate, bool, std::int64_t, std::string, Object, Array> v_;
};

struct JsonValue::Parsed {
  std::optional<JsonValue> value;
  std::string error;  // with the byte offset where reading stopped
};

}  // namespace airmastctl
