#include "pelorin/upload/UploadQueueFile.hpp"

#include "ostrel/base/Error.hpp"
#include "ostrel/base/Files.hpp"

#include <cerrno>

namespace pelorin::UploadQueueFile {

namespace {

constexpr std::string_view invalidBatch = "上传任务无效";
constexpr std::string_view changedRecord = "上传记录已变化，请重新打开窗口";

} // namespace

SerialExecutor& executor() {
  static SerialExecutor writer("upload queue");
  return writer;
}

ReadResult read(const std::filesystem::path& file, const std::string& owner) {
  ostrel::Files::removeStaleTemporaries(file.parent_path());
  std::string bytes;
  try {
    bytes = ostrel::Files::readBounded(file, sizeLimit);
  } catch (const ostrel::FileError& error) {
    if (error.reason() == ostrel::FileError::Reason::system && error.error() == ENOENT) {
      return Missing{};
    }
    throw;
  }
  UploadState state;
  try {
    state = UploadState::decode(bytes);
  } catch (const ostrel::JsonError&) {
    return Damaged{digest(bytes)};
  }
  if (state.owner != owner) {
    return Foreign{};
  }
  if (state.batch && !state.batch->valid()) {
    return Damaged{digest(bytes)};
  }
  return state;
}

std::shared_ptr<const UploadState> write(const std::filesystem::path& file,
                                         std::shared_ptr<const UploadState> base,
                                         std::optional<UploadBatch> batch,
                                         std::vector<NewLink> links) {
  if (batch && !batch->valid()) {
    throw ostrel::OstrelError(std::string(invalidBatch));
  }
  auto next = std::make_shared<UploadState>();
  next->owner = base->owner;
  next->batch = std::move(batch);
  next->links = base->links;
  for (auto& [photo, link] : links) {
    next->links.insert_or_assign(photo.text(), std::move(link));
  }
  // The writer thread keeps its own bytes' memory from one save to the next while a batch lasts.
  // The photo records and the links are referenced, not copied: they are the bulk of a large
  // document and were encoded when they last changed.
  thread_local std::optional<ostrel::JsonWriter> out;
  if (!out) {
    out.emplace();
  }
  out->clear();
  std::vector<std::string_view> pieces;
  try {
    ostrel::write(*out, *next);
    pieces = out->pieces();
  } catch (const ostrel::JsonError&) {
    throw ostrel::OstrelError(std::string(invalidBatch));
  }
  ostrel::Files::createPrivateFolders(file.parent_path());
  ostrel::Files::writeAtomically(file, pieces, 0600, ostrel::Files::Durability::flushed);
  out->clear();
  if (!next->batch) {
    out.reset();
  }
  return next;
}

void archive(const std::filesystem::path& file, const std::string& expected,
             const ostrel::Uuid& name) {
  const std::string bytes = ostrel::Files::readBounded(file, sizeLimit);
  if (digest(bytes) != expected) {
    throw ostrel::OstrelError(std::string(changedRecord));
  }
  // Appended piece by piece: GCC 12 warns of an overlap it imagines in `"." + text`.
  std::filesystem::path aside = file;
  aside += ".";
  aside += name.text();
  aside += ".bak";
  ostrel::Files::renameExclusive(file, aside);
}

} // namespace pelorin::UploadQueueFile
