#include "pelorin/develop/InspectorValueField.hpp"

#include "pelorin/develop/InspectorModifiers.hpp"
#include "pelorin/kit/Beep.hpp"
#include "pelorin/kit/Palette.hpp"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <utility>

namespace pelorin {

namespace {

bool isStep(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down) &&
         !commandOrControl(key.modifiers());
}

bool isEnter(const QKeyEvent& key) {
  return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

bool isTab(const QKeyEvent& key) {
  const bool plain =
      !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  return plain && (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab);
}

} // namespace

InspectorValueField::InspectorValueField(QWidget* parent) : QLineEdit(parent) {
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::Highlight, Palette::accent());
  colours.setColor(QPalette::HighlightedText, Qt::white);
  colours.setColor(QPalette::Disabled, QPalette::Text, Palette::disabledText());
  setPalette(colours);
  connect(this, &QLineEdit::textEdited, this, [this] { textWasEdited(); });
  showLastValue();
}

void InspectorValueField::setParameter(Adjustment parameter) {
  parameter_ = parameter;
  showLastValue();
}

void InspectorValueField::setCommit(Commit commit) {
  commit_ = commit ? std::move(commit) : [](double) {};
}

void InspectorValueField::setPreview(Preview preview) {
  preview_ = preview ? std::move(preview) : [](const ostrel::Uuid&, std::optional<double>) {};
}

void InspectorValueField::invalidateEntry() {
  if (entry_) {
    const ostrel::Uuid id = *std::exchange(entry_, std::nullopt);
    // The owner hears of it on a later turn: this usually runs inside the owner's own update.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [preview = preview_, id] { preview(id, std::nullopt); },
        Qt::QueuedConnection);
  }
  abortEditing();
}

void InspectorValueField::showLastValue() {
  if (editing_) {
    return;
  }
  setText(QString::fromStdString(format(parameter_, lastValue_)));
  setCursorPosition(0);
  paintTextStyle();
}

bool InspectorValueField::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && handlesCommands()) {
    // Claim the keys the field acts on, so that no window shortcut takes them while typing.
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (isStep(key) || isEnter(key) || key.key() == Qt::Key_Escape) {
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress && handlesCommands()) {
    // Tab and Back-tab commit first; the focus moves on only when the text was acceptable.
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (isTab(key) && !commitSteps(0, key.modifiers())) {
      event->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void InspectorValueField::keyPressEvent(QKeyEvent* event) {
  if (!handlesCommands()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (isStep(*event)) {
    commitSteps(event->key() == Qt::Key_Up ? 1 : -1, event->modifiers());
    event->accept();
    return;
  }
  if (isEnter(*event)) {
    if (commitSteps(0, event->modifiers())) {
      abortEditing();
      showLastValue();
    }
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    endPreview();
    abortEditing();
    showLastValue();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void InspectorValueField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (editing_) {
    return; // The window came back, or a context menu closed: the typing goes on.
  }
  editing_ = true;
  pressStartedEditing_ = event->reason() == Qt::MouseFocusReason;
  paintTextStyle();
  selectAll();
}

void InspectorValueField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
    return;
  }
  finishEditing();
}

void InspectorValueField::mousePressEvent(QMouseEvent* event) {
  if (pressStartedEditing_ && event->button() == Qt::LeftButton) {
    event->accept(); // The focus-in has selected all the text; keep it that way.
    return;
  }
  pressStartedEditing_ = false;
  QLineEdit::mousePressEvent(event);
}

void InspectorValueField::mouseMoveEvent(QMouseEvent* event) {
  if (pressStartedEditing_) {
    event->accept();
    return;
  }
  QLineEdit::mouseMoveEvent(event);
}

void InspectorValueField::mouseReleaseEvent(QMouseEvent* event) {
  if (std::exchange(pressStartedEditing_, false)) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void InspectorValueField::inputMethodEvent(QInputMethodEvent* event) {
  // Set before the event is applied: the text it commits is reported as typed only once no
  // composition is left open.
  composing_ = !event->preeditString().isEmpty();
  QLineEdit::inputMethodEvent(event);
}

void InspectorValueField::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() != QEvent::EnabledChange) {
    return;
  }
  if (!isEnabled()) {
    invalidateEntry();
  }
  showLastValue();
}

bool InspectorValueField::handlesCommands() const {
  return editing_ && isEnabled() && !composing_;
}

void InspectorValueField::textWasEdited() {
  if (!editing_ || !isEnabled() || composing_) {
    return;
  }
  if (!entry_) {
    entry_ = ostrel::Uuid::random();
  }
  preview_(*entry_, parse(parameter_, text().toStdString()));
}

bool InspectorValueField::commitSteps(int steps, Qt::KeyboardModifiers modifiers) {
  const std::optional<double> typed = parse(parameter_, text().toStdString());
  if (!typed) {
    Beep::sound();
    selectAll();
    return false;
  }
  const double value =
      steps == 0 ? *typed : nudged(parameter_, *typed, steps, stepModifiers(modifiers));
  endPreview();
  lastValue_ = value;
  commit_(value);
  if (!editing_) {
    return true; // The owner refused the value and the typing was abandoned.
  }
  setText(QString::fromStdString(format(parameter_, value)));
  if (steps != 0) {
    selectAll();
  }
  return true;
}

void InspectorValueField::endPreview() {
  if (entry_) {
    const ostrel::Uuid id = *std::exchange(entry_, std::nullopt);
    preview_(id, std::nullopt);
  }
}

void InspectorValueField::abortEditing() {
  if (!editing_) {
    return;
  }
  editing_ = false;
  composing_ = false;
  pressStartedEditing_ = false;
  deselect();
  // The window keeps no focused control, as after a click on empty space; the focus-out that
  // follows finds the editing over and commits nothing.
  if (hasFocus() || window()->focusWidget() == this) {
    clearFocus();
  }
  paintTextStyle();
}

void InspectorValueField::finishEditing() {
  if (!editing_) {
    return;
  }
  if (!isEnabled()) {
    // Disabling moved the focus away: nothing is committed, and the owner, busy disabling us,
    // hears of the preview's end later.
    invalidateEntry();
    showLastValue();
    return;
  }
  editing_ = false;
  composing_ = false;
  pressStartedEditing_ = false;
  const std::optional<double> typed = parse(parameter_, text().toStdString());
  endPreview();
  if (typed && *typed != lastValue_) {
    lastValue_ = *typed;
    commit_(*typed);
  }
  showLastValue();
}

void InspectorValueField::paintTextStyle() {
  const QColor style = editing_ || lastValue_ != 0 ? Palette::primary() : Palette::secondary();
  QPalette colours = palette();
  if (colours.color(QPalette::Active, QPalette::Text) == style &&
      colours.color(QPalette::Inactive, QPalette::Text) == style) {
    return;
  }
  colours.setColor(QPalette::Active, QPalette::Text, style);
  colours.setColor(QPalette::Inactive, QPalette::Text, style);
  setPalette(colours);
}

} // namespace pelorin
