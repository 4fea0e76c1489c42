/*
 * Talks to the service about one cloud memory: reads it with its photos, asks whether it takes
 * more, and appends to it. The public calls hand copies of the user id and their arguments to free
 * coroutines, so nothing waits on the MemoryAccess itself. Each request gets its path from
 * memoryPath, which first checks the token, the signed-in user and the memory id. The question and
 * the append share photosCall, and a memory's reply is turned into a checked MemoryContents away
 * from the GUI thread.
 */
#include "pelorin/memories/MemoryAccess.hpp"

#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/AccountError.hpp"
#include "pelorin/account/CloudFailure.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/kit/Background.hpp"

#include <QUrlQuery>
#include <unordered_set>

namespace pelorin {

namespace {

constexpr const char* unavailable = "回忆不可用";
constexpr const char* changed = "回忆已变更，请刷新时间线";
constexpr const char* badID = "回忆编号无效";
constexpr const char* badCount = "请选择 1 至 1,000 张照片";
constexpr const char* unconfirmed = "未能确认添加结果，请刷新回忆";
constexpr const char* unsupported = "当前云服务暂不支持追加照片";

// The memory's service path, once the task and the user have been checked: cancelled unless
// `userID` is the user signed in now.
QString memoryPath(const Account& account, const std::optional<std::string>& userID,
                   const std::string& memoryID, const ostrel::CancelToken& token) {
  // The order decides what the caller sees: a cancelled task or a changed user ends as a
  // cancellation even when the memory id is bad as well.
  token.check();
  const auto& credentials = account.credentials();
  // A client made for user A gives up here once B is signed in, once nobody is, or when it was
  // made without a user.
  if (!userID || !credentials || credentials->user.id != *userID) {
    throw ostrel::Cancelled();
  }
  // The id is joined into the path as it stands, so it has to pass the identifier rule before
  // that.
  if (!CloudActions::validID(memoryID)) {
    throw CloudFailure(badID);
  }
  return QStringLiteral("/api/memories/") + QString::fromStdString(memoryID);
}

// A call on the memory's "/photos" path: the append (with ids) or the question whether one is
// allowed. A service that knows no such path (404, 405) does not support appending.
QCoro::Task<QByteArray> photosCall(Account& account, std::optional<std::string> userID,
                                   std::string memoryID,
                                   std::optional<std::vector<std::string>> ids,
                                   ostrel::CancelToken token) {
  const QString path = memoryPath(account, userID, memoryID, token) + QStringLiteral("/photos");
  try {
    // An absent list asks the question, a present one is posted, even if empty; sendAppend refuses
    // an empty list before it gets here.
    if (ids) {
      JsonBody::Array list;
      list.reserve(ids->size());
      for (auto& id : *ids) {
        // The strings can be moved out because ids is this coroutine's own copy.
        list.emplace_back(std::move(id));
      }
      JsonBody::Object body;
      body.emplace_back("photoIds", std::move(list));
      co_return co_await account.write(path, "POST", std::move(body), token);
    }
    co_return co_await account.request(ServiceCall(path, token));
  } catch (const AccountResponseError& error) {
    if (error.status == 404 || error.status == 405) {
      throw CloudFailure(unsupported);
    }
    // Other statuses go on unchanged, with their original error type.
    throw;
  }
}

QCoro::Task<MemoryContents> readContents(Account& account, std::optional<std::string> userID,
                                         FeedCard card, ostrel::CancelToken token) {
  if (!card.privateFeed() || !card.isMemory()) {
    throw CloudFailure(unavailable);
  }
  QString path = memoryPath(account, userID, card.id(), token);
  if (card.organizationID()) {
    path += QStringLiteral("?organizationId=") + QString::fromStdString(*card.organizationID());
  }
  // Taken before the wait: the account is not touched once the reply is in.
  ServiceHosts hosts = ServiceHosts::of(account.settings());
  QByteArray reply = co_await account.request(ServiceCall(std::move(path), token));
  // The task may have been cancelled during the wait; the reply is then dropped without being
  // read.
  token.check();
  // A memory may hold thousands of photos: read off the GUI thread.
  auto reading = Async::run([reply = std::move(reply), card = std::move(card),
                             hosts = std::move(hosts)] {
    // Runs on another thread, on values moved into the lambda, so it touches neither the account
    // nor this coroutine's variables.
    return MemoryContents::read(reply, card, hosts);
  });
  co_return co_await Async::take(std::move(reading));
}

QCoro::Task<bool> askCanAppend(Account& account, std::optional<std::string> userID,
                               std::string memoryID, ostrel::CancelToken token) {
  const QByteArray reply =
      co_await photosCall(account, std::move(userID), std::move(memoryID), std::nullopt, token);
  const ostrel::JsonDocument document(std::string_view(reply.data(), reply.size()));
  // A reply without "canAppend" is an error, not a "no".
  co_return document.root().asObject().requireBool("canAppend");
}

QCoro::Task<> sendAppend(Account& account, std::optional<std::string> userID,
                         std::vector<std::string> ids, std::string memoryID,
                         ostrel::CancelToken token) {
  // Repeats go before the count is checked, so 1,200 ids with 1,000 different ones among them are
  // accepted.
  std::vector<std::string> distinct;
  // These are views into the strings of ids. That is why the loop copies each id into distinct:
  // moving it would change the text a view still refers to.
  std::unordered_set<std::string_view> seen;
  for (const auto& id : ids) {
    if (seen.insert(id).second) {
      distinct.push_back(id);
    }
  }
  // One id that fails the rule refuses the whole append, with the same text as a wrong count.
  if (distinct.empty() || distinct.size() > MemoryAccess::maxAppend ||
      !std::all_of(distinct.begin(), distinct.end(),
                   [](const std::string& id) { return CloudActions::validID(id); })) {
    throw CloudFailure(badCount);
  }
  // Taken now, because distinct is moved into the call below and its size afterwards could not be
  // relied on.
  const auto sent = static_cast<std::int64_t>(distinct.size());
  const QByteArray reply = co_await photosCall(account, std::move(userID), std::move(memoryID),
                                               std::move(distinct), token);
  const ostrel::JsonDocument document(std::string_view(reply.data(), reply.size()));
  const ostrel::JsonObject result = document.root().asObject();
  const bool success = result.requireBool("success");
  const std::int64_t added = result.requireInt64("addedCount");
  // With 3 ids sent, an added count of 0 to 3 passes, so a smaller count is not an error; 4 or -1
  // is.
  if (!success || added < 0 || added > sent) {
    throw CloudFailure(unconfirmed);
  }
}

} // namespace

MemoryContents MemoryContents::read(QByteArrayView reply, const FeedCard& expected,
                                    const ServiceHosts& hosts) {
  std::optional<FeedCard> card = FeedCard::fromMemoryData(reply, hosts);
  // Guards against a reply about another memory or organization than the one asked for, before any
  // photo is read.
  if (!card || card->id() != expected.id() ||
      card->organizationID() != expected.organizationID()) {
    throw CloudFailure(changed);
  }
  const ostrel::JsonDocument document(std::string_view(reply.data(), reply.size()));
  const ostrel::JsonObject root = document.root().asObject();
  const ostrel::JsonArray entries = root.requireArray("photos");
  bool owner = false;
  // A missing or null key leaves owner false instead of failing the read.
  if (const auto manages = root.find("canManageShareLinks"); manages && !manages->isNull()) {
    owner = manages->asBool();
  }
  std::vector<FeedPhoto> photos;
  // Holds copies of the ids, not views, since each photo is moved into the list after its id is
  // entered.
  std::unordered_set<std::string> kept;
  const std::size_t count = entries.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Declared outside the try block so that the photo outlives it; just the decoding is guarded,
    // and one bad entry does not cost the rest.
    std::optional<FeedPhoto> photo;
    try {
      photo.emplace(FeedPhoto::fromJson(entries[i], hosts));
    } catch (const ostrel::JsonError&) {
      continue;
    }
    // The rule is asked first, so a refused id is not entered in kept. Of entries with the same
    // id, the first that reads well stays.
    if (CloudActions::validID(photo->id()) && kept.insert(photo->id()).second) {
      photos.push_back(std::move(*photo));
    }
  }
  // Of 5 entries with one unreadable and one repeat, 3 are kept and missing is 2. An entry adds at
  // most one photo, so the difference cannot go below zero.
  const auto missing = static_cast<std::int64_t>(count - photos.size());
  return {std::move(*card), std::move(photos), owner, missing};
}

std::optional<QUrl> MemoryContents::travelogue(const QUrl& base) const {
  if (photos.empty() || !owner || !CloudActions::validID(card.id())) {
    return std::nullopt;
  }
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("openTravelogue"), QStringLiteral("1"));
  if (const auto& organization = card.organizationID()) {
    // An organization id that fails the rule gives no address at all, rather than one without the
    // organization.
    if (!CloudActions::validID(*organization)) {
      return std::nullopt;
    }
    query.addQueryItem(QStringLiteral("organizationId"), QString::fromStdString(*organization));
  }
  QUrl address = base;
  QString path = address.path();
  // A base path of "/app" and one of "/app/" both lead to "/app/memory/" and the id; an empty path
  // becomes "/" first.
  if (!path.endsWith(QLatin1Char('/'))) {
    path += QLatin1Char('/');
  }
  address.setPath(path + QStringLiteral("memory/") + QString::fromStdString(card.id()));
  // Replaces whatever query the base address carried.
  address.setQuery(query);
  return address;
}

// The id is copied now and compared again in memoryPath, so a later change of user cancels this
// client's calls instead of redirecting them.
MemoryAccess MemoryAccess::forSignedIn(Account& account) {
  const auto& credentials = account.credentials();
  return MemoryAccess(account,
                      credentials ? std::optional<std::string>(credentials->user.id) : std::nullopt);
}

QCoro::Task<MemoryContents> MemoryAccess::contents(const FeedCard& card,
                                                   ostrel::CancelToken token) const {
  // The card is copied into the coroutine's own parameter, so the caller's may go during the wait.
  return readContents(*account_, userID_, card, std::move(token));
}

QCoro::Task<bool> MemoryAccess::canAppend(std::string memoryID, ostrel::CancelToken token) const {
  return askCanAppend(*account_, userID_, std::move(memoryID), std::move(token));
}

QCoro::Task<> MemoryAccess::append(std::vector<std::string> ids, std::string memoryID,
                                   ostrel::CancelToken token) const {
  return sendAppend(*account_, userID_, std::move(ids), std::move(memoryID), std::move(token));
}

} // namespace pelorin
