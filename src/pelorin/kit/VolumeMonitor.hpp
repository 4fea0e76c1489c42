#pragma once

// Tells the application when volumes are mounted or unmounted (a card reader plugged in, a
// network share connected), so that thumbnails and the sidebar's volume list are asked for
// again. The kernel's mount table (/proc/self/mountinfo) reports every change of the mount
// namespace as an exceptional condition on the open file; a socket notifier on the GUI thread's
// event loop waits for it, the table is read again, and `changed` is emitted when it differs.
// The current table answers whether a path lies on a local disk (ostrel::MountTable::isLocal).

#include "ostrel/base/MountTable.hpp"

#include <QObject>
#include <QSocketNotifier>
#include <filesystem>
#include <string>
#include <string_view>

namespace pelorin {

class VolumeMonitor : public QObject {
  Q_OBJECT

public:
  // Watches the mount table of this process.
  explicit VolumeMonitor(QObject* parent = nullptr);
  // Watches the given mount table file (tests watch another process's /proc/<pid>/mountinfo).
  explicit VolumeMonitor(const std::filesystem::path& mountinfo, QObject* parent = nullptr);
  ~VolumeMonitor() override;
  VolumeMonitor(const VolumeMonitor&) = delete;
  VolumeMonitor& operator=(const VolumeMonitor&) = delete;

  // False when the table could not be opened: nothing is reported then.
  bool isWatching() const { return notifier_ != nullptr; }
  const ostrel::MountTable& mounts() const { return mounts_; }
  bool isLocal(std::string_view path) const { return mounts_.isLocal(path); }

Q_SIGNALS:
  // A volume was mounted, unmounted or mounted again differently.
  void changed();

private:
  // Reads the table from the start; true when its text differs from the last reading.
  bool reread();

  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  std::string text_;
  ostrel::MountTable mounts_;
};

} // namespace pelorin
