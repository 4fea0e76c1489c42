#include "pelorin/upload/UploadQueueFile.hpp"

#include "ostrel/base/Error.hpp"
#include "ostrel/base/Files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <type_traits>

namespace pelorin::UploadQueueFile {

namespace {

constexpr std::string_view invalidBatch = "上传任务无效";
constexpr std::string_view changedRecord = "上传记录已变化，请重新打开窗口";

// What the writer thread keeps from one save to the next while a batch lasts: the memory of the
// document's text, and the cloud ids of the batch it wrote last, checked and in written form.
// A running batch's ids only grow, one per finished photo, and every save writes all of them, so
// each save checks and encodes only the ids it adds.
struct Kept {
  ostrel::JsonWriter out;
  // Every id as `"<36 characters>",`: UUID text needs no escapes.
  std::string ids;
  std::size_t idCount = 0;
};

constexpr std::size_t uuidLength = 36;
constexpr std::size_t keptIdWidth = uuidLength + 3;

// Brings the kept ids up to `ids`: keeps the longest leading run they share, then checks and
// adds the rest. False when an id is not UUID text, so the batch is not valid.
bool keepIds(Kept& kept, const std::vector<std::string>& ids) {
  std::size_t same = 0;
  const std::size_t shared = std::min(kept.idCount, ids.size());
  while (same < shared && ids[same].size() == uuidLength &&
         std::memcmp(kept.ids.data() + same * keptIdWidth + 1, ids[same].data(), uuidLength) == 0) {
    ++same;
  }
  kept.ids.resize(same * keptIdWidth);
  kept.idCount = same;
  for (std::size_t i = same; i < ids.size(); ++i) {
    if (!isUuidText(ids[i])) {
      return false;
    }
    kept.ids += '"';
    kept.ids += ids[i];
    kept.ids += "\",";
    ++kept.idCount;
  }
  return true;
}

// The kept ids as the pieces of one JSON array.
std::vector<std::string_view> idArray(const Kept& kept) {
  if (kept.idCount == 0) {
    return {"[]"};
  }
  return {"[", std::string_view(kept.ids).substr(0, kept.ids.size() - 1), "]"};
}

// The state as its field tables write it, but for the batch's cloud ids, which are `ids`.
void writeState(ostrel::JsonWriter& out, const UploadState& state,
                std::span<const std::string_view> ids) {
  const auto writeBatch = [&](const UploadBatch& batch) {
    out.beginObject();
    ostrel::fields::forEach<UploadBatch>([&](const auto& field) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(batch.*field.member)>,
                                   std::vector<std::string>>) {
        out.key(field.name);
        out.referenced(ids);
      } else {
        out.field(field.name, batch.*field.member);
      }
    });
    out.endObject();
  };
  out.beginObject();
  ostrel::fields::forEach<UploadState>([&](const auto& field) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(state.*field.member)>,
                                 std::optional<UploadBatch>>) {
      if (state.batch) {
        out.key(field.name);
        writeBatch(*state.batch);
      }
    } else {
      out.field(field.name, state.*field.member);
    }
  });
  out.endObject();
}

} // namespace

SerialExecutor& executor() {
  static SerialExecutor writer("upload queue");
  return writer;
}

ReadResult read(const std::filesystem::path& file, const std::string& owner) {
  ostrel::Files::removeStaleTemporaries(file.parent_path());
  ostrel::Files::FileBytes bytes;
  try {
    bytes = ostrel::Files::readBoundedBytes(file, sizeLimit);
  } catch (const ostrel::FileError& error) {
    if (error.reason() == ostrel::FileError::Reason::system && error.error() == ENOENT) {
      return Missing{};
    }
    throw;
  }
  UploadState state;
  try {
    state = UploadState::decode(bytes.view());
  } catch (const ostrel::JsonError&) {
    return Damaged{digest(bytes.view())};
  }
  if (state.owner != owner) {
    return Foreign{};
  }
  if (state.batch && !state.batch->valid()) {
    return Damaged{digest(bytes.view())};
  }
  return state;
}

std::shared_ptr<const UploadState> write(const std::filesystem::path& file,
                                         std::shared_ptr<const UploadState> base,
                                         std::optional<UploadBatch> batch,
                                         std::vector<NewLink> links) {
  thread_local std::optional<Kept> kept;
  if (!kept) {
    kept.emplace();
  }
  if (batch && (!keepIds(*kept, batch->ids) || !batch->validBesidesIds())) {
    throw ostrel::OstrelError(std::string(invalidBatch));
  }
  auto next = std::make_shared<UploadState>();
  next->owner = base->owner;
  next->batch = std::move(batch);
  next->links = base->links;
  for (auto& [photo, link] : links) {
    next->links.insert_or_assign(photo.text(), std::move(link));
  }
  // The photo records, the ids and the links are referenced, not copied: they are the bulk of a
  // large document and were encoded when they last changed.
  ostrel::JsonWriter& out = kept->out;
  out.clear();
  std::vector<std::string_view> pieces;
  try {
    writeState(out, *next, idArray(*kept));
    pieces = out.pieces();
  } catch (const ostrel::JsonError&) {
    throw ostrel::OstrelError(std::string(invalidBatch));
  }
  ostrel::Files::createPrivateFolders(file.parent_path());
  ostrel::Files::writeAtomically(file, pieces, 0600, ostrel::Files::Durability::flushed);
  out.clear();
  if (!next->batch) {
    kept.reset();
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
