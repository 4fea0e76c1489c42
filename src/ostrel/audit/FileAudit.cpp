// Grouping of originals: exact duplicates, similar pictures and bursts.

#include "ostrel/audit/FileAudit.hpp"

#include "imaging/Error.hpp"
#include "imaging/codecs/ImageProperties.hpp"
#include "ostrel/base/Files.hpp"
#include "ostrel/base/OriginalReader.hpp"
#include "ostrel/base/ParallelMap.hpp"
#include "ostrel/base/Sha256.hpp"
#include "ostrel/base/Text.hpp"

#include <algorithm>
#include <map>
#include <span>
#include <system_error>
#include <unordered_map>

namespace ostrel::FileAudit {
namespace {

// Two shots at most this many seconds apart belong to one burst.
constexpr std::int64_t burstGap = 2;

// `check(index)` for every photo, in parallel, answers in input order. A photo whose file or
// decoding fails gives nothing and counts as skipped. Any other error (running out of memory,
// above all) says nothing about the photo: it ends the audit, and the first one in input order
// is rethrown. Throws Cancelled.
template <typename T, typename Check>
std::vector<std::optional<T>> checkEach(std::size_t count, const CancelToken& cancel, Check check) {
  return parallelMap(count, cancel, [&](std::size_t index) -> std::optional<T> {
    try {
      return check(index);
    } catch (const OstrelError&) {
    } catch (const imaging::ImagingError&) {
    } catch (const std::system_error&) {
      // File system failures, FileError included.
    }
    return std::nullopt;
  });
}

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool pathBefore(const Photo& a, const Photo& b) {
  return Text::canonicalCompare(a.path, b.path) < 0;
}

// Keeps groups of two or more and orders them by their first photo's path (stable).
Result finish(std::vector<std::vector<Photo>> groups, int skipped) {
  std::erase_if(groups, [](const auto& group) { return group.size() < 2; });
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return pathBefore(a.front(), b.front()); });
  return Result{std::move(groups), skipped};
}

// Groups a list of keys that first appear in order: each key's members in the given order, the
// keys in the order they first appeared.
template <typename Key> class OrderedBuckets {
public:
  void add(const Key& key, std::size_t member) {
    const auto [found, inserted] = slots_.try_emplace(key, buckets_.size());
    if (inserted) {
      buckets_.emplace_back();
    }
    buckets_[found->second].push_back(member);
  }
  const std::vector<std::vector<std::size_t>>& buckets() const { return buckets_; }

private:
  std::map<Key, std::size_t> slots_;
  std::vector<std::vector<std::size_t>> buckets_;
};

Result visualGroups(const std::vector<Photo>& photos, const CancelToken& cancel) {
  const auto signatures = checkEach<Signature>(photos.size(), cancel, [&](std::size_t index) {
    photos[index].checkOriginal();
    return Signature::read(photos[index].path);
  });
  const auto skipped = static_cast<int>(
      std::count(signatures.begin(), signatures.end(), std::optional<Signature>()));
  std::vector<std::vector<Photo>> groups;
  for (const auto& members : similarGroups(signatures)) {
    auto& group = groups.emplace_back();
    for (const auto index : members) {
      group.push_back(photos[index]);
    }
  }
  return finish(std::move(groups), skipped);
}

// The original capture time of the file's first image as text, from the Exif dictionary of its
// properties; nothing when a level is missing or the value is not text.
std::optional<std::string> captureTimeText(const std::string& path) {
  const auto properties = imaging::readImageProperties(path);
  const auto exif = properties.find(imaging::property::exifDictionary);
  if (exif == properties.end() || !exif->second.dictionary()) {
    return std::nullopt;
  }
  const auto& fields = *exif->second.dictionary();
  const auto time = fields.find(imaging::property::dateTimeOriginal);
  if (time == fields.end() || !time->second.text()) {
    return std::nullopt;
  }
  return *time->second.text();
}

Result burstGroups(const std::vector<Photo>& photos, const CancelToken& cancel) {
  const auto times = checkEach<std::int64_t>(
      photos.size(), cancel, [&](std::size_t index) -> std::optional<std::int64_t> {
        photos[index].checkOriginal();
        const auto text = captureTimeText(photos[index].path);
        return text ? exifTime(*text) : std::nullopt;
      });
  int skipped = 0;
  OrderedBuckets<std::string> folders;
  for (std::size_t index = 0; index < photos.size(); ++index) {
    if (!times[index]) {
      ++skipped;
      continue;
    }
    folders.add(folderOf(photos[index].path), index);
  }

  std::vector<std::vector<Photo>> groups;
  for (auto shots : folders.buckets()) {
    std::stable_sort(shots.begin(), shots.end(), [&](std::size_t a, std::size_t b) {
      if (*times[a] != *times[b]) {
        return *times[a] < *times[b];
      }
      return pathBefore(photos[a], photos[b]);
    });
    std::optional<std::int64_t> previous;
    for (const auto index : shots) {
      if (!previous || *times[index] - *previous > burstGap) {
        groups.emplace_back();
      }
      groups.back().push_back(photos[index]);
      previous = times[index];
    }
  }
  return finish(std::move(groups), skipped);
}

} // namespace

std::string hash(const Photo& photo, const CancelToken& cancel) {
  photo.checkOriginal();
  const FileDescriptor file = openOriginal(photo.path);
  Sha256 digest;
  readOriginal(file, cancel, [&](std::span<const std::byte> chunk) { digest.update(chunk); });
  photo.checkOriginal();
  return digest.finish();
}

std::optional<std::int64_t> exifTime(std::string_view text) {
  // The capture-time rule of the photo record decides what is a real time; it gives the time
  // as "YYYY-MM-DD HH:MM:SS".
  const auto valid = CaptureMetadata::timestamp(text, ':');
  if (!valid) {
    return std::nullopt;
  }
  const auto number = [&](std::size_t begin, std::size_t length) {
    int value = 0;
    for (auto i = begin; i < begin + length; ++i) {
      value = value * 10 + ((*valid)[i] - '0');
    }
    return value;
  };
  const int year = number(0, 4);
  const int month = number(5, 2);
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Days since 0001-01-01 of the proleptic Gregorian calendar.
  const std::int64_t y = year - 1;
  std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) {
    days += monthDays[m - 1] + (m == 2 && leap ? 1 : 0);
  }
  days += number(8, 2) - 1;
  return ((days * 24 + number(11, 2)) * 60 + number(14, 2)) * 60 + number(17, 2);
}

std::string_view title(Match match) {
  switch (match) {
  case Match::exact:
    return "相同文件";
  case Match::visual:
    return "相似构图";
  case Match::burst:
    return "连续拍摄";
  }
  return {};
}

Result group(const std::vector<Photo>& photos, Match match, const CancelToken& cancel) {
  switch (match) {
  case Match::exact:
    return duplicates(photos, cancel);
  case Match::visual:
    return visualGroups(photos, cancel);
  case Match::burst:
    return burstGroups(photos, cancel);
  }
  return {};
}

Result duplicates(const std::vector<Photo>& photos, const CancelToken& cancel) {
  int skipped = 0;
  OrderedBuckets<std::int64_t> sizes;
  for (std::size_t index = 0; index < photos.size(); ++index) {
    cancel.check();
    const auto& photo = photos[index];
    if (!photo.stamp || Stamp::of(photo.path) != photo.stamp) {
      ++skipped;
      continue;
    }
    sizes.add(photo.stamp->bytes, index);
  }

  // Only photos that share their byte count with another are read.
  std::vector<std::size_t> candidates;
  for (const auto& bucket : sizes.buckets()) {
    if (bucket.size() >= 2) {
      candidates.insert(candidates.end(), bucket.begin(), bucket.end());
    }
  }
  const auto digests = checkEach<std::string>(candidates.size(), cancel, [&](std::size_t slot) {
    return hash(photos[candidates[slot]], cancel);
  });
  std::unordered_map<std::size_t, const std::string*> digestOf;
  for (std::size_t slot = 0; slot < candidates.size(); ++slot) {
    if (!digests[slot]) {
      ++skipped;
      continue;
    }
    digestOf[candidates[slot]] = &*digests[slot];
  }

  std::vector<std::vector<Photo>> groups;
  for (const auto& bucket : sizes.buckets()) {
    if (bucket.size() < 2) {
      continue;
    }
    OrderedBuckets<std::string> same;
    for (const auto index : bucket) {
      if (const auto found = digestOf.find(index); found != digestOf.end()) {
        same.add(*found->second, index);
      }
    }
    for (const auto& members : same.buckets()) {
      auto& group = groups.emplace_back();
      for (const auto index : members) {
        group.push_back(photos[index]);
      }
    }
  }
  return finish(std::move(groups), skipped);
}

} // namespace ostrel::FileAudit
