/*
 * Stores originals of revisions and serves their pictures, making reduced variants on demand. The
 * prepare functions write blobs and hand back object records for the caller to store. Reading goes
 * through variantOf, which looks for a kept object, otherwise makes one from the rendition or
 * original and stores it. Public access adds a check of the object's flag and of the revision's
 * publication, and setPicturesPublic changes that flag on objects already stored.
 */
#include "standin/store/Pictures.hpp"

#include "standin/base/Error.hpp"
#include "standin/images/Jpeg.hpp"
#include "standin/store/Library.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace standin {

namespace {

constexpr std::string_view revisionsPrefix = "revisions/";

struct VariantName {
  Variant variant;
  std::string_view name;
  int longSide;
};

// Original must stay last, because entryOf falls back to the last entry.
constexpr std::array<VariantName, 4> variantNames = {{
    {Variant::Thumbnail, "thumbnail", 400},
    {Variant::List, "list", 1080},
    {Variant::Detail, "detail", 2048},
    {Variant::Original, "original", 0},
}};

const VariantName& entryOf(Variant variant) {
  for (const auto& entry : variantNames) {
    if (entry.variant == variant) {
      return entry;
    }
  }
  return variantNames.back();
}

// "rendition" is not among the variant names, so variantNamed does not accept it.
std::string renditionKey(std::string_view revisionId) {
  return std::string(revisionsPrefix) + std::string(revisionId) + "/rendition.jpg";
}

// True while the revision is the one its photo currently publishes; another revision of the same
// photo, or an unknown id, gives false.
bool isPublished(Database& database, std::string_view revisionId) {
  bool published = false;
  database.run("SELECT 1 FROM photos p JOIN revisions r ON r.photo_id = p.id "
               "WHERE r.id = ? AND p.published_revision_id = r.id",
               {revisionId}, [&](const SqlRow&) { published = true; });
  return published;
}

// The variant object of a revision, made from its original when there is none yet.
std::optional<std::pair<StoredObject, std::string>>
variantOf(Store& store, std::string_view revisionId, Variant variant) {
  const auto key = pictureKey(revisionId, variant);
  std::optional<StoredObject> kept;
  std::optional<StoredObject> original;
  // The lookups share one read; the blobs are read afterwards, outside it.
  store.read([&](Database& database) {
    kept = findObject(database, key);
    if (!kept) {
      // An original in another format is shown through its JPEG rendition.
      original = findObject(database, renditionKey(revisionId));
      if (!original) {
        // Without a rendition, the object named by the revision's own record is the source.
        if (const auto revision = findRevision(database, revisionId)) {
          original = findObject(database, revision->objectKey);
        }
      }
    }
  });
  if (kept) {
    auto bytes = store.blobs().read(kept->blob);
    if (!bytes) {
      return std::nullopt;
    }
    return std::pair{std::move(*kept), std::move(*bytes)};
  }
  if (!original) {
    return std::nullopt;
  }
  const auto source = store.blobs().read(original->blob);
  if (!source) {
    return std::nullopt;
  }
  // Reached when there is no "original.jpg" object; the source is returned unscaled, under its own
  // key rather than the requested one.
  if (variant == Variant::Original) {
    return std::pair{std::move(*original), std::move(*source)};
  }
  // Made outside the store's lock: decoding and encoding take a while. Two first requests at
  // once both make the same bytes, and the second keeps what the first stored.
  auto made = uprightJpeg(*source, longSideOf(variant));
  // The size is measured on the encoded result, so the record describes the actual bytes.
  const auto size = made ? jpegSize(*made) : std::nullopt;
  if (!size) {
    return std::nullopt;
  }
  StoredObject object{key,          store.blobs().put(*made),
                      "image/jpeg", static_cast<std::int64_t>(made->size()),
                      size->width,  size->height,
                      false};
  const Millis now = store.now();
  store.write([&](Database& database) {
    // Another request may have stored this variant since the read above. Its record then replaces
    // ours, which is why the bytes are read again below through `object.blob`.
    if (auto raced = findObject(database, key)) {
      object = std::move(*raced);
      return;
    }
    // Asked within the same write as the insert, so a publication or withdrawal that happened
    // during encoding is reflected in the flag.
    object.isPublic = isPublished(database, revisionId);
    putObject(database, object, now);
  });
  auto bytes = store.blobs().read(object.blob);
  if (!bytes) {
    return std::nullopt;
  }
  return std::pair{std::move(object), std::move(*bytes)};
}

} // namespace

std::optional<Variant> variantNamed(std::string_view name) {
  for (const auto& entry : variantNames) {
    if (entry.name == name) {
      return entry.variant;
    }
  }
  return std::nullopt;
}

std::string_view nameOf(Variant variant) {
  return entryOf(variant).name;
}

int longSideOf(Variant variant) {
  return entryOf(variant).longSide;
}

std::string pictureKey(std::string_view revisionId, Variant variant) {
  return std::string(revisionsPrefix) + std::string(revisionId) + "/" +
         std::string(nameOf(variant)) + ".jpg";
}

OriginalPicture prepareOriginal(BlobStore& blobs, std::string_view revisionId,
                                std::string_view jpeg, bool isPublic) {
  // Two sizes are kept: the object records the pixels as encoded, the picture the size after
  // orientation. A 4000 by 3000 JPEG with a quarter turn has an object of 4000 by 3000 and is
  // shown as 3000 by 4000.
  const auto stored = jpegSize(jpeg);
  const auto shown = shownSize(jpeg);
  if (!stored || !shown) {
    throw StandinError("the picture of revision " + std::string(revisionId) + " is no JPEG");
  }
  OriginalPicture picture;
  picture.object = StoredObject{pictureKey(revisionId, Variant::Original),
                                blobs.put(jpeg),
                                "image/jpeg",
                                static_cast<std::int64_t>(jpeg.size()),
                                stored->width,
                                stored->height,
                                isPublic};
  picture.width = shown->width;
  picture.height = shown->height;
  return picture;
}

OriginalPicture prepareOtherOriginal(BlobStore& blobs, std::string_view revisionId,
                                     std::string_view bytes, std::string contentType,
                                     std::string_view extension, std::string_view jpeg,
                                     bool isPublic) {
  // Checked before a blob is written, since the extension becomes part of the object key.
  const bool plain =
      !extension.empty() && extension.size() <= 8 &&
      std::all_of(extension.begin(), extension.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (!plain) {
    throw StandinError("no plain extension: " + std::string(extension));
  }
  // The JPEG is first prepared as if it were the original, then moved to the rendition key. That
  // leaves "original.jpg" unused, so variantOf finds the rendition instead. The shown width and
  // height from this call stay in the result.
  OriginalPicture shown = prepareOriginal(blobs, revisionId, jpeg, isPublic);
  StoredObject rendition = std::move(shown.object);
  rendition.key = renditionKey(revisionId);
  shown.object = StoredObject{std::string(revisionsPrefix) + std::string(revisionId) +
                                  "/original." + std::string(extension),
                              blobs.put(bytes),
                              std::move(contentType),
                              static_cast<std::int64_t>(bytes.size()),
                              rendition.width,
                              rendition.height,
                              isPublic};
  shown.rendition = std::move(rendition);
  return shown;
}

std::optional<std::string> pictureBytes(Store& store, std::string_view revisionId,
                                        Variant variant) {
  auto found = variantOf(store, revisionId, variant);
  if (!found) {
    return std::nullopt;
  }
  return std::move(found->second);
}

std::optional<StoredObject> publicPicture(Store& store, std::string_view key) {
  if (auto object = store.read([&](Database& database) { return findObject(database, key); })) {
    // An object that exists but is private ends the search here; nothing is made for it.
    return object->isPublic ? object : std::nullopt;
  }
  // "revisions/<revision>/<variant>.jpg" of a published revision, not made yet.
  if (!key.starts_with(revisionsPrefix) || !key.ends_with(".jpg")) {
    return std::nullopt;
  }
  // The prefix ends in "/" and ".jpg" contains none, so the two cannot overlap and the length
  // cannot wrap. "revisions/r1/list.jpg" has 21 characters, and 21 - 10 - 4 leaves the 7 of
  // "r1/list".
  const auto rest = key.substr(revisionsPrefix.size(), key.size() - revisionsPrefix.size() - 4);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  const auto revisionId = rest.substr(0, slash);
  const auto variant = variantNamed(rest.substr(slash + 1));
  // Publication is checked first, so requests for unpublished revisions cause no decoding.
  if (!variant ||
      !store.read([&](Database& database) { return isPublished(database, revisionId); })) {
    return std::nullopt;
  }
  auto made = variantOf(store, revisionId, *variant);
  // The revision may have been withdrawn since the check above, so the flag of the resulting
  // object decides.
  if (!made || !made->first.isPublic) {
    return std::nullopt;
  }
  return std::move(made->first);
}

void setPicturesPublic(Database& database, std::string_view revisionId, bool isPublic) {
  // "0" follows "/" in ASCII, so the range covers the keys that begin with "revisions/<id>/". For
  // r1 it includes "revisions/r1/list.jpg" but not "revisions/r10/list.jpg", which sorts after the
  // upper bound. Variants not made yet have no row here; they get their flag when variantOf stores
  // them.
  database.run("UPDATE objects SET public = ? WHERE key >= ? AND key < ?",
               {std::int64_t{isPublic ? 1 : 0},
                std::string(revisionsPrefix) + std::string(revisionId) + "/",
                std::string(revisionsPrefix) + std::string(revisionId) + "0"});
}

} // namespace standin
