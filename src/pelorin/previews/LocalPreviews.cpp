#include "pelorin/previews/LocalPreviews.hpp"

#include "imaging/codecs/JpegDecoder.hpp"
#include "ostrel/base/Files.hpp"
#include "pelorin/previews/ImageKey.hpp"
#include "pelorin/previews/PixelImage.hpp"
#include "pelorin/kit/Locations.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <span>

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// The long side of every offline preview; a file decodes no larger than this.
constexpr int previewEdge = 2048;

std::string encodeWithRenderer(const ostrel::Photo& photo, const ostrel::ExportOptions& options,
                               const ostrel::CancelToken& cancel) {
  return options.encode(photo, cancel);
}

// A preview file is a 2048-pixel JPEG at quality 85: a few megabytes even of noise.
constexpr std::size_t maxPreviewBytes = std::size_t{16} << 20;

// The bytes of the preview `file`, read through its folder opened without following a link: a
// link put in place of a photo's folder leads nowhere, even one swapped in while this reads.
// Throws ostrel::FileError.
std::string previewBytes(const fs::path& file) {
  const fs::path folder = file.parent_path();
  const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) {
    throw ostrel::Files::failure(errno, "读取", folder);
  }
  const ostrel::FileDescriptor held(opened, folder);
  return ostrel::Files::readBounded(
      fs::path("/proc/self/fd") / std::to_string(held.get()) / file.filename(), maxPreviewBytes);
}

// The photo's folder must be a real folder: a link in its place could lead the deletion of
// stale previews into a folder of the user's.
void requireRealFolder(const fs::path& folder) {
  if (fs::symlink_status(folder).type() != fs::file_type::directory) {
    throw ostrel::FileError(ELOOP, "离线预览文件夹不是普通文件夹：" + folder.string(),
                            ostrel::FileError::Reason::symbolicLink);
  }
}

} // namespace

LocalPreviews::LocalPreviews(fs::path root, Encoder encoder)
    : root_(std::move(root)), encoder_(encoder ? std::move(encoder) : encodeWithRenderer),
      io_("pelorin-offline") {}

std::shared_ptr<LocalPreviews> LocalPreviews::shared() {
  static const std::shared_ptr<LocalPreviews> store = std::make_shared<LocalPreviews>(
      Locations::base(Locations::Directory::applicationSupport) / "Offline");
  return store;
}

ostrel::ExportOptions LocalPreviews::previewOptions() {
  ostrel::ExportOptions options;
  options.format = ostrel::ExportOptions::Format::jpeg;
  options.quality = 0.85;
  options.longEdge = previewEdge;
  options.displayP3 = false;
  options.cameraInfo = false;
  return options;
}

fs::path LocalPreviews::url(const ostrel::Photo& photo) const {
  // The folder's name is the id's text, so nothing in the record can lead outside the root.
  return root_ / photo.id.text() / previewFileName(photo);
}

QImage LocalPreviews::read(const fs::path& file) {
  try {
    // The store only ever writes JPEGs of at most previewEdge pixels: a file that is no JPEG,
    // or whose header claims a larger picture, is no preview of ours and is not decoded.
    const std::string bytes = previewBytes(file);
    const std::span<const std::byte> jpeg(reinterpret_cast<const std::byte*>(bytes.data()),
                                          bytes.size());
    const imaging::StoredHeader header = imaging::readJpegHeader(jpeg);
    if (std::max(header.width, header.height) > previewEdge) {
      return {};
    }
    return imageOf(imaging::decodeJpeg(jpeg, previewEdge));
  } catch (const std::exception&) {
    // Missing, damaged or refused by the decoder: no preview.
    return {};
  }
}

void LocalPreviews::place(const fs::path& file, std::string_view jpeg) {
  const fs::path folder = file.parent_path();
  requireRealFolder(folder);
  ostrel::Files::removeStaleTemporaries(folder);
  ostrel::Files::writeAtomically(file, jpeg, 0644, ostrel::Files::Durability::flushed);
  // Only now, with the new preview safely on the disk, do the older ones go.
  const std::string name = file.filename().string();
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const fs::path& item = entry.path();
    if (item.extension() == ".jpg" && item.filename() != name) {
      fs::remove(item);
    }
  }
}

void LocalPreviews::saveNow(const ostrel::Photo& photo, const ostrel::CancelToken& cancel) const {
  cancel.check();
  const fs::path file = url(photo);
  if (!read(file).isNull()) {
    return;
  }
  ostrel::Files::createFolders(file.parent_path());
  requireRealFolder(file.parent_path());
  const std::string jpeg = encoder_(photo, previewOptions(), cancel);
  cancel.check();
  place(file, jpeg);
}

QCoro::Task<> LocalPreviews::save(ostrel::Photo photo, ostrel::CancelToken cancel) {
  auto saving = io_.submit(
      [this, photo = std::move(photo), cancel = std::move(cancel)] { saveNow(photo, cancel); });
  co_await Async::take(std::move(saving));
}

QCoro::Task<> LocalPreviews::remove(ostrel::Photo photo) {
  // remove_all removes links themselves, a link in the folder's place included, and never
  // descends through one.
  auto removing = io_.submit([folder = root_ / photo.id.text()] { fs::remove_all(folder); });
  co_await Async::take(std::move(removing));
}

QCoro::Task<QImage> LocalPreviews::image(ostrel::Photo photo) {
  auto reading = io_.submit([file = url(photo)] { return read(file); });
  co_return co_await Async::take(std::move(reading));
}

} // namespace pelorin
