/*
 * Turns a media record into a photo. Both images are vetted by the record's own reader; a missing
 * preview ends the work early, and `fromJson` turns that empty result into an exception.
 */
#include "pelorin/cloud/FeedPhoto.hpp"

#include "ostrel/base/Json.hpp"
#include "pelorin/cloud/CardResponse.hpp"

namespace pelorin {

std::optional<FeedPhoto> FeedPhoto::make(const PhotoFields& fields, bool privateFeed,
                                         const ServiceHosts& hosts) {
  std::optional<FeedImage> preview = fields.image(privateFeed, false, hosts);
  if (!preview) {
    return std::nullopt;
  }
  std::optional<FeedImage> detail = fields.image(privateFeed, true, hosts);
  std::string id = fields.id ? std::string(*fields.id) : preview->address().toStdString();
  // The preview is copied here, not moved, because the return below still needs it.
  FeedImage large = detail ? std::move(*detail) : *preview;
  return FeedPhoto(std::move(id), std::move(*preview), std::move(large), fields.aspectRatio);
}

FeedPhoto FeedPhoto::fromJson(ostrel::JsonValue element, const ServiceHosts& hosts) {
  std::optional<FeedPhoto> photo = make(PhotoFields::read(element), true, hosts);
  if (!photo) {
    throw ostrel::JsonError("照片地址无效");
  }
  return std::move(*photo);
}

} // namespace pelorin
