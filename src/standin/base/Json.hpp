#pragma once

// JSON on the service side, straight on RapidJSON: the client has its own codec, and the two
// must not share one, or a fault in it would cancel itself out. Bodies are parsed strictly
// (valid UTF-8, nothing after the value, iterative so deep nesting cannot exhaust the stack) and
// answers are written with RapidJSON's writer.

#include <functional>
#include <optional>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>
#include <string_view>

namespace standin {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The JSON text that `write` produces.
std::string writeJson(const std::function<void(JsonWriter&)>& write);

// {"error": message}: the failure body of every error status.
std::string errorJson(std::string_view message);

void writeString(JsonWriter& writer, std::string_view text);
void writeKey(JsonWriter& writer, std::string_view key);
// The key and its text, or nothing at all when there is no text.
void writeOptional(JsonWriter& writer, std::string_view key,
                   const std::optional<std::string>& value);

// Parses `text` as one JSON value; nothing when it is not valid JSON.
std::optional<rapidjson::Document> parseJson(std::string_view text);
// The same, and the value must be an object.
std::optional<rapidjson::Document> parseJsonObject(std::string_view text);

// The text under `key` of an object, or nothing when it is missing or not a string.
std::optional<std::string> stringMember(const rapidjson::Value& object, std::string_view key);

// `value` as compact JSON text.
std::string toJsonText(const rapidjson::Value& value);

} // namespace standin
