/*
 * Runs ReduceMotion against a desktop portal faked on a private D-Bus session bus, so the tester's
 * own desktop settings play no part. The fixture starts dbus-daemon, registers FakePortal through
 * one connection and hands a second one to followDesktop. A test fills the portal's table before
 * following, then sends SettingChanged signals and lets the event loop run until the switch reads
 * as expected. The switch is shared by the whole process, so the fixture turns it off before and
 * after each test.
 */
#include "pelorin/kit/ReduceMotion.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace ReduceMotion = pelorin::ReduceMotion;

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString gnome = QStringLiteral("org.gnome.desktop.interface");

// The desktop portal's Settings interface, answering Read from a table the test fills.
class FakePortal : public QDBusVirtualObject {
public:
  // Keyed by group and key, the two arguments of Read. A pair that is absent gets the NotFound
  // error.
  std::map<std::pair<QString, QString>, QVariant> values;
  // Counts refused reads too, so a test can wait until a known number of questions has reached the
  // portal.
  std::atomic<int> reads = 0;

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Returning false tells Qt the message was not handled here; only Read on the Settings
    // interface is answered.
    if (message.interface() != settings || message.member() != QStringLiteral("Read")) {
      return false;
    }
    ++reads;
    const auto arguments = message.arguments();
    // QList::value gives an empty QVariant when an argument is missing, so a short call ends as
    // not found instead of reading past the list.
    const auto found = values.find({arguments.value(0).toString(), arguments.value(1).toString()});
    if (found == values.end()) {
      connection.send(message.createErrorReply(
          QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("not found")));
      return true;
    }
    // Read answers a variant holding a variant.
    const QVariant inner = QVariant::fromValue(QDBusVariant(found->second));
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
    return true;
  }

  QString introspect(const QString&) const override { return {}; }
};

// A private session bus with a fake portal on it, and a client connection for the code.
class ReduceMotionTest : public ::testing::Test {
protected:
  // The switch is turned off before the first possible skip or failure, so no test starts from a
  // state left behind by another one.
  void SetUp() override {
    ReduceMotion::setEnabled(false);
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
      GTEST_SKIP() << "dbus-daemon is not installed";
    }
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForStarted());
    // The daemon prints its address once it is up. Nobody can connect before that line has
    // arrived, and it needs trimming because of its line break.
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    // Qt keeps connections under their names. A new number for each test keeps a connection from
    // being mixed up with one from an earlier bus.
    ++generation;
    serviceName = QStringLiteral("portal-%1").arg(generation);
    clientName = QStringLiteral("client-%1").arg(generation);
    QDBusConnection service = QDBusConnection::connectToBus(address, serviceName);
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(service.registerVirtualObject(portalPath, &portal));
    // The code gets a connection of its own, so its calls and the portal's signals really cross
    // the bus.
    client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, clientName));
    ASSERT_TRUE(client->isConnected());
  }

  // GoogleTest also calls this after a skipped or failed SetUp, when client may still be null.
  // Both connections are closed before the daemon is killed, so neither sees its bus vanish while
  // in use.
  void TearDown() override {
    client.reset();
    QDBusConnection::disconnectFromBus(clientName);
    QDBusConnection::disconnectFromBus(serviceName);
    daemon.kill();
    daemon.waitForFinished();
    ReduceMotion::setEnabled(false);
  }

  // Sends the portal's change signal only. The table in portal stays as it was, so what the switch
  // does next comes from the signal and not from a new Read.
  void changed(const QString& group, const QString& key, const QVariant& value) {
    QDBusMessage signal =
        QDBusMessage::createSignal(portalPath, settings, QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    // Looks up the connection SetUp opened under this name, so the signal comes from the owner of
    // the portal's service name.
    QDBusConnection(serviceName).send(signal);
  }

  // Lets the bus deliver until the switch reads `expected`.
  static bool settles(bool expected) {
    // Returns as soon as the value matches, or false after ten seconds. It would pass at once if
    // the switch already had that value, which is why the tests move it back and forth.
    return QTest::qWaitFor([&] { return ReduceMotion::enabled() == expected; }, 10000);
  }

  static inline int generation = 0;
  QProcess daemon;
  FakePortal portal;
  QString serviceName;
  QString clientName;
  std::unique_ptr<QDBusConnection> client;
};

TEST_F(ReduceMotionTest, OffByDefaultAndSettable) {
  EXPECT_FALSE(ReduceMotion::enabled());
  ReduceMotion::setEnabled(true);
  EXPECT_TRUE(ReduceMotion::enabled());
  ReduceMotion::setEnabled(false);
  EXPECT_FALSE(ReduceMotion::enabled());
}

TEST_F(ReduceMotionTest, FollowsThePortalsReducedMotionSetting) {
  portal.values[{appearance, QStringLiteral("reduced-motion")}] = QVariant(1u);
  // GNOME's key says otherwise; the standard key wins.
  portal.values[{gnome, QStringLiteral("enable-animations")}] = QVariant(true);
  ReduceMotion::followDesktop(*client);
  // The switch starts off and GNOME's key would keep it off, so only the standard key's 1 can turn
  // it on.
  EXPECT_TRUE(settles(true));

  changed(appearance, QStringLiteral("reduced-motion"), QVariant(0u));
  EXPECT_TRUE(settles(false));
  // The GNOME key is ignored while the standard one is offered.
  changed(gnome, QStringLiteral("enable-animations"), QVariant(false));
  changed(appearance, QStringLiteral("color-scheme"), QVariant(1u));
  changed(appearance, QStringLiteral("reduced-motion"), QVariant(1u));
  EXPECT_TRUE(settles(true));
}

TEST_F(ReduceMotionTest, FallsBackToGnomesEnableAnimations) {
  portal.values[{gnome, QStringLiteral("enable-animations")}] = QVariant(false);
  ReduceMotion::followDesktop(*client);
  // GNOME's key has the opposite sense: animations disabled means reduced motion enabled.
  EXPECT_TRUE(settles(true));
  changed(gnome, QStringLiteral("enable-animations"), QVariant(true));
  EXPECT_TRUE(settles(false));
  // A value of the wrong type changes nothing.
  changed(gnome, QStringLiteral("enable-animations"), QVariant(QStringLiteral("no")));
  changed(gnome, QStringLiteral("enable-animations"), QVariant(false));
  // The text "no" came first and did not stop the following: the real false sent after it still
  // gets through.
  EXPECT_TRUE(settles(true));
}

TEST_F(ReduceMotionTest, WithoutTheSettingsTheSwitchStaysAsItIs) {
  ReduceMotion::followDesktop(*client);
  // A connection to no bus at all: the call fails quietly.
  ReduceMotion::followDesktop(QDBusConnection(QStringLiteral("no-such-connection")));
  // Both settings asked for and refused; the answer to a later call arrives after theirs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return portal.reads == 2; }, 10000));
  // Replies on one connection arrive in order. Once this call is answered, both earlier refusals
  // have been delivered and could have changed the switch. It is refused as well, but finished is
  // emitted for errors too.
  QDBusPendingCallWatcher marker(client->asyncCall(
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), portalPath,
                                     settings, QStringLiteral("Read"))
      << gnome << QStringLiteral("unrelated")));
  QSignalSpy answered(&marker, &QDBusPendingCallWatcher::finished);
  ASSERT_TRUE(answered.wait(10000));
  // Two reads from followDesktop and one from the marker: nothing was asked again after a refusal.
  EXPECT_EQ(portal.reads, 3);
  EXPECT_FALSE(ReduceMotion::enabled());
}

} // namespace
