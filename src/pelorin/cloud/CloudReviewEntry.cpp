/*
 * Fetches the reviews of one photo and turns each into a record ready for display. `fetch` hands
 * over to a coroutine that asks the account for the reply and gives its bytes to `fromReply`,
 * which decodes every row, checks that all belong to the photo and calls `build` on each. `build`
 * parses the two texts that hold JSON apart from the row, so a broken one costs only what it would
 * have added. Sections then go into a SectionList in display order, where the first non-empty text
 * of a key wins.
 */
#include "pelorin/cloud/CloudReviewEntry.hpp"

#include "ostrel/base/Json.hpp"
#include "ostrel/base/Text.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/CloudFailure.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/FeedCard.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <utility>

namespace pelorin {

namespace {

// The scale when the template is absent, unusable or names none.
constexpr std::int64_t defaultRatingMax = 10;

// What an assistant's template adds: its rating scale and further sections (field, label).
struct Template {
  // Kept as sent, even zero or negative; `build` decides what to show then.
  std::optional<std::int64_t> ratingMax;
  // In the template's order, repeats included; SectionList drops those.
  std::vector<std::pair<std::string, std::string>> sections;
};

// The template of a row, or nothing when its text does not decode as one.
std::optional<Template> templateOf(const std::optional<std::string>& text) {
  if (!text) {
    return std::nullopt;
  }
  try {
    const ostrel::JsonDocument document(*text);
    const ostrel::JsonObject display = document.root().asObject().requireObject("display");
    Template found;
    found.ratingMax = display.optional<std::int64_t>("ratingMax");
    if (const auto sections = display.find("sections")) {
      const ostrel::JsonArray list = sections->asArray();
      for (std::size_t i = 0; i < list.size(); ++i) {
        const ostrel::JsonObject field = list[i].asObject();
        found.sections.emplace_back(field.requireString("field"), field.requireString("label"));
      }
    }
    return found;
  } catch (const ostrel::JsonError&) {
    // All or nothing: one section without a label discards the scale and the other sections too.
    return std::nullopt;
  }
}

// The review's details: the top-level members of its "fullResponse" object, read loosely.
class Details {
public:
  explicit Details(const std::optional<std::string>& text) {
    if (!text) {
      return;
    }
    try {
      ostrel::JsonDocument document(*text);
      // Only a document whose root is an object is kept, because text() calls asObject() on it
      // outside any try.
      if (document.root().isObject()) {
        document_.emplace(std::move(document));
      }
    } catch (const ostrel::JsonError&) {
      // Details that do not parse are no details.
    }
  }

  // A text member trimmed, or a list of texts trimmed, without the empty ones, one per line;
  // anything else gives the empty text.
  std::string text(std::string_view key) const {
    if (!document_) {
      return {};
    }
    const std::optional<ostrel::JsonValue> member = document_->root().asObject().find(key);
    if (!member) {
      return {};
    }
    if (member->isString()) {
      return ostrel::Text::trimmed(member->asStringView());
    }
    if (!member->isArray()) {
      return {};
    }
    const ostrel::JsonArray list = member->asArray();
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!list[i].isString()) {
        // One element that is not a text voids the whole list: ["a", 1] gives nothing, not "a".
        return {};
      }
      const std::string line = ostrel::Text::trimmed(list[i].asStringView());
      if (line.empty()) {
        continue;
      }
      // Tests the result, not the index, so skipped elements leave no blank line: ["", " a ", "b"]
      // gives "a", a line break and "b".
      if (!joined.empty()) {
        joined += '\n';
      }
      joined += line;
    }
    return joined;
  }

private:
  std::optional<ostrel::JsonDocument> document_;
};

std::string decimal(std::int64_t value) {
  // The longest value, the smallest 64-bit number, takes 20 characters with its sign. to_chars
  // writes no terminating zero, so the string is cut at the returned end.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// The row's own text trimmed, else the details' text of the same key.
std::string ownOrDetails(const std::optional<std::string>& own, const Details& details,
                         std::string_view key) {
  std::string text = own ? ostrel::Text::trimmed(*own) : std::string();
  // A row text of nothing but blanks counts as missing and falls back to the details.
  return text.empty() ? details.text(key) : text;
}

// The three details whose texts the service also joins into its commentary.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> summarized{{
    {"composition", "构图"},
    {"color", "色彩"},
    {"lighting", "光影"},
}};

// "【构图】…", "【色彩】…", "【光影】…" of the details present, a blank line apart.
std::string summaryOf(const Details& details) {
  // `build` compares this with the row's commentary character by character, so labels, order and
  // separators all matter. Composition "A" and lighting "B" without color give "【构图】A", a blank
  // line and "【光影】B".
  std::string summary;
  for (const auto& [key, label] : summarized) {
    const std::string text = details.text(key);
    if (text.empty()) {
      continue;
    }
    if (!summary.empty()) {
      summary += "\n\n";
    }
    summary.append("【").append(label).append("】").append(text);
  }
  return summary;
}

// The sections of one entry, each key at most once.
class SectionList {
public:
  explicit SectionList(const std::optional<std::vector<std::string>>& applied)
      : applied_(applied ? *applied : std::vector<std::string>()) {}

  void add(std::string_view key, std::string_view label, std::string text) {
    // The order of the two tests matters: an empty text returns before its key is recorded, so it
    // does not block a later text for the same key.
    if (text.empty() || !used_.emplace(key).second) {
      return;
    }
    const bool applied = std::find(applied_.begin(), applied_.end(), key) != applied_.end();
    sections_.push_back({std::string(key), std::string(label), std::move(text), applied});
  }

  // Moves the sections out but leaves the used keys behind, so call it once, after the last add().
  std::vector<CloudReviewEntry::Section> take() { return std::move(sections_); }

private:
  // The keys the user took over; empty when the row carries no list, so nothing is marked.
  std::vector<std::string> applied_;
  std::set<std::string, std::less<>> used_;
  std::vector<CloudReviewEntry::Section> sections_;
};

// The id, token and zone are taken by value to live in the coroutine's frame across the wait.
// `account` is a reference and must outlive the task.
QCoro::Task<std::vector<CloudReviewEntry>> fetchReviews(Account& account, std::string photoID,
                                                        ostrel::CancelToken token,
                                                        std::optional<QTimeZone> zone) {
  const auto& credentials = account.credentials();
  // The id becomes part of the request path below, so it is checked before the call is built.
  if (!credentials || !CloudActions::validID(photoID)) {
    throw CloudFailure("无法读取这张照片的评片");
  }
  // A copy, since the credentials may be replaced or dropped during the wait. They are read afresh
  // afterwards and compared with it.
  const std::string owner = credentials->user.id;
  ServiceCall call(QStringLiteral("/api/photos/") + QString::fromLatin1(photoID) +
                       QStringLiteral("/ai-review"),
                   token);
  const QByteArray reply = co_await account.request(std::move(call));
  // The reviews of a session that is gone are never shown.
  token.check();
  if (!account.credentials() || account.credentials()->user.id != owner) {
    throw ostrel::Cancelled();
  }
  co_return CloudReviewEntry::fromReply(reply, photoID, zone);
}

} // namespace

void read(ostrel::JsonValue in, CloudReviewEntry::Row::Assistant& assistant) {
  const ostrel::JsonObject object = in.asObject();
  assistant.name = object.requireString("name");
  assistant.templateConfig = object.optional<std::string>("templateConfig");
}

void read(ostrel::JsonValue in, CloudReviewEntry::Row& row) {
  const ostrel::JsonObject object = in.asObject();
  row.id = object.requireString("id");
  row.photoId = object.requireString("photoId");
  row.createdAt = object.requireString("createdAt");
  row.assistant = object.require<CloudReviewEntry::Row::Assistant>("assistant");
  row.rating = object.optional<std::int64_t>("rating");
  row.title = object.optional<std::string>("title");
  row.description = object.optional<std::string>("description");
  row.commentary = object.optional<std::string>("commentary");
  row.technicalAdvice = object.optional<std::string>("technicalAdvice");
  // Stays text here, like the assistant's template, so that broken JSON inside it does not fail
  // the row and the whole reply.
  row.fullResponse = object.optional<std::string>("fullResponse");
  row.appliedFields = object.optional<std::vector<std::string>>("appliedFields");
}

CloudReviewEntry CloudReviewEntry::build(const Row& row, const std::optional<QTimeZone>& zone) {
  CloudReviewEntry entry;
  entry.id = row.id;
  entry.assistant = row.assistant.name;
  if (const auto created = FeedCard::parseDate(row.createdAt)) {
    entry.date = FeedCard::dateLabel(*created, zone);
  }
  const std::optional<Template> shape = templateOf(row.assistant.templateConfig);
  // A rating of 7 gives "7 / 10" without a scale, "7 / 5" with a scale of 5, as nothing is
  // clamped, and plain "7" with 0.
  const std::int64_t ratingMax = shape && shape->ratingMax ? *shape->ratingMax : defaultRatingMax;
  if (row.rating) {
    entry.score =
        ratingMax < 1 ? decimal(*row.rating) : decimal(*row.rating) + " / " + decimal(ratingMax);
  }

  const Details details(row.fullResponse);
  // The order of the add() calls is both the display order and the precedence between equal keys.
  SectionList sections(row.appliedFields);
  sections.add("title", "建议标题", ownOrDetails(row.title, details, "title"));
  sections.add("description", "建议描述", ownOrDetails(row.description, details, "description"));
  // A commentary that is exactly the summary of the three details below would only repeat them.
  const std::string summary = summaryOf(details);
  // The empty summary is tested first because a commentary of "" would equal it and lose its
  // fallback to the details. A missing commentary differs from any summary, so it still gets that
  // fallback.
  if (summary.empty() || row.commentary != summary) {
    sections.add("commentary", "点评", ownOrDetails(row.commentary, details, "commentary"));
  }
  for (const auto& [key, label] : summarized) {
    sections.add(key, label, details.text(key));
  }
  sections.add("highlights", "亮点", details.text("highlights"));
  sections.add("improvements", "改进建议", details.text("improvements"));
  sections.add("technicalAdvice", "拍摄技法",
               ownOrDetails(row.technicalAdvice, details, "technicalAdvice"));
  if (shape) {
    for (const auto& [field, label] : shape->sections) {
      // A commentary left out above has not used up its key, so a template naming that field would
      // bring it back from the details. Other repeated fields, such as "color", are dropped by
      // add() and keep the built-in label.
      if (field != "commentary") {
        sections.add(field, label, details.text(field));
      }
    }
  }
  entry.sections = sections.take();
  return entry;
}

QCoro::Task<std::vector<CloudReviewEntry>> CloudReviewEntry::fetch(Account& account,
                                                                   std::string photoID,
                                                                   ostrel::CancelToken token,
                                                                   std::optional<QTimeZone> zone) {
  // Not a coroutine itself: it moves its arguments into the frame of the one that is.
  return fetchReviews(account, std::move(photoID), std::move(token), std::move(zone));
}

std::vector<CloudReviewEntry> CloudReviewEntry::fromReply(QByteArrayView reply,
                                                          std::string_view photoID,
                                                          const std::optional<QTimeZone>& zone) {
  const ostrel::JsonDocument document(std::string_view(reply.data(), reply.size()));
  const ostrel::JsonObject root = document.root().asObject();
  const std::string id = root.requireString("id");
  const auto rows = root.require<std::vector<Row>>("aiReviews");
  // One foreign row rejects the whole reply instead of being filtered out: for "p1", rows of "p1"
  // and "p2" throw. With no rows all_of is true, so a photo without reviews gives an empty list.
  const bool samePhoto =
      id == photoID &&
      std::all_of(rows.begin(), rows.end(), [&](const Row& row) { return row.photoId == photoID; });
  if (!samePhoto) {
    throw CloudFailure("评片与当前照片不符");
  }
  std::vector<CloudReviewEntry> entries;
  entries.reserve(rows.size());
  for (const Row& row : rows) {
    entries.push_back(build(row, zone));
  }
  return entries;
}

} // namespace pelorin
