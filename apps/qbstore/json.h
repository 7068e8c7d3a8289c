#pragma once
// A small JSON value with a reader and a writer, for store dumps and fixtures:
//   {"format": "quillbridge-store", "version": 1, "folders": [ ... ]}
// Objects keep their keys in order. Nesting is capped; bad text raises qb::Exception with the
// offset where reading stopped. Texts are written as UTF-8; bytes that are not UTF-8 are taken as
// Windows-1252.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qb::json {

struct Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<std::string, Value>>;

struct Value {
  std::variant<std::nullptr_t, bool, int64_t, double, std::string, Array, Object> v = nullptr;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v(b) {}
  Value(int64_t i) : v(i) {}
  Value(int i) : v(static_cast<int64_t>(i)) {}
  Value(double d) : v(d) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(Array a) : v(std::move(a)) {}
  Value(Object o) : v(std::move(o)) {}

  template <class T>
  const T* As() const { return std::get_if<T>(&v); }
  // The member of an object; null when absent or not an object.
  const Value* Find(const std::string& key) const;
};

Value Parse(const std::string& text);
// Indented by two blanks a level, one member or element a line, ending with a line break.
std::string Write(const Value& value);
// On one line, without a line break.
std::string WriteCompact(const Value& value);

}  // namespace qb::json
