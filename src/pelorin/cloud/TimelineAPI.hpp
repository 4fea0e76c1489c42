#pragma once

// The client of the service's timeline: the organizations whose timelines the user may see, the
// span of start times of a scope, pages of timeline events, and the card of a newly created
// memory. A value made by its callers whenever they need one: it holds the account and the id
// of the user signed in when it was made (`owner`), and every read ends as ostrel::Cancelled
// unless that user is still the signed-in one, before the request and again when its reply
// arrives. Nothing is cached.
//
// A scope with both timelines reads them concurrently: both requests are sent before either is
// awaited, each under a cancellation of its own chained to the caller's token. The personal one
// is awaited first; when it fails, the organization's is cancelled (its connection closed) and
// awaited, and the personal failure is reported; when only the organization's fails, that is.
//
// GUI thread; `account` must outlive the calls.

#include "ostrel/base/Date.hpp"
#include "ostrel/base/Error.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/TimelineRecord.hpp"

#include <QByteArrayView>
#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class Account;
class ServiceHosts;

class TimelineAPI {
public:
  // The earliest and the latest start time of a scope's memories (equal for a single date).
  struct Range {
    ostrel::Date earliest;
    ostrel::Date latest;

    bool operator==(const Range&) const = default;
  };

  // The most events a page may ask for.
  static constexpr std::int64_t maxLimit = 100;

  TimelineAPI(Account& account, std::optional<std::string> owner)
      : account_(&account), owner_(std::move(owner)) {}
  // For the user signed in now (no owner when nobody is, so every read is cancelled).
  static TimelineAPI of(Account& account);

  Account& account() const { return *account_; }
  const std::optional<std::string>& owner() const { return owner_; }

  // The organizations of the reply whose ids pass CloudActions::validID, in reply order, the
  // first of repeated ids kept. Throws the client's errors, ostrel::JsonError for a reply that
  // does not decode, ostrel::Cancelled.
  QCoro::Task<std::vector<TimelineOrganization>>
  organizations(ostrel::CancelToken token = {}) const;
  // The span of the scope's start times over both its sources together; nothing when they give
  // no readable date, and nothing without a request for a scope with neither source.
  QCoro::Task<std::optional<Range>> range(TimelineScope scope,
                                          ostrel::CancelToken token = {}) const;
  // The events from `offset` to `offset + limit` of each source of the scope, merged. Refused
  // with CloudFailure "时间线页码无效" before anything else unless the limit is 1 to 100, the
  // offset a non-negative multiple of it and their sum a 64-bit integer. A scope with neither
  // source gives an empty page without a request. Throws CloudFailure "时间线范围已变化，请刷新"
  // for an event of another timeline; the dates of the cards' bylines are labelled in `zone`.
  QCoro::Task<TimelinePage> page(TimelineScope scope, std::int64_t offset, std::int64_t limit,
                                 ostrel::CancelToken token = {},
                                 std::optional<QTimeZone> zone = std::nullopt) const;
  // The card of a create-memory reply {"success", "memory": one event}; throws the decoder's
  // ostrel::JsonError for a reply that does not decode and CloudFailure "未能确认新回忆" unless
  // success is true and the memory makes a private card.
  static FeedCard createdCard(QByteArrayView reply, const ServiceHosts& hosts);

  // `first` then `second`, without a card id seen before and without an automatic group whose
  // photo list equals one seen before (empty lists never count), sorted newest first by a
  // stable sort with the undated last.
  static std::vector<TimelineItem> merge(std::vector<TimelineItem> first,
                                         std::vector<TimelineItem> second);

  // One read of `path` (beginning "/api/") for the given source: the owner check, the
  // organization's id (CloudFailure "组织不可用" when it fails CloudActions::validID) added as
  // "organizationId", an authenticated GET, and the owner check again on the reply.
  QCoro::Task<QByteArray> request(QString path, std::optional<TimelineOrganization> organization,
                                  ostrel::CancelToken token = {}) const;

  // True while `owner` is the signed-in user.
  bool ownerSignedIn() const;

private:
  Account* account_;
  std::optional<std::string> owner_;
};

} // namespace pelorin
