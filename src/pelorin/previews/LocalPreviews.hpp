#pragma once

// The offline previews: JPEG renders of photos with their current recipe, 2048 pixels on the
// long side, kept so that photos on disconnected volumes can still be looked at. The file system
// is the whole state: one folder per photo inside the store's root (the folder "Offline" of the
// application-support base), named by the photo's id in upper case, holding the preview named
// by the photo's preview file name (ImageKey.hpp). A develop edit, relink or changed original
// gives a new name, so an older file is never taken for the current state; it stays until the
// photo's next save, its removal or its leaving the catalog.
//
// An offline preview matters exactly when the original is gone and it cannot be made again, so
// a new one is written durably (flushed, renamed into place, the folder flushed) before the
// photo's older preview is deleted: a crash at any moment leaves the old preview or the new one,
// never a torn file and never none.
//
// The store works on its own serial executor, one operation at a time: a read from the offline
// sheet waits while a batch job renders a preview. Callers await it from the GUI thread.

#include "ostrel/render/ExportOptions.hpp"
#include "pelorin/kit/SerialExecutor.hpp"
#include "pelorin/previews/OfflinePreviewStore.hpp"

#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pelorin {

class LocalPreviews final : public OfflinePreviewStore {
public:
  // Turns a photo into the preview's JPEG bytes; throws the render's errors and Cancelled.
  using Encoder = std::function<std::string(const ostrel::Photo&, const ostrel::ExportOptions&,
                                            const ostrel::CancelToken&)>;

  // A store in `root`, which need not exist yet. Without an encoder the render pipeline's own
  // (ExportOptions::encode) makes the previews; tests hand one that cancels mid-render.
  explicit LocalPreviews(std::filesystem::path root, Encoder encoder = {});

  // The application's one store, made at first use; nothing is created on disk then.
  static std::shared_ptr<LocalPreviews> shared();

  // How a preview is encoded: JPEG at quality 0.85, 2048 pixels on the long side, sRGB, no
  // prefix, watermark or camera fields.
  static ostrel::ExportOptions previewOptions();

  const std::filesystem::path& root() const { return root_; }

  // Where the photo's current preview lies, whether or not it exists. Touches no file.
  std::filesystem::path url(const ostrel::Photo& photo) const;

  QCoro::Task<> save(ostrel::Photo photo, ostrel::CancelToken cancel) override;
  // Deletes the photo's folder with everything in it; links inside it, or a link in its place,
  // are removed themselves and never followed.
  QCoro::Task<> remove(ostrel::Photo photo) override;
  // The photo's current preview decoded, or a null image when there is none, it does not
  // decode, it is no JPEG of at most 2048 pixels, or the photo's folder is a link (which is not
  // followed). Never throws.
  QCoro::Task<QImage> image(ostrel::Photo photo);

  // Puts `jpeg` at `file` durably, then deletes the other previews of its folder (entries whose
  // extension is exactly "jpg"); entries of other names stay. Throws ostrel::FileError, also
  // when the folder is a link. Runs on the calling thread.
  static void place(const std::filesystem::path& file, std::string_view jpeg);

  // The decoded preview at `file`, or a null image (as for `image`). Runs on the calling thread.
  static QImage read(const std::filesystem::path& file);

private:
  void saveNow(const ostrel::Photo& photo, const ostrel::CancelToken& cancel) const;

  std::filesystem::path root_;
  Encoder encoder_;
  SerialExecutor io_;
};

} // namespace pelorin
