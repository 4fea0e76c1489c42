#pragma once

// Upload queue records made by code: catalog photos with every kind of field filled, batches of
// any size and the links of finished photos.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/AccountStore.hpp"
#include "pelorin/upload/UploadState.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace uploadtest {

// Photo `n`: a stable id, a raw original, a stamp, capture metadata, a developed recipe,
// keywords and collections.
inline ostrel::Photo photo(std::size_t n) {
  ostrel::Photo photo;
  // Catalog ids are random UUIDs: the leading digits are scattered (a fixed multiplicative
  // hash) as theirs are, so that the links of many photos spread as real ones do.
  char id[64];
  const auto scattered = static_cast<std::uint32_t>((n + 1) * 2654435761U);
  std::snprintf(id, sizeof id, "%08X-0000-4000-8000-%012zX", static_cast<unsigned>(scattered), n + 1);
  photo.id = *ostrel::Uuid::parse(id);
  photo.path = "/照片/2024/IMG_" + std::to_string(4000 + n) + ".CR3";
  photo.source = "/照片/2024";
  photo.stamp = ostrel::Stamp{static_cast<std::int64_t>(25'000'000 + n), ostrel::Date{7.5e8 + n}};
  photo.capture =
      ostrel::CaptureMetadata("Canon EOS R5", "RF24-70mm F2.8 L IS USM", "2024-05-01 08:30:00");
  photo.recipe.exposure = 0.35;
  photo.recipe.contrast = -0.2;
  photo.recipe.rotation = static_cast<int>(n % 4);
  photo.rating = static_cast<int>(n % 6);
  photo.keywords = {"旅行", "海边"};
  photo.collections = {"精选"};
  return photo;
}

inline std::vector<ostrel::Photo> photos(std::size_t count) {
  std::vector<ostrel::Photo> list;
  list.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    list.push_back(photo(i));
  }
  return list;
}

// The cloud id of the n-th uploaded photo: UUID text in lower case, as the service writes it.
inline std::string cloudID(std::size_t n) {
  char id[64];
  std::snprintf(id, sizeof id, "c0ffee00-0000-4000-8000-%012zx", n + 1);
  return id;
}

// A batch of `count` photos, the first `done` of them finished, no memory, no pending photo.
inline pelorin::UploadBatch batch(std::size_t count, std::size_t done = 0) {
  pelorin::UploadBatch batch;
  std::vector<ostrel::Photo> list = photos(count);
  for (ostrel::Photo& photo : list) {
    photo.capture.reset();
  }
  batch.photos = pelorin::UploadPhotos(std::move(list));
  for (std::size_t i = 0; i < done; ++i) {
    batch.ids.push_back(cloudID(i));
  }
  batch.clientID = ostrel::Uuid::random().text();
  return batch;
}

// A pending photo that passes every rule.
inline pelorin::UploadBatch::Pending pending(bool transferred = false) {
  return {cloudID(999), "private/uploads/users/u1/photos/" + cloudID(999) + "/original.jpg",
          "resume-token", std::string(64, 'a'), transferred};
}

inline pelorin::UploadLink link(std::size_t n) {
  return {cloudID(n), "rev-" + std::to_string(n), std::string(64, 'b')};
}

// A store that always holds the session of "anna" and forgets nothing it is told.
class AnnaStore final : public pelorin::AccountStore {
public:
  QCoro::Task<std::optional<QByteArray>> read() override {
    co_return QByteArray::fromStdString(
        pelorin::Account::Credentials{"token-anna", {"anna", "anna@example.com", {}}}.encode());
  }
  QCoro::Task<> write(std::optional<QByteArray>) override { co_return; }
};

} // namespace uploadtest
