#pragma once

// What users say about photos: each user's own rating (1 to 5, or none) and the comments, kept
// exactly as sent.

#include "standin/base/Clock.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

class Database;

struct CommentRecord {
  std::string id;
  std::string photoId;
  std::string userId;
  std::string content;
  Millis createdAt = 0;
  // The author's, when the author has them.
  std::optional<std::string> userName;
  std::optional<std::string> username;
};

std::optional<int> ratingOf(Database& database, std::string_view photoId, std::string_view userId);
// Sets the user's rating, or removes it when none.
void setRating(Database& database, std::string_view photoId, std::string_view userId,
               std::optional<int> rating);

// Gives the comment's id.
std::string addComment(Database& database, std::string_view photoId, std::string_view userId,
                       std::string_view content, Millis at);
// Newest first (then by id, descending), with their authors' names.
std::vector<CommentRecord> commentsOf(Database& database, std::string_view photoId);
// The comment with its author's names.
std::optional<CommentRecord> findComment(Database& database, std::string_view id);

} // namespace standin
