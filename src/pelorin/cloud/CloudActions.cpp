/*
 * Carries out single operations on cloud photos and memories as coroutines over the account's
 * client. An operation checks its input, builds its service path through one shared function that
 * also compares the signed-in user with the owner, and then awaits the request. Answers that
 * matter are decoded into small reply records, and publishing and withdrawing compare those with
 * what was asked before they count as done. Failures leave as exceptions, so a normal end means
 * that no step refused.
 */
#include "pelorin/cloud/CloudActions.hpp"

#include "ostrel/base/Json.hpp"
#include "ostrel/base/Text.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/CloudFailure.hpp"
#include "pelorin/cloud/FeedCard.hpp"

#include <array>
#include <cstddef>

namespace pelorin {

namespace {

// The reply records of single operations.

struct Publication {
  bool success = false;
  // An absent id stays empty and compares unequal to the revision sent, so publish() treats it as
  // unconfirmed.
  std::optional<std::string> publishedRevisionId;
};

struct Withdrawal {
  struct Photo {
    std::string id;
    std::string visibility;
  };
  bool success = false;
  Photo photo;
};

struct LinksResponse {
  std::vector<MemoryLink> shareLinks;
};

struct Rating {
  std::optional<std::int64_t> myRating;
};

struct CommentsResponse {
  std::vector<PhotoComment> comments;
};

struct CommentResponse {
  PhotoComment comment;
};

void read(ostrel::JsonValue in, Publication& reply) {
  const ostrel::JsonObject object = in.asObject();
  reply.success = object.require<bool>("success");
  reply.publishedRevisionId = object.optional<std::string>("publishedRevisionId");
}

void read(ostrel::JsonValue in, Withdrawal::Photo& photo) {
  const ostrel::JsonObject object = in.asObject();
  photo.id = object.require<std::string>("id");
  photo.visibility = object.require<std::string>("visibility");
}

void read(ostrel::JsonValue in, Withdrawal& reply) {
  const ostrel::JsonObject object = in.asObject();
  reply.success = object.require<bool>("success");
  reply.photo = object.require<Withdrawal::Photo>("photo");
}

void read(ostrel::JsonValue in, LinksResponse& reply) {
  reply.shareLinks = in.asObject().require<std::vector<MemoryLink>>("shareLinks");
}

void read(ostrel::JsonValue in, Rating& reply) {
  reply.myRating = in.asObject().optional<std::int64_t>("myRating");
}

void read(ostrel::JsonValue in, CommentsResponse& reply) {
  reply.comments = in.asObject().require<std::vector<PhotoComment>>("comments");
}

void read(ostrel::JsonValue in, CommentResponse& reply) {
  reply.comment = in.asObject().require<PhotoComment>("comment");
}

template <class T> T decoded(const QByteArray& answer) {
  return ostrel::fromJson<T>(std::string_view(answer.constData(), answer.size()));
}

// Reads `path` and decodes its answer.
template <class T> QCoro::Task<T> fetch(Account& account, QString path, ostrel::CancelToken token) {
  ServiceCall call(std::move(path), std::move(token));
  // A failed request throws out of the await, so decoding sees only an answer that was delivered.
  const QByteArray answer = co_await account.request(std::move(call));
  co_return decoded<T>(answer);
}

// ASCII texts (identifiers that passed the rule, and fixed parts) joined.
QString joined(std::initializer_list<std::string_view> parts) {
  // Each byte becomes one character, so anything beyond ASCII would come out garbled. Callers pass
  // identifiers through validID first, and nothing is escaped here.
  QString out;
  for (const std::string_view part : parts) {
    out += QLatin1StringView(part.data(), static_cast<qsizetype>(part.size()));
  }
  return out;
}

// A single photo of the user's own listing with this visibility.
bool ownPhoto(const FeedCard& card, std::string_view visibility) {
  // A card with a count is a memory, which edit() demands and this refuses. The photo's id must
  // equal the card's because the card's id is what goes into the service path.
  return card.privateFeed() && card.visibility() == visibility && !card.count() && card.photo() &&
         card.photo()->id() == card.id();
}

// The extension of a camera raw by its own signature; TIFF-based raws are offered as TIFF.
std::string_view rawExtension(std::span<const std::byte> head) {
  const auto at = [head](std::size_t offset, std::string_view magic) {
    // The length test comes first, so a short head simply does not match. The longest signature
    // below ends at byte 15, well within the 64 bytes that download() reads.
    return head.size() >= offset + magic.size() &&
           std::equal(magic.begin(), magic.end(),
                      head.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::byte b) { return static_cast<std::byte>(a) == b; });
  };
  using namespace std::string_view_literals;
  // The file starts with a four-byte box size, so the box type and brand begin at offset 4; the
  // trailing space belongs to the brand.
  if (at(4, "ftypcrx "sv)) {
    return "cr3";
  }
  if (at(6, "HEAPCCDR"sv)) {
    return "crw";
  }
  if (at(0, "FUJIFILMCCD-RAW"sv)) {
    return "raf";
  }
  if (at(0, "IIRO"sv) || at(0, "IIRS"sv) || at(0, "MMOR"sv)) {
    return "orf";
  }
  if (at(0, "IIU\0"sv)) {
    return "rw2";
  }
  if (at(0, "FOVb"sv)) {
    return "x3f";
  }
  // The sv suffix keeps the zero byte. Made from a plain C string, this view would be empty and
  // match every head.
  if (at(0, "\0MRM"sv)) {
    return "mrw";
  }
  return "dng";
}

CloudFailure unrecognised() {
  return CloudFailure("无法识别下载的图片");
}

} // namespace

CloudActions CloudActions::forSignedIn(Account& account) {
  // The id is copied, so a later sign-out or change of user shows up as a difference in path().
  // With nobody signed in the owner stays empty, and every operation then ends as cancelled.
  const auto& credentials = account.credentials();
  return CloudActions(account, credentials ? std::optional(credentials->user.id) : std::nullopt);
}

QString CloudActions::path(std::string_view collection, std::string_view id,
                           const ostrel::CancelToken& token) const {
  // Cancellation and a changed session are tested before the id, so a view that is no longer
  // current ends silently instead of showing a message about its record.
  token.check();
  const auto& credentials = account_->credentials();
  if (!owner_ || !credentials || credentials->user.id != *owner_) {
    throw ostrel::Cancelled();
  }
  if (!validID(id)) {
    throw CloudFailure("无效的云端记录");
  }
  // For the collection "photos" and the id "ab1" this gives "/api/photos/ab1".
  return joined({"/api/", collection, "/", id});
}

QCoro::Task<> CloudActions::publish(FeedCard card, ostrel::CancelToken token) const {
  // Taken out of the member before the first await: the coroutine keeps only `this`, and the value
  // may be gone when it resumes. After an await, use locals and parameters, never members.
  Account& account = *account_;
  if (!ownPhoto(card, "PRIVATE") || card.publishedRevisionID()) {
    throw CloudFailure("只能发布所选私密照片");
  }
  const QString photo = path("photos", card.id(), token);
  // This may stay a reference across the awaits, because `card` is a by-value parameter and lives
  // in the coroutine's frame.
  const std::optional<std::string>& revision = card.currentRevisionID();
  if (!revision || !validID(*revision)) {
    // The listing the card came from is out of date: read the photo once, so that an expired
    // session says so, and ask for a fresh listing.
    ServiceCall read(photo, token);
    co_await account.request(std::move(read));
    throw CloudFailure("照片版本已更新，请刷新图库后重新选择");
  }
  // The null expected revision states the same condition as the check above, that nothing of this
  // photo is published yet.
  JsonBody::Object body{{"revisionId", *revision}, {"expectedPublishedRevisionId", nullptr}};
  const QByteArray answer =
      co_await account.write(photo + QStringLiteral("/publish"), "POST", std::move(body), token);
  const auto publication = decoded<Publication>(answer);
  // If revision "r2" was sent, an answer naming "r1" or no revision fails even with success set.
  // The photo may have changed on the service all the same, which is why the message speaks of an
  // unknown state.
  if (!publication.success || publication.publishedRevisionId != *revision) {
    throw CloudFailure("发布状态未知，请刷新图库");
  }
}

QCoro::Task<> CloudActions::withdraw(FeedCard card, ostrel::CancelToken token) const {
  Account& account = *account_;
  if (!ownPhoto(card, "PUBLIC")) {
    throw CloudFailure("只能撤回公开照片");
  }
  const QString photo = path("photos", card.id(), token);
  JsonBody::Object body{{"visibility", "PRIVATE"}};
  const QByteArray answer = co_await account.write(photo, "PATCH", std::move(body), token);
  const auto withdrawal = decoded<Withdrawal>(answer);
  // The id is compared too, so an answer about another photo does not count as confirmation.
  if (!withdrawal.success || withdrawal.photo.id != card.id() ||
      withdrawal.photo.visibility != "PRIVATE") {
    throw CloudFailure("撤回状态未知，请刷新图库");
  }
}

QCoro::Task<> CloudActions::edit(FeedCard card, std::string title, std::string caption,
                                 std::optional<std::string> cover,
                                 ostrel::CancelToken token) const {
  Account& account = *account_;
  std::string trimmedTitle = ostrel::Text::trimmed(title);
  // The title is tested after trimming, so one made of spaces counts as blank.
  if (!card.privateFeed() || !card.count() || card.visibility() != "PRIVATE" ||
      trimmedTitle.empty()) {
    throw CloudFailure("请检查回忆标题与可见性");
  }
  JsonBody::Object body{{"title", std::move(trimmedTitle)},
                        {"description", std::move(caption)},
                        {"visibility", "PRIVATE"}};
  // Without a new cover the key is left out altogether, so the request says nothing about the
  // cover.
  if (cover) {
    if (!validID(*cover)) {
      throw CloudFailure("封面不可用");
    }
    body.emplace_back("coverPhotoId", std::move(*cover));
  }
  const QString memory = path("memories", card.id(), token);
  // The answer is not looked at: only an exception from the client tells of a failure.
  co_await account.write(memory, "PATCH", std::move(body), token);
}

QCoro::Task<std::vector<MemoryLink>> CloudActions::links(std::string memoryId,
                                                         ostrel::CancelToken token) const {
  Account& account = *account_;
  const QString links = path("memories", memoryId, token) + QStringLiteral("/share-links");
  LinksResponse reply = co_await fetch<LinksResponse>(account, links, token);
  // A member of a local is not moved on return by itself; without the move the list would be
  // copied.
  co_return std::move(reply.shareLinks);
}

QCoro::Task<MemoryLink> CloudActions::share(std::string memoryId, int days, bool requireAuth,
                                            std::string password, ostrel::CancelToken token) const {
  Account& account = *account_;
  if (days != 1 && days != 7 && days != 30) {
    throw CloudFailure("请选择有效期限");
  }
  JsonBody::Object body{{"showInSquare", false},
                        {"allowContribute", false},
                        {"expiresInDays", days},
                        {"requireAuth", requireAuth}};
  // A blank password protects nothing; sign-in and password are independent.
  std::string trimmedPassword = ostrel::Text::trimmed(password);
  // " ab " is sent as "ab", while a password of spaces sends no password key at all.
  if (!trimmedPassword.empty()) {
    body.emplace_back("password", std::move(trimmedPassword));
  }
  const QString links = path("memories", memoryId, token) + QStringLiteral("/share-links");
  const QByteArray answer = co_await account.write(links, "POST", std::move(body), token);
  // The new link is the answer's top-level object, unlike comment(), whose answer wraps its record
  // in a field.
  co_return decoded<MemoryLink>(answer);
}

QCoro::Task<> CloudActions::revoke(std::string memoryId, MemoryLink link,
                                   ostrel::CancelToken token) const {
  Account& account = *account_;
  // path() checks only the memory's id, so the link's id, which also becomes part of the path,
  // needs its own check.
  if (!validID(link.id)) {
    throw CloudFailure("链接无效");
  }
  const QString target = path("memories", memoryId, token) + joined({"/share-links/", link.id});
  JsonBody::Object empty;
  co_await account.write(target, "DELETE", std::move(empty), token);
}

QCoro::Task<std::optional<std::int64_t>> CloudActions::rating(std::string photoId,
                                                              ostrel::CancelToken token) const {
  Account& account = *account_;
  const QString target = path("photos", photoId, token) + QStringLiteral("/my-rating");
  Rating reply = co_await fetch<Rating>(account, target, token);
  co_return std::move(reply.myRating);
}

QCoro::Task<> CloudActions::rate(std::string photoId, std::optional<std::int64_t> value,
                                 ostrel::CancelToken token) const {
  Account& account = *account_;
  const QString target = path("photos", photoId, token) + QStringLiteral("/my-rating");
  // Clearing sends an explicit null and keeps the key. Both branches are wrapped in JsonBody
  // because an integer and nullptr have no common type for the conditional.
  JsonBody::Object body{{"rating", value ? JsonBody(*value) : JsonBody(nullptr)}};
  co_await account.write(target, "PUT", std::move(body), token);
}

QCoro::Task<std::vector<PhotoComment>> CloudActions::comments(std::string photoId,
                                                              ostrel::CancelToken token) const {
  Account& account = *account_;
  const QString target = path("photos", photoId, token) + QStringLiteral("/comments");
  CommentsResponse reply = co_await fetch<CommentsResponse>(account, target, token);
  co_return std::move(reply.comments);
}

QCoro::Task<PhotoComment> CloudActions::comment(std::string photoId, std::string content,
                                                ostrel::CancelToken token) const {
  Account& account = *account_;
  const QString target = path("photos", photoId, token) + QStringLiteral("/comments");
  JsonBody::Object body{{"content", std::move(content)}};
  const QByteArray answer = co_await account.write(target, "POST", std::move(body), token);
  co_return decoded<CommentResponse>(answer).comment;
}

QCoro::Task<RevisionPage> CloudActions::revisions(std::string photoId,
                                                  std::optional<std::string> cursor,
                                                  ostrel::CancelToken token) const {
  Account& account = *account_;
  QString target = path("photos", photoId, token) + QStringLiteral("/revisions");
  // The cursor goes into the query unescaped, so it must pass the identifier rule. An empty string
  // is refused and not taken as a request for the first page.
  if (cursor) {
    if (!validID(*cursor)) {
      throw CloudFailure("版本页码无效");
    }
    target += joined({"?cursor=", *cursor});
  }
  co_return co_await fetch<RevisionPage>(account, target, token);
}

QCoro::Task<DownloadedOriginal> CloudActions::download(std::string photoId,
                                                       ostrel::CancelToken token) const {
  Account& account = *account_;
  ServiceCall call(path("photos", photoId, token) + QStringLiteral("/download?variant=original"),
                   token);
  // Must be set before the call is moved into the request below.
  call.limits = CallLimits::original();
  DownloadedOriginal original;
  original.file = co_await account.requestFile(std::move(call));
  std::array<std::byte, 64> head{};
  // Starting at -1 lets a file that does not open end in the same refusal as a failed read (-1) or
  // an empty file (0).
  qint64 read = -1;
  if (original.file->open()) {
    read =
        original.file->read(reinterpret_cast<char*>(head.data()), static_cast<qint64>(head.size()));
    original.file->close();
  }
  if (read <= 0) {
    throw unrecognised();
  }
  // Only the bytes really read are examined; otherwise the zeros filling the rest of the array
  // would pass for file content.
  const std::span<const std::byte> bytes(head.data(), static_cast<std::size_t>(read));
  original.type = imaging::detectImageType(bytes);
  if (original.type == imaging::ImageType::Unknown) {
    throw unrecognised();
  }
  // Only the Raw type needs the signature search: a head with "ftypcrx " at offset 4 gives "cr3",
  // and one without a known signature falls back to "dng".
  original.extension = original.type == imaging::ImageType::Raw
                           ? std::string(rawExtension(bytes))
                           : std::string(imaging::preferredExtension(original.type));
  co_return original;
}

} // namespace pelorin
