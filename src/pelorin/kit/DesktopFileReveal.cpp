#include "pelorin/kit/DesktopFileReveal.hpp"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>

namespace pelorin {

namespace {

const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");
// A file manager that has to start first may take a while; after this the folder is opened.
constexpr int answerTimeoutMs = 5000;

QUrl fileUrl(const std::filesystem::path& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

} // namespace

std::shared_ptr<FileReveal> FileReveal::standard() {
  return std::make_shared<DesktopFileReveal>();
}

DesktopFileReveal::DesktopFileReveal(QDBusConnection bus, Opener open)
    : bus_(std::move(bus)), open_(std::move(open)) {}

QCoro::Task<> DesktopFileReveal::reveal(std::filesystem::path item) {
  const std::filesystem::path normal = item.lexically_normal();
  const std::filesystem::path shown = normal.has_filename() ? normal : normal.parent_path();
  // Copies, so nothing of this object is touched after the wait.
  const Opener open =
      open_ ? open_ : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  const QDBusConnection bus = bus_ ? *bus_ : QDBusConnection::sessionBus();
  const QUrl folder = fileUrl(shown.parent_path());
  if (!bus.isConnected()) {
    open(folder);
    co_return;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(service, objectPath, service, QStringLiteral("ShowItems"));
  call << QStringList{fileUrl(shown).toString(QUrl::FullyEncoded)} << QString();
  QDBusPendingCallWatcher watcher(bus.asyncCall(call, answerTimeoutMs));
  if (!watcher.isFinished()) {
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  }
  if (watcher.isError()) {
    open(folder);
  }
}

} // namespace pelorin
