#include "pelorin/library/sidebar/VolumeScan.hpp"

#include "ostrel/browse/Storage.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/kit/VolumeMonitor.hpp"

#include <unistd.h>

namespace pelorin {

namespace {

constexpr const char* ownMountTable = "/proc/self/mountinfo";

// Whether a mount point is the root folder of a volume (its own storage root).
bool isVolumeRoot(const std::string& point) {
  return point != "/" && ostrel::StorageNode::root(point + "/") == point;
}

} // namespace

VolumeMap volumeMap(const ostrel::MountTable& mounts) {
  VolumeMap volumes;
  for (const ostrel::Mount& mount : mounts.mounts()) {
    if (isVolumeRoot(mount.point)) {
      volumes[mount.point] = !ostrel::MountTable::isNetworkType(mount.type);
    }
  }
  return volumes;
}

std::optional<ostrel::MountTable> readOwnMountTable() {
  if (::access(ownMountTable, R_OK) != 0) {
    return std::nullopt;
  }
  return ostrel::MountTable::read(ownMountTable);
}

VolumeScan::VolumeScan(VolumeMonitor* monitor, MountTableReader reader, QObject* parent)
    : QObject(parent), reader_(reader ? std::move(reader) : MountTableReader(readOwnMountTable)) {
  if (monitor != nullptr) {
    connect(monitor, &VolumeMonitor::changed, this, &VolumeScan::remount);
  }
}

void VolumeScan::start() {
  active_ = true;
  scan();
}

void VolumeScan::stop() {
  active_ = false;
  ++generation_;
  setVolumes(std::nullopt);
}

void VolumeScan::remount() {
  ++mountRevision_;
  if (active_) {
    scan();
  }
}

void VolumeScan::scan() {
  const unsigned generation = ++generation_;
  auto read = [reader = reader_]() -> std::optional<VolumeMap> {
    try {
      const std::optional<ostrel::MountTable> mounts = reader();
      if (!mounts) {
        return std::nullopt;
      }
      return volumeMap(*mounts);
    } catch (...) {
      // A table that cannot be read is an unknown map, like a missing one.
      return std::nullopt;
    }
  };
  // The map is stored on the GUI thread, and not at all once this object is gone.
  Async::run([read = std::move(read), receiver = Receiver(this), this, generation]() {
    receiver.post([this, generation, volumes = read()]() mutable {
      if (generation != generation_) {
        return;
      }
      setVolumes(std::move(volumes));
    });
  });
}

void VolumeScan::setVolumes(std::optional<VolumeMap> volumes) {
  if (volumes == volumes_) {
    return;
  }
  volumes_ = std::move(volumes);
  Q_EMIT changed();
}

} // namespace pelorin
