/*
 * Keeps the library page in step with the workspace by showing one of four layouts. Each followed
 * signal leads to follow(), which works out the state again: a new state makes build() replace the
 * whole content, while an unchanged photos state only updates the chips and the main area. Within
 * the photos layout, mainOf decides between the grid and a notice that nothing matches. The part
 * pointers refer into the current content, so build() clears them before it retires the old one.
 * An event filter on the filter bar and the grid ties the search field's focus to both.
 */
#include "pelorin/library/LibraryPage.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/library/LibraryView.hpp"
#include "pelorin/library/SymbolMark.hpp"
#include "pelorin/widgets/Divider.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/PageTransition.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// The main area's entrance on a scope change.
constexpr Motion::Page scopeChange{0.14, 0.56, 0};

QVBoxLayout* column(QWidget* parent, int spacing) {
  // Giving the parent to the constructor also installs the layout on it, which is how build()
  // later finds the page's own through layout().
  auto* layout = new QVBoxLayout(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QPushButton* button(const QString& title, QWidget* parent) {
  auto* made = new QPushButton(title, parent);
  // With Tab focus only, a click leaves the focus where it was, so LibraryKeys does not take the
  // button for a control that keeps its keys.
  made->setFocusPolicy(Qt::TabFocus);
  made->setAutoDefault(false);
  return made;
}

// The bordered, accent-filled button of the welcome.
QPushButton* prominentButton(const QString& title, QWidget* parent) {
  QPushButton* made = button(title, parent);
  made->setIcon(Icons::icon(Symbol("plus"), Palette::primary()));
  // The colours are fixed when the button is made. Hover raises the accent's brightness by 12
  // percent and a press divides it by 1.15; name() writes them without alpha.
  made->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                     " border-radius: 6px; padding: 0 12px; }"
                                     "QPushButton:hover { background: %2; }"
                                     "QPushButton:pressed { background: %3; }")
                          .arg(Palette::accent().name(), Palette::accent().lighter(112).name(),
                               Palette::accent().darker(115).name()));
  return made;
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

// Scopes of different kinds can share a text, so the kind's number leads: kind 2 with the text
// Trip gives 2, a newline, then Trip. A number holds no newline, so two different scopes can't
// give the same key.
QVariant scopeKey(const ostrel::Scope& scope) {
  return QString::number(static_cast<int>(scope.kind())) + QLatin1Char('\n') +
         QString::fromStdString(scope.text());
}

} // namespace

LibraryPage::State LibraryPage::stateOf(const Workspace& workspace) {
  if (!workspace.loaded() && !workspace.busy()) {
    return State::reopen;
  }
  if (workspace.photos().empty()) {
    // A loaded but empty catalog goes blank as well while the workspace is busy, and the welcome
    // comes back afterwards.
    return workspace.busy() ? State::blank : State::welcome;
  }
  return State::photos;
}

LibraryPage::Main LibraryPage::mainOf(const Workspace& workspace) {
  const ostrel::Selection& selection = workspace.selection();
  if (!selection.visible().empty()) {
    return Main::grid;
  }
  // Asked before the wider hasFilters, so a query combined with photo filters gives noMatch, the
  // case without a button.
  if (selection.hasPhotoFilters()) {
    return Main::noMatch;
  }
  return selection.hasFilters() ? Main::clearSearch : Main::showAll;
}

LibraryPage::LibraryPage(Workspace& workspace, LibraryView& view, QWidget* parent)
    : QWidget(parent), workspace_(workspace), view_(view) {
  setObjectName(QStringLiteral("libraryPage"));
  column(this, 0);
  // One change in the workspace may raise several of these signals. follow() compares against what
  // is already built, so the repeats rebuild nothing.
  for (auto signal : {&Workspace::loadedChanged, &Workspace::busyChanged, &Workspace::photosChanged,
                      &Workspace::selectionChanged}) {
    connect(&workspace_, signal, this, &LibraryPage::follow);
  }
  // No signal has arrived yet, so the first content is made here.
  follow();
}

void LibraryPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), GalleryStyle::canvas());
}

bool LibraryPage::eventFilter(QObject* watched, QEvent* event) {
  // The search field asked for from the develop screen takes the focus once it is shown.
  if (event->type() == QEvent::Show && watched == filterBar_ && view_.takeSearchWhenVisible()) {
    view_.focusSearch();
  }
  // A press into the grid takes the focus from the search field; the grid handles it as well.
  if (event->type() == QEvent::MouseButtonPress && grid_ != nullptr &&
      (watched == grid_ || watched->parent() == grid_)) {
    view_.setSearching(false);
  }
  return QWidget::eventFilter(watched, event);
}

void LibraryPage::follow() {
  const State now = stateOf(workspace_);
  // state_ starts out as blank, so without built_ a first answer of blank would look unchanged and
  // the page would get no content.
  if (!built_ || now != state_) {
    state_ = now;
    build();
    return;
  }
  if (state_ == State::photos) {
    followChips();
    followMain();
  }
}

void LibraryPage::build() {
  built_ = true;
  // These widgets go with the old content. Clearing the pointers first keeps the accessors and
  // eventFilter from using them, and only buildPhotos sets them again.
  filterBar_ = nullptr;
  filterChips_ = nullptr;
  mainArea_ = nullptr;
  grid_ = nullptr;
  if (content_ != nullptr) {
    // Deletion waits for the event loop, since a button inside the old content may still be
    // handling the click that led here. Hiding it keeps it off the screen and out of the layout
    // until then.
    content_->hide();
    content_->deleteLater();
  }
  switch (state_) {
  case State::reopen:
    content_ = buildReopen();
    break;
  case State::blank:
    content_ = new QWidget(this);
    break;
  case State::welcome:
    content_ = buildWelcome();
    break;
  case State::photos:
    content_ = buildPhotos();
    break;
  }
  layout()->addWidget(content_);
  content_->show();
}

QWidget* LibraryPage::buildReopen() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("reopen"));
  auto* stack = column(box, 0);
  QPushButton* reopen = button(QStringLiteral("重新打开图库"), box);
  reopen->setObjectName(QStringLiteral("reopenButton"));
  connect(reopen, &QPushButton::clicked, this, [this] {
    // Not awaited: the workspace refuses a second start while busy or once loaded.
    workspace_.start();
  });
  stack->addStretch(1);
  stack->addWidget(reopen, 0, Qt::AlignCenter);
  stack->addStretch(1);
  return box;
}

QWidget* LibraryPage::buildWelcome() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("welcome"));
  auto* outer = column(box, 0);
  auto* stack = new QVBoxLayout();
  stack->setSpacing(20);
  stack->addWidget(
      new SymbolMark(Symbol("photo.on.rectangle.angled"), 54, Palette::secondary(), box), 0,
      Qt::AlignHCenter);
  stack->addWidget(
      plainLabel(QStringLiteral("本机图库"), GalleryStyle::viewTitle(), Palette::primary(), box), 0,
      Qt::AlignHCenter);
  auto* buttons = new QVBoxLayout();
  buttons->setSpacing(12);
  QPushButton* add = prominentButton(QStringLiteral("添加照片或文件夹"), box);
  add->setObjectName(QStringLiteral("addPhotos"));
  QPushButton* lightroom = button(QStringLiteral("从 Lightroom Classic 导入"), box);
  lightroom->setObjectName(QStringLiteral("importCatalog"));
  for (QPushButton* each : {add, lightroom}) {
    each->setFixedSize(200, 32);
    buttons->addWidget(each, 0, Qt::AlignHCenter);
  }
  // The flag is what tells the two ways apart: false adds photos or folders, true imports a
  // catalog.
  connect(add, &QPushButton::clicked, this, [this] { workspace_.choose(false); });
  connect(lightroom, &QPushButton::clicked, this, [this] { workspace_.choose(true); });
  stack->addLayout(buttons);
  outer->addStretch(1);
  outer->addLayout(stack);
  outer->addStretch(1);
  return box;
}

QWidget* LibraryPage::buildPhotos() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("photos"));
  auto* stack = column(box, 0);
  filterBar_ = view_.parts().filterBar(workspace_, view_, box);
  if (filterBar_ != nullptr) {
    // Installed before build() shows the content, so eventFilter already sees the bar's first Show
    // and can answer a waiting request for the search field.
    filterBar_->installEventFilter(this);
    stack->addWidget(filterBar_);
  }
  filterChips_ = view_.parts().filterChips(workspace_, box);
  if (filterChips_ != nullptr) {
    stack->addWidget(filterChips_);
  }
  stack->addWidget(Divider::horizontal(box));
  mainArea_ = new PageTransition(scopeChange, box);
  mainArea_->setObjectName(QStringLiteral("mainArea"));
  stack->addWidget(mainArea_, 1);
  mainArea_->setValue(scopeKey(workspace_.selection().scope));
  showMain(mainOf(workspace_));
  followChips();
  return box;
}

void LibraryPage::followChips() {
  if (filterChips_ != nullptr) {
    // The chips are hidden, not removed, so they keep their place in the layout when filters come
    // back.
    filterChips_->setVisible(workspace_.selection().hasPhotoFilters());
  }
}

void LibraryPage::followMain() {
  const Main now = mainOf(workspace_);
  // The grid is kept as long as the answer stays the same, so an ordinary selection change does
  // not rebuild it. A move between two empty cases does rebuild the notice, because its button
  // differs.
  if (now != main_) {
    showMain(now);
  }
  // Set on every follow and not just when main_ changes: going from one scope with photos to
  // another keeps Main::grid, and only the key tells the main area that the scope is new.
  mainArea_->setValue(scopeKey(workspace_.selection().scope));
}

void LibraryPage::showMain(Main main) {
  main_ = main;
  // Cleared before the content is swapped, so eventFilter can't compare against a grid that is
  // being replaced.
  grid_ = nullptr;
  if (main != Main::grid) {
    mainArea_->setContent(buildNoMatch(main));
    return;
  }
  grid_ = view_.parts().grid(workspace_, mainArea_);
  if (grid_ != nullptr) {
    grid_->installEventFilter(this);
    // The filter on the grid does not see events sent to its viewport, so a scroll area needs a
    // second one.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(grid_)) {
      area->viewport()->installEventFilter(this);
    }
  }
  mainArea_->setContent(grid_);
}

QWidget* LibraryPage::buildNoMatch(Main main) {
  auto* box = new QWidget(mainArea_);
  box->setObjectName(QStringLiteral("noMatch"));
  auto* outer = column(box, 0);
  auto* stack = new QVBoxLayout();
  stack->setSpacing(10);
  stack->addWidget(new SymbolMark(Symbol("magnifyingglass"), 40, Palette::tertiary(), box), 0,
                   Qt::AlignHCenter);
  QFont titleFont = font();
  titleFont.setPixelSize(17);
  titleFont.setWeight(QFont::DemiBold);
  stack->addWidget(
      plainLabel(QStringLiteral("没有匹配的照片"), titleFont, Palette::secondary(), box), 0,
      Qt::AlignHCenter);
  if (main == Main::clearSearch || main == Main::showAll) {
    const bool clearing = main == Main::clearSearch;
    QPushButton* action =
        button(clearing ? QStringLiteral("清除搜索") : QStringLiteral("查看全部照片"), box);
    action->setObjectName(QStringLiteral("noMatchAction"));
    // The choice is captured by value, so the button always does what its title says, whatever
    // main_ holds by the time of the click.
    connect(action, &QPushButton::clicked, this, [this, clearing] {
      if (clearing) {
        workspace_.clearFilters();
      } else {
        workspace_.showAllPhotos();
      }
    });
    stack->addSpacing(6);
    stack->addWidget(action, 0, Qt::AlignHCenter);
  }
  outer->addStretch(1);
  outer->addLayout(stack);
  outer->addStretch(1);
  return box;
}

} // namespace pelorin
