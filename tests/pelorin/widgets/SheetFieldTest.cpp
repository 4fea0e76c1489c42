// The sheets' text field draws its own edge and surface. It must look, in every state, like the
// style-sheeted line edit the other controls of the sheets sit beside: the same surface, edge,
// corners, text position and colours, empty or with text, with and without the focus, enabled
// or not, at one and two device pixels per point.

#include "pelorin/app/AppStyle.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/widgets/SheetField.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace pelorin;

// The field as a style sheet draws it.
QLineEdit* styleSheeted(QWidget* parent) {
  // The sheet passed as `parent` owns the edit, so callers keep a bare pointer and never delete
  // it.
  auto* edit = new QLineEdit(parent);
  edit->setFont(SheetControls::bodyFont());
  edit->setFixedHeight(30);
  // A focused edge grows from 1 to 2 px while the side padding shrinks from 8 to 7, so the inset
  // stays 9 px and the text does not move. `%4` is used twice, for the selection and for the
  // focused edge, so both follow the accent colour.
  edit->setStyleSheet(
      QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                     " border-radius: 6px; padding: 0 8px; selection-background-color: %4; }"
                     "QLineEdit:focus { border: 2px solid %4; padding: 0 7px; }"
                     "QLineEdit:disabled { color: %5; }")
          .arg(Palette::field().name(), Palette::primary().name(),
               Palette::quaternary().name(QColor::HexArgb), Palette::accent().name(),
               Palette::disabledText().name()));
  return edit;
}

// `set` runs on an edit that has its geometry but is not yet shown. `focused` decides whether
// `painted` has to show and activate a real window.
struct State {
  const char* name;
  std::function<void(QLineEdit&)> set;
  bool focused = false;
};

// A sheet holding `edit`, 220 wide, with `state` applied, painted at `ratio`.
QImage painted(const std::function<QLineEdit*(QWidget*)>& make, const State& state, qreal ratio) {
  // The sheet lives only for this call and takes its edit with it, so no focus, text or selection
  // carries over from one picture to the next.
  QWidget sheet;
  sheet.setPalette(Palette::application());
  sheet.setAutoFillBackground(true);
  QLineEdit* edit = make(&sheet);
  edit->setGeometry(10, 10, 220, 30);
  sheet.resize(240, 50);
  state.set(*edit);
  // Only a widget in an active window has the focus, so the order is show, activate, wait, then
  // `setFocus`. The checks are EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  if (state.focused) {
    sheet.show();
    sheet.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet));
    edit->setFocus();
    EXPECT_TRUE(edit->hasFocus());
  }
  // The image is sized in device pixels but painted in points: at ratio 2 the 240 × 50 sheet fills
  // 480 × 100 pixels. It is not cleared first, since the sheet's auto-filled background covers it.
  QImage image(sheet.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  QPainter painter(&image);
  sheet.render(&painter);
  return image;
}

TEST(SheetFieldTest, LooksLikeTheStyleSheetedFieldInEveryState) {
  QApplication::setStyle(new AppStyle());
  // A caret that does not blink is in every focused picture, whatever the moment it is painted.
  QApplication::setCursorFlashTime(0);
  const std::vector<State> states{
      {"placeholder", [](QLineEdit& edit) { edit.setPlaceholderText(QStringLiteral("搜索本机照片")); }},
      {"text", [](QLineEdit& edit) { edit.setText(QStringLiteral("Été/Ordner 12")); }},
      {"selected",
       [](QLineEdit& edit) {
         edit.setText(QStringLiteral("夏天的海边 Sommer"));
         // Six characters from index 2 select "的海边 So", so the highlight spans Chinese text, the
         // space and Latin letters.
         edit.setSelection(2, 6);
       },
       true},
      {"focused", [](QLineEdit& edit) { edit.setText(QStringLiteral("回忆")); }, true},
      {"focused placeholder",
       [](QLineEdit& edit) { edit.setPlaceholderText(QStringLiteral("回忆标题")); }, true},
      {"disabled",
       [](QLineEdit& edit) {
         edit.setText(QStringLiteral("西湖的春天"));
         edit.setEnabled(false);
       }},
      {"password",
       [](QLineEdit& edit) {
         edit.setEchoMode(QLineEdit::Password);
         edit.setText(QStringLiteral("secret"));
       }},
  };
  for (const qreal ratio : {1.0, 2.0}) {
    for (const State& state : states) {
      const QImage expected = painted(styleSheeted, state, ratio);
      const QImage actual = painted(
          [](QWidget* parent) { return SheetControls::textField(QStringLiteral("字段"), parent); },
          state, ratio);
      // Counting the pixels that differ lets a failure tell a stray corner pixel from text that
      // has shifted. Both images come from a sheet of the same size, so the coordinates of one are
      // valid in the other.
      int differing = 0;
      for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
          differing += expected.pixel(x, y) != actual.pixel(x, y) ? 1 : 0;
        }
      }
      EXPECT_EQ(differing, 0) << state.name << " at " << ratio;
    }
  }
}

TEST(SheetFieldTest, SizesLikeTheStyleSheetedField) {
  QApplication::setStyle(new AppStyle());
  QWidget sheet;
  QLineEdit* expected = styleSheeted(&sheet);
  QLineEdit* actual = SheetControls::textField(QStringLiteral("字段"), &sheet);
  // Rows give a field the width it asks for; its height is fixed.
  EXPECT_EQ(actual->sizeHint().width(), expected->sizeHint().width());
  EXPECT_EQ(actual->minimumSizeHint().width(), expected->minimumSizeHint().width());
  EXPECT_EQ(actual->minimumHeight(), 30);
  EXPECT_EQ(actual->maximumHeight(), 30);
}

// Records the region of every paint the field receives.
class PaintedRegions : public QObject {
public:
  // Paints add up here, in the field's own coordinates, until the test clears it.
  QRegion painted;

protected:
  // Returning false passes the event on, so the field still paints itself while it is watched.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      painted += static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
};

TEST(SheetFieldTest, AChangeOfFocusRepaintsTheWholeEdge) {
  QWidget sheet;
  QLineEdit* field = SheetControls::textField(QStringLiteral("字段"), &sheet);
  field->setGeometry(10, 10, 220, 30);
  auto* other = new QLineEdit(&sheet);
  other->setGeometry(10, 50, 220, 30);
  sheet.resize(240, 90);
  sheet.show();
  sheet.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  // The focus starts elsewhere so that giving it to the field is a real change. Paints still due
  // are handled before the filter goes in and are not counted.
  other->setFocus();
  QCoreApplication::processEvents();
  PaintedRegions regions;
  field->installEventFilter(&regions);
  for (QWidget* focused : {static_cast<QWidget*>(field), static_cast<QWidget*>(other)}) {
    regions.painted = QRegion();
    focused->setFocus();
    // The wait runs the event loop until the paints together cover the field's rectangle, so
    // several partial paints are as good as one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (QRegion(field->rect()) - regions.painted).isEmpty(); }))
        << (focused == field ? "focus in" : "focus out") << " repainted only "
        << regions.painted.boundingRect().width() << " × "
        << regions.painted.boundingRect().height();
  }
}

} // namespace
