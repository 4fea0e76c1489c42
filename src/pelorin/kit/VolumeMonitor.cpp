/*
 * Keeps a parsed copy of a mount table file up to date. Each wake-up of the notifier rereads the
 * open descriptor from the start, and only a text that differs is parsed again and announced.
 */
#include "pelorin/kit/VolumeMonitor.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pelorin {

VolumeMonitor::VolumeMonitor(QObject* parent)
    : VolumeMonitor(std::filesystem::path("/proc/self/mountinfo"), parent) {}

VolumeMonitor::VolumeMonitor(const std::filesystem::path& mountinfo, QObject* parent)
    : QObject(parent), fd_(::open(mountinfo.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) {
    return;
  }
  // Read before the notifier exists, so the first table becomes the text later readings are
  // compared with and no signal is emitted for it.
  reread();
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    if (reread()) {
      Q_EMIT changed();
    }
  });
}

VolumeMonitor::~VolumeMonitor() {
  // The notifier must go before its descriptor is closed; as a QObject child it would otherwise
  // outlive this body.
  delete notifier_;
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool VolumeMonitor::reread() {
  std::string text;
  std::array<char, 16384> buffer{};
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    return false;
  }
  for (;;) {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  if (text == text_) {
    return false;
  }
  text_ = std::move(text);
  mounts_ = ostrel::MountTable::parse(text_);
  return true;
}

} // namespace pelorin
