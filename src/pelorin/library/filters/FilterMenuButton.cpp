/*
 * Paints a menu button by hand and rebuilds its menu on each opening. The menu's aboutToShow
 * signal runs fillMenu(), which empties the menu and hands it to the filler; fillers add their
 * items through addChoice(). The title is kept whole in title_ and shortened only when painted, so
 * size hints come from the full text. Both the hints and titleRect() add up the same margins and
 * must change together.
 */
#include "pelorin/library/filters/FilterMenuButton.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>

namespace pelorin {

namespace {

constexpr int bezelHeight = 24;
constexpr int leading = 9;
constexpr int chevron = 9;
constexpr int trailing = 8;
constexpr int gap = 6;

} // namespace

// "A&B" becomes "A&&B", which a menu shows as "A&B". Only menu texts need this; the button paints
// its own title with the ampersand as it is.
QString menuText(const QString& title) {
  QString text = title;
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QAction* addChoice(QMenu& menu, const QString& title, bool chosen, std::function<void()> choose) {
  QAction* action = menu.addAction(menuText(title));
  if (chosen) {
    action->setIcon(Icons::icon(Symbol("checkmark"), Palette::primary()));
  }
  // The menu is the connection's context and the callback is moved into the lambda, so `choose`
  // must own or outlive whatever it uses after the filler has returned.
  QObject::connect(action, &QAction::triggered, &menu, [choose = std::move(choose)] { choose(); });
  return action;
}

FilterMenuButton::FilterMenuButton(const QString& label, QWidget* parent) : QToolButton(parent) {
  setAccessibleName(label);
  setFocusPolicy(Qt::TabFocus);
  setPopupMode(QToolButton::InstantPopup);
  setFont(SheetControls::bodyFont());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
  auto* menu = new QMenu(this);
  connect(menu, &QMenu::aboutToShow, this, &FilterMenuButton::fillMenu);
  setMenu(menu);
}

void FilterMenuButton::setTitle(const QString& title) {
  if (title == title_) {
    return;
  }
  title_ = title;
  setAccessibleDescription(title);
  // The size hint depends on the title, so layouts must ask for it again before the repaint.
  updateGeometry();
  update();
}

void FilterMenuButton::setTip(const QString& tip) {
  tip_ = tip;
  setToolTip(tip.isEmpty() ? QString() : Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap));
}

void FilterMenuButton::setFiller(Filler filler) {
  filler_ = std::move(filler);
}

// The old items must go before the filler runs, or each opening would append a second set. Without
// a filler the menu stays empty.
void FilterMenuButton::fillMenu() {
  QMenu& shown = *menu();
  shown.clear();
  // Submenus made by addMenu(title) belong to the menu, not to their actions.
  for (QMenu* submenu : shown.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
    delete submenu;
  }
  // At least as wide as the button, as a pop-up menu opens.
  shown.setMinimumWidth(width());
  if (filler_) {
    filler_(shown);
  }
}

// At a width of 150 the title gets 150 - 9 - 6 - 9 - 8 = 118 pixels. A button narrower than its
// margins gets zero, not a negative width.
QRect FilterMenuButton::titleRect() const {
  return QRect(leading, 0, std::max(0, width() - leading - gap - chevron - trailing), bezelHeight);
}

QString FilterMenuButton::shownTitle() const {
  return elidedMiddle(font(), title_, titleRect().width());
}

QSize FilterMenuButton::sizeHint() const {
  return QSize(leading + wholeTextWidth(font(), title_) + gap + chevron + trailing, bezelHeight);
}

QSize FilterMenuButton::minimumSizeHint() const {
  return QSize(leading + wholeTextWidth(font(), QStringLiteral("M…M")) + gap + chevron + trailing,
               bezelHeight);
}

void FilterMenuButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp and
  // inside the widget.
  const QRectF bezel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = Palette::control();
  // The open menu counts as pressed, so the button stays lit for as long as its menu shows.
  if (isDown() || menu()->isVisible()) {
    fill = fill.lighter(130);
  } else if (underMouse() && isEnabled()) {
    fill = fill.lighter(115);
  }
  QPainterPath shape;
  shape.addRoundedRect(bezel, 6, 6);
  painter.fillPath(shape, fill);
  painter.setPen(QPen(QColor(255, 255, 255, hasFocus() ? 90 : 22), 1));
  painter.drawPath(shape);

  painter.setPen(isEnabled() ? Palette::primary() : Palette::disabledText());
  painter.drawText(titleRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   shownTitle());
  const QRectF mark(width() - trailing - chevron, (bezelHeight - chevron) / 2.0, chevron, chevron);
  Icons::paint(painter, mark, Symbol("chevron.down"),
               isEnabled() ? Palette::secondary() : Palette::disabledText());
}

} // namespace pelorin
