/*
 * Creates a memory with one request. create() checks its input, builds the body, waits for the
 * reply, then checks the user and the returned card. A failed check throws, so a card that is
 * returned has passed them all.
 */
#include "pelorin/memories/NewMemory.hpp"

#include "ostrel/base/Text.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/cloud/TimelineAPI.hpp"

#include <algorithm>
#include <unordered_set>

namespace pelorin {

namespace {

constexpr const char* noTitle = "请填写回忆标题";
constexpr const char* badPhotos = "请重新选择个人照片";
constexpr const char* unexpected = "请刷新时间线核对回忆";

// Photo ids a new memory may start with: none for an organization's, at most 1,000, each once
// and each a valid identifier.
bool acceptable(const std::vector<std::string>& ids, bool organization) {
  if (organization || ids.size() > NewMemory::maxPhotos) {
    return false;
  }
  // The views point into ids, which does not change while they live. insert() reports false for an
  // id seen before, so a repeat fails just like an invalid id.
  std::unordered_set<std::string_view> seen;
  seen.reserve(ids.size());
  return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
    return seen.insert(id).second && CloudActions::validID(id);
  });
}

} // namespace

QCoro::Task<FeedCard> NewMemory::create(Account& account, QString title,
                                        std::optional<TimelineOrganization> organization,
                                        std::vector<std::string> photoIDs,
                                        ostrel::CancelToken token) {
  const std::string trimmed = ostrel::Text::trimmed(title.toStdString());
  const auto& credentials = account.credentials();
  if (!credentials || trimmed.empty()) {
    throw ostrel::OstrelError(noTitle);
  }
  // A copy, because the credentials may be replaced during the wait and this id is compared with
  // the one read afterwards.
  const std::string user = credentials->user.id;
  JsonBody::Object body;
  body.emplace_back("title", trimmed);
  body.emplace_back("visibility", "PRIVATE");
  body.emplace_back("allowEmpty", photoIDs.empty());
  if (!photoIDs.empty()) {
    if (!acceptable(photoIDs, organization.has_value())) {
      throw ostrel::OstrelError(badPhotos);
    }
    // Copied before the loop moves the ids out; afterwards front() would be a moved-from string.
    std::string cover = photoIDs.front();
    JsonBody::Array ids;
    ids.reserve(photoIDs.size());
    for (auto& id : photoIDs) {
      ids.emplace_back(std::move(id));
    }
    body.emplace_back("photoIds", std::move(ids));
    body.emplace_back("coverPhotoId", std::move(cover));
  }
  if (organization) {
    body.emplace_back("organizationId", organization->id);
  }
  // Taken before the wait: the account is not read for its settings once the reply is in.
  const ServiceHosts hosts = ServiceHosts::of(account.settings());
  const QByteArray reply =
      co_await account.write(QStringLiteral("/api/memories"), "POST", std::move(body), token);
  // Read again after the wait. The service may already have made the memory when this throws.
  const auto& now = account.credentials();
  if (!now || now->user.id != user) {
    throw ostrel::Cancelled();
  }
  FeedCard card = TimelineAPI::createdCard(reply, hosts);
  const std::optional<std::string> wanted =
      organization ? std::optional<std::string>(organization->id) : std::nullopt;
  // For a personal memory wanted is empty, so a card that carries an organization is refused, as
  // is one with no visibility.
  if (card.organizationID() != wanted || card.visibility() != std::optional<std::string>("PRIVATE")) {
    throw ostrel::OstrelError(unexpected);
  }
  co_return card;
}

} // namespace pelorin
