/*
 * Reads the cloud timeline: its pages, its date range and the user's organizations. The public
 * methods hand a copy of the API object to free coroutines, and their requests all pass through
 * readOne, which checks the session before and after the wait. Pages and ranges go through
 * readSources, which asks the personal and the organization source at the same time. A page's
 * replies are then decoded on a background thread and joined by merge, which drops duplicates and
 * orders the items newest first.
 */
#include "pelorin/cloud/TimelineAPI.hpp"

#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/CloudFailure.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/kit/Background.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>
#include <stop_token>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace pelorin {

namespace {

ostrel::JsonDocument documentOf(const QByteArray& bytes) {
  return ostrel::JsonDocument(std::string_view(bytes.constData(), bytes.size()));
}

QString decimal(std::int64_t value) {
  // The longest 64-bit value, sign included, has 20 characters, so the conversion cannot run out
  // of room. to_chars writes no terminator, hence the length taken from its end pointer.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return QString::fromLatin1(buffer, end - buffer);
}

// Parameters are taken by value because the coroutine goes on using them after its caller has
// returned.
QCoro::Task<QByteArray> readOne(TimelineAPI api, QString path,
                                std::optional<TimelineOrganization> organization,
                                ostrel::CancelToken token) {
  token.check();
  // A changed or ended session is reported as a cancellation, not as a failure.
  if (!api.ownerSignedIn()) {
    throw ostrel::Cancelled();
  }
  if (organization) {
    if (!CloudActions::validID(organization->id)) {
      throw CloudFailure("组织不可用");
    }
    // The identifier rule leaves nothing that needs escaping.
    path += path.contains(u'?') ? u'&' : u'?';
    path += QStringLiteral("organizationId=") + QString::fromLatin1(organization->id);
  }
  // The token is copied into the call, not moved, since it is tested again after the wait.
  QByteArray reply = co_await api.account().request(ServiceCall(std::move(path), token));
  // A reply for a session that is gone is never shown.
  if (token.cancelled() || !api.ownerSignedIn()) {
    throw ostrel::Cancelled();
  }
  co_return reply;
}

// The replies of the scope's sources to the same path; absent for a source the scope leaves out.
struct Replies {
  std::optional<QByteArray> personal;
  std::optional<QByteArray> organization;
};

// Reads both sources at once (see the header for the failure rule). Every child started is
// awaited, so no failure is lost and no request outlives the call.
QCoro::Task<Replies> readSources(TimelineAPI api, QString path, TimelineScope scope,
                                 ostrel::CancelToken token) {
  // Each source has its own stop, so a personal failure can end the organization request without
  // touching the caller's token.
  std::stop_source personalStop;
  std::stop_source organizationStop;
  // Passes the caller's cancellation on to both children, at once if it has already happened.
  // Declared after the two stop sources, it is destroyed before them and cannot reach a dead one.
  const std::stop_callback chained(token.stopToken(), [&personalStop, &organizationStop] {
    personalStop.request_stop();
    organizationStop.request_stop();
  });
  std::optional<QCoro::Task<QByteArray>> personal;
  std::optional<QCoro::Task<QByteArray>> organization;
  // Both start here and run up to their requests before either is awaited.
  if (scope.personal) {
    personal.emplace(
        readOne(api, path, std::nullopt, ostrel::CancelToken(personalStop.get_token())));
  }
  if (scope.organization) {
    organization.emplace(
        readOne(api, path, scope.organization, ostrel::CancelToken(organizationStop.get_token())));
  }
  Replies replies;
  if (personal) {
    // C++ forbids co_await inside a catch handler. The failure is carried out of it so that the
    // other child can be awaited before rethrowing.
    std::exception_ptr failure;
    try {
      replies.personal = co_await std::move(*personal);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // Stopped before it is awaited, so the organization request need not run to its natural end.
      organizationStop.request_stop();
      if (organization) {
        try {
          co_await std::move(*organization);
        } catch (...) {
          // The personal failure is the one reported.
        }
      }
      std::rethrow_exception(failure);
    }
  }
  if (organization) {
    // By now the personal read has finished, so a failure here can leave directly; the personal
    // reply is dropped with it.
    replies.organization = co_await std::move(*organization);
  }
  co_return replies;
}

// The start times a range reply gives: its minimum, then its maximum, those that parse.
void collectDates(const QByteArray& reply, std::vector<ostrel::Date>& dates) {
  const ostrel::JsonDocument document = documentOf(reply);
  const ostrel::JsonObject root = document.root().asObject();
  for (const std::string_view key : {"minTimeStart", "maxTimeStart"}) {
    // A key that is missing or does not parse is passed over, so one reply gives between zero and
    // two dates.
    if (const auto text = root.optional<std::string>(key)) {
      if (const auto date = FeedCard::parseDate(*text)) {
        dates.push_back(*date);
      }
    }
  }
}

QCoro::Task<std::optional<TimelineAPI::Range>> readRange(TimelineAPI api, TimelineScope scope,
                                                         ostrel::CancelToken token) {
  // With no source chosen there is nothing to ask, and the answer is the same as for sources
  // without dates.
  if (!scope.personal && !scope.organization) {
    co_return std::nullopt;
  }
  const Replies replies =
      co_await readSources(api, QStringLiteral("/api/timeline/range"), std::move(scope), token);
  std::vector<ostrel::Date> dates;
  for (const std::optional<QByteArray>& reply : {replies.personal, replies.organization}) {
    if (reply) {
      collectDates(*reply, dates);
    }
  }
  if (dates.empty()) {
    co_return std::nullopt;
  }
  // The bounds of both sources are pooled: 2019 to 2023 and 2021 to 2024 give 2019 to 2024. A
  // single date becomes both ends.
  const auto [earliest, latest] = std::minmax_element(dates.begin(), dates.end());
  co_return TimelineAPI::Range{*earliest, *latest};
}

// One source's page reply, decoded whole before any item is built.
struct SourcePage {
  // Stays beside the records read from it until their items have been built.
  ostrel::JsonDocument document;
  std::vector<TimelineRecord> records;
  bool hasMore = false;
};

SourcePage decodePage(const QByteArray& reply) {
  SourcePage page{documentOf(reply), {}, false};
  const ostrel::JsonObject root = page.document.root().asObject();
  const ostrel::JsonArray events = root.requireArray("events");
  page.hasMore = root.requireBool("hasMore");
  page.records.reserve(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    page.records.push_back(TimelineRecord::read(events[i]));
  }
  return page;
}

// A record that makes no item is skipped, so a page can hold fewer items than its limit. That is
// why paging advances by the limit and not by the number of items.
std::vector<TimelineItem> itemsOf(const std::optional<SourcePage>& page,
                                  const std::optional<TimelineOrganization>& organization,
                                  const ServiceHosts& hosts, const std::optional<QTimeZone>& zone) {
  std::vector<TimelineItem> items;
  if (!page) {
    return items;
  }
  items.reserve(page->records.size());
  for (const TimelineRecord& record : page->records) {
    if (std::optional<TimelineItem> item = record.item(organization, hosts, zone)) {
      items.push_back(std::move(*item));
    }
  }
  return items;
}

// Runs on the background thread and works from its arguments alone. Both replies are decoded
// before items are made from either.
TimelinePage pageOf(const Replies& replies, const TimelineScope& scope, const ServiceHosts& hosts,
                    const std::optional<QTimeZone>& zone, std::int64_t nextOffset) {
  std::optional<SourcePage> personal;
  std::optional<SourcePage> organization;
  if (replies.personal) {
    personal.emplace(decodePage(*replies.personal));
  }
  if (replies.organization) {
    organization.emplace(decodePage(*replies.organization));
  }
  TimelinePage page;
  // Personal items carry no organization. They go first into the merge, so they win over shared
  // duplicates and stand ahead at equal dates.
  std::vector<TimelineItem> own = itemsOf(personal, std::nullopt, hosts, zone);
  std::vector<TimelineItem> shared = itemsOf(organization, scope.organization, hosts, zone);
  page.items = TimelineAPI::merge(std::move(own), std::move(shared));
  // Both sources share one offset, so paging goes on while either has more; the one that has run
  // out is simply asked again.
  page.more = (personal && personal->hasMore) || (organization && organization->hasMore);
  page.nextOffset = nextOffset;
  return page;
}

// The order matters: limit is known to be at least 1 before it divides, and the bound on offset
// keeps offset + limit from overflowing. Offsets must be whole pages: for a limit of 20, 40 is a
// multiple, while 50 leaves 10 and is refused.
bool validPaging(std::int64_t offset, std::int64_t limit) {
  return limit >= 1 && limit <= TimelineAPI::maxLimit && offset >= 0 &&
         offset <= std::numeric_limits<std::int64_t>::max() - limit && offset % limit == 0;
}

QCoro::Task<TimelinePage> readPage(TimelineAPI api, TimelineScope scope, std::int64_t offset,
                                   std::int64_t limit, ostrel::CancelToken token,
                                   std::optional<QTimeZone> zone) {
  // Checked before the empty scope, so a bad offset fails there too and the sum below cannot
  // overflow.
  if (!validPaging(offset, limit)) {
    throw CloudFailure("时间线页码无效");
  }
  if (!scope.personal && !scope.organization) {
    co_return TimelinePage{{}, false, offset + limit};
  }
  // Taken before the wait: the account is not touched once the replies are in.
  ServiceHosts hosts = ServiceHosts::of(api.account().settings());
  QString path = QStringLiteral("/api/timeline?limit=") + decimal(limit) +
                 QStringLiteral("&offset=") + decimal(offset);
  // The scope is passed as a copy because the decoding step still needs it.
  Replies replies = co_await readSources(api, std::move(path), scope, token);
  // A page is up to megabytes of JSON: decoded and built off the GUI thread.
  auto building =
      Async::run([replies = std::move(replies), scope = std::move(scope), hosts = std::move(hosts),
                  zone = std::move(zone),
                  next = offset + limit] { return pageOf(replies, scope, hosts, zone, next); });
  TimelinePage page = co_await Async::take(std::move(building));
  // The decoding is not given the token; a cancellation during it takes effect here, and the
  // finished page is dropped.
  token.check();
  co_return page;
}

// The whole list is read before filtering. The reply's order is kept, and the first of several
// entries with one id stays.
QCoro::Task<std::vector<TimelineOrganization>> readOrganizations(TimelineAPI api,
                                                                 ostrel::CancelToken token) {
  const QByteArray reply =
      co_await readOne(api, QStringLiteral("/api/organizations"), std::nullopt, std::move(token));
  const ostrel::JsonDocument document = documentOf(reply);
  const ostrel::JsonArray listed = document.root().asObject().requireArray("organizations");
  std::vector<TimelineOrganization> all;
  all.reserve(listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    all.push_back(TimelineOrganization::read(listed[i]));
  }
  std::vector<TimelineOrganization> kept;
  std::unordered_set<std::string> ids;
  for (TimelineOrganization& organization : all) {
    // An id that fails the rule would be refused by readOne later, so it is not offered. The id is
    // copied into the set before the organization is moved away.
    if (CloudActions::validID(organization.id) && ids.insert(organization.id).second) {
      kept.push_back(std::move(organization));
    }
  }
  co_return kept;
}

// A set of items by a key, open addressing over the hashes the items carry: the merge asks it
// about every item of both lists, and a node-based set would allocate for each of them.
template <class Hash, class Same> class ItemSet {
public:
  // The size is a power of two, so a mask can replace the division, and at least twice `count`, so
  // half the slots stay free and each search meets an empty one. 100 items get 256 slots.
  // Inserting more than `count` items would break that promise.
  ItemSet(std::size_t count, Hash hash, Same same) : hash_(hash), same_(same) {
    std::size_t size = 16;
    while (size < count * 2) {
      size *= 2;
    }
    slots_.assign(size, nullptr);
  }

  // Adds `item`; false when an item with the same key was there.
  bool insert(const TimelineItem& item) {
    const std::size_t mask = slots_.size() - 1;
    // Starts at the hash's low bits and walks on, wrapping at the end: with 16 slots, a hash of 35
    // starts at slot 3, and slot 15 is followed by slot 0.
    for (std::size_t slot = hash_(item) & mask;; slot = (slot + 1) & mask) {
      const TimelineItem* held = slots_[slot];
      if (!held) {
        // The address is stored, not a copy: the item must stay where it is while the set is in
        // use.
        slots_[slot] = &item;
        return true;
      }
      // Comparing hashes first spares the full key comparison for items that merely landed in the
      // same run of slots.
      if (hash_(*held) == hash_(item) && same_(*held, item)) {
        return false;
      }
    }
  }

  // Walks the slots in the same order as insert. Nothing is ever removed, so an empty slot proves
  // the item absent.
  bool contains(const TimelineItem& item) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash_(item) & mask;; slot = (slot + 1) & mask) {
      const TimelineItem* held = slots_[slot];
      if (!held) {
        return false;
      }
      if (hash_(*held) == hash_(item) && same_(*held, item)) {
        return true;
      }
    }
  }

private:
  Hash hash_;
  Same same_;
  // Not owned; null marks a free slot.
  std::vector<const TimelineItem*> slots_;
};

template <class Hash, class Same>
ItemSet<Hash, Same> itemSet(std::size_t count, Hash hash, Same same) {
  return ItemSet<Hash, Same>(count, hash, same);
}

} // namespace

// Binds the API to whoever is signed in now. Without a user it has no owner, and its requests end
// as cancelled.
TimelineAPI TimelineAPI::of(Account& account) {
  const auto& credentials = account.credentials();
  return TimelineAPI(account, credentials ? std::optional(credentials->user.id) : std::nullopt);
}

// Also false when a different user has signed in since, so a reply cannot cross from one account
// to another.
bool TimelineAPI::ownerSignedIn() const {
  const auto& credentials = account_->credentials();
  return owner_ && credentials && credentials->user.id == *owner_;
}

// Like the three methods below, passes *this by value: the task stays valid even if this object
// was a temporary.
QCoro::Task<QByteArray> TimelineAPI::request(QString path,
                                             std::optional<TimelineOrganization> organization,
                                             ostrel::CancelToken token) const {
  return readOne(*this, std::move(path), std::move(organization), std::move(token));
}

QCoro::Task<std::vector<TimelineOrganization>>
TimelineAPI::organizations(ostrel::CancelToken token) const {
  return readOrganizations(*this, std::move(token));
}

QCoro::Task<std::optional<TimelineAPI::Range>> TimelineAPI::range(TimelineScope scope,
                                                                  ostrel::CancelToken token) const {
  return readRange(*this, std::move(scope), std::move(token));
}

QCoro::Task<TimelinePage> TimelineAPI::page(TimelineScope scope, std::int64_t offset,
                                            std::int64_t limit, ostrel::CancelToken token,
                                            std::optional<QTimeZone> zone) const {
  return readPage(*this, std::move(scope), offset, limit, std::move(token), std::move(zone));
}

FeedCard TimelineAPI::createdCard(QByteArrayView reply, const ServiceHosts& hosts) {
  const ostrel::JsonDocument document(std::string_view(reply.data(), reply.size()));
  const ostrel::JsonObject root = document.root().asObject();
  const bool success = root.requireBool("success");
  // Read before `success` is looked at. A refusal and a memory that makes no card then end in the
  // same failure.
  const TimelineRecord memory = TimelineRecord::read(root.at("memory"));
  if (success) {
    if (std::optional<FeedCard> card = FeedCard::build(memory.response, true, false, hosts)) {
      return std::move(*card);
    }
  }
  throw CloudFailure("未能确认新回忆");
}

// Of items sharing an id or a set of group photos the earliest stays, so `first` wins over
// `second`. Items are moved after the duplicate check, since both sets point into the two lists.
std::vector<TimelineItem> TimelineAPI::merge(std::vector<TimelineItem> first,
                                             std::vector<TimelineItem> second) {
  // Remembered because `first` may be moved from below, while `at` still has to tell the two lists
  // apart.
  const std::size_t held = first.size();
  const std::size_t total = held + second.size();
  auto at = [&](std::size_t index) -> TimelineItem& {
    return index < held ? first[index] : second[index - held];
  };
  auto ids = itemSet(
      total, [](const TimelineItem& item) { return item.idHash(); },
      [](const TimelineItem& a, const TimelineItem& b) { return a.id() == b.id(); });
  auto groups = itemSet(
      total, [](const TimelineItem& item) { return item.groupHash(); },
      [](const TimelineItem& a, const TimelineItem& b) {
        return a.groupPhotoIDs() == b.groupPhotoIDs();
      });
  // The kept items by their date (the undated as the most distant past) and place.
  constexpr double undated = -std::numeric_limits<double>::infinity();
  std::vector<std::pair<double, std::size_t>> kept;
  kept.reserve(total);
  for (std::size_t index = 0; index < total; ++index) {
    const TimelineItem& item = at(index);
    // Items without group photos skip the second test; their empty lists would all count as equal
    // and just one would survive. The id is looked up without adding it, so an item refused for
    // its group leaves no id behind.
    if (ids.contains(item) || (!item.groupPhotoIDs().empty() && !groups.insert(item))) {
      continue;
    }
    ids.insert(item);
    kept.emplace_back(item.date() ? item.date()->seconds : undated, index);
  }
  const auto newer = [](const auto& a, const auto& b) { return a.first > b.first; };
  // The sort is skipped when the order already holds. It is stable, so equal dates and the undated
  // items at the end keep their places.
  if (!std::is_sorted(kept.begin(), kept.end(), newer)) {
    std::stable_sort(kept.begin(), kept.end(), newer);
  }
  // The usual case, a page older than everything held: the held list grows in place.
  std::size_t reused = 0;
  // Counts the leading items that have not moved. With 3 held, a kept order of 0, 1, 2, 3, 5 gives
  // 3, and the list is reused; 0, 3, 1, 2 gives 1, and the result is built anew.
  while (reused < held && reused < kept.size() && kept[reused].second == reused) {
    ++reused;
  }
  std::vector<TimelineItem> merged;
  if (reused == held) {
    // From here each remaining index belongs to `second`, as the held ones are all used up, so
    // `at` does not reach into the emptied list. An empty `first` takes this way too.
    merged = std::move(first);
  } else {
    reused = 0;
  }
  merged.reserve(kept.size());
  for (std::size_t k = reused; k < kept.size(); ++k) {
    merged.push_back(std::move(at(kept[k].second)));
  }
  return merged;
}

} // namespace pelorin
