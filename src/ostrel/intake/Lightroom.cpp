/*
 * Turns a Lightroom Classic catalog, which is a SQLite database, into an ImportBatch of photos
 * with their marks, keywords and collections. read guards the catalog file before and after the
 * work, and load runs the stages in a fixed order. Image rows become candidates, candidates become
 * photo records in parallel, and the accepted records move into the batch in catalog order. That
 * last step also yields the map from catalog image ids to batch positions through which
 * memberships attaches names. A bad row is only counted or dropped, while a missing required
 * column or a changed file ends the import with an error.
 */
#include "ostrel/intake/Lightroom.hpp"

#include "ostrel/base/ParallelMap.hpp"
#include "ostrel/base/Text.hpp"
#include "ostrel/intake/XMP.hpp"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// A file named like the catalog plus one of these endings means it is still in use. The last three
// are SQLite's own: a leftover log or journal can hold changes that the main file lacks.
constexpr std::string_view openSuffixes[] = {".lock", "-wal", "-shm", "-journal"};

// The optional mark columns of Adobe_images with the label the missing-data
// warning uses.
struct MarkColumn {
  // Used as both the selected column and its alias, so readImages must look values up by this very
  // spelling; only the check against columns() lowercases it.
  std::string_view name;
  std::string_view label;
};
constexpr MarkColumn markColumns[] = {
    {"rating", "星级"}, {"pick", "旗标"}, {"colorLabels", "色标"}, {"masterImage", "虚拟副本标识"}};

const char* const chooseCatalog = "请选择 Lightroom Classic 的 .lrcat 目录文件";
const char* const chooseFolder = "请选择本地文件夹或已挂载的卷";
const char* const unreadable = "无法读取此目录，请选择兼容的 Lightroom Classic 目录副本";
const char* const stillOpen = "请退出 Lightroom Classic，或选择已关闭的目录副本";
const char* const changed = "目录已更改，请重新选择";

// A whole-text, locale-independent floating-point parse; a leading "+" is
// accepted.
std::optional<double> parseNumber(std::string_view text) {
  // std::from_chars takes no leading plus, so it is removed here. "+-5" has to be refused by hand,
  // because the remaining "-5" would parse.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') {
      return std::nullopt;
    }
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The parse must reach the last character: "3" is a number, "3 stars" is not. A value out of the
  // range of double is refused too, but "nan" parses, so callers compare in a form that NaN fails.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A column without a value reads as empty text. The view borrows the row's string, so whatever
// outlives the row callback has to be copied.
std::string_view valueOf(const Row& row, std::string_view column) {
  const std::string* value = row.find(column);
  return value ? std::string_view(*value) : std::string_view();
}

// lstat does not follow links, so a link whose target is gone still counts as existing.
bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Control and format characters (the text module's rule), backslash, colon,
// asterisk and question mark. Ill-formed UTF-8 counts as forbidden too.
bool containsForbidden(std::string_view text) {
  return text.find_first_of("\\:*?") != std::string_view::npos || !Text::isValidUtf8(text) ||
         Text::hasControlOrFormatCharacter(text);
}

// Joins a folder path and a relative path with one slash, dropping trailing
// slashes.
std::string joinPath(std::string base, std::string_view relative) {
  // The size test keeps a lone "/" from being emptied. "/Photos/" with "2020/" gives
  // "/Photos/2020", and "/" with "a" gives "/a" rather than "//a".
  while (base.size() > 1 && base.back() == '/') {
    base.pop_back();
  }
  if (!relative.empty()) {
    if (base != "/") {
      base += '/';
    }
    base.append(relative);
  }
  while (base.size() > 1 && base.back() == '/') {
    base.pop_back();
  }
  return base;
}

// Expects backslashes already turned into slashes. "C:/" is the shortest match; "C:" alone and
// network paths starting with "//" do not match.
bool isWindowsRoot(std::string_view slashed) {
  return slashed.size() >= 3 &&
         ((slashed[0] >= 'a' && slashed[0] <= 'z') || (slashed[0] >= 'A' && slashed[0] <= 'Z')) &&
         slashed[1] == ':' && slashed[2] == '/';
}

std::string slashed(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string result;
  for (const auto& part : parts) {
    if (!result.empty()) {
      result += separator;
    }
    result += part;
  }
  return result;
}

// Sole owner of a descriptor, closed on destruction; a negative value stands for a failed open and
// is left alone.
class FileDescriptor {
public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  // Swapping hands the old descriptor to the other object, whose destructor closes it. In
  // safeDirectory this closes the parent folder as next goes out of scope at the end of each step.
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }

  int get() const { return descriptor_; }

private:
  int descriptor_;
};

// The keywords (or collections) the photos of one read take from the catalog, capped as the
// XMP reader caps keywords: names of at most XMP::keywordLimit characters, canonically equivalent
// spellings once (the first met), at most XMP::keywordCountLimit per photo; a photo with more
// takes none of them. What is left out is counted for the warning.
class PhotoNames {
public:
  // The name fits when cutting it to the limit removes nothing, so a name of exactly keywordLimit
  // characters is accepted.
  static bool acceptable(const std::string& name) {
    return Text::prefix(name, XMP::keywordLimit).size() == name.size();
  }

  // One name of the photo at `photo`; nothing stands for a name that is not acceptable.
  void add(std::size_t photo, const std::optional<std::string>& name) {
    // Once a photo has gone over the count limit, each further name only raises the counter and
    // nothing more is stored for it.
    Names& names = photos_[photo];
    if (!name || names.tooMany) {
      ++leftOut_;
      return;
    }
    // try_emplace leaves an existing entry alone, so a second spelling with the same composed form
    // is dropped without being counted as left out.
    names.byForm.try_emplace(Text::nfc(*name), *name);
    // The name that crosses the limit is already in the map, so the counter grows by
    // keywordCountLimit + 1 here. The flag then stops the emptied map from filling again.
    if (names.byForm.size() > XMP::keywordCountLimit) {
      leftOut_ += names.byForm.size();
      names.byForm.clear();
      names.tooMany = true;
    }
  }

  // Gives every photo its names in ascending text order; returns how many were left out.
  std::size_t assign(std::vector<Photo>& photos, std::vector<SharedText> Photo::*list) {
    // The keys are positions in photos, so the vector must still have the order it had when the
    // names were added. Photos that were given no name are not touched. The names are moved out,
    // which makes this a one-time call.
    for (auto& [photo, names] : photos_) {
      auto& target = photos[photo].*list;
      target.clear();
      // Code-point order of the composed forms: the order of plain text comparison.
      for (auto& entry : names.byForm) {
        target.push_back(std::move(entry.second));
      }
    }
    return leftOut_;
  }

private:
  struct Names {
    std::map<std::string, std::string> byForm; // composed form to the first spelling met
    bool tooMany = false;
  };
  std::unordered_map<std::size_t, Names> photos_;
  std::size_t leftOut_ = 0;
};

} // namespace

// Accepts absolute paths with a single leading slash. An embedded NUL is refused because the
// system calls take C strings and would act on a shorter path than the one checked.
bool Lightroom::local(const fs::path& path) {
  const std::string& text = path.native();
  return !text.empty() && text.front() == '/' && text.rfind("//", 0) != 0 &&
         text.find('\0') == std::string::npos;
}

// Judges the text alone, without looking at the disk. An empty path passes as relative, which a
// folder row with no pathFromRoot relies on, and fails as absolute.
bool Lightroom::valid(std::string_view path, bool absolute) {
  if (path.size() > pathLimit) {
    return false;
  }
  const bool startsWithSlash = !path.empty() && path.front() == '/';
  if (absolute != startsWithSlash) {
    return false;
  }
  // The colon is among the forbidden characters, so a Windows root has to lose its drive letter
  // before it is checked here.
  if (path.find("//") != std::string_view::npos || containsForbidden(path)) {
    return false;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, slash - start);
    // Whole components are compared: "a/../b" is refused, while "a..b" passes. Without this a
    // catalog path could climb out of its root.
    if (component == "." || component == "..") {
      return false;
    }
    start = slash + 1;
  }
  return true;
}

// Tells whether the folder can be reached through real directories only. A component that cannot
// be examined ends the walk with true, so photos in a deleted or unmounted folder are not refused
// for that reason.
bool Lightroom::safeDirectory(const std::string& folder) {
  // Each step opens the next component relative to the folder checked before
  // it, without following links, so the walk examines the very directories it
  // passes through.
  FileDescriptor current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) {
    return false;
  }
  std::string prefix;
  std::size_t start = 0;
  while (start < folder.size()) {
    const std::size_t slash = std::min(folder.find('/', start), folder.size());
    const std::string component = folder.substr(start, slash - start);
    start = slash + 1;
    if (component.empty()) {
      continue;
    }
    prefix += "/" + component;
    // These two may be links set up by the system itself, so they alone are followed and skip the
    // link check. The comparison uses the whole prefix: "/data/tmp" gets no exception.
    const bool systemLink = prefix == "/var" || prefix == "/tmp";
    if (!systemLink) {
      struct stat status {};
      if (::fstatat(current.get(), component.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return true;
      }
      if (!S_ISDIR(status.st_mode)) {
        return false;
      }
    }
    // O_NOFOLLOW repeats the link check at the moment of opening, so a directory replaced by a
    // link after fstatat makes the open fail instead of leading elsewhere.
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (systemLink ? 0 : O_NOFOLLOW);
    FileDescriptor next(::openat(current.get(), component.c_str(), flags));
    // An ordinary component was seen as a directory just above, so failing to open it now is a
    // refusal. Only an absent system link counts as a missing folder.
    if (next.get() < 0) {
      return systemLink && errno == ENOENT;
    }
    current = std::move(next);
  }
  return true;
}

// Throws OstrelError with a message fit for the user, or returns a batch from a catalog whose
// stamp was the same before and after reading.
ImportBatch Lightroom::read(const fs::path& catalog, const Roots& roots,
                            const CancelToken& cancel) {
  std::string extension = catalog.extension().string();
  if (!extension.empty()) {
    extension.erase(0, 1);
  }
  // The extension is compared without regard to ASCII case, so "Photos.LRCAT" is accepted. The
  // stamp is taken only for an acceptable path and serves as the baseline for every later check.
  const bool acceptable = local(catalog) && Text::asciiLowercased(extension) == "lrcat";
  const std::optional<Stamp> stamp = acceptable ? Stamp::of(catalog) : std::nullopt;
  if (!stamp) {
    throw OstrelError(chooseCatalog);
  }

  const std::string& catalogPath = catalog.native();
  // Runs before the database is opened, after a failure and after success. Each run looks for the
  // companion files first, so an open catalog is reported as open rather than as changed.
  const auto checkClosed = [&] {
    for (const auto suffix : openSuffixes) {
      if (exists(catalogPath + std::string(suffix))) {
        throw OstrelError(stillOpen);
      }
    }
    const std::optional<Stamp> now = Stamp::of(catalog);
    if (!now || *now != *stamp) {
      throw OstrelError(changed);
    }
  };
  checkClosed();

  // Folders chosen for the roots are checked before any catalog data is read, so a bad choice gets
  // its own message instead of the general one from the catch block.
  for (const auto& [root, folder] : roots) {
    if (!local(folder) || !valid(folder.native(), true)) {
      throw OstrelError(chooseFolder);
    }
  }

  ImportBatch batch;
  try {
    Database database(catalog, true);
    const std::string source = std::string(Photo::lightroomPrefix) + catalog.filename().string();
    batch = load(database, source, roots, cancel);
  } catch (...) {
    // The order decides which error is seen. A cancellation must come out as itself, then a
    // catalog opened or altered during the read is named as the cause, and whatever remains
    // becomes the general message, including errors thrown inside load.
    cancel.check();
    checkClosed();
    throw OstrelError(unreadable);
  }
  // A read can succeed on a file that was changing meanwhile, so the batch is given out only after
  // this last check.
  checkClosed();
  return batch;
}

// Returns the column names in lowercase, so callers must ask in lowercase. The set is empty when
// the table is missing, or is a virtual one, whose rootpage is 0; views fail the type test.
std::set<std::string> Lightroom::columns(Database& database, const std::string& table) {
  bool present = false;
  database.rows("SELECT 1 FROM main.sqlite_schema WHERE type='table' AND "
                "name=? COLLATE NOCASE "
                "AND rootpage>0",
                {table}, [&](const Row&) { present = true; });
  std::set<std::string> names;
  if (!present) {
    return names;
  }
  // The table name is one of this reader's constants, never text from the
  // catalog.
  database.rows("PRAGMA main.table_xinfo('" + table + "')", {}, [&](const Row& row) {
    // A nonzero hidden value marks hidden and generated columns, which are treated as absent.
    const std::string* name = row.find("name");
    if (valueOf(row, "hidden") == "0" && name) {
      names.insert(Text::asciiLowercased(*name));
    }
  });
  return names;
}

// One master image as its catalog row gives it, and then its new record.
struct Lightroom::Candidate {
  std::string image;
  fs::path url;
  // The marks stay as raw text until keepInOrder parses them; empty means that the catalog has no
  // such column or no value.
  std::string rating;
  std::string pick;
  std::string color;
  Photo photo;
  // The original is there but could not be read as a regular file.
  bool onDisk = false;
};

// What reading the image rows found besides the candidates.
struct Lightroom::Reading {
  std::vector<Candidate> candidates;
  // Rows without a usable path, or whose photo repeats or cannot be read.
  std::size_t invalid = 0;
  // The labels of the marks this catalog cannot give.
  std::vector<std::string> unavailable;
};

// The stages depend on each other: indices holds positions in batch.photos, so nothing may reorder
// or remove photos between keepInOrder and memberships.
ImportBatch Lightroom::load(Database& database, const std::string& source, const Roots& roots,
                            const CancelToken& cancel) {
  ImportBatch batch;
  Reading reading = readImages(database, roots, batch, cancel);
  makeRecords(reading.candidates, source, cancel);
  const Indices indices = keepInOrder(reading, batch);
  if (const std::size_t leftOut =
          memberships(database, indices, batch.photos, reading.unavailable, cancel)) {
    batch.warnings.push_back("已略过 " + std::to_string(leftOut) + " 个过长或过多的关键词和集合");
  }
  // Tested only after memberships, which adds its own labels to those imageQuery has already put
  // in the list.
  if (!reading.unavailable.empty()) {
    batch.warnings.push_back("目录缺少" + join(reading.unavailable, "、"));
  }
  return batch;
}

// Builds the SELECT from the columns this catalog has. A missing mark only adds its label to
// unavailable, while a missing id, link or path column makes the import impossible and throws.
std::string Lightroom::imageQuery(Database& database, std::vector<std::string>& unavailable) {
  const auto images = columns(database, "Adobe_images");
  const auto files = columns(database, "AgLibraryFile");
  const auto folders = columns(database, "AgLibraryFolder");
  const auto rootFolders = columns(database, "AgLibraryRootFolder");
  // A file name can come from idx_filename or from baseName with extension; one of the two sources
  // is enough, and photoURL uses whichever has a value.
  const bool hasFilename = files.contains("idx_filename");
  const bool hasBaseName = files.contains("basename") && files.contains("extension");
  const bool complete = images.contains("id_local") && images.contains("rootfile") &&
                        files.contains("id_local") && files.contains("folder") &&
                        (hasFilename || hasBaseName) && folders.contains("id_local") &&
                        folders.contains("rootfolder") && folders.contains("pathfromroot") &&
                        rootFolders.contains("id_local") && rootFolders.contains("absolutepath");
  if (!complete) {
    throw OstrelError(unreadable);
  }

  std::vector<std::string> select{"i.id_local AS image", "f.folder AS folder"};
  if (hasFilename) {
    select.emplace_back("f.idx_filename AS filename");
  }
  if (hasBaseName) {
    select.emplace_back("f.baseName AS base");
    select.emplace_back("f.extension AS ext");
  }
  for (const auto& mark : markColumns) {
    if (images.contains(Text::asciiLowercased(mark.name))) {
      select.push_back("i." + std::string(mark.name) + " AS " + std::string(mark.name));
    } else {
      unavailable.emplace_back(mark.label);
    }
  }
  // The LEFT JOIN keeps images without a file row; they arrive with no folder and are counted as
  // invalid instead of vanishing. The ordering settles which of two rows for the same photo comes
  // first, and so which one keepInOrder keeps.
  return "SELECT " + join(select, ", ") +
         "\nFROM Adobe_images i LEFT JOIN AgLibraryFile f ON "
         "f.id_local=i.rootFile\nORDER BY i.id_local";
}

Lightroom::Reading Lightroom::readImages(Database& database, const Roots& roots,
                                        ImportBatch& batch, const CancelToken& cancel) {
  Reading reading;
  const std::string sql = imageQuery(database, reading.unavailable);
  const Folders folderMap = folderPaths(database, roots, batch, cancel);
  database.rows(sql, {}, [&](const Row& row) {
    cancel.check();
    const std::string_view master = valueOf(row, "masterImage");
    // Empty, "0" and "0.0" pass as master images. A value such as "1234", or text that is no
    // number, marks a row to skip; it adds to skipped at once and causes no warning.
    if (!master.empty()) {
      const auto number = parseNumber(master);
      if (!number || *number != 0) {
        ++batch.skipped;
        return;
      }
    }
    const std::string* image = row.find("image");
    const std::string* folder = row.find("folder");
    // A folder that folderPaths refused is simply absent from the map, so its images end up
    // invalid here.
    const auto mapped = folder ? folderMap.find(*folder) : folderMap.end();
    const auto url =
        image && mapped != folderMap.end() ? photoURL(mapped->second, row) : std::nullopt;
    if (!url) {
      ++reading.invalid;
      return;
    }
    reading.candidates.push_back({*image, *url, std::string(valueOf(row, "rating")),
                                  std::string(valueOf(row, "pick")),
                                  std::string(valueOf(row, "colorLabels")), Photo(), false});
  });
  return reading;
}

// Making a record reads the file system (canonical path, stamp), so the records are made in
// parallel; the next step keeps or refuses them in catalog order.
void Lightroom::makeRecords(std::vector<Candidate>& candidates, const std::string& source,
                            const CancelToken& cancel) {
  // Each call writes only the candidate at its own index, so no lock is needed as long as the
  // vector is not resized meanwhile.
  parallelMap(
      candidates.size(), cancel,
      [&](std::size_t i) {
        Candidate& candidate = candidates[i];
        candidate.photo = Photo(candidate.url, source);
        // No stamp although something exists at the path means an unreadable or irregular
        // original, which is refused later. When nothing exists there, the flag stays false and
        // the record is kept.
        candidate.onDisk = !candidate.photo.stamp && exists(candidate.url.native());
      },
      64);
}

Lightroom::Indices Lightroom::keepInOrder(Reading& reading, ImportBatch& batch) {
  Indices indices;
  std::unordered_set<std::string> paths;
  for (Candidate& candidate : reading.candidates) {
    Photo& photo = candidate.photo;
    // The insertion comes first, so a refused original also claims its path and later rows for
    // that path are refused too. Otherwise the first row in catalog order wins.
    if (!paths.insert(photo.path).second || candidate.onDisk) {
      ++reading.invalid;
      continue;
    }
    // The range is tested before the fraction is cut off: "3.7" gives 3, while "5.5" and "-1"
    // leave the photo's own default in place. The cast relies on this test.
    if (const auto rating = parseNumber(candidate.rating); rating && *rating >= 0 && *rating <= 5) {
      photo.rating = static_cast<int>(*rating);
    }
    if (const auto pick = parseNumber(candidate.pick); pick && (*pick == 1 || *pick == -1)) {
      photo.flag = static_cast<int>(*pick);
    }
    photo.color = std::move(candidate.color);

    // The size before push_back is the position the photo is about to take: with two photos kept,
    // the third is stored under 2.
    indices.emplace(std::move(candidate.image), batch.photos.size());
    batch.photos.push_back(std::move(photo));
  }
  // Adds to the rows readImages already skipped for their masterImage value, so skipped can exceed
  // the number in the warning.
  batch.skipped += reading.invalid;
  if (reading.invalid > 0) {
    batch.warnings.push_back("已跳过 " + std::to_string(reading.invalid) +
                             " 条无效、重复或未映射的照片路径");
  }
  return indices;
}

// Maps folder ids to local paths. Folders left out for any reason make their images invalid in
// readImages, so no row is reported separately here.
Lightroom::Folders Lightroom::folderPaths(Database& database, const Roots& roots,
                                          ImportBatch& batch, const CancelToken& cancel) {
  Folders result;
  std::set<std::string> usable;
  bool unmappedDrive = false;
  database.rows("SELECT f.id_local AS folder, f.pathFromRoot AS relative, "
                "r.absolutePath AS root\n"
                "FROM AgLibraryFolder f JOIN AgLibraryRootFolder r ON "
                "r.id_local=f.rootFolder",
                {}, [&](const Row& row) {
                  cancel.check();
                  const std::string* folder = row.find("folder");
                  const std::string* root = row.find("root");
                  if (!folder || !root) {
                    return;
                  }
                  std::string relative(valueOf(row, "relative"));

                  const std::string rootSlashed = slashed(*root);
                  const bool windows = isWindowsRoot(rootSlashed);
                  // "C:\Photos\" becomes "C:/Photos/" and is checked as "/Photos/". Any other root
                  // is checked as it stands, so a backslash in it leads to refusal.
                  const std::string_view checked =
                      windows ? std::string_view(rootSlashed).substr(2) : std::string_view(*root);
                  if (!valid(checked, true)) {
                    return;
                  }
                  // Recorded before the mapping is looked up, so a Windows root that still needs a
                  // folder is listed in batch.roots as well. The set gives each root once, in
                  // sorted order.
                  usable.insert(*root);

                  std::string base;
                  // A chosen folder takes precedence over the path in the catalog, for Windows
                  // roots and others alike. The key is the root's raw text, just as it is listed
                  // in batch.roots.
                  if (const auto mapping = roots.find(*root); mapping != roots.end()) {
                    base = mapping->second.native();
                    if (windows) {
                      // Without this, a relative path such as "2020\May" would fail the check
                      // below, which forbids backslashes.
                      relative = slashed(std::move(relative));
                    }
                  } else if (windows) {
                    unmappedDrive = true;
                    return;
                  } else {
                    base = *root;
                  }
                  if (!valid(relative, false)) {
                    return;
                  }
                  std::string path = joinPath(std::move(base), relative);
                  if (safeDirectory(path)) {
                    result.emplace(*folder, std::move(path));
                  }
                });
  batch.roots.assign(usable.begin(), usable.end());
  if (unmappedDrive) {
    batch.warnings.emplace_back("请为 Windows 盘符选择本地目录");
  }
  return result;
}

// Gives nothing when the row has no usable file name or Scan refuses the path; readImages counts
// either as an invalid row.
std::optional<fs::path> Lightroom::photoURL(const std::string& folder, const Row& row) {
  std::string name(valueOf(row, "filename"));
  if (name.empty()) {
    const std::string_view base = valueOf(row, "base");
    const std::string_view ext = valueOf(row, "ext");
    // Both parts are required: "IMG_1" and "CR2" make "IMG_1.CR2", while a base name without an
    // extension gives no name at all.
    if (!base.empty() && !ext.empty()) {
      name = std::string(base) + "." + std::string(ext);
    }
  }
  // valid allows slashes inside a relative path, so they are excluded separately. A name like
  // "sub/a.jpg" would lead into a folder that safeDirectory never examined.
  if (name.empty() || name.find('/') != std::string::npos || !valid(name, false)) {
    return std::nullopt;
  }
  fs::path url(joinPath(folder, name));
  if (!Scan::accepts(url)) {
    return std::nullopt;
  }
  return url;
}

// Fills the keywords and collections of the kept photos and returns how many names were left out
// over both. Missing columns disable only the membership concerned and add a label to unavailable.
std::size_t Lightroom::memberships(Database& database, const Indices& indices,
                                   std::vector<Photo>& photos,
                                   std::vector<std::string>& unavailable,
                                   const CancelToken& cancel) {
  std::size_t leftOut = 0;
  // Each membership is read as the pair of image and keyword (or collection) ids, each pair once
  // however often the catalog repeats it, and the names once per keyword: a catalog cannot make
  // the reader copy one long name once per repeated row.
  const auto attach = [&](const std::string& table, const std::string& pairs,
                          std::vector<SharedText> Photo::*list) {
    std::unordered_map<std::string, std::vector<std::optional<std::string>>> names;
    database.rows("SELECT id_local AS id, name FROM " + table, {}, [&](const Row& row) {
      cancel.check();
      const std::string* id = row.find("id");
      const std::string* name = row.find("name");
      if (id && name && !name->empty()) {
        // An overlong name keeps its place as an empty entry, so that it is counted once for each
        // photo that uses it; an empty name is ignored without being counted.
        names[*id].push_back(PhotoNames::acceptable(*name) ? std::optional(*name) : std::nullopt);
      }
    });
    // Created anew for each call, so keywords and collections are limited separately.
    PhotoNames taken;
    database.rows(pairs, {}, [&](const Row& row) {
      cancel.check();
      const std::string* image = row.find("image");
      const std::string* id = row.find("id");
      const auto photo = image ? indices.find(*image) : indices.end();
      const auto named = id ? names.find(*id) : names.end();
      // Pairs whose image was not kept, or whose name is empty or missing, are dropped silently
      // and do not count as left out.
      if (photo == indices.end() || named == names.end()) {
        return;
      }
      for (const auto& name : named->second) {
        taken.add(photo->second, name);
      }
    });
    // Assigned only after the last pair, since a photo's names may still be discarded as too many
    // until then.
    leftOut += taken.assign(photos, list);
  };

  const auto keywords = columns(database, "AgLibraryKeyword");
  const auto keywordImages = columns(database, "AgLibraryKeywordImage");
  if (keywords.contains("id_local") && keywords.contains("name") &&
      keywordImages.contains("image") && keywordImages.contains("tag")) {
    attach("AgLibraryKeyword",
           "SELECT DISTINCT m.image AS image, k.id_local AS id FROM AgLibraryKeywordImage m\n"
           "JOIN AgLibraryKeyword k ON k.id_local=m.tag",
           &Photo::keywords);
  } else {
    unavailable.emplace_back("关键词");
  }

  const auto collections = columns(database, "AgLibraryCollection");
  const auto collectionImages = columns(database, "AgLibraryCollectionImage");
  if (collections.contains("id_local") && collections.contains("name") &&
      collectionImages.contains("image") && collectionImages.contains("collection")) {
    std::string sql = "SELECT DISTINCT m.image AS image, c.id_local AS id FROM "
                      "AgLibraryCollectionImage m\n"
                      "JOIN AgLibraryCollection c ON c.id_local=m.collection";
    // Extending the ON clause of an inner join filters just as WHERE would. Without the column,
    // collections of every type are taken and the warning says that the type is missing.
    if (collections.contains("creationid")) {
      sql += " AND c.creationId='com.adobe.ag.library.collection'";
    } else {
      unavailable.emplace_back("集合类型");
    }
    // NULL, empty text and zero, as number or text, all count as not system-only. A catalog
    // without this column is read unfiltered and gets no warning for it.
    if (collections.contains("systemonly")) {
      sql += " AND COALESCE(c.systemOnly, 0) IN ('', 0, '0')";
    }
    attach("AgLibraryCollection", sql, &Photo::collections);
  } else {
    unavailable.emplace_back("集合");
  }
  return leftOut;
}

} // namespace ostrel
