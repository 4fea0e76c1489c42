#pragma once

// The local batch jobs of the library: each works through the selected photos one by one as the
// workspace's local task (Workspace::performLocal) and never changes the catalog.
//   archive  "校验归档"      a verified copy of each original into `folder`
//   prepare  "生成离线预览"  an offline preview of each photo as it is now
//   clear    "清除离线预览"  deletes each photo's offline previews

#include <QString>
#include <filesystem>

namespace pelorin {

struct LocalJob {
  enum class Kind { archive, prepare, clear };

  Kind kind = Kind::prepare;
  std::filesystem::path folder; // the archive's destination; empty for the other jobs

  static LocalJob archive(std::filesystem::path folder) {
    return LocalJob{Kind::archive, std::move(folder)};
  }
  static LocalJob prepare() { return LocalJob{Kind::prepare, {}}; }
  static LocalJob clear() { return LocalJob{Kind::clear, {}}; }

  // The job's title, in its busy text and its messages.
  QString title() const {
    switch (kind) {
    case Kind::archive:
      return QStringLiteral("校验归档");
    case Kind::prepare:
      return QStringLiteral("生成离线预览");
    case Kind::clear:
      return QStringLiteral("清除离线预览");
    }
    return {};
  }

  bool operator==(const LocalJob&) const = default;
};

} // namespace pelorin
