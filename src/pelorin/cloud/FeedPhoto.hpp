#pragma once

// One photo of the cloud as the pages show it: a small image for grids and walls, a large one
// for the lightbox, and its shape. Built from a media record; a record without a usable small
// image gives no photo.
//
// Immutable; usable from any thread.

#include "pelorin/cloud/FeedImage.hpp"

#include <optional>
#include <string>

namespace ostrel {
class JsonValue;
}

namespace pelorin {

struct PhotoFields;

class FeedPhoto {
public:
  // `preview` is the record's small image (nothing when there is none), `detail` its large
  // image or else the preview; `id` is the record's "id", or else the preview's address.
  static std::optional<FeedPhoto> make(const PhotoFields& fields, bool privateFeed,
                                       const ServiceHosts& hosts);
  // Reads one element of a memory's photo list as a photo of a private feed. Throws
  // ostrel::JsonError: the codec's for a malformed record, "照片地址无效" for one without a
  // usable small image.
  static FeedPhoto fromJson(ostrel::JsonValue element, const ServiceHosts& hosts);

  const std::string& id() const { return id_; }
  const FeedImage& preview() const { return preview_; }
  const FeedImage& detail() const { return detail_; }
  double aspectRatio() const { return aspectRatio_; }

  bool operator==(const FeedPhoto&) const = default;

private:
  FeedPhoto(std::string id, FeedImage preview, FeedImage detail, double aspectRatio)
      : id_(std::move(id)), preview_(std::move(preview)), detail_(std::move(detail)),
        aspectRatio_(aspectRatio) {}

  std::string id_;
  FeedImage preview_;
  FeedImage detail_;
  double aspectRatio_;
};

} // namespace pelorin
