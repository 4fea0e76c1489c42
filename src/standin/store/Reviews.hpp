#pragma once

// The automatic reviews of photos as the service keeps them: one set per photo, made on the
// photo's first review read (api/ReviewApi) and then served as stored. A set holds the photo id
// its reply names and its rows in order; every text of a row is kept exactly as given, so a test
// can store what the service would never make (a template that is no JSON, a row of another
// photo, details nested beyond any parser) and see how the client takes it.

#include "standin/base/Clock.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

class Database;
class Store;

struct ReviewRow {
  std::string id;
  std::string photoId;
  // As sent: normally "YYYY-MM-DDTHH:MM:SS.mmmZ".
  std::string createdAt;
  std::string assistantName;
  // JSON text of the assistant's template.
  std::optional<std::string> templateConfig;
  std::optional<std::int64_t> rating;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> commentary;
  std::optional<std::string> technicalAdvice;
  // JSON text of the review's details.
  std::optional<std::string> fullResponse;
  std::optional<std::vector<std::string>> appliedFields;
  bool operator==(const ReviewRow&) const = default;
};

struct ReviewSet {
  // The photo id the reply names.
  std::string replyId;
  std::vector<ReviewRow> rows;
  bool operator==(const ReviewSet&) const = default;
};

// Replaces the set of `photoId` (which must exist) inside the caller's write transaction.
void storeReviews(Database& database, std::string_view photoId, const ReviewSet& reviews);
// The same in a write transaction of its own.
void storeReviews(Store& store, std::string_view photoId, const ReviewSet& reviews);
// The stored set of `photoId`, or nothing when none was made yet.
std::optional<ReviewSet> findReviews(Database& database, std::string_view photoId);

} // namespace standin
