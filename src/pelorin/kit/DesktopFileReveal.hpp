#pragma once

// The desktop's file manager, asked over D-Bus to show an item selected in its folder
// (org.freedesktop.FileManager1.ShowItems, which the common Linux file managers offer) or to open
// a folder (ShowFolders). When no file manager answers, the folder that holds the item, or the
// folder itself, is opened with the desktop's default handler. It never runs a shell command.

#include "pelorin/kit/FileReveal.hpp"

#include <QDBusConnection>
#include <QUrl>
#include <functional>
#include <optional>

namespace pelorin {

class DesktopFileReveal final : public FileReveal {
public:
  using Opener = std::function<bool(const QUrl&)>;

  // Asks on the session bus (connected at the first reveal) and opens folders with the
  // desktop's handler.
  DesktopFileReveal() = default;
  // `bus` is where the file manager is asked; `open` opens a folder when it does not answer.
  DesktopFileReveal(QDBusConnection bus, Opener open);

  QCoro::Task<> reveal(std::filesystem::path item) override;
  QCoro::Task<> open(std::filesystem::path folder) override;

private:
  // Calls `method` of the file manager with `item`; opens `fallback` when nobody answers.
  QCoro::Task<> ask(QString method, QUrl item, QUrl fallback);

  std::optional<QDBusConnection> bus_;
  Opener open_;
};

} // namespace pelorin
