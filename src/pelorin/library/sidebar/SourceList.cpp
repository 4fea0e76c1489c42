/*
 * Turns mouse input on the source list into changes of the workspace, and changes reported by the
 * model into scrolling and fading. A press and its release are each resolved to a row and a part
 * of it, and only a matching pair acts. The view's own selection is switched off: the selected row
 * comes from the model, and the delegate asks backgroundLevel() and paintHover() how to draw it.
 * Row numbers kept here hold only until the model resets, when the hover and the fade are cleared.
 */
#include "pelorin/library/sidebar/SourceList.hpp"

#include "pelorin/library/sidebar/SourceListModel.hpp"
#include "pelorin/library/sidebar/SourceTree.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"
#include "pelorin/kit/Motion.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "pelorin/widgets/ThinScrollBar.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <cmath>
#include <set>
#include <utility>

namespace pelorin {

namespace {

// Tooltips may be read as rich text, so the text is escaped: a folder named "<b>" shows under that
// name.
QString plain(const std::string& text) {
  return Qt::convertFromPlainText(QString::fromStdString(text), Qt::WhiteSpaceNoWrap);
}

} // namespace

// The delegate takes the model by reference, so the model must exist first; the order of the
// members in the class ensures that.
SourceList::SourceList(Workspace& workspace, VolumeScan& volumes, QWidget* parent)
    : QListView(parent), workspace_(workspace),
      model_(new SourceListModel(workspace, volumes, this)),
      delegate_(new SourceListDelegate(*this, *model_)), hover_(new HoverHighlight(0, this)),
      fade_(this) {
  setModel(model_);
  setItemDelegate(delegate_);
  setFocusPolicy(Qt::NoFocus);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  // Without tracking, move events come only while a button is down, and rows would not highlight
  // under a resting hand.
  setMouseTracking(true);
  // Heights differ between headings and rows, and with the padding of the first and last row.
  setUniformItemSizes(false);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  ThinScrollBar::apply(verticalScrollBar());
  // In pixels, because the list scrolls per pixel.
  verticalScrollBar()->setSingleStep(15);

  fade_.setDuration(int(std::lround(Motion::stateDuration * 1000)));
  fade_.setEasingCurve(Motion::easeOut());
  // One run from 0 to 1 serves both rows of a move: backgroundLevel() reads it forwards for the
  // new row and backwards for the old one.
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  connect(&fade_, &QVariantAnimation::valueChanged, viewport(), qOverload<>(&QWidget::update));
  connect(hover_, &HoverHighlight::changed, viewport(), qOverload<>(&QWidget::update));
  connect(model_, &SourceListModel::selectionMoved, this, &SourceList::moveSelection);
  connect(model_, &SourceListModel::revealed, this, &SourceList::centre);
  // A rebuilt list keeps its scroll position; the selection mark does not travel.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
          [this] { keptScroll_ = verticalScrollBar()->value(); });
  // Connected after setModel(), so the view's own reset has run before this. The fading and
  // hovered rows are forgotten because their numbers may now mean other rows.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    fade_.stop();
    fadingOut_.reset();
    hoveredRow_ = -1;
    hover_->setHovering(false);
    // The layout is forced now because the scroll bar's range follows from it, and setValue()
    // clamps to that range. A kept position of 300 becomes 120 if the new rows allow no more.
    executeDelayedItemsLayout();
    doItemsLayout();
    verticalScrollBar()->setValue(keptScroll_);
  });
}

SourceListDelegate::Parts SourceList::parts(int row) const {
  return delegate_->parts(row, visualRect(model_->index(row)));
}

void SourceList::reveal(const std::string& path) {
  workspace_.setExpandedFolders(SourceTree::revealing(path, workspace_.expandedFolders()));
}

QMenu* SourceList::menuFor(int row, QWidget* parent) {
  if (row < 0 || row >= model_->rowCount()) {
    return nullptr;
  }
  const SourceRow& source = model_->row(row);
  if (source.kind != SourceRow::Kind::folder || source.depth == 0) {
    return nullptr;
  }
  auto* menu = new QMenu(parent);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The action may fire long after this call, so it holds a guarded pointer to the workspace and
  // its own copy of the path.
  QPointer<Workspace> model(&workspace_);
  const std::filesystem::path folder = source.id;
  QAction* scan = menu->addAction(QStringLiteral("扫描新增照片…"), [model, folder] {
    if (model) {
      model->inspect({folder}, {});
    }
  });
  // Decided once, when the menu is built.
  scan->setEnabled(workspace_.canAct() && !model_->offline(source));
  return menu;
}

// At a progress of 0.25 the newly selected row gets 0.25 and the one it left 0.75. With no fade
// running the selected row gets 1 and every other row 0.
qreal SourceList::backgroundLevel(int row) const {
  const qreal progress =
      fade_.state() == QAbstractAnimation::Running ? fade_.currentValue().toReal() : 1.0;
  if (model_->selectedRow() == row) {
    return progress;
  }
  if (fadingOut_ == row && fade_.state() == QAbstractAnimation::Running) {
    return 1.0 - progress;
  }
  return 0;
}

void SourceList::paintHover(QPainter& painter, int row, const QRectF& item) const {
  if (row == hoveredRow_) {
    hover_->paint(painter, item);
  }
}

void SourceList::showEvent(QShowEvent* event) {
  QListView::showEvent(event);
  // A spontaneous show comes from the window system, for instance when a minimised window is
  // restored; the user's scroll position is then left alone.
  if (!event->spontaneous()) {
    centreCurrent();
  }
}

// A point in the padding around a row still yields that row, with the part none. The chevron and
// the item share an edge, and a point on it counts as the chevron, which is tested first.
SourceList::Target SourceList::targetAt(QPoint point) const {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) {
    return {};
  }
  const SourceListDelegate::Parts parts = this->parts(index.row());
  const QPointF at(point);
  if (parts.disclosure.contains(at)) {
    return {index.row(), Target::Part::disclosure};
  }
  if (parts.item.contains(at)) {
    return {index.row(), Target::Part::item};
  }
  if (parts.reveal.contains(at)) {
    return {index.row(), Target::Part::reveal};
  }
  return {index.row(), Target::Part::none};
}

void SourceList::activate(const Target& target) {
  // A press and release that both miss the rows match as well, with row -1, and end here.
  if (target.row < 0 || target.row >= model_->rowCount()) {
    return;
  }
  const SourceRow& row = model_->row(target.row);
  switch (target.part) {
  case Target::Part::disclosure: {
    // Toggles on a copy: erase() returns 0 for a folder that was not expanded, which is then
    // inserted. The workspace receives the finished set in one call.
    std::set<std::string> expanded = workspace_.expandedFolders();
    if (!expanded.erase(row.id)) {
      expanded.insert(row.id);
    }
    workspace_.setExpandedFolders(std::move(expanded));
    return;
  }
  case Target::Part::item:
    if (workspace_.cropping() || !workspace_.canInteract()) {
      return;
    }
    // Only folders and collections have an item part, so whatever is not a folder here is a
    // collection.
    workspace_.scope(row.kind == SourceRow::Kind::folder ? ostrel::Scope::source(row.id)
                                                         : ostrel::Scope::collection(row.id));
    return;
  case Target::Part::reveal:
    // Copied, because reveal() takes the path by reference while it changes the workspace.
    if (const auto hidden = model_->hiddenSelection()) {
      reveal(*hidden);
    }
    return;
  case Target::Part::none:
    return;
  }
}

void SourceList::centre(int row) {
  // Pending layout is done first, so that scrollTo() works with the rows' current positions.
  executeDelayedItemsLayout();
  scrollTo(model_->index(row), QAbstractItemView::PositionAtCenter);
}

void SourceList::centreCurrent() {
  if (workspace_.page() != DeskPage::library || model_->hiddenSelection()) {
    return;
  }
  if (const auto row = model_->rowOf(workspace_.selection().scope)) {
    centre(*row);
  }
}

// Either end may be empty: without `from` a row only fades in, without `to` one only fades out.
// The stop must come first, since start() does nothing on a running animation. If no fade starts,
// backgroundLevel() gives the final state at once.
void SourceList::moveSelection(std::optional<int> from, std::optional<int> to) {
  fade_.stop();
  fadingOut_ = from;
  if (isVisible() && !ReduceMotion::enabled() && (from || to)) {
    fade_.start();
  }
  viewport()->update();
}

void SourceList::setHovered(int row) {
  if (row == hoveredRow_) {
    return;
  }
  hoveredRow_ = row;
  hover_->setHovering(row >= 0);
  viewport()->update();
}

void SourceList::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = targetAt(event->position().toPoint());
  }
  // Not passed to QListView, so its own press handling does not run.
  event->accept();
}

void SourceList::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click arrives as this event; taken as a press, it lets two quick
  // clicks on a chevron toggle it twice.
  mousePressEvent(event);
}

void SourceList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) {
    event->accept();
    return;
  }
  // Cleared before acting, so one press leads to at most one activation. Releasing on another row
  // or part cancels the click.
  const Target pressed = *std::exchange(pressed_, std::nullopt);
  if (targetAt(event->position().toPoint()) == pressed) {
    activate(pressed);
  }
  event->accept();
}

void SourceList::mouseMoveEvent(QMouseEvent* event) {
  const Target target = targetAt(event->position().toPoint());
  setHovered(target.part == Target::Part::item ? target.row : -1);
  event->accept();
}

void SourceList::leaveEvent(QEvent* event) {
  setHovered(-1);
  QListView::leaveEvent(event);
}

void SourceList::contextMenuEvent(QContextMenuEvent* event) {
  // A scroll area gets the viewport's context menu events in viewport coordinates.
  const QModelIndex index = indexAt(event->pos());
  QMenu* menu = index.isValid() ? menuFor(index.row(), this) : nullptr;
  if (menu == nullptr) {
    event->ignore();
    return;
  }
  // popup() returns at once; the menu deletes itself when it closes.
  menu->popup(event->globalPos());
  event->accept();
}

bool SourceList::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) {
    return QListView::viewportEvent(event);
  }
  auto* help = static_cast<QHelpEvent*>(event);
  const Target target = targetAt(help->pos());
  QString tip;
  if (target.row >= 0) {
    const SourceRow& row = model_->row(target.row);
    // The reveal button tells the hidden folder's full path. Elsewhere on a folder or collection
    // row, chevron and padding included, the tip is the row's id; other spots on a heading have
    // none.
    if (target.part == Target::Part::reveal && model_->hiddenSelection()) {
      tip = plain(*model_->hiddenSelection());
    } else if (row.kind == SourceRow::Kind::folder || row.kind == SourceRow::Kind::collection) {
      tip = plain(row.id);
    }
  }
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), tip, viewport());
  }
  return true;
}

} // namespace pelorin
