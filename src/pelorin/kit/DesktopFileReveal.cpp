/*
 * Sends a one-item request to the file manager over D-Bus and opens a folder when that fails. Both
 * public methods clean the path, turn it into URLs and hand over to ask(), the only coroutine
 * here. They differ in the D-Bus method and the fallback: the parent folder for an item, the
 * folder itself otherwise.
 */
#include "pelorin/kit/DesktopFileReveal.hpp"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>

namespace pelorin {

namespace {

// Used as both the bus name and the interface name of the call.
const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");
// A file manager that has to start first may take a while; after this the folder is opened.
constexpr int answerTimeoutMs = 5000;

QUrl fileUrl(const std::filesystem::path& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

// The path without "." and ".." components or a trailing separator.
std::filesystem::path plain(const std::filesystem::path& path) {
  const std::filesystem::path normal = path.lexically_normal();
  // After a trailing separator the file name is empty, so "/a/b/" gives "/a/b"; the root stays
  // "/".
  return normal.has_filename() ? normal : normal.parent_path();
}

} // namespace

std::shared_ptr<FileReveal> FileReveal::standard() {
  return std::make_shared<DesktopFileReveal>();
}

DesktopFileReveal::DesktopFileReveal(QDBusConnection bus, Opener open)
    : bus_(std::move(bus)), open_(std::move(open)) {}

QCoro::Task<> DesktopFileReveal::reveal(std::filesystem::path item) {
  const std::filesystem::path shown = plain(item);
  return ask(QStringLiteral("ShowItems"), fileUrl(shown), fileUrl(shown.parent_path()));
}

QCoro::Task<> DesktopFileReveal::open(std::filesystem::path folder) {
  const QUrl url = fileUrl(plain(folder));
  return ask(QStringLiteral("ShowFolders"), url, url);
}

// The arguments are taken by value because the callers' temporaries are gone once the coroutine
// first suspends.
QCoro::Task<> DesktopFileReveal::ask(QString method, QUrl item, QUrl fallback) {
  // Copies, so nothing of this object is touched after the wait.
  const Opener open =
      open_ ? open_ : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  const QDBusConnection bus = bus_ ? *bus_ : QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    open(fallback);
    co_return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, service, method);
  call << QStringList{item.toString(QUrl::FullyEncoded)} << QString();
  // The watcher lives in the coroutine's frame, so it survives the wait.
  QDBusPendingCallWatcher watcher(bus.asyncCall(call, answerTimeoutMs));
  if (!watcher.isFinished()) {
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  }
  // A missing service, a refused call and a timeout all end up here as errors.
  if (watcher.isError()) {
    open(fallback);
  }
}

} // namespace pelorin
