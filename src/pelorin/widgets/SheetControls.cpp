/*
 * Builds the widgets of the sheets in layers: small helpers set fonts, palettes and focus, and the
 * factories call one another, as linkButton does textButton and that pushButton. What a factory
 * creates is owned by the parent passed in, while placing it in a layout is left to the caller.
 * Colours mostly go through palettes, with style sheets where the native look is replaced. Lists
 * made by rowScroll end in a stretch that clearRows counts on, and a Spinner runs its animation
 * between its show and hide events.
 */
#include "pelorin/widgets/SheetControls.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/widgets/SheetButton.hpp"
#include "pelorin/widgets/SheetField.hpp"

#include <QFontDatabase>
#include <QPainter>
#include <cmath>

namespace pelorin::SheetControls {

namespace {

QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

// Twelve strokes around the centre, the leading one the brightest.
constexpr int strokes = 12;

} // namespace

QFont titleFont() {
  return systemFont(17, QFont::DemiBold);
}
QFont headlineFont() {
  return systemFont(13, QFont::DemiBold);
}
QFont bodyFont(QFont::Weight weight) {
  return systemFont(13, weight);
}
QFont calloutFont() {
  return systemFont(12);
}
QFont captionFont() {
  return systemFont(10);
}

void setTextColor(QWidget* widget, const QColor& color) {
  QColor faint = color;
  // Scales the colour's own alpha, so an opaque colour drops to 0.4 and one at 0.5 to 0.2.
  faint.setAlphaF(color.alphaF() * 0.4f);
  QPalette palette = widget->palette();
  // Labels draw with WindowText, buttons with ButtonText and input fields with Text, so setting
  // all three lets one call serve any of them. The widget's other roles keep their colours.
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
    palette.setColor(QPalette::Disabled, role, faint);
  }
  widget->setPalette(palette);
}

QLabel* plainLabel(const QString& text, QWidget* parent, const QFont& font, const QColor& color) {
  auto* label = new QLabel(text, parent);
  // QLabel's default is to guess from the text itself whether it is markup.
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  setTextColor(label, color);
  return label;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent, const QFont& font) {
  return plainLabel(text, parent, font, Palette::secondary());
}

void makeSelectable(QLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setCursor(Qt::IBeamCursor);
}

QString blockText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  // The two-character break has to go first: replaced one by one, its halves would become two
  // separators and show an empty line.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(u'\r', u'\n');
  shown.replace(u'\n', QChar::LineSeparator);
  return shown;
}

QPushButton* pushButton(const QString& title, QWidget* parent) {
  auto* button = tabOnly(new SheetButton(title, parent));
  button->setFont(bodyFont());
  // Push buttons in a QDialog are auto-default unless told otherwise, and Return could then press
  // one that markAsDefault was never called for.
  button->setAutoDefault(false);
  // Room around the title, as the platform's push buttons have.
  button->setMinimumWidth(button->fontMetrics().horizontalAdvance(title) + 28);
  return button;
}

void markAsDefault(QPushButton* button) {
  button->setDefault(true);
  QPalette palette = button->palette();
  // The Disabled group is left alone, so the button loses the accent look while it cannot be
  // pressed. A factor of 135 divides the brightness by 1.35, taking 230 to about 170.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    // Darker than the accent itself: the style lightens a button's top, and white must read.
    palette.setColor(group, QPalette::Button, Palette::accent().darker(135));
    palette.setColor(group, QPalette::ButtonText, Qt::white);
  }
  button->setPalette(palette);
}

void markAsDestructive(QPushButton* button) {
  // This and markAsDefault both set ButtonText, so on a button given both, the later call decides
  // the title's colour.
  setTextColor(button, Palette::red());
}

QPushButton* linkButton(const QString& title, QWidget* parent) {
  QPushButton* button = textButton(title, parent, Palette::accent());
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QPushButton* textButton(const QString& title, QWidget* parent, const QColor& color) {
  auto* button = pushButton(title, parent);
  button->setFlat(true);
  // Lifts the minimum that pushButton set, so the text takes no more room than it needs inside a
  // row.
  button->setMinimumWidth(0);
  // Having a style sheet also sends SheetButton::paintEvent down its QPushButton path, so no bezel
  // is drawn or cached for these buttons.
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; }"));
  setTextColor(button, color);
  return button;
}

QPushButton* symbolButton(Symbol symbol, const QString& label, QWidget* parent) {
  auto* button = tabOnly(new QPushButton(parent));
  button->setFlat(true);
  button->setAutoDefault(false);
  button->setIcon(Icons::icon(symbol, Palette::secondary()));
  button->setIconSize(QSize(16, 16));
  button->setFixedSize(26, 26);
  button->setAccessibleName(label);
  button->setToolTip(label);
  // The pressed rule comes after the hover rule because a button pressed under the pointer matches
  // both, and the later one wins.
  button->setStyleSheet(
      QStringLiteral("QPushButton { border: none; border-radius: 5px; }"
                     "QPushButton:hover { background: rgba(255,255,255,18); }"
                     "QPushButton:pressed { background: rgba(255,255,255,36); }"));
  return button;
}

QLineEdit* textField(const QString& label, QWidget* parent) {
  auto* edit = new SheetField(parent);
  edit->setAccessibleName(label);
  edit->setFont(bodyFont());
  return edit;
}

QCheckBox* checkBox(const QString& title, QWidget* parent) {
  auto* box = tabOnly(new QCheckBox(title, parent));
  box->setFont(bodyFont());
  QPalette palette = box->palette();
  // The style fills the box itself from the Base role.
  palette.setColor(QPalette::Base, Palette::control());
  box->setPalette(palette);
  return box;
}

QLabel* symbolLabel(Symbol symbol, const QColor& tint, QWidget* parent, int size) {
  auto* label = new QLabel(parent);
  label->setFixedSize(size, size);
  // The parent supplies the pixel ratio, so it must not be null here.
  label->setPixmap(
      Icons::icon(symbol, tint).pixmap(QSize(size, size), parent->devicePixelRatioF()));
  return label;
}

QVBoxLayout* sheetStack(QDialog* sheet, int width, int padding, int spacing) {
  sheet->setFixedWidth(width);
  sheet->setAutoFillBackground(true);
  QPalette palette = sheet->palette();
  palette.setColor(QPalette::Window, Palette::settingsSheet());
  sheet->setPalette(palette);
  auto* stack = new QVBoxLayout(sheet);
  stack->setContentsMargins(padding, padding, padding, padding);
  stack->setSpacing(spacing);
  stack->setSizeConstraint(QLayout::SetFixedSize);
  return stack;
}

QWidget* emptyState(Symbol symbol, const QString& title, QWidget* parent) {
  auto* empty = new QWidget(parent);
  QVBoxLayout* stack = column(empty, 10);
  stack->setAlignment(Qt::AlignCenter);
  stack->addWidget(symbolLabel(symbol, Palette::tertiary(), empty, 40), 0, Qt::AlignHCenter);
  stack->addWidget(plainLabel(title, empty, headlineFont(), Palette::secondary()), 0,
                   Qt::AlignHCenter);
  return empty;
}

QHBoxLayout* row(QWidget* parent, int spacing) {
  // Without a parent the layout belongs to no widget yet, and the caller has to add it to another
  // layout, which then owns it.
  auto* layout = new QHBoxLayout(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QWidget* divider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, Palette::quaternary());
  line->setPalette(palette);
  return line;
}

QVBoxLayout* column(QWidget* parent, int spacing) {
  // Becomes the parent's own layout, so the parent must not have one already.
  auto* layout = new QVBoxLayout(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

Spinner::Spinner(QWidget* parent, int size) : QWidget(parent) {
  setFixedSize(size, size);
  turn_.setStartValue(0);
  // Twelve steps in 1000 ms let each stroke lead for about 83 ms. The end value 12 wraps to stroke
  // 0 in paintEvent, so one turn runs into the next without a jump.
  turn_.setEndValue(strokes);
  turn_.setDuration(1000);
  turn_.setLoopCount(-1);
  connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Starting here rather than in the constructor keeps a hidden spinner from running a timer.
  turn_.start();
}

void Spinner::hideEvent(QHideEvent* event) {
  turn_.stop();
  QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = std::min(width(), height()) / 2.0;
  painter.translate(width() / 2.0, height() / 2.0);
  const int lead = turn_.currentValue().toInt() % strokes;
  QPen pen(Palette::primary());
  // At the default size of 16 the radius is 8 and the pen 1.6 wide; the floor of 1.5 keeps the
  // strokes of smaller spinners visible.
  pen.setWidthF(std::max(1.5, radius / 5));
  pen.setCapStyle(Qt::RoundCap);
  for (int i = 0; i < strokes; ++i) {
    // Strokes behind the leading one fade out.
    const int behind = (lead - i + strokes) % strokes;
    QColor colour = Palette::primary();
    // The leading stroke has alpha 1 and the one 11 behind it 0.25. With stroke 2 leading, stroke
    // 5 is (2 - 5 + 12) % 12 = 9 behind and gets about 0.39.
    colour.setAlphaF(float(1.0 - 0.75 * behind / (strokes - 1)));
    pen.setColor(colour);
    painter.setPen(pen);
    painter.save();
    // Turned from the upright position each time, since restore undoes the last turn: stroke 3
    // stands at 90 degrees, pointing right.
    painter.rotate(360.0 * i / strokes);
    painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
    painter.restore();
  }
}

RowScroll rowScroll(QWidget* parent, int inset) {
  RowScroll made;
  made.scroll = new QScrollArea(parent);
  made.scroll->setFrameShape(QFrame::NoFrame);
  made.scroll->setWidgetResizable(true);
  made.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  made.scroll->setFocusPolicy(Qt::NoFocus);
  // The field colour is written without its alpha, while HexArgb carries the handle's alpha into
  // the rule.
  made.scroll->setStyleSheet(
      QStringLiteral(
          "QScrollArea { background: %1; border-radius: 8px; }"
          "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px; }"
          "QScrollBar::handle:vertical { background: %2; border-radius: 3px;"
          " min-height: 24px; }"
          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {"
          " background: transparent; }")
          .arg(Palette::field().name(), Palette::tertiary().name(QColor::HexArgb)));
  made.body = new QWidget(made.scroll);
  made.body->setAutoFillBackground(true);
  QPalette palette = made.body->palette();
  palette.setColor(QPalette::Window, Palette::field());
  made.body->setPalette(palette);
  made.rows = column(made.body, 0);
  made.rows->setContentsMargins(inset, 4, inset, 4);
  // Takes up the spare height so that few rows stay at the top, and is the one item clearRows
  // leaves behind.
  made.rows->addStretch();
  made.scroll->setWidget(made.body);
  made.scroll->viewport()->setAutoFillBackground(false);
  return made;
}

void clearRows(QVBoxLayout* rows) {
  // Takes from the front until the stretch is left: three rows make three passes, and an already
  // empty list none.
  while (rows->count() > 1) {
    QLayoutItem* item = rows->takeAt(0);
    if (QWidget* widget = item->widget()) {
      // Deletion waits for the event loop, so the row is hidden now or it would stay visible until
      // then. The delay also lets a button inside a row trigger the clearing without being
      // destroyed during its own signal.
      widget->hide();
      widget->deleteLater();
    }
    // takeAt hands the item over to the caller, and deleting it does not delete its widget. Rows
    // have to be widgets, as the contents of a nested layout would not be removed.
    delete item;
  }
}

} // namespace pelorin::SheetControls
