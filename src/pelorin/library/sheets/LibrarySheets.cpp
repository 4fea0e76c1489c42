#include "pelorin/library/sheets/LibrarySheets.hpp"

#include "pelorin/library/sheets/NoticeSheet.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace pelorin {

namespace {

QVariant flag(bool on) {
  return on ? QVariant(true) : QVariant();
}

QVariant uuidText(const ostrel::Uuid& id) {
  return QString::fromStdString(id.text());
}

} // namespace

LibrarySheets::LibrarySheets(Workspace& workspace, const LibraryParts& parts, QWidget* host)
    : workspace_(workspace), parts_(parts), host_(host) {
  Workspace* w = &workspace_;
  bind(
      Kind::preferences, [w] { return flag(w->showPreferences()); },
      [this, w](QWidget* parent) { return parts_.preferences(*w, parent); },
      [w] { w->setShowPreferences(false); });
  bind(
      Kind::shortcuts, [w] { return flag(w->showShortcuts()); },
      [this, w](QWidget* parent) { return parts_.shortcuts(*w, parent); },
      [w] { w->setShowShortcuts(false); });
  bind(
      Kind::account, [w] { return flag(w->showAccount()); },
      [this, w](QWidget* parent) { return parts_.account(*w, parent); },
      [w] { w->setShowAccount(false); });
  bind(
      Kind::action,
      [w] { return w->action() ? QVariant(static_cast<int>(*w->action())) : QVariant(); },
      [this, w](QWidget* parent) { return parts_.action(*w, *w->action(), parent); },
      [w] { w->setAction(std::nullopt); });
  bind(
      Kind::request, [w] { return w->request() ? uuidText(w->request()->id) : QVariant(); },
      [this, w](QWidget* parent) { return parts_.importSheet(*w, *w->request(), parent); },
      [w] { w->setRequest(std::nullopt); });
  bind(
      Kind::notice, [w] { return w->notice() ? uuidText(w->notice()->id) : QVariant(); },
      [w](QWidget* parent) -> QDialog* { return new NoticeSheet(*w->notice(), parent); },
      [w] { w->setNotice(std::nullopt); });

  connect(w, &Workspace::showPreferencesChanged, this, [this] { follow(Kind::preferences); });
  connect(w, &Workspace::showShortcutsChanged, this, [this] { follow(Kind::shortcuts); });
  connect(w, &Workspace::showAccountChanged, this, [this] { follow(Kind::account); });
  connect(w, &Workspace::actionChanged, this, [this] { follow(Kind::action); });
  connect(w, &Workspace::requestChanged, this, [this] { follow(Kind::request); });
  connect(w, &Workspace::noticeChanged, this, [this] { follow(Kind::notice); });
  // Properties set before the view existed (a notice from a failed start).
  QTimer::singleShot(0, this, [this] {
    for (std::size_t kind = 0; kind < kindCount; ++kind) {
      follow(static_cast<Kind>(kind));
    }
  });
}

LibrarySheets::~LibrarySheets() {
  for (Slot& each : slots_) {
    if (each.dialog) {
      // Going away with the window: the properties stay as they are.
      QDialog* dialog = each.dialog;
      each.dialog = nullptr;
      disconnect(dialog, nullptr, this, nullptr);
      delete dialog;
    }
  }
}

void LibrarySheets::bind(Kind kind, std::function<QVariant()> identity,
                         std::function<QDialog*(QWidget*)> make, std::function<void()> reset) {
  Slot& bound = slot(kind);
  bound.identity = std::move(identity);
  bound.make = std::move(make);
  bound.reset = std::move(reset);
}

QDialog* LibrarySheets::dialog(Kind kind) const {
  return slots_[static_cast<std::size_t>(kind)].dialog;
}

void LibrarySheets::follow(Kind kind) {
  Slot& current = slot(kind);
  const QVariant identity = current.identity();
  if (!identity.isValid()) {
    close(current);
    return;
  }
  if (current.dialog && current.shown == identity) {
    return;
  }
  close(current);
  open(kind, identity);
}

void LibrarySheets::open(Kind kind, const QVariant& identity) {
  Slot& current = slot(kind);
  QWidget* parent = parentFor(kind);
  QDialog* made = current.make(parent);
  if (made == nullptr) {
    return;
  }
  // A sheet is a dialog window of its own over the window (or the sheet under a notice), never a
  // child drawn into it nor a parentless window the window manager places in a corner.
  if (made->parentWidget() != parent || !made->isWindow()) {
    made->setParent(parent, made->windowFlags() | Qt::Dialog);
  }
  made->winId();
  if (QWindow* handle = made->windowHandle()) {
    handle->setTransientParent(parent->window()->windowHandle());
  }
  made->setWindowModality(Qt::WindowModal);
  made->setAttribute(Qt::WA_DeleteOnClose, false);
  // Centred on the window when shown, and again whenever its content makes it grow or shrink.
  made->installEventFilter(this);
  current.dialog = made;
  current.address = made;
  current.shown = identity;
  order_.emplace_back(made);
  connect(made, &QDialog::finished, this, [this, kind, made] { closed(kind, made); });
  connect(made, &QObject::destroyed, this, [this, kind, made] {
    Slot& gone = slot(kind);
    if (gone.address != made || gone.shown.isNull()) {
      return;
    }
    // Destroyed with its parent sheet, not closed: show the property's value again.
    gone.dialog = nullptr;
    gone.address = nullptr;
    gone.shown = QVariant();
    QTimer::singleShot(0, this, [this, kind] { follow(kind); });
  });
  made->open();
}

bool LibrarySheets::eventFilter(QObject* watched, QEvent* event) {
  // Qt places a dialog by the size it has just before it shows; a sheet whose layout then sets
  // its real size (a fixed-size layout, content loaded late) would stay where the other size
  // put it, up to the screen's top edge with its title bar off screen.
  const QEvent::Type type = event->type();
  if ((type == QEvent::Resize || type == QEvent::Show) && watched->isWidgetType()) {
    auto* sheet = static_cast<QWidget*>(watched);
    QWidget* parent = sheet->parentWidget();
    if (sheet->isVisible() && sheet->isWindow() && parent != nullptr) {
      const QRect over = parent->window()->geometry();
      QRect frame = sheet->frameGeometry();
      frame.moveCenter(over.center());
      if (frame.topLeft() != sheet->frameGeometry().topLeft()) {
        sheet->move(frame.topLeft());
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

void LibrarySheets::close(Slot& current) {
  QDialog* dialog = current.dialog;
  current.shown = QVariant();
  if (dialog == nullptr) {
    return;
  }
  current.dialog = nullptr;
  current.address = nullptr;
  // Closed by its property: the property is not reset again.
  disconnect(dialog, &QDialog::finished, this, nullptr);
  disconnect(dialog, &QObject::destroyed, this, nullptr);
  dialog->done(QDialog::Rejected);
  if (dialog->isVisible()) {
    // The sheet keeps itself open (the settings sheet while a job runs); it resets its own
    // property when it closes later.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    return;
  }
  dialog->deleteLater();
}

void LibrarySheets::closed(Kind kind, QDialog* dialog) {
  Slot& current = slot(kind);
  if (current.dialog != dialog) {
    return;
  }
  const QVariant shown = current.shown;
  current.dialog = nullptr;
  current.address = nullptr;
  current.shown = QVariant();
  disconnect(dialog, &QObject::destroyed, this, nullptr);
  dialog->deleteLater();
  // Reset only the value this dialog showed; a newer one raises its own sheet.
  if (current.identity() == shown) {
    current.reset();
  }
}

QWidget* LibrarySheets::parentFor(Kind kind) const {
  QWidget* window = host_->window();
  if (kind != Kind::notice) {
    return window;
  }
  for (auto each = order_.rbegin(); each != order_.rend(); ++each) {
    QDialog* candidate = *each;
    if (candidate != nullptr && candidate->isVisible() &&
        candidate != slots_[static_cast<std::size_t>(Kind::notice)].dialog) {
      return candidate;
    }
  }
  return window;
}

} // namespace pelorin
