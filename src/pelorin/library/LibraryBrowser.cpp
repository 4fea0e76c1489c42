/*
 * Keeps the sidebar column and the content column in step with the workspace's sidebar flag and
 * current page. Signals from the workspace lead to followSidebar and followPage, which the
 * constructor also calls once to set the first state. A sidebar change creates or reuses the
 * sidebar widget, then moves the column's width, either directly or through one shared animation.
 * When hiding, the widget outlives the movement and is released at its end. Page widgets are built
 * here or by the factories from LibraryView's parts, then handed to the page transition.
 */
#include "pelorin/library/LibraryBrowser.hpp"

#include "pelorin/library/LibraryPage.hpp"
#include "pelorin/library/LibraryView.hpp"
#include "pelorin/widgets/Divider.hpp"
#include "pelorin/widgets/PageTransition.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QHBoxLayout>
#include <QPainter>

namespace pelorin {

namespace {

// Page changes in the content column.
constexpr Motion::Page pageChange{0.2, 0.36, 0};

} // namespace

// Holds the sidebar at its full width against the column's trailing edge, so that a narrowing
// column moves it out to the leading edge; paints the divider over the trailing edge.
class LibraryBrowser::SidebarColumn final : public QWidget {
public:
  explicit SidebarColumn(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sidebarColumn"));
  }

  void setSidebar(QWidget* sidebar) {
    sidebar_ = sidebar;
    if (sidebar_ != nullptr) {
      sidebar_->setParent(this);
      place();
      sidebar_->show();
    }
  }

protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), Divider::colour());
  }
  // Forgets the sidebar once it is really gone, so that place() cannot reach a deleted widget. The
  // comparison matters when the sidebar is shown again before a deferred deletion has run: the old
  // widget's removal then leaves the new one in place.
  void childEvent(QChildEvent* event) override {
    QWidget::childEvent(event);
    if (event->removed() && event->child() == sidebar_) {
      sidebar_ = nullptr;
    }
  }

private:
  void place() {
    if (sidebar_ != nullptr) {
      // With the column at 50, x is 50 − 206 = −156, so the last 50 pixels of the sidebar show.
      sidebar_->setGeometry(width() - sidebarWidth, 0, sidebarWidth, height());
    }
  }

  QWidget* sidebar_ = nullptr;
};

LibraryBrowser::LibraryBrowser(Workspace& workspace, LibraryView& view, QWidget* parent)
    : QWidget(parent), workspace_(workspace), view_(view) {
  setObjectName(QStringLiteral("browser"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  column_ = new SidebarColumn(this);
  row->addWidget(column_);
  content_ = new PageTransition(pageChange, this);
  content_->setObjectName(QStringLiteral("contentColumn"));
  row->addWidget(content_, 1);

  slide_.setEasingCurve(QEasingCurve::InOutQuad);
  slide_.setDuration(static_cast<int>(sidebarDuration * 1000));
  connect(&slide_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setColumnWidth(value.toInt()); });
  // Stopping a slide midway does not emit finished, so a slide out that is reversed keeps its
  // sidebar; the shown_ test covers the end of a slide in.
  connect(&slide_, &QVariantAnimation::finished, this, [this] {
    if (!shown_ && sidebar_ != nullptr) {
      sidebar_->deleteLater();
      sidebar_ = nullptr;
    }
  });

  connect(&workspace_, &Workspace::pageChanged, this, &LibraryBrowser::followPage);
  connect(&workspace_, &Workspace::showSidebarChanged, this, [this] { followSidebar(true); });
  followSidebar(false);
  followPage();
}

QWidget* LibraryBrowser::sidebarColumn() const {
  return column_;
}

QWidget* LibraryBrowser::page() const {
  return content_->content();
}

LibraryPage* LibraryBrowser::libraryPage() const {
  return qobject_cast<LibraryPage*>(content_->content());
}

void LibraryBrowser::followPage() {
  const DeskPage page = workspace_.page();
  // Every assignment is published; only a different page is a page change.
  if (page_ == page) {
    return;
  }
  // Stored before the page is built, so a repeated signal for the same page during construction
  // returns early.
  page_ = page;
  const QVariant key = static_cast<int>(page);
  const LibraryParts& parts = view_.parts();
  QWidget* made = nullptr;
  switch (page) {
  case DeskPage::library:
    made = new LibraryPage(workspace_, view_, content_);
    break;
  case DeskPage::timeline:
    made = parts.timeline(workspace_, content_);
    break;
  case DeskPage::square:
    made = parts.community(workspace_, Feed::Mode::recent, content_);
    break;
  case DeskPage::cloudPhotos:
    made = parts.community(workspace_, Feed::Mode::photos, content_);
    break;
  }
  // A fresh page every time, also for the same page value (the first call).
  content_->setContent(made);
  content_->setValue(key);
}

void LibraryBrowser::followSidebar(bool animated) {
  const bool show = workspace_.showSidebar();
  // Both the flag and the widget must agree. During a slide out the sidebar still exists, so a
  // repeated hide goes on from the current width.
  if (show == shown_ && (sidebar_ != nullptr) == show) {
    return;
  }
  shown_ = show;
  if (show && sidebar_ == nullptr) {
    sidebar_ = view_.parts().sidebar(workspace_, column_);
    column_->setSidebar(sidebar_);
  }
  const int target = show ? sidebarWidth : 0;
  // A slide still running would overwrite a width set directly below.
  slide_.stop();
  if (!animated || ReduceMotion::enabled() || !isVisible()) {
    setColumnWidth(target);
    // No slide runs on this path, so the finished handler will not release the sidebar.
    if (!show && sidebar_ != nullptr) {
      sidebar_->deleteLater();
      sidebar_ = nullptr;
    }
    return;
  }
  // Starting from the present width avoids a jump on reversal: shown again at 80, the column grows
  // from 80 to 206.
  slide_.setStartValue(column_->width());
  slide_.setEndValue(target);
  slide_.start();
}

void LibraryBrowser::setColumnWidth(int width) {
  column_->setFixedWidth(width);
  column_->setVisible(width > 0);
}

} // namespace pelorin
