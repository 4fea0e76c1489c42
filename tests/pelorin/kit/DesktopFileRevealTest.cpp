#include "pelorin/kit/DesktopFileReveal.hpp"

#include "fixtures/Await.hpp"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

using pelorin::DesktopFileReveal;

// A private message bus for one test, without service activation, so the test never talks to
// (or starts) the desktop's file manager.
class PrivateBus {
public:
  // Starts the daemon and takes the first line it prints as the bus address. If it cannot start or
  // prints nothing in time, the address stays empty, so a test must assert running() before it
  // connects.
  PrivateBus() {
    config_.open();
    config_.write(
        R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    // The daemon reads this file by name, so the buffered text must be written out before it
    // starts.
    config_.flush();
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config_.fileName(),
                   QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--print-address=1")});
    if (daemon_.waitForStarted() && daemon_.waitForReadyRead()) {
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
  }
  // Qt keeps named connections for the whole process until they are disconnected by name; they are
  // closed here before their bus goes away.
  ~PrivateBus() {
    for (const QString& name : names_) {
      QDBusConnection::disconnectFromBus(name);
    }
    daemon_.kill();
    daemon_.waitForFinished();
  }

  bool running() const { return !address_.isEmpty(); }

  // The name is Qt's key for the connection, not a name on the bus, and must differ for each
  // connection in use.
  QDBusConnection connect(const QString& name) {
    names_ << name;
    return QDBusConnection::connectToBus(address_, name);
  }

private:
  QTemporaryFile config_;
  QProcess daemon_;
  QString address_;
  QStringList names_;
};

// Stands in for the desktop's file manager: records what ShowItems and ShowFolders were asked
// to show.
class FileManagerStandIn final : public QDBusVirtualObject {
public:
  QStringList shown;
  QStringList folders;

  QString introspect(const QString&) const override { return {}; }

  // Returning true means the message was dealt with, so the reply is sent first; without it the
  // caller would wait for its timeout. False leaves the message to Qt's own handling.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QStringLiteral("org.freedesktop.FileManager1")) {
      return false;
    }
    // Without arguments, value(0) gives an invalid variant and so an empty list.
    const QStringList items = message.arguments().value(0).toStringList();
    if (message.member() == QStringLiteral("ShowItems")) {
      shown << items;
    } else if (message.member() == QStringLiteral("ShowFolders")) {
      folders << items;
    } else {
      return false;
    }
    connection.send(message.createReply());
    return true;
  }
};

TEST(DesktopFileRevealTest, AskTheFileManagerToShowTheItem) {
  PrivateBus bus;
  ASSERT_TRUE(bus.running());
  QDBusConnection managerSide = bus.connect(QStringLiteral("reveal-manager"));
  FileManagerStandIn manager;
  ASSERT_TRUE(
      managerSide.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
  // The name is claimed only after the object is registered, so whoever finds the service finds
  // the object too.
  ASSERT_TRUE(managerSide.registerService(QStringLiteral("org.freedesktop.FileManager1")));

  QList<QUrl> opened;
  DesktopFileReveal reveal(bus.connect(QStringLiteral("reveal-client")), [&](const QUrl& url) {
    opened << url;
    return true;
  });
  fixtures::await(reveal.reveal("/photos/2024/März #1.jpg"));
  fixtures::await(reveal.open("/photos/Recovery/"));

  // The ä becomes its UTF-8 bytes C3 A4, and # becomes %23, since a bare # would start the URL's
  // fragment.
  EXPECT_EQ(manager.shown, QStringList{QStringLiteral("file:///photos/2024/M%C3%A4rz%20%231.jpg")});
  EXPECT_EQ(manager.folders, QStringList{QStringLiteral("file:///photos/Recovery")});
  EXPECT_TRUE(opened.isEmpty());
  managerSide.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

TEST(DesktopFileRevealTest, OpensTheFolderWhenNoFileManagerAnswers) {
  PrivateBus bus;
  ASSERT_TRUE(bus.running());
  QList<QUrl> opened;
  const auto record = [&](const QUrl& url) {
    opened << url;
    return true;
  };

  // This bus runs, but nobody owns the file manager's name on it.
  DesktopFileReveal onBus(bus.connect(QStringLiteral("reveal-lonely")), record);
  fixtures::await(onBus.reveal("/photos/2024/a.jpg"));
  // A folder is shown in its parent folder as well.
  fixtures::await(onBus.reveal("/photos/2024/"));
  // A folder that is opened opens itself.
  fixtures::await(onBus.open("/photos/Recovery"));

  // No connection was ever made under this name, so the object is a disconnected one.
  DesktopFileReveal withoutBus(QDBusConnection(QStringLiteral("reveal-nowhere")), record);
  fixtures::await(withoutBus.reveal("/photos/a.jpg"));

  // In call order: a.jpg opens its folder /photos/2024, the folder /photos/2024/ opens its parent
  // /photos despite the trailing slash, and open() goes to the named folder itself.
  EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/photos/2024")),
                                 QUrl::fromLocalFile(QStringLiteral("/photos")),
                                 QUrl::fromLocalFile(QStringLiteral("/photos/Recovery")),
                                 QUrl::fromLocalFile(QStringLiteral("/photos"))}));
}

} // namespace
