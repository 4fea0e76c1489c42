#pragma once

// The JSON body of a write to the service: a value tree of texts, numbers, booleans, null, lists
// and objects, built by the cloud features and checked before anything is sent. Objects keep
// their members in the order they were given.
//
//   account.write(path, "PATCH", {{"title", title}, {"visible", true}, {"tags",
//   JsonBody::Array{}}})

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel {
class JsonWriter;
}

namespace pelorin {

class JsonBody {
public:
  using Array = std::vector<JsonBody>;
  using Object = std::vector<std::pair<std::string, JsonBody>>;

  JsonBody() : value_(nullptr) {}
  JsonBody(std::nullptr_t) : value_(nullptr) {}
  JsonBody(bool value) : value_(value) {}
  JsonBody(int value) : value_(std::int64_t{value}) {}
  JsonBody(std::int64_t value) : value_(value) {}
  JsonBody(double value) : value_(value) {}
  JsonBody(std::string value) : value_(std::move(value)) {}
  JsonBody(std::string_view value) : value_(std::string(value)) {}
  JsonBody(const char* value) : value_(std::string(value)) {}
  JsonBody(Array value) : value_(std::move(value)) {}
  JsonBody(Object value) : value_(std::move(value)) {}

  // True when the value can be sent as it is: every number finite, every text (keys included)
  // valid UTF-8, and no object naming a key twice.
  bool isValid() const;

  bool operator==(const JsonBody&) const = default;

  using Value =
      std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object>;
  const Value& value() const { return value_; }

private:
  Value value_;
};

// Writes the value through the one JSON codec; the value must be valid.
void write(ostrel::JsonWriter& out, const JsonBody& body);

// `isValid` for an object's members.
bool validMembers(const JsonBody::Object& members);

} // namespace pelorin
