#pragma once

// The values through which long workspace jobs report: an alert to show, the progress of a
// batch, and the outcome of the last catalog backup, check or restore. A job sets the workspace's
// `busy` text while it works, may publish a BatchProgress, reports its result on the status line
// and its problems as a Notice, which stays until the window's alert clears it.

#include "ostrel/base/Uuid.hpp"

#include <QString>
#include <filesystem>
#include <optional>

namespace pelorin {

// An alert-style message; every notice has a new id, so the window shows a repeated message
// again.
struct Notice {
  ostrel::Uuid id;
  QString title;
  QString details;

  static Notice make(QString title, QString details = {}) {
    return Notice{ostrel::Uuid::random(), std::move(title), std::move(details)};
  }

  bool operator==(const Notice&) const = default;
};

// Finished items of a running batch and the items in it.
struct BatchProgress {
  int completed = 0;
  int total = 0;

  bool operator==(const BatchProgress&) const = default;
};

// The outcome of the last backup, check or restore, as the settings sheet's result row shows it.
struct CatalogResult {
  QString message;
  // What the row's "显示文件" link reveals: the new or checked backup, or the pre-restore copy;
  // absent on failure.
  std::optional<std::filesystem::path> file;
  bool failed = false;

  bool operator==(const CatalogResult&) const = default;
};

} // namespace pelorin
