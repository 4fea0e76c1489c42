#pragma once

// The typed value field of an inspector row: one develop parameter as text ("1.25 EV", "25",
// "50%"). While the user types, every change of the text is reported for a live preview under
// one entry id; Up and Down step the value (Shift ten times, Alt a tenth), Enter and Tab commit
// it, Escape drops the typing. A text that is not a number is refused with the alert sound when
// the user confirms it, and dropped silently when the focus simply leaves the field.
//
// "Editing" is the time between the field taking the keyboard focus and giving it up (or the
// typing being abandoned). A window that merely loses activation, or a context menu that opens,
// does not end it. Ending the editing by moving the focus elsewhere commits the typed value.
//
// Text goes through the parameter's own `format` and `parse`, never through the user's locale.

#include "ostrel/base/Uuid.hpp"
#include "pelorin/workspace/Adjustment.hpp"

#include <QLineEdit>
#include <functional>
#include <optional>

namespace pelorin {

class InspectorValueField : public QLineEdit {
  Q_OBJECT

public:
  // Receives each committed value.
  using Commit = std::function<void(double)>;
  // Receives the live preview of the typing: an entry id with the value of the text so far (none
  // when it does not read as a number), or the id alone when that preview has ended.
  using Preview = std::function<void(const ostrel::Uuid&, std::optional<double>)>;

  explicit InspectorValueField(QWidget* parent = nullptr);

  Adjustment parameter() const { return parameter_; }
  void setParameter(Adjustment parameter);

  // The last value the field showed or committed.
  double lastValue() const { return lastValue_; }
  void setLastValue(double value) { lastValue_ = value; }

  void setCommit(Commit commit);
  void setPreview(Preview preview);

  // The id of the live preview of the current typing; none while no preview runs.
  const std::optional<ostrel::Uuid>& entry() const { return entry_; }
  bool isEditing() const { return editing_; }
  bool isComposing() const { return composing_; }

  // Abandons the typing: the preview's end is reported on a later turn of the event loop (never
  // inside the caller's own update), and the editing ends without committing anything.
  void invalidateEntry();

  // Shows `format` of the last value, in the primary text style when it is not 0 and the
  // secondary style when it is. Does nothing while the field is being edited.
  void showLastValue();

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  bool handlesCommands() const;
  void textWasEdited();
  // Parses the text and commits it, stepped by `steps` key presses when not 0. A text that does
  // not parse sounds the alert, selects all and returns false.
  bool commitSteps(int steps, Qt::KeyboardModifiers modifiers);
  void endPreview();
  void abortEditing();
  void finishEditing();
  void paintTextStyle();

  Adjustment parameter_ = Adjustment::exposure;
  double lastValue_ = 0;
  Commit commit_ = [](double) {};
  Preview preview_ = [](const ostrel::Uuid&, std::optional<double>) {};
  std::optional<ostrel::Uuid> entry_;
  bool editing_ = false;
  bool composing_ = false;
  // A press that started the editing selects everything; the drag and release that follow it
  // must not turn that into a cursor or a partial selection.
  bool pressStartedEditing_ = false;
};

} // namespace pelorin
