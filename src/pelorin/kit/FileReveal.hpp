#pragma once

// Showing a file in the file manager, behind an interface so that tests can watch it. The
// standard one asks the desktop's file manager over D-Bus to show the item selected in its folder
// (org.freedesktop.FileManager1.ShowItems); when no file manager answers it opens the folder that
// holds the item with the desktop's default handler. It never runs a shell command.

#include <QCoroTask>
#include <QDBusConnection>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

class FileReveal {
public:
  virtual ~FileReveal() = default;

  // Shows `item` (a file or a folder) selected in its folder. Nothing is reported: a desktop
  // that can do neither simply shows nothing. Callers need not await it.
  virtual QCoro::Task<> reveal(std::filesystem::path item) = 0;

  // The desktop file manager on the session bus.
  static std::shared_ptr<FileReveal> standard();
};

class DesktopFileReveal final : public FileReveal {
public:
  using Opener = std::function<bool(const QUrl&)>;

  // Asks on the session bus (connected at the first reveal) and opens folders with the
  // desktop's handler.
  DesktopFileReveal() = default;
  // `bus` is where the file manager is asked; `open` opens a folder when it does not answer.
  DesktopFileReveal(QDBusConnection bus, Opener open);

  QCoro::Task<> reveal(std::filesystem::path item) override;

private:
  std::optional<QDBusConnection> bus_;
  Opener open_;
};

} // namespace pelorin
