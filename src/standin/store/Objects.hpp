#pragma once

// Stored objects: pictures under a key ("demo/1.jpg", "uploads/<uuid>.jpg"), each pointing at
// its blob, with its type, size and pixel dimensions. Public objects are what the image hosts
// serve; uploads stay private until the service decides otherwise.

#include "standin/base/Clock.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

class Database;

struct StoredObject {
  std::string key;
  std::string blob;
  std::string contentType;
  std::int64_t size = 0;
  int width = 0;
  int height = 0;
  bool isPublic = false;
};

// True for a key the stand-in stores: 1 to 200 characters of ASCII letters, digits, "-", "_",
// "." and "/", no empty, "." or ".." segment, not beginning or ending with "/".
bool validObjectKey(std::string_view key);

// Adds or replaces the object under `object.key`.
void putObject(Database& database, const StoredObject& object, Millis now);
std::optional<StoredObject> findObject(Database& database, std::string_view key);

} // namespace standin
