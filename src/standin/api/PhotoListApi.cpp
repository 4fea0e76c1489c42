/*
 * Lists and searches the photos of a user's library. Both requests go through readQuery, which
 * yields either the checked parameters or a finished refusal, and then load the whole library as
 * case-folded texts with libraryOf. Matching is done in memory: the listing looks for the query as
 * one phrase, while the search scores separate words and sorts by score. What remains is an
 * ordered list of ids, from which writePage loads and writes only the page asked for. The order
 * set by libraryOf therefore carries through to both replies.
 */
#include "standin/api/PhotoListApi.hpp"

#include "standin/api/CardWriter.hpp"
#include "standin/api/QueryParams.hpp"
#include "standin/base/Encoding.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace standin {

namespace {

constexpr std::int64_t defaultLimit = 36;
constexpr std::int64_t maxLimit = 100;
// Repeated in the text of the 400 reply in readQuery, so both must change together.
constexpr std::size_t maxQueryCharacters = 200;
// Words beyond this are dropped without an error. The limit also keeps scores visible: the weakest
// hit, one word in a filename, gives 15 / 20 = 0.75, which rounds to 1. With 31 words it would
// round to 0 and the photo would be left out.
constexpr std::size_t maxWords = 20;

// The searchable texts of a photo of the library, folded.
struct Candidate {
  std::string id;
  std::string title;
  std::string description;
  std::string city;
  std::string filename;
};

struct ListQuery {
  std::int64_t limit = defaultLimit;
  std::int64_t page = 1;
  std::string q;
  std::optional<Visibility> visibility;
  bool personalOnly = false;
};

// The words of `text`, split at white space (the ideographic space too), each once.
std::vector<std::string> wordsOf(std::string_view text) {
  constexpr std::string_view ideographicSpace = "\u3000";
  std::vector<std::string> words;
  std::string word;
  const auto finish = [&] {
    // A repeated word is kept once, since a second copy would count double in the average score.
    if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end()) {
      words.push_back(word);
    }
    word.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i).starts_with(ideographicSpace)) {
      finish();
      // The space takes several bytes in the text; the loop's own step covers the last of them.
      i += ideographicSpace.size() - 1;
    } else if (std::string_view(" \t\r\n\f\v").find(text[i]) != std::string_view::npos) {
      finish();
    } else {
      word += text[i];
    }
  }
  // The last word has no space after it to end it.
  finish();
  return words;
}

std::variant<ListQuery, Reply> readQuery(const Request& request, bool search) {
  const auto params = QueryParams::parse(request.query);
  if (!params) {
    return malformedQuery();
  }
  ListQuery query;
  if (auto refused = params->readLimit(defaultLimit, maxLimit, query.limit)) {
    return std::move(*refused);
  }
  if (auto refused = params->readPage(query.page)) {
    return std::move(*refused);
  }
  query.q = std::string(params->text("q").value_or(""));
  if (characterCount(query.q) > maxQueryCharacters) {
    return Reply::error(400, "搜索内容不能超过 200 个字");
  }
  // A search ends here, so visibility and personalOnly keep their defaults and are neither checked
  // nor applied, even if sent.
  if (search) {
    if (wordsOf(query.q).empty()) {
      return Reply::error(400, "请输入搜索内容");
    }
    return query;
  }
  if (const auto visibility = params->text("visibility")) {
    query.visibility = visibilityNamed(*visibility);
    if (!query.visibility) {
      return Reply::error(400, "不支持的可见范围");
    }
  }
  const auto personalOnly = params->text("personalOnly").value_or("false");
  if (personalOnly != "true" && personalOnly != "false") {
    return Reply::error(400, "personalOnly 只能是 true 或 false");
  }
  query.personalOnly = personalOnly == "true";
  return query;
}

// The photos of the user's library, newest upload first.
std::vector<Candidate> libraryOf(Database& database, const User& user, const ListQuery& query) {
  const auto library = libraryPhoto("p", user.id, !query.personalOnly);
  std::string sql = "SELECT p.id, p.title, p.description, p.city, p.filename FROM photos p "
                    "WHERE " +
                    library.sql;
  // Starts from the library condition's own values; the visibility is appended to both the SQL and
  // the values, which keeps placeholders and values in step.
  auto params = library.params;
  if (query.visibility) {
    sql += " AND p.visibility = ?";
    params.push_back(nameOf(*query.visibility));
  }
  sql += " ORDER BY p.created_at DESC, p.id DESC";
  std::vector<Candidate> found;
  database.run(sql, params, [&](const SqlRow& row) {
    // Texts are folded here and the query by the callers, so plain substring search ignores case.
    // A missing text becomes an empty one, which no word matches.
    found.push_back({row.text(0), caseFolded(row.optionalText(1).value_or("")),
                     caseFolded(row.optionalText(2).value_or("")),
                     caseFolded(row.optionalText(3).value_or("")), caseFolded(row.text(4))});
  });
  return found;
}

// Writes "photos" with the page of `ids` asked for, `extra` adding keys to each card, and
// "total" and "page".
void writePage(JsonWriter& writer, Database& database, CardWriter& cards,
               const ListQuery& query, const std::vector<std::string>& ids,
               const std::function<void(JsonWriter&, std::size_t)>& extra) {
  const auto total = static_cast<std::int64_t>(ids.size());
  // Both ends are clamped to the total. With 50 photos at 36 a page, page 2 runs from 36 to 50,
  // and page 3 would start at 72 but is clamped to 50, giving an empty list instead of an error.
  const auto from = std::min(total, (query.page - 1) * query.limit);
  const auto to = std::min(total, from + query.limit);
  writeKey(writer, "photos");
  writer.StartArray();
  for (auto i = static_cast<std::size_t>(from); i < static_cast<std::size_t>(to); ++i) {
    // An id whose photo is not found is left out of the page, though the total still counts it.
    // The index passed to extra is the position in the whole list, not on the page.
    if (const auto photo = findPhoto(database, ids[i])) {
      cards.photoCard(writer, *photo, [&](JsonWriter& into) {
        if (extra) {
          extra(into, i);
        }
      });
    }
  }
  writer.EndArray();
  writeKey(writer, "total");
  writer.Int64(total);
  writeKey(writer, "page");
  writer.Int64(query.page);
}

Reply photos(const Request& request, const User& user, Store& store, const MediaWriter& media) {
  auto read = readQuery(request, false);
  if (auto* refused = std::get_if<Reply>(&read)) {
    return std::move(*refused);
  }
  const auto& query = std::get<ListQuery>(read);
  const std::string wanted = caseFolded(query.q);
  return store.read([&](Database& database) {
    std::vector<std::string> ids;
    for (auto& candidate : libraryOf(database, user, query)) {
      // The query is matched as a single phrase, inner spaces included, and the city is not looked
      // at. An empty query keeps the whole library.
      if (wanted.empty() || candidate.title.find(wanted) != std::string::npos ||
          candidate.filename.find(wanted) != std::string::npos ||
          candidate.description.find(wanted) != std::string::npos) {
        ids.push_back(std::move(candidate.id));
      }
    }
    CardWriter cards(database, media, MediaScope::Private);
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writePage(writer, database, cards, query, ids, {});
                         const auto count = static_cast<std::int64_t>(ids.size());
                         writeKey(writer, "totalPages");
                         // Rounds up: 73 photos at 36 a page give (73 + 35) / 36 = 3 pages, and
                         // none give 0.
                         writer.Int64((count + query.limit - 1) / query.limit);
                         writer.EndObject();
                       }));
  });
}

// Averages the weights of the fields that hold a word, over the words; a word found in all four
// fields earns 100. For two words, one in the title (40) and one in title and city (60), the score
// is 100 / 2 = 50. The list must not be empty, because its size is the divisor.
int scoreOf(const Candidate& candidate, const std::vector<std::string>& words) {
  int sum = 0;
  for (const auto& word : words) {
    const auto holds = [&](const std::string& text) { return text.find(word) != std::string::npos; };
    sum += (holds(candidate.title) ? 40 : 0) + (holds(candidate.description) ? 25 : 0) +
           (holds(candidate.city) ? 20 : 0) + (holds(candidate.filename) ? 15 : 0);
  }
  return static_cast<int>(std::lround(static_cast<double>(sum) / static_cast<double>(words.size())));
}

Reply search(const Request& request, const User& user, Store& store, const MediaWriter& media) {
  auto read = readQuery(request, true);
  if (auto* refused = std::get_if<Reply>(&read)) {
    return std::move(*refused);
  }
  const auto& query = std::get<ListQuery>(read);
  // Folded before splitting, so "Sea sea" becomes one word.
  auto words = wordsOf(caseFolded(query.q));
  words.resize(std::min(words.size(), maxWords));
  return store.read([&](Database& database) {
    std::vector<std::pair<int, std::string>> scored;
    for (auto& candidate : libraryOf(database, user, query)) {
      if (const int score = scoreOf(candidate, words); score > 0) {
        scored.emplace_back(score, std::move(candidate.id));
      }
    }
    // Stability matters: photos with equal scores keep the newest-first order they came in.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> ids;
    ids.reserve(scored.size());
    for (const auto& entry : scored) {
      ids.push_back(entry.second);
    }
    CardWriter cards(database, media, MediaScope::Private);
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         // The ids were copied from scored in the same order, so the index finds
                         // the score belonging to the card.
                         writePage(writer, database, cards, query, ids,
                                   [&](JsonWriter& into, std::size_t index) {
                                     writeKey(into, "similarityPercent");
                                     into.Int(scored[index].first);
                                   });
                         writer.EndObject();
                       }));
  });
}

} // namespace

// The callbacks keep references to the store and the media writer, so both must outlive the
// routes.
void addPhotoListRoutes(Router& router, Store& store, const MediaWriter& media) {
  router.addAuthenticated("GET", "/api/photos",
                          [&store, &media](const Request& request, const User& user) {
                            return photos(request, user, store, media);
                          });
  router.addAuthenticated("GET", "/api/photos/semantic-search",
                          [&store, &media](const Request& request, const User& user) {
                            return search(request, user, store, media);
                          });
}

} // namespace standin
