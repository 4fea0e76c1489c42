/*
 * Stores and reads back the review set of a photo as one review_sets row plus one reviews row per
 * entry, joined by the photo id the set was stored under. Storing swaps the whole set out inside a
 * transaction, so a reader sees either the old set or the new one. Reading rebuilds the set in its
 * stored order, with absent values travelling as SQL NULL in both directions.
 */
#include "standin/store/Reviews.hpp"

#include "standin/base/Database.hpp"
#include "standin/base/Json.hpp"
#include "standin/store/Store.hpp"

namespace standin {

namespace {

SqlValue optionalValue(const std::optional<std::string>& text) {
  return text ? SqlValue(std::string_view(*text)) : SqlValue(nullptr);
}

// Keeps "no list" apart from "empty list": none stays none and ends up as NULL, while an empty
// list becomes the text [].
std::optional<std::string> listText(const std::optional<std::vector<std::string>>& list) {
  if (!list) {
    return std::nullopt;
  }
  return writeJson([&](JsonWriter& writer) {
    writer.StartArray();
    for (const auto& item : *list) {
      writeString(writer, item);
    }
    writer.EndArray();
  });
}

// Undoes listText. NULL gives none, but text that does not parse or is no array gives an empty
// list, and items that are not strings are dropped, so ["a",1,"b"] reads as a and b. The explicit
// length keeps a string whole even when it contains a zero character.
std::optional<std::vector<std::string>> listFrom(const std::optional<std::string>& text) {
  if (!text) {
    return std::nullopt;
  }
  std::vector<std::string> list;
  const auto parsed = parseJson(*text);
  if (parsed && parsed->IsArray()) {
    for (const auto& item : parsed->GetArray()) {
      if (item.IsString()) {
        list.emplace_back(item.GetString(), item.GetStringLength());
      }
    }
  }
  return list;
}

} // namespace

void storeReviews(Database& database, std::string_view photoId, const ReviewSet& reviews) {
  // The reviews rows refer to the review_sets row, so they go first here, and the new set row is
  // inserted before its reviews.
  database.run("DELETE FROM reviews WHERE set_photo_id = ?", {photoId});
  database.run("DELETE FROM review_sets WHERE photo_id = ?", {photoId});
  database.run("INSERT INTO review_sets(photo_id, reply_id) VALUES(?, ?)",
               {photoId, reviews.replyId});
  // Counts from 0 and is half of the primary key, so the order survives and two rows of one set
  // may carry the same id.
  std::int64_t position = 0;
  for (const auto& row : reviews.rows) {
    const auto applied = listText(row.appliedFields);
    database.run("INSERT INTO reviews(set_photo_id, position, id, photo_id, created_at, "
                 "assistant_name, template_config, rating, title, description, commentary, "
                 "technical_advice, full_response, applied_fields) "
                 "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {photoId, position++, row.id, row.photoId, row.createdAt, row.assistantName,
                  optionalValue(row.templateConfig),
                  row.rating ? SqlValue(*row.rating) : SqlValue(nullptr), optionalValue(row.title),
                  optionalValue(row.description), optionalValue(row.commentary),
                  optionalValue(row.technicalAdvice), optionalValue(row.fullResponse),
                  optionalValue(applied)});
  }
}

void storeReviews(Store& store, std::string_view photoId, const ReviewSet& reviews) {
  store.write([&](Database& database) { storeReviews(database, photoId, reviews); });
}

std::optional<ReviewSet> findReviews(Database& database, std::string_view photoId) {
  std::optional<ReviewSet> found;
  database.run("SELECT reply_id FROM review_sets WHERE photo_id = ?", {photoId},
               [&](const SqlRow& row) {
                 found = ReviewSet{row.text(0), {}};
               });
  // A set without rows still has its review_sets row, so it comes back as a set with an empty
  // list, distinct from none.
  if (!found) {
    return found;
  }
  database.run("SELECT id, photo_id, created_at, assistant_name, template_config, rating, title, "
               "description, commentary, technical_advice, full_response, applied_fields "
               "FROM reviews WHERE set_photo_id = ? ORDER BY position",
               {photoId}, [&](const SqlRow& row) {
                 // The column numbers follow the order of the SELECT list above; change both
                 // together.
                 ReviewRow review;
                 review.id = row.text(0);
                 review.photoId = row.text(1);
                 review.createdAt = row.text(2);
                 review.assistantName = row.text(3);
                 review.templateConfig = row.optionalText(4);
                 if (!row.isNull(5)) {
                   review.rating = row.integer(5);
                 }
                 review.title = row.optionalText(6);
                 review.description = row.optionalText(7);
                 review.commentary = row.optionalText(8);
                 review.technicalAdvice = row.optionalText(9);
                 review.fullResponse = row.optionalText(10);
                 review.appliedFields = listFrom(row.optionalText(11));
                 found->rows.push_back(std::move(review));
               });
  return found;
}

} // namespace standin
