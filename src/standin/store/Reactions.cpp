/*
 * Keeps users' ratings and comments on photos. A rating is one value per photo and user, set,
 * replaced or removed through setRating. Comments are added under a new id and read back joined
 * with their author's names; the list and the single lookup share one SELECT and one row
 * conversion. The functions run their statements on the database they are given and check neither
 * the rating's range nor the comment's content.
 */
#include "standin/store/Reactions.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Database.hpp"

namespace standin {

namespace {

// The inner join leaves out a comment whose user row is missing. The trailing space matters, as
// callers append their WHERE clause directly.
constexpr std::string_view commentColumns =
    "SELECT c.id, c.photo_id, c.user_id, c.content, c.created_at, u.name, u.username "
    "FROM photo_comments c JOIN users u ON u.id = c.user_id ";

// Positions follow commentColumns, so the two must change together. Name and username may be null.
CommentRecord commentFrom(const SqlRow& row) {
  return {row.text(0),    row.text(1),         row.text(2),        row.text(3),
          row.integer(4), row.optionalText(5), row.optionalText(6)};
}

} // namespace

std::optional<int> ratingOf(Database& database, std::string_view photoId, std::string_view userId) {
  std::optional<int> rating;
  database.run("SELECT rating FROM photo_ratings WHERE photo_id = ? AND user_id = ?",
               {photoId, userId},
               [&](const SqlRow& row) { rating = static_cast<int>(row.integer(0)); });
  return rating;
}

void setRating(Database& database, std::string_view photoId, std::string_view userId,
               std::optional<int> rating) {
  // No rating means removal; deleting a row that does not exist changes nothing.
  if (!rating) {
    database.run("DELETE FROM photo_ratings WHERE photo_id = ? AND user_id = ?", {photoId, userId});
    return;
  }
  // The upsert relies on a unique constraint over photo_id and user_id; a second rating of 4 after
  // a 2 updates the row to 4.
  database.run("INSERT INTO photo_ratings(photo_id, user_id, rating) VALUES(?, ?, ?) "
               "ON CONFLICT(photo_id, user_id) DO UPDATE SET rating = excluded.rating",
               {photoId, userId, std::int64_t{*rating}});
}

std::string addComment(Database& database, std::string_view photoId, std::string_view userId,
                       std::string_view content, Millis at) {
  std::string id = newUuid();
  database.run("INSERT INTO photo_comments(id, photo_id, user_id, content, created_at) "
               "VALUES(?, ?, ?, ?, ?)",
               {id, photoId, userId, content, at});
  return id;
}

std::vector<CommentRecord> commentsOf(Database& database, std::string_view photoId) {
  std::vector<CommentRecord> comments;
  // Newest first; the id settles ties, so comments from the same millisecond keep a stable order
  // between calls.
  database.run(std::string(commentColumns) +
                   "WHERE c.photo_id = ? ORDER BY c.created_at DESC, c.id DESC",
               {photoId}, [&](const SqlRow& row) { comments.push_back(commentFrom(row)); });
  return comments;
}

std::optional<CommentRecord> findComment(Database& database, std::string_view id) {
  std::optional<CommentRecord> comment;
  database.run(std::string(commentColumns) + "WHERE c.id = ?", {id},
               [&](const SqlRow& row) { comment = commentFrom(row); });
  return comment;
}

} // namespace standin
