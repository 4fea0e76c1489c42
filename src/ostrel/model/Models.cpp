/*
 * Normalises paths, stamps files and applies the edit and merge rules behind the recipe and photo
 * records. A new or relinked photo passes through fileUrl, which makes the path absolute, then
 * Stamp::of and originalPath, which give the size and date and the canonical path. checkOriginal
 * later takes a fresh stamp and compares it with the stored one. The rating, flag and colour
 * setters record their field name in editedFields, which supplement consults so that a merge
 * leaves those choices alone.
 */
#include "ostrel/model/Models.hpp"

#include "ostrel/base/Error.hpp"
#include "ostrel/base/Text.hpp"
#include "ostrel/model/FileTypes.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <utility>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

// A text shorter than the prefix gives a shorter substr and so compares unequal, without throwing.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Both lists joined, canonically equivalent texts once (the first spelling met), sorted by
// Unicode scalar order of their canonical form; UTF-8 byte order is scalar order.
std::vector<SharedText> sortedUnion(const std::vector<SharedText>& first,
                                    const std::vector<SharedText>& second) {
  // Holds pointers into both input lists, so texts are copied only once they are kept.
  std::vector<std::pair<std::string, const SharedText*>> keyed;
  keyed.reserve(first.size() + second.size());
  for (const auto* list : {&first, &second}) {
    for (const SharedText& text : *list) {
      keyed.emplace_back(Text::nfc(text), &text);
    }
  }
  // Stability keeps the texts of the first list ahead of equal ones from the second, so supplement
  // retains the stored spelling.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SharedText> result;
  const std::string* previousKey = nullptr;
  for (const auto& [key, text] : keyed) {
    if (previousKey && *previousKey == key) {
      continue;
    }
    previousKey = &key;
    result.push_back(*text);
  }
  return result;
}

// A file URL made absolute, without a trailing separator.
fs::path fileUrl(const fs::path& url) {
  std::error_code error;
  fs::path file = url.is_absolute() ? url : fs::absolute(url, error);
  if (error) {
    file = url;
  }
  // "/photos/a/" has an empty file name and becomes "/photos/a"; the relative-path test ends the
  // loop at the root "/", which is its own parent.
  while (!file.has_filename() && file.has_relative_path()) {
    file = file.parent_path();
  }
  return file;
}

} // namespace

// MARK: Recipe

void Recipe::setAdjustments(const Effects& effects) {
  if (effects == Effects{}) {
    effects_.reset();
    return;
  }
  effects_ = effects;
}

void Recipe::setAngle(double degrees) {
  if (degrees == 0) {
    straighten_.reset();
    return;
  }
  straighten_ = degrees;
}

bool Recipe::isValid() const {
  // The table checks each inset alone; the sums catch pairs such as left 0.5 and right 0.5, each
  // in range but 1.0 together.
  return fieldsValid(*this) && left + right <= maxInset && top + bottom <= maxInset;
}

void Recipe::upgrade(const JsonObject&, Recipe&) {}

// MARK: Stamp

std::optional<Stamp> Stamp::of(const fs::path& url) {
  struct stat status {};
  if (::lstat(url.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return Stamp{static_cast<std::int64_t>(status.st_size), Date::fromTimespec(status.st_mtim)};
}

// MARK: Photo

Photo::Photo(const fs::path& url, std::optional<std::string> source)
    : id(Uuid::random()), path(originalPath(url)),
      source(source ? std::move(*source) : fileUrl(url).parent_path().string()),
      stamp(Stamp::of(fileUrl(url))) {}

std::string Photo::originalPath(const fs::path& url) {
  const std::string plain = fileUrl(url).lexically_normal().string();
  // With a null buffer realpath allocates the result, hence the free below. It fails for a path
  // that does not exist, which then keeps its lexically normalised form.
  char* resolved = ::realpath(plain.c_str(), nullptr);
  if (resolved == nullptr) {
    return plain;
  }
  const std::string canonical(resolved);
  std::free(resolved);
  // Where /tmp and /var are links into /private, keep the spelling the user knows.
  if ((startsWith(plain, "/var/") || startsWith(plain, "/tmp/")) &&
      startsWith(canonical, "/private/")) {
    // Drops the 8 characters of "/private" and keeps the next slash: "/private/tmp/a.jpg" becomes
    // "/tmp/a.jpg".
    return canonical.substr(8);
  }
  return canonical;
}

bool Photo::isRaw() const {
  return FileTypes::raw().contains(FileTypes::extension(url()));
}

void Photo::checkOriginal() const {
  const std::optional<Stamp> fresh = Stamp::of(url());
  if (!fresh) {
    throw OstrelError("原片离线或无法读取");
  }
  if (!stamp || *stamp != *fresh) {
    throw OstrelError("请重新关联原片");
  }
}

void Photo::rate(int value) {
  rating = std::clamp(value, 0, 5);
  editedFields.insert("rating");
}

void Photo::mark(int value) {
  flag = value;
  editedFields.insert("flag");
}

void Photo::label(std::string value) {
  color = std::move(value);
  editedFields.insert("color");
}

void Photo::reconnect(const fs::path& url) {
  const OstrelError refused("请选择可读取的照片");
  const fs::path file = fileUrl(url);
  if (!FileTypes::accepts(file)) {
    throw refused;
  }
  // A symbolic link is refused here, because Stamp::of does not follow it.
  const std::optional<Stamp> fresh = Stamp::of(file);
  if (!fresh) {
    throw refused;
  }
  std::string newPath = originalPath(file);
  std::string newSource =
      startsWith(source, lightroomPrefix) ? source.str() : file.parent_path().string();
  // The record is stored as JSON text, which cannot hold a path that is not UTF-8.
  if (!Text::isValidUtf8(newPath) || !Text::isValidUtf8(newSource)) {
    throw refused;
  }
  // Members change only from here on, after every check has passed, so a refusal leaves the record
  // as it was.
  path = std::move(newPath);
  source = std::move(newSource);
  stamp = fresh;
  capture.reset();
}

void Photo::supplement(const Photo& incoming) {
  // Equal stamps and paths tie the incoming capture to the same file state as this record.
  if (!capture && stamp && incoming.stamp == stamp && incoming.path == path) {
    capture = incoming.capture;
  }
  const TextSet edited = editedFields;
  // A rating of 0 counts as unset unless it was set by hand: after rate(0) the incoming rating is
  // ignored.
  if (!edited.contains("rating") && rating == 0) {
    rating = incoming.rating;
  }
  if (!edited.contains("flag") && flag == 0) {
    flag = incoming.flag;
  }
  if (!edited.contains("color") && color.empty()) {
    color = incoming.color;
  }
  keywords = sortedUnion(keywords, incoming.keywords);
  collections = sortedUnion(collections, incoming.collections);
}

} // namespace ostrel
