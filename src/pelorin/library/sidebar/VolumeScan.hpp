#pragma once

// The sidebar's knowledge of the mounted volumes: which volume roots (/Volumes/NAME, /mnt/NAME,
// /media/USER/NAME, /run/media/USER/NAME) are mounted, and whether each lies on a local disk or
// a network share. The map is read from the kernel's mount table off the GUI thread whenever the
// sidebar comes on screen and after every mount or unmount; each mount or unmount raises the
// revision, and only the scan of the latest revision may replace the map, so a slow scan
// started before a later change never overwrites the newer result. Until the first scan has
// finished, and when the mount table cannot be read, the map is unknown (nothing).

#include "ostrel/base/MountTable.hpp"

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace pelorin {

class VolumeMonitor;

// Mounted volume roots and whether each is local.
using VolumeMap = std::map<std::string, bool>;

// Reads the mount table, or gives nothing when it cannot be read. Called off the GUI thread.
using MountTableReader = std::function<std::optional<ostrel::MountTable>()>;

// The volume roots among the mounts: a mount whose point is its own storage root. A later mount
// over the same point wins; only network file systems count as not local.
VolumeMap volumeMap(const ostrel::MountTable& mounts);

// The process's own mount table (/proc/self/mountinfo); nothing when it cannot be opened.
std::optional<ostrel::MountTable> readOwnMountTable();

class VolumeScan : public QObject {
  Q_OBJECT

public:
  // `monitor` (optional) reports mounts and unmounts; `reader` reads the table (the process's
  // own when empty).
  explicit VolumeScan(VolumeMonitor* monitor, MountTableReader reader = {},
                      QObject* parent = nullptr);

  // The latest finished scan of the current revision, or nothing.
  const std::optional<VolumeMap>& volumes() const { return volumes_; }
  // Raised by one at every mount or unmount.
  int mountRevision() const { return mountRevision_; }
  bool active() const { return active_; }

  // The sidebar came on screen: scans now and after every later mount or unmount.
  void start();
  // The sidebar left the screen: forgets the map and drops the scans still running.
  void stop();
  // A volume was mounted or unmounted: raises the revision and, while active, scans again.
  void remount();

Q_SIGNALS:
  // `volumes` changed.
  void changed();

private:
  void scan();
  void setVolumes(std::optional<VolumeMap> volumes);

  MountTableReader reader_;
  std::optional<VolumeMap> volumes_;
  int mountRevision_ = 0;
  // Tells the scans apart: a result is taken only while its generation is the latest.
  unsigned generation_ = 0;
  bool active_ = false;
};

} // namespace pelorin
