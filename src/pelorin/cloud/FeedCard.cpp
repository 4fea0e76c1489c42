#include "pelorin/cloud/FeedCard.hpp"

#include "ostrel/base/IsoDate.hpp"
#include "ostrel/base/Json.hpp"
#include "ostrel/base/Text.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"

#include <QDateTime>
#include <array>
#include <charconv>
#include <cmath>

namespace pelorin {

namespace {

constexpr std::string_view publicMemoryPrefix = "memory-";
constexpr std::string_view separator = " · ";

QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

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

// The first of the user's name and username that is present and not empty.
std::optional<std::string> authorOf(const CardFields& card) {
  if (!card.user) {
    return std::nullopt;
  }
  for (const std::optional<std::string>* name : {&card.user->name, &card.user->username}) {
    if (*name && !(*name)->empty()) {
      return **name;
    }
  }
  return std::nullopt;
}

// Which card a record makes, and under which identifier its paths and links name it.
struct Kind {
  bool memory = false;
  std::string pathID;
};

std::optional<Kind> kindOf(const CardFields& card, bool privateFeed, bool cloudPhoto) {
  Kind kind;
  kind.pathID = *card.id;
  if (privateFeed) {
    kind.memory = !cloudPhoto;
    return kind;
  }
  const std::string_view type = card.type ? std::string_view(*card.type) : "photo";
  if (type != "photo" && type != "memory") {
    return std::nullopt;
  }
  kind.memory = type == "memory" && !cloudPhoto;
  // The square names its memories "memory-{id}"; their paths and links use the bare id.
  if (kind.memory && kind.pathID.starts_with(publicMemoryPrefix)) {
    kind.pathID.erase(0, publicMemoryPrefix.size());
  }
  return kind;
}

std::string joined(const std::array<std::optional<std::string>, 4>& parts) {
  std::string out;
  for (const std::optional<std::string>& part : parts) {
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
  card.id_ = *fields.id;
  card.privateFeed_ = privateFeed;
  if (privateFeed) {
    card.visibility_ = fields.visibility;
  }
  if (cloudPhoto) {
    card.currentRevisionID_ = fields.currentRevisionId;
    card.publishedRevisionID_ = fields.publishedRevisionId;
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
    card.organizationID_ = fields.organizationId;
  }
  if (!kind->memory && !card.photo_) {
    return std::nullopt;
  }

  const QString pathID = qText(kind->pathID);
  if (!privateFeed && CloudActions::validID(kind->pathID)) {
    card.publicURL_ = QUrl(
        hosts.baseText() + (kind->memory ? QStringLiteral("/m/") : QStringLiteral("/p/")) + pathID,
        QUrl::StrictMode);
  }
  if (kind->memory) {
    if (!CloudActions::validID(kind->pathID) ||
        (card.organizationID_ && !CloudActions::validID(*card.organizationID_))) {
      return std::nullopt;
    }
    QString path =
        (privateFeed ? QStringLiteral("/api/memories/") : QStringLiteral("/api/public/memories/")) +
        pathID;
    if (card.organizationID_) {
      path += QStringLiteral("?organizationId=") + qText(*card.organizationID_);
    }
    card.memoryPath_ = std::move(path);
    card.count_ = fields.photoCount      ? *fields.photoCount
                  : fields.previewPhotos ? static_cast<std::int64_t>(fields.previewPhotos->size())
                                         : 0;
  }

  const std::optional<std::string> author = authorOf(fields);
  // A title that is present but blank stays blank: it does not fall back to the filename.
  card.title_ = ostrel::Text::trimmed(fields.title      ? *fields.title
                                      : fields.filename ? *fields.filename
                                                        : std::string());
  if (card.title_.empty()) {
    card.title_ = kind->memory ? "回忆" : author.value_or("照片");
  }
  card.caption_ = fields.description;

  // An unreadable time start leaves the date out; it does not fall back to the capture time.
  std::optional<std::string> date;
  const std::optional<std::string>& dateText = fields.timeStart ? fields.timeStart : fields.takenAt;
  if (dateText) {
    if (const std::optional<ostrel::Date> parsed = parseDate(*dateText)) {
      date = dateLabel(*parsed, zone);
    }
  }
  std::optional<std::string> match;
  if (fields.similarityPercent) {
    match = "匹配 ";
    appendPadded(*match, *fields.similarityPercent, 0);
    match->push_back('%');
  }
  card.byline_ = joined({author != card.title_ ? author : std::nullopt,
                         fields.mainCity ? fields.mainCity : fields.city, date, match});
  return card;
}

std::optional<FeedCard> FeedCard::fromMemoryData(QByteArrayView bytes, const ServiceHosts& hosts) {
  try {
    const ostrel::JsonDocument document(std::string_view(bytes.data(), bytes.size()));
    CardResponse response;
    read(document.root(), response);
    return build(response, true, false, hosts);
  } catch (const ostrel::JsonError&) {
    return std::nullopt;
  }
}

std::optional<ostrel::Date> FeedCard::parseDate(std::string_view text) {
  return ostrel::parseIsoDate(text);
}

std::string FeedCard::dateLabel(ostrel::Date date, const std::optional<QTimeZone>& zone) {
  // Whole milliseconds rounded down, so that a time just before midnight stays on its day.
  const auto milliseconds = static_cast<qint64>(std::floor(date.unixSeconds() * 1000));
  const QDate day = zone ? QDateTime::fromMSecsSinceEpoch(milliseconds, *zone).date()
                         : QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::LocalTime).date();
  std::string label;
  appendPadded(label, day.year(), 4);
  label.push_back('.');
  appendPadded(label, day.month(), 2);
  label.push_back('.');
  appendPadded(label, day.day(), 2);
  return label;
}

} // namespace pelorin
