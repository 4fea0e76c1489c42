// Catalog backup, verification and restore: the operations of Library that protect the catalog.
//
// A backup is a compacted copy made by "VACUUM INTO" inside a hidden temporary folder (0700)
// next to the target, flushed to disk, read back in full through a read-only immutable
// connection (integrity check, schema check, every record decoded and validated) and only then
// moved to the target with a rename that never replaces an existing file. The temporary folder
// is removed whether the backup succeeds or fails. A restore reads and verifies the whole backup,
// writes a backup of the current catalog first, and then replaces every record in one
// transaction, refusing if another connection changed the catalog meanwhile.

#include "ostrel/base/Error.hpp"
#include "ostrel/base/Files.hpp"
#include "ostrel/base/Text.hpp"
#include "ostrel/catalog/Library.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace ostrel {

namespace {

bool endsWithSideSuffix(std::string_view fileName) {
  const std::string name = Text::asciiLowercased(fileName);
  for (const std::string_view suffix : {"-wal", "-shm", "-journal"}) {
    if (name.ends_with(suffix)) {
      return true;
    }
  }
  return false;
}

Stamp requireStamp(const std::filesystem::path& file) {
  const std::optional<Stamp> stamp = Stamp::of(file);
  if (!stamp || stamp->bytes <= 0) {
    throw OstrelError("无法读取图库备份");
  }
  return *stamp;
}

void checkIntegrity(Database& db) {
  std::string result;
  db.rows("PRAGMA integrity_check(1)", {},
          [&](const Row& row) { result = std::string(row.text("integrity_check")); });
  if (result != "ok") {
    throw OstrelError("图库备份完整性校验失败");
  }
}

// The restore source must be another file than the catalog itself.
void requireDistinctFile(const std::filesystem::path& catalog, const std::filesystem::path& file) {
  struct stat catalogStatus {};
  struct stat fileStatus {};
  const bool readable =
      ::stat(catalog.c_str(), &catalogStatus) == 0 && ::lstat(file.c_str(), &fileStatus) == 0;
  if (!readable ||
      (catalogStatus.st_dev == fileStatus.st_dev && catalogStatus.st_ino == fileStatus.st_ino)) {
    throw OstrelError("请选择独立的图库备份");
  }
}

// The copy holds every record of the catalog: owner read and write only.
void restrictToOwner(const std::filesystem::path& file) {
  if (::chmod(file.c_str(), 0600) != 0) {
    throw Files::failure(errno, "设置权限", file);
  }
}

// Runs a file-system step of a backup on its hidden temporary items; a failure names the backup
// the user chose instead.
template <typename Step> auto forTarget(const std::filesystem::path& target, Step step) {
  try {
    return step();
  } catch (const FileError& error) {
    throw Files::failure(error.error(), "保存", target);
  }
}

} // namespace

void Library::requireLocalFile(const std::filesystem::path& file) {
  const std::string text = file.string();
  const bool plain = !text.empty() && !text.ends_with('/') &&
                     text.find('\0') == std::string::npos && !endsWithSideSuffix(text);
  if (!plain) {
    throw OstrelError("请选择本地图库文件");
  }
}

std::int64_t Library::readBackup(const std::filesystem::path& file,
                                 const std::function<void(BackupRow&&)>& visit) {
  requireLocalFile(file);
  checkSidecars(file);
  const Stamp before = requireStamp(file);
  std::int64_t count = 0;
  {
    Database db(file, true);
    checkSchema(db);
    checkIntegrity(db);
    std::vector<BackupRow> rows;
    count = static_cast<std::int64_t>(readPhotos(db, nullptr, visit ? &rows : nullptr));
    for (BackupRow& row : rows) {
      visit(std::move(row));
    }
  }
  checkSidecars(file);
  const std::optional<Stamp> after = Stamp::of(file);
  if (!after || *after != before) {
    throw OstrelError("备份文件已更改，请重新选择");
  }
  return count;
}

std::int64_t Library::verifyBackup(const std::filesystem::path& file) {
  return readBackup(file, {});
}

std::int64_t Library::backup(const std::filesystem::path& target) {
  requireLocalFile(target);
  std::error_code error;
  if (std::filesystem::exists(target, error)) {
    throw OstrelError("文件已存在，请换一个名称");
  }
  checkSidecars(target);
  Files::removeStaleTemporaries(target.parent_path());
  const Files::TemporaryItem workspace(
      forTarget(target, [&] { return Files::makeTemporaryFolder(target.parent_path()); }));
  const std::filesystem::path copy = workspace.path() / "Library.sqlite";
  db_->execute("VACUUM INTO ?", {Database::uri(copy)});
  forTarget(target, [&] {
    restrictToOwner(copy);
    Files::syncFile(copy);
  });
  const std::int64_t count = verifyBackup(copy);
  checkSidecars(target);
  try {
    Files::renameExclusive(copy, target);
  } catch (const FileError& error) {
    throw OstrelError(error.targetExists() ? "文件已存在，请换一个名称"
                                           : "无法保存备份，请选择其他位置");
  }
  return count;
}

std::int64_t Library::restore(const std::filesystem::path& backupFile,
                              const std::filesystem::path& preserving) {
  requireLocalFile(backupFile);
  requireDistinctFile(url_, backupFile);
  std::vector<BackupRow> rows;
  const std::int64_t count =
      readBackup(backupFile, [&](BackupRow&& row) { rows.push_back(std::move(row)); });
  const std::string version = db_->dataVersion();
  backup(preserving);

  transaction([&] {
    if (db_->dataVersion() != version) {
      throw OstrelError("当前图库已更改，请重新恢复");
    }
    db_->execute("DELETE FROM photos");
    for (const BackupRow& row : rows) {
      insertStatement().run({row.id, row.path, row.json});
    }
  });
  return count;
}

} // namespace ostrel
