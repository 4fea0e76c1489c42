#include "pelorin/cloud/Feed.hpp"

#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/kit/Background.hpp"

#include <charconv>

namespace pelorin {
namespace {

// Percent-encodes every byte but A–Z a–z 0–9 "-._~". Written by hand because QUrlQuery reads an
// escape already in a value ("100%41") as the character it names, and sends "+" bare, which the
// service reads as a space.
void appendEncoded(std::string& out, std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
}

std::string decimal(std::int64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// A path followed by its query items, each name and value encoded, joined by "&".
class Query {
public:
  explicit Query(std::string path) : text_(std::move(path)) {}
  void add(std::string_view name, std::string_view value) {
    text_ += first_ ? '?' : '&';
    first_ = false;
    appendEncoded(text_, name);
    text_ += '=';
    appendEncoded(text_, value);
  }
  std::string take() { return std::move(text_); }

private:
  std::string text_;
  bool first_ = true;
};

bool square(Feed::Mode mode) { return mode == Feed::Mode::recent || mode == Feed::Mode::random; }

// The square's "seen" item: the newest single photos the feed holds, as many as the address
// budget and the limit allow, oldest first; empty when there is none.
std::string seenItem(const std::vector<FeedCard>& cards, std::size_t budget) {
  std::vector<const std::string*> taken;
  for (auto card = cards.rbegin(); card != cards.rend(); ++card) {
    if (card->isMemory() || !CloudActions::validID(card->id())) {
      continue;
    }
    if (taken.size() == Feed::maxSeen || card->id().size() > budget) {
      break;
    }
    taken.push_back(&card->id());
    budget -= card->id().size() + 1;
  }
  if (taken.empty()) {
    return {};
  }
  std::string item = "&seen=";
  for (auto id = taken.rbegin(); id != taken.rend(); ++id) {
    if (id != taken.rbegin()) {
      item += ',';
    }
    item += **id;
  }
  return item;
}

QCoro::Task<Feed> advance(Feed feed, Account& account, ostrel::CancelToken token) {
  if (!feed.more) {
    co_return feed;
  }
  token.check();
  const QByteArray base = account.settings().baseText().toUtf8();
  ServiceCall call(QString::fromStdString(feed.path(std::string_view(base.data(), base.size()))),
                   token);
  call.authenticated = Feed::authenticated(feed.mode);
  // Taken before the wait: the account is not touched once the reply is in.
  ServiceHosts hosts = ServiceHosts::of(account.settings());
  QByteArray reply = co_await account.request(std::move(call));
  token.check();
  // Decoding and merging a page off the GUI thread: a page may be megabytes of hostile JSON.
  auto merging = Async::run(
      [feed = std::move(feed), reply = std::move(reply), hosts = std::move(hosts)]() mutable {
        feed.merge(reply, hosts);
        return std::move(feed);
      });
  co_return co_await Async::take(std::move(merging));
}

// One decoded reply, before anything of the feed changes.
struct Page {
  std::vector<CardResponse> records;
  std::optional<std::int64_t> total;
  std::optional<std::int64_t> totalPages;
  bool hasMore = false;
  std::optional<std::string_view> nextCursor;
};

Page decode(const ostrel::JsonObject& root, Feed::Mode mode) {
  Page page;
  std::string_view listKey = "photos";
  if (mode == Feed::Mode::cloud) {
    listKey = "memories";
  }
  const ostrel::JsonArray list = root.requireArray(listKey);
  if (mode == Feed::Mode::cloud) {
    page.total = root.requireInt64("total");
  } else if (mode == Feed::Mode::photos) {
    page.totalPages = root.optional<std::int64_t>("totalPages");
    page.total = root.optional<std::int64_t>("total");
  } else {
    const ostrel::JsonObject pagination = root.requireObject("pagination");
    page.hasMore = pagination.requireBool("hasMore");
    if (const auto cursor = pagination.find("nextCursor")) {
      page.nextCursor = cursor->asStringView();
    }
  }
  const std::size_t count = list.size();
  page.records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    page.records.push_back(CardResponse::read(list[i]));
  }
  return page;
}

} // namespace

std::string Feed::path(std::string_view baseText) const {
  if (mode == Mode::cloud) {
    return "/api/memories?limit=20&offset=" + decimal(offset);
  }
  const std::string pageText = decimal(page);
  if (mode == Mode::photos) {
    Query items(semantic ? "/api/photos/semantic-search" : "/api/photos");
    items.add("limit", "36");
    items.add("page", pageText);
    if (!query.empty()) {
      items.add("q", query);
    }
    if (!semantic && !visibility.empty()) {
      items.add("visibility", visibility);
    }
    if (!semantic && personalOnly) {
      items.add("personalOnly", "true");
    }
    return items.take();
  }
  Query items("/api/public/photos");
  items.add("limit", "20");
  items.add("page", pageText);
  items.add("sort", mode == Mode::random ? "random" : "recent");
  items.add("seed", squareSeed);
  items.add("enablePexels", "false");
  if (cursor) {
    items.add("cursor", *cursor);
  }
  std::string text = items.take();
  const std::size_t used = baseText.size() + text.size() + 6;
  if (used < maxAddressBytes) {
    text += seenItem(cards, maxAddressBytes - used);
  }
  return text;
}

QCoro::Task<Feed> Feed::load(Account& account, ostrel::CancelToken token) const {
  return advance(*this, account, std::move(token));
}

void Feed::merge(QByteArrayView reply, const ServiceHosts& hosts) {
  const ostrel::JsonDocument document(std::string_view(reply.data(), reply.size()));
  const Page got = decode(document.root().asObject(), mode);
  // Decoded whole: nothing below fails.
  const auto count = static_cast<std::int64_t>(got.records.size());
  switch (mode) {
  case Mode::cloud:
    offset += count;
    more = count > 0 && offset < *got.total;
    break;
  case Mode::photos: {
    offset += count;
    const std::int64_t requested = page++;
    more = count > 0 &&
           (semantic ? offset < got.total.value_or(0) : requested < got.totalPages.value_or(0));
    break;
  }
  case Mode::recent:
  case Mode::random:
    ++page;
    if (got.nextCursor && !got.nextCursor->empty()) {
      // A cursor received before means the service is going round in circles.
      more = got.hasMore && issuedCursors.emplace(*got.nextCursor).second;
      cursor = std::string(*got.nextCursor);
    } else {
      more = got.hasMore && mode == Mode::random && !cursor;
    }
    break;
  }
  const bool privateFeed = authenticated(mode);
  const bool cloudPhoto = mode == Mode::photos;
  const std::size_t before = cards.size();
  for (const CardResponse& record : got.records) {
    std::optional<FeedCard> card = FeedCard::build(record, privateFeed, cloudPhoto, hosts);
    if (card && ids.insert(card->id()).second) {
      cards.push_back(std::move(*card));
    }
  }
  if (square(mode)) {
    if (cards.size() == before) {
      // The third fruitless page in a row ends the square, whatever it says of more pages.
      if (++pagesWithoutAdditions > 2) {
        more = false;
      }
    } else {
      pagesWithoutAdditions = 0;
    }
  }
}

} // namespace pelorin
