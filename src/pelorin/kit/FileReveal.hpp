#pragma once

// Showing a file, or the inside of a folder, in the file manager, behind an interface so that
// tests can watch it. The standard one is DesktopFileReveal (D-Bus, never a shell command).

#include <QCoroTask>
#include <filesystem>
#include <memory>

namespace pelorin {

class FileReveal {
public:
  virtual ~FileReveal() = default;

  // Shows `item` (a file or a folder) selected in its folder. Nothing is reported: a desktop
  // that can do neither simply shows nothing. Callers need not await it.
  virtual QCoro::Task<> reveal(std::filesystem::path item) = 0;

  // Opens `folder` itself, showing what it holds. Nothing is reported either.
  virtual QCoro::Task<> open(std::filesystem::path folder) = 0;

  // The desktop file manager on the session bus.
  static std::shared_ptr<FileReveal> standard();
};

} // namespace pelorin
