/*
 * Assembles the window content from the given part factories and keeps it in step with the
 * workspace. Signals lead to three follow methods: one swaps the develop column and the browser in
 * the page area, one handles the footer and one the busy state. Showing and hiding the view
 * installs and removes the key handling, and drags pass through setDragging() to the outline and
 * through drop() to the workspace. The constructor connects the signals first and then calls each
 * follow method once to set the starting state.
 */
#include "pelorin/library/LibraryView.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/library/LibraryBrowser.hpp"
#include "pelorin/library/sheets/LibrarySheets.hpp"
#include "pelorin/library/LibraryToolbar.hpp"
#include "pelorin/widgets/Divider.hpp"
#include "pelorin/widgets/PageTransition.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// Switching between the develop screen and the browser.
constexpr Motion::Page developChange{0.2, 0.36, 0};

} // namespace

// The drag highlight: a rounded outline in the accent colour over the whole window content,
// letting every event through to what lies below.
class LibraryView::DropOutline final : public QWidget {
public:
  explicit DropOutline(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dropOutline"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr qreal line = 3;
    QPen pen(Palette::accent(), line);
    painter.setPen(pen);
    // The pen is centred on the path, so the path is inset by half its width: at 3 wide it runs
    // 1.5 inside the edge and the stroke covers 0 to 3. The radius shrinks by the same 1.5, to
    // 6.5, which leaves the outer corner at 8.
    painter.setBrush(Qt::NoBrush);
    // Stroked inside the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2),
                            8 - line / 2, 8 - line / 2);
  }
};

QColor LibraryView::background() {
  return QColor::fromRgbF(0.135f, 0.135f, 0.135f);
}

LibraryView::LibraryView(Workspace& workspace, LibraryParts parts, QWidget* parent)
    : QWidget(parent), workspace_(workspace), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("libraryView"));
  setAcceptDrops(true);
  // Made without a parent so that a main window can adopt it; the destructor deletes it if none
  // has.
  toolbar_ = new LibraryToolbar(workspace_);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  pageArea_ = new PageTransition(developChange, this);
  pageArea_->setObjectName(QStringLiteral("pageArea"));
  root->addWidget(pageArea_, 1);

  footerBox_ = new QWidget(this);
  footerBox_->setObjectName(QStringLiteral("footerBox"));
  auto* footerStack = new QVBoxLayout(footerBox_);
  footerStack->setContentsMargins(0, 0, 0, 0);
  footerStack->setSpacing(0);
  footerStack->addWidget(Divider::horizontal(footerBox_));
  // The factory may return null, but the function itself must be set, since calling an empty
  // std::function throws.
  footer_ = parts_.footer(workspace_, footerBox_);
  if (footer_ != nullptr) {
    footerStack->addWidget(footer_);
  }
  root->addWidget(footerBox_);

  outline_ = new DropOutline(this);
  sheets_ = std::make_unique<LibrarySheets>(workspace_, parts_, this);

  // Selection and photo changes are included because either can change whether there is a current
  // photo, which developPhoto() depends on.
  for (auto signal : {&Workspace::pageChanged, &Workspace::developingChanged,
                      &Workspace::selectionChanged, &Workspace::photosChanged}) {
    connect(&workspace_, signal, this, &LibraryView::followPage);
  }
  connect(&workspace_, &Workspace::pageChanged, this, &LibraryView::followFooter);
  connect(&workspace_, &Workspace::croppingChanged, this, &LibraryView::followFooter);
  connect(&workspace_, &Workspace::busyChanged, this, &LibraryView::followBusy);
  followPage();
  followFooter();
  followBusy();
}

LibraryView::~LibraryView() {
  if (keys_) {
    qApp->removeEventFilter(keys_.get());
  }
  // The sheets go before the parts they were made by.
  sheets_.reset();
  // A toolbar no window has taken is ours.
  if (toolbar_ && toolbar_->parent() == nullptr) {
    delete toolbar_;
  }
}

LibraryToolbar* LibraryView::toolbar() const {
  return toolbar_;
}

bool LibraryView::active() const {
  return workspace_.current() != nullptr && workspace_.canAct();
}

// Decides which screen followPage() shows. With `developing` set but no current photo it returns
// null, so the browser appears instead of an empty develop screen.
const ostrel::Photo* LibraryView::developPhoto() const {
  if (workspace_.page() != DeskPage::library || !workspace_.developing()) {
    return nullptr;
  }
  return workspace_.current();
}

LibraryBrowser* LibraryView::browser() const {
  // The develop column is a plain QWidget, so the cast gives null while it is the content.
  return qobject_cast<LibraryBrowser*>(pageArea_->content());
}

void LibraryView::setSearching(bool searching) {
  // Ignoring an unchanged value keeps the filter bar, which both reports and follows it, from
  // going round in circles.
  if (searching == searching_) {
    return;
  }
  searching_ = searching;
  Q_EMIT searchingChanged(searching);
}

bool LibraryView::takeSearchWhenVisible() {
  // Reads and clears in one step: after one request the first call answers true and the next
  // false, so the focus is taken once.
  const bool wanted = searchWhenVisible_;
  searchWhenVisible_ = false;
  return wanted;
}

void LibraryView::setShowingFilters(bool showing) {
  if (showing == showingFilters_) {
    return;
  }
  showingFilters_ = showing;
  Q_EMIT showingFiltersChanged(showing);
}

void LibraryView::focusSearch() {
  if (!workspace_.canAct() || workspace_.photos().empty()) {
    return;
  }
  if (!workspace_.developing()) {
    setSearching(true);
    Q_EMIT searchRequested();
    return;
  }
  // Set before leaving the develop screen, because the change may build the browser and show its
  // filter bar before setDeveloping() returns.
  searchWhenVisible_ = true;
  workspace_.setDeveloping(false);
}

void LibraryView::followPage() {
  const bool develop = developPhoto() != nullptr;
  // An unset optional equals neither value, so the first call always builds something. Later calls
  // rebuild only when the choice flips: stepping to another photo keeps the develop screen, and
  // moving between pages in the browser keeps the browser.
  if (showingDevelop_ == develop) {
    return;
  }
  showingDevelop_ = develop;
  if (develop) {
    QWidget* column = buildDevelop();
    pageArea_->setContent(column);
  } else {
    // Cleared by hand so that developScreen() is null at once, without waiting for the old column
    // to be destroyed.
    develop_ = nullptr;
    pageArea_->setContent(new LibraryBrowser(workspace_, *this, pageArea_));
  }
  pageArea_->setValue(develop);
}

QWidget* LibraryView::buildDevelop() {
  auto* column = new QWidget(pageArea_);
  column->setObjectName(QStringLiteral("developColumn"));
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  develop_ = parts_.develop(workspace_, column);
  if (develop_ != nullptr) {
    stack->addWidget(develop_, 1);
  } else {
    // Takes the place of a missing develop screen, so the divider and the filmstrip stay at the
    // bottom.
    stack->addStretch(1);
  }
  stack->addWidget(Divider::horizontal(column));
  if (QWidget* strip = parts_.filmstrip(workspace_, column)) {
    stack->addWidget(strip);
  }
  return column;
}

void LibraryView::followFooter() {
  // Hides the box and not just the footer, so the divider goes with it.
  footerBox_->setVisible(workspace_.page() == DeskPage::library);
  if (footer_ != nullptr) {
    footer_->setEnabled(!workspace_.cropping());
  }
}

void LibraryView::followBusy() {
  pageArea_->setEnabled(!workspace_.busy());
}

void LibraryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  wasShown_ = true;
  // Created anew for each time on screen, as hideEvent() destroys it. If the factory returns null,
  // it is asked again at the next show.
  if (!keys_) {
    keys_ = parts_.keys(workspace_, *this);
    if (keys_) {
      qApp->installEventFilter(keys_.get());
    }
  }
}

void LibraryView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (keys_) {
    // Taken off the application before it is deleted, so no event is sent to a destroyed filter.
    qApp->removeEventFilter(keys_.get());
    keys_.reset();
  }
}

void LibraryView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The outline is in no layout, so it has to be resized by hand to cover the window.
  outline_->setGeometry(rect());
}

void LibraryView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background());
}

void LibraryView::setDragging(bool dragging) {
  if (dragging == dragging_) {
    return;
  }
  dragging_ = dragging;
  outline_->setVisible(dragging);
  if (dragging) {
    outline_->raise();
  }
  Q_EMIT draggingChanged(dragging);
}

void LibraryView::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  // Only the outline depends on canAct() here. The drag is accepted either way, since Qt sends the
  // move and drop events only after an accepted enter, and drop() checks again on release.
  setDragging(workspace_.canAct());
  event->acceptProposedAction();
}

void LibraryView::dragMoveEvent(QDragMoveEvent* event) {
  // Over any part of the window: the parts below take no drops of their own.
  if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void LibraryView::dragLeaveEvent(QDragLeaveEvent* event) {
  setDragging(false);
  QWidget::dragLeaveEvent(event);
}

void LibraryView::dropEvent(QDropEvent* event) {
  setDragging(false);
  if (drop(event->mimeData()->urls())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

// Takes all or nothing: two local files and one web link return false, and the workspace sees none
// of them.
bool LibraryView::drop(const QList<QUrl>& urls) {
  if (!workspace_.canAct() || urls.isEmpty()) {
    return false;
  }
  std::vector<std::filesystem::path> files;
  files.reserve(static_cast<std::size_t>(urls.size()));
  for (const QUrl& url : urls) {
    // One link that is not a local file refuses the whole drop.
    if (!url.isLocalFile()) {
      return false;
    }
    files.emplace_back(url.toLocalFile().toStdString());
  }
  workspace_.inspect(std::move(files), {});
  return true;
}

} // namespace pelorin
