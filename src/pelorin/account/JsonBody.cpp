/*
 * Checks and writes a JSON value tree by visiting the type each node holds and descending into
 * lists and objects. Writing repeats none of the checks, so isValid() or validMembers() has to
 * come first.
 */
#include "pelorin/account/JsonBody.hpp"

#include "ostrel/base/Json.hpp"
#include "ostrel/base/Text.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace pelorin {

namespace {

// Joins several lambdas into one visitor. With an exact overload for each alternative, an integer
// is never handled as a double.
template <class... F> struct Visit : F... { using F::operator()...; };

} // namespace

// The set holds views into `members`, so keys are compared without copying. Given "a", "b", "a",
// the third insert fails and the object is invalid; an empty object is valid.
bool validMembers(const JsonBody::Object& members) {
  std::set<std::string_view> keys;
  for (const auto& [key, value] : members) {
    if (!ostrel::Text::isValidUtf8(key) || !keys.insert(key).second || !value.isValid()) {
      return false;
    }
  }
  return true;
}

// Recurses through items and members, and one bad value at any depth makes the whole tree invalid.
// NaN and the infinities fail because JSON has no form for them.
bool JsonBody::isValid() const {
  return std::visit(Visit{
                        [](std::nullptr_t) { return true; },
                        [](bool) { return true; },
                        [](std::int64_t) { return true; },
                        [](double number) { return std::isfinite(number); },
                        [](const std::string& text) { return ostrel::Text::isValidUtf8(text); },
                        [](const Array& items) {
                          return std::all_of(items.begin(), items.end(),
                                             [](const JsonBody& item) { return item.isValid(); });
                        },
                        [](const Object& members) { return validMembers(members); },
                    },
                    value_);
}

void write(ostrel::JsonWriter& out, const JsonBody& body) {
  std::visit(Visit{
                 [&](std::nullptr_t) { out.null(); },
                 [&](bool flag) { out.boolean(flag); },
                 [&](std::int64_t number) { out.integer(number); },
                 [&](double number) { out.number(number); },
                 [&](const std::string& text) { out.string(text); },
                 [&](const JsonBody::Array& items) {
                   out.beginArray();
                   for (const JsonBody& item : items) {
                     write(out, item);
                   }
                   out.endArray();
                 },
                 [&](const JsonBody::Object& members) {
                   // Members go out in their stored order, and a repeated key would be written
                   // twice.
                   out.beginObject();
                   for (const auto& [key, value] : members) {
                     out.field(key, value);
                   }
                   out.endObject();
                 },
             },
             body.value());
}

} // namespace pelorin
