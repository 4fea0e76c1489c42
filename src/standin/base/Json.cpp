/*
 * Builds and reads JSON text through RapidJSON. Writing goes through a callback that fills a
 * writer over a local buffer, and the finished text is copied out before the buffer goes away.
 * Reading yields a document the caller owns, or nothing, so parse errors never appear as
 * exceptions here.
 */
#include "standin/base/Json.hpp"

namespace standin {

std::string writeJson(const std::function<void(JsonWriter&)>& write) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  // The callback must write exactly one complete value; nothing here closes an object or array it
  // leaves open.
  write(writer);
  return {buffer.GetString(), buffer.GetSize()};
}

std::string errorJson(std::string_view message) {
  return writeJson([&](JsonWriter& writer) {
    writer.StartObject();
    writeKey(writer, "error");
    writeString(writer, message);
    writer.EndObject();
  });
}

void writeString(JsonWriter& writer, std::string_view text) {
  // The length is passed along, so the text needs no terminating zero and may contain zero bytes.
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void writeKey(JsonWriter& writer, std::string_view key) {
  writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

void writeOptional(JsonWriter& writer, std::string_view key,
                   const std::optional<std::string>& value) {
  if (value) {
    writeKey(writer, key);
    writeString(writer, *value);
  }
}

std::optional<rapidjson::Document> parseJson(std::string_view text) {
  // Without "stop when done" RapidJSON itself refuses anything but white space after the value.
  constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag |
                             rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag;
  rapidjson::Document document;
  document.Parse<flags>(text.data(), text.size());
  if (document.HasParseError()) {
    return std::nullopt;
  }
  return document;
}

std::optional<rapidjson::Document> parseJsonObject(std::string_view text) {
  auto document = parseJson(text);
  if (!document || !document->IsObject()) {
    return std::nullopt;
  }
  return document;
}

std::optional<std::string> stringMember(const rapidjson::Value& object, std::string_view key) {
  if (!object.IsObject()) {
    return std::nullopt;
  }
  // The temporary value only points at `key` without copying it, which is enough for the duration
  // of the lookup.
  const auto member =
      object.FindMember(rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size())));
  // The end test must come first, as the end iterator has no value to look at.
  if (member == object.MemberEnd() || !member->value.IsString()) {
    return std::nullopt;
  }
  return std::string(member->value.GetString(), member->value.GetStringLength());
}

std::string toJsonText(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  value.Accept(writer);
  return {buffer.GetString(), buffer.GetSize()};
}

} // namespace standin
