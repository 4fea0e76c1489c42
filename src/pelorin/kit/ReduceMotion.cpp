#include "pelorin/kit/ReduceMotion.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <atomic>
#include <optional>

namespace pelorin::ReduceMotion {

namespace {

std::atomic<bool> reducedMotion{false};

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The settings, most authoritative first.
struct Setting {
  QString group;
  QString key;
};
const Setting appearance{QStringLiteral("org.freedesktop.appearance"),
                         QStringLiteral("reduced-motion")};
const Setting gnome{QStringLiteral("org.gnome.desktop.interface"),
                    QStringLiteral("enable-animations")};

// The portal wraps values in one or two variants (Read nests them, ReadOne does not).
QVariant unwrapped(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

// What a setting's value says about reducing motion; nothing for a value of the wrong type.
std::optional<bool> reduces(bool fromAppearance, const QVariant& value) {
  if (fromAppearance) {
    if (value.typeId() != QMetaType::UInt) {
      return std::nullopt;
    }
    // 0 is "no preference"; values not yet defined count as no preference too.
    return value.toUInt() == 1;
  }
  if (value.typeId() != QMetaType::Bool) {
    return std::nullopt;
  }
  return !value.toBool();
}

// Asks the portal and listens for changes; lives as long as the application object.
class DesktopSetting : public QObject {
  Q_OBJECT

public:
  DesktopSetting(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
    // The bus resolves the slot's argument types by name, which needs them registered first.
    qRegisterMetaType<QDBusVariant>();
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                 this, SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(appearance, true);
  }

private Q_SLOTS:
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    const bool isAppearance = group == appearance.group && key == appearance.key;
    const bool isGnome = group == gnome.group && key == gnome.key;
    // The GNOME key only counts while the portal does not offer the standard one.
    if (!isAppearance && !(isGnome && !appearanceOffered_)) {
      return;
    }
    if (const auto reduced = reduces(isAppearance, unwrapped(value.variant()))) {
      appearanceOffered_ = appearanceOffered_ || isAppearance;
      setEnabled(*reduced);
    }
  }

private:
  void read(const Setting& setting, bool isAppearance) {
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    call << setting.group << setting.key;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, isAppearance](QDBusPendingCallWatcher* finished) {
              finished->deleteLater();
              answered(isAppearance, *finished);
            });
  }

  void answered(bool isAppearance, const QDBusPendingCall& call) {
    const QDBusMessage reply = call.reply();
    const std::optional<bool> reduced =
        reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            ? reduces(isAppearance, unwrapped(reply.arguments().first()))
            : std::nullopt;
    if (reduced) {
      appearanceOffered_ = appearanceOffered_ || isAppearance;
      setEnabled(*reduced);
      return;
    }
    if (isAppearance) {
      read(gnome, false);
    }
  }

  QDBusConnection bus_;
  bool appearanceOffered_ = false;
};

} // namespace

bool enabled() {
  return reducedMotion.load(std::memory_order_relaxed);
}

void setEnabled(bool reduced) {
  reducedMotion.store(reduced, std::memory_order_relaxed);
}

void followDesktop(const QDBusConnection& bus) {
  new DesktopSetting(bus, QCoreApplication::instance());
}

} // namespace pelorin::ReduceMotion

#include "ReduceMotion.moc"
