#pragma once

// The automatic reviews (评片) of one cloud photo, as the review sheet lists them: each review's
// assistant, day, score and its texts as titled sections in a fixed order, marked where the user
// took a suggestion over.
//
// A review row may carry two texts that hold JSON of their own: the assistant's template (its
// rating scale and further sections) and the review's details. Both are read through the one
// codec, whose depth limit bounds hostile nesting, and only their top-level members are used; a
// text that does not parse, or is not an object, is ignored as if it were absent.
//
// Values; `fetch` runs on the GUI thread, the builder anywhere.

#include "ostrel/base/Error.hpp"

#include <QByteArrayView>
#include <QCoroTask>
#include <QTimeZone>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {
class JsonValue;
}

namespace pelorin {

class Account;

struct CloudReviewEntry {
  // One titled text of a review; `id` is the key the text came from ("title", "composition", a
  // template's field).
  struct Section {
    std::string id;
    std::string label;
    // Never empty.
    std::string text;
    // The user took this suggestion over.
    bool applied = false;

    bool operator==(const Section&) const = default;
  };

  // One review as the service sends it.
  struct Row {
    struct Assistant {
      std::string name;
      // JSON text: {"display": {"ratingMax"?, "sections"?: [{"field", "label"}]}}.
      std::optional<std::string> templateConfig;
    };

    std::string id;
    std::string photoId;
    // An ISO 8601 time, as sent.
    std::string createdAt;
    Assistant assistant;
    std::optional<std::int64_t> rating;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> commentary;
    std::optional<std::string> technicalAdvice;
    // JSON text of an object: the review's details.
    std::optional<std::string> fullResponse;
    std::optional<std::vector<std::string>> appliedFields;
  };

  std::string id;
  std::string assistant;
  // The creation day as "2024.05.01"; absent when the time does not parse.
  std::optional<std::string> date;
  // "8 / 10", or the rating alone when the scale is below 1; absent without a rating.
  std::optional<std::string> score;
  std::vector<Section> sections;

  // The display record of one review; the day is labelled in `zone` (the system's when none is
  // given). Never fails.
  static CloudReviewEntry build(const Row& row,
                                const std::optional<QTimeZone>& zone = std::nullopt);

  // The reviews of the photo `photoID`, in reply order. Without a request: CloudFailure
  // "无法读取这张照片的评片" when nobody is signed in or the id fails CloudActions::validID.
  // Throws the client's errors, ostrel::JsonError for a reply that does not decode, CloudFailure
  // "评片与当前照片不符" for a reply about another photo or holding another photo's review, and
  // ostrel::Cancelled when the token was cancelled or the signed-in user changed meanwhile.
  static QCoro::Task<std::vector<CloudReviewEntry>>
  fetch(Account& account, std::string photoID, ostrel::CancelToken token = {},
        std::optional<QTimeZone> zone = std::nullopt);
  // The entries of a reply for `photoID`: decoded whole, checked over every review, then built.
  static std::vector<CloudReviewEntry> fromReply(QByteArrayView reply, std::string_view photoID,
                                                 const std::optional<QTimeZone>& zone);

  bool operator==(const CloudReviewEntry&) const = default;
};

// The codec's reading of a review row (throws ostrel::JsonError).
void read(ostrel::JsonValue in, CloudReviewEntry::Row::Assistant& assistant);
void read(ostrel::JsonValue in, CloudReviewEntry::Row& row);

} // namespace pelorin
