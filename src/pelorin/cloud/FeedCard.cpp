#include "pelorin/cloud/FeedCard.hpp"

#include "ostrel/base/IsoDate.hpp"
#include "ostrel/base/Json.hpp"
#include "ostrel/base/Text.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/kit/Background.hpp"

#include <QDateTime>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>

namespace pelorin {

namespace {

constexpr std::string_view publicMemoryPrefix = "memory-";
constexpr std::string_view separator = " · ";

// `value` as printf's "%0<width>d" writes it: zero-padded to `width` characters, sign included.
void appendPadded(std::string& out, std::int64_t value, int width) {
  std::array<char, 24> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  std::string_view written(text.data(), static_cast<std::size_t>(end - text.data()));
  if (error != std::errc()) {
    return;
  }
  if (written.starts_with('-')) {
    out.push_back('-');
    written.remove_prefix(1);
    --width;
  }
  if (static_cast<int>(written.size()) < width) {
    out.append(static_cast<std::size_t>(width) - written.size(), '0');
  }
  out.append(written);
}

std::optional<std::string> owned(std::optional<std::string_view> text) {
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The first of the user's name and username that is present and not empty.
std::optional<std::string_view> authorOf(const CardFields& card) {
  if (!card.user) {
    return std::nullopt;
  }
  for (const std::optional<std::string_view>& name : {card.user->name, card.user->username}) {
    if (name && !name->empty()) {
      return name;
    }
  }
  return std::nullopt;
}

// Which card a record makes, and under which identifier its paths and links name it.
struct Kind {
  bool memory = false;
  std::string_view pathID;
};

std::optional<Kind> kindOf(const CardFields& card, bool privateFeed, bool cloudPhoto) {
  Kind kind;
  kind.pathID = *card.id;
  if (privateFeed) {
    kind.memory = !cloudPhoto;
    return kind;
  }
  const std::string_view type = card.type.value_or("photo");
  if (type != "photo" && type != "memory") {
    return std::nullopt;
  }
  kind.memory = type == "memory" && !cloudPhoto;
  // The square names its memories "memory-{id}"; their paths and links use the bare id.
  if (kind.memory && kind.pathID.starts_with(publicMemoryPrefix)) {
    kind.pathID.remove_prefix(publicMemoryPrefix.size());
  }
  return kind;
}

// ASCII texts (identifiers that passed CloudActions::validID, and fixed parts) joined as a QString.
QString asciiJoined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) {
    size += part.size();
  }
  QString out(static_cast<qsizetype>(size), Qt::Uninitialized);
  QChar* at = out.data();
  for (const std::string_view part : parts) {
    for (const char c : part) {
      *at++ = QLatin1Char(c);
    }
  }
  return out;
}

// The byline's parts that are present and not empty, joined by " · ".
std::string joined(std::initializer_list<std::optional<std::string_view>> parts) {
  std::size_t size = 0;
  for (const std::optional<std::string_view>& part : parts) {
    size += part ? part->size() + separator.size() : 0;
  }
  std::string out;
  out.reserve(size);
  for (const std::optional<std::string_view>& part : parts) {
    if (!part || part->empty()) {
      continue;
    }
    if (!out.empty()) {
      out.append(separator);
    }
    out.append(*part);
  }
  return out;
}

} // namespace

std::optional<FeedCard> FeedCard::build(const CardResponse& response, bool privateFeed,
                                        bool cloudPhoto, const ServiceHosts& hosts,
                                        const std::optional<QTimeZone>& zone) {
  const CardFields& fields = response.card;
  if (!fields.id || fields.id->empty()) {
    return std::nullopt;
  }
  const std::optional<Kind> kind = kindOf(fields, privateFeed, cloudPhoto);
  if (!kind) {
    return std::nullopt;
  }

  FeedCard card;
  card.id_ = std::string(*fields.id);
  card.privateFeed_ = privateFeed;
  if (privateFeed) {
    card.visibility_ = owned(fields.visibility);
  }
  if (cloudPhoto) {
    card.currentRevisionID_ = owned(fields.currentRevisionId);
    card.publishedRevisionID_ = owned(fields.publishedRevisionId);
  }
  card.photo_ = FeedPhoto::make(response.media, privateFeed, hosts);
  if (card.photo_) {
    card.cover_ = card.photo_->preview();
  } else if (fields.previewPhotos && !fields.previewPhotos->empty()) {
    // Only the first preview photo may give the cover, so that every page shows the same one.
    card.cover_ = fields.previewPhotos->front().image(privateFeed, false, hosts);
  }
  card.aspectRatio_ = response.media.aspectRatio;
  if (kind->memory && privateFeed) {
    card.organizationID_ = owned(fields.organizationId);
  }
  if (!kind->memory && !card.photo_) {
    return std::nullopt;
  }

  if (!privateFeed && CloudActions::validID(kind->pathID)) {
    card.publicURL_ =
        QUrl(asciiJoined({hosts.baseText(), kind->memory ? "/m/" : "/p/", kind->pathID}),
             QUrl::StrictMode);
  }
  if (kind->memory) {
    if (!CloudActions::validID(kind->pathID) ||
        (card.organizationID_ && !CloudActions::validID(*card.organizationID_))) {
      return std::nullopt;
    }
    const std::string_view prefix = privateFeed ? "/api/memories/" : "/api/public/memories/";
    card.memoryPath_ =
        card.organizationID_
            ? asciiJoined({prefix, kind->pathID, "?organizationId=", *card.organizationID_})
            : asciiJoined({prefix, kind->pathID});
    card.count_ = fields.photoCount      ? *fields.photoCount
                  : fields.previewPhotos ? static_cast<std::int64_t>(fields.previewPhotosSent)
                                         : 0;
  }

  const std::optional<std::string_view> author = authorOf(fields);
  // A title that is present but blank stays blank: it does not fall back to the filename.
  card.title_ = ostrel::Text::trimmed(fields.title ? *fields.title : fields.filename.value_or(""));
  if (card.title_.empty()) {
    card.title_ = kind->memory ? "回忆" : author.value_or("照片");
  }
  card.caption_ = owned(fields.description);

  // An unreadable time start leaves the date out; it does not fall back to the capture time.
  std::string date;
  const std::optional<std::string_view> dateText =
      fields.timeStart ? fields.timeStart : fields.takenAt;
  if (dateText) {
    if (const std::optional<ostrel::Date> parsed = parseDate(*dateText)) {
      date = dateLabel(*parsed, zone);
    }
  }
  std::string match;
  if (fields.similarityPercent) {
    match = "匹配 ";
    appendPadded(match, *fields.similarityPercent, 0);
    match.push_back('%');
  }
  const std::optional<std::string_view> place = fields.mainCity ? fields.mainCity : fields.city;
  card.byline_ = joined({author != card.title_ ? author : std::nullopt, place, date, match});
  return card;
}

std::optional<FeedCard> FeedCard::fromMemoryData(QByteArrayView bytes, const ServiceHosts& hosts) {
  try {
    const ostrel::JsonDocument document(std::string_view(bytes.data(), bytes.size()));
    return build(CardResponse::read(document.root()), true, false, hosts);
  } catch (const ostrel::JsonError&) {
    return std::nullopt;
  }
}

namespace {

QCoro::Task<std::vector<FeedPhoto>> memoryPhotos(QString path, bool privateFeed, Account& account,
                                                 ostrel::CancelToken token) {
  token.check();
  ServiceCall call(std::move(path), token);
  call.authenticated = privateFeed;
  // Taken before the wait: the account is not touched once the reply is in.
  ServiceHosts hosts = ServiceHosts::of(account.settings());
  QByteArray reply = co_await account.request(std::move(call));
  token.check();
  // A memory may hold thousands of photos: read off the GUI thread, stopping between elements
  // once cancelled.
  auto reading = Async::run([reply = std::move(reply), privateFeed, token,
                             hosts = std::move(hosts)] {
    return FeedCard::readPhotos(reply, privateFeed, hosts, [&token] { token.check(); });
  });
  co_return co_await Async::take(std::move(reading));
}

} // namespace

QCoro::Task<std::vector<FeedPhoto>> FeedCard::photos(Account& account,
                                                     ostrel::CancelToken token) const {
  if (!memoryPath_) {
    std::vector<FeedPhoto> own;
    if (photo_) {
      own.push_back(*photo_);
    }
    return [](std::vector<FeedPhoto> photos) -> QCoro::Task<std::vector<FeedPhoto>> {
      co_return photos;
    }(std::move(own));
  }
  return memoryPhotos(*memoryPath_, privateFeed_, account, std::move(token));
}

std::vector<FeedPhoto> FeedCard::readPhotos(QByteArrayView reply, bool privateFeed,
                                            const ServiceHosts& hosts,
                                            const std::function<void()>& beforeElement) {
  const ostrel::JsonDocument document(std::string_view(reply.data(), reply.size()));
  ostrel::JsonObject memory = document.root().asObject();
  if (!privateFeed) {
    memory = memory.requireObject("memory");
  }
  const ostrel::JsonArray elements = memory.requireArray("photos");
  const std::size_t count = elements.size();
  std::vector<FeedPhoto> photos;
  photos.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    beforeElement();
    ostrel::JsonValue record = elements[i];
    if (const auto nested = record.asObject().find("photo")) {
      record = *nested;
    }
    if (auto photo = FeedPhoto::make(PhotoFields::read(record), privateFeed, hosts)) {
      photos.push_back(std::move(*photo));
    }
  }
  return photos;
}

std::optional<ostrel::Date> FeedCard::parseDate(std::string_view text) {
  return ostrel::parseIsoDate(text);
}

std::string FeedCard::dateLabel(ostrel::Date date, const std::optional<QTimeZone>& zone) {
  // Whole seconds rounded down, so that a time just before midnight stays on its day.
  const double seconds = std::floor(date.unixSeconds());
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
  if (zone) {
    const QDate local =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds) * 1000, *zone).date();
    year = local.year();
    month = local.month();
    day = local.day();
  } else {
    // The C library's local time rather than Qt's, which re-reads the zone's file on every call:
    // a page of cards labels dozens of dates.
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!localtime_r(&time, &parts)) {
      return {};
    }
    year = std::int64_t{parts.tm_year} + 1900;
    month = parts.tm_mon + 1;
    day = parts.tm_mday;
  }
  std::string label;
  appendPadded(label, year, 4);
  label.push_back('.');
  appendPadded(label, month, 2);
  label.push_back('.');
  appendPadded(label, day, 2);
  return label;
}

} // namespace pelorin
