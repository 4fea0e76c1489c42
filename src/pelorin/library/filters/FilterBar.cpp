/*
 * Builds the header above the grid and ties its controls to the workspace both ways. User actions
 * write the order, direction and thumbnail size into the workspace; selectionChanged and
 * sizeChanged then run showScope, showOrder and showSize, which copy the current values into the
 * controls without writing them again. popover_ is set only while the filter popover is open, so
 * it serves as the open state too, and showingFiltersChanged announces each opening and closing.
 * forView links this state and the search focus to a LibraryView.
 */
#include "pelorin/library/filters/FilterBar.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/library/filters/FilterPopover.hpp"
#include "pelorin/library/LibraryView.hpp"
#include "pelorin/library/filters/PhotoFilterPanel.hpp"
#include "pelorin/library/PlainButton.hpp"
#include "pelorin/library/filters/SearchBox.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <cmath>

namespace pelorin {

namespace {

// The slider moves in hundredths of a point, so that it is continuous for the eye.
constexpr int sliderScale = 100;
// In points: times sliderScale, the slider runs from 11600 to 31000.
constexpr double smallestSize = 116;
constexpr double largestSize = 310;

// The raw value is passed with its length, so it need not end in a null character.
QString orderTitle(ostrel::PhotoOrder order) {
  return QString::fromUtf8(ostrel::rawValue(order).data(),
                           static_cast<qsizetype>(ostrel::rawValue(order).size()));
}

QLabel* secondaryLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Palette::secondary());
  label->setPalette(palette);
  return label;
}

} // namespace

QString scopeDescription(const ostrel::Scope& scope) {
  if (scope.kind() == ostrel::Scope::Kind::source) {
    return QString::fromStdString(scope.text());
  }
  return QString::fromStdString(scope.title());
}

QString sortDescription(ostrel::PhotoOrder order, bool descending) {
  return orderTitle(order) + (descending ? QStringLiteral(" · 降序") : QStringLiteral(" · 升序"));
}

// The members are initialized in the order the class declares them. sortMenu_, orders_ and
// directions_ must stand before sort_, as makeSortButton fills them; declared after it, their
// nullptr defaults would wipe the pointers.
FilterBar::FilterBar(Workspace& workspace, QWidget* parent)
    : GalleryHeader(parent), workspace_(workspace), title_(new ElidedLabel(this)),
      count_(secondaryLabel(this)), sort_(makeSortButton()), filter_(makeFilterButton()),
      search_(new SearchBox(workspace, this)), slider_(makeSlider()),
      panel_([](Workspace& workspace, QWidget* parent) -> QWidget* {
        return new PhotoFilterPanel(workspace, parent);
      }) {
  setAutoFillBackground(false);
  title_->setFont(GalleryStyle::sectionTitle());
  count_->setFont(GalleryStyle::metadata());

  // The scope header: the title and the count on one baseline.
  auto* scope = new QWidget(this);
  auto* header = new QHBoxLayout(scope);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(8);
  header->addWidget(title_, 1, Qt::AlignBaseline);
  header->addWidget(count_, 0, Qt::AlignBaseline);
  // The count keeps its full width, so a lack of room falls on the title.
  count_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  scope->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  auto* grid = new QLabel(this);
  grid->setPixmap(QPixmap::fromImage(
      Icons::image("square.grid.3x3", QSize(14, 14), Palette::secondary(), devicePixelRatioF())));

  addWidget(scope);
  addStretch();
  addWidget(sort_);
  addWidget(filter_);
  addWidget(search_);
  addWidget(grid);
  addWidget(slider_);

  connect(search_->field(), &SearchField::focusChanged, this, &FilterBar::searchingChanged);
  connect(&workspace_, &Workspace::selectionChanged, this, [this] {
    showScope();
    showOrder();
  });
  connect(&workspace_, &Workspace::sizeChanged, this, [this] { showSize(); });
  showScope();
  showOrder();
  showSize();
}

FilterBar::~FilterBar() {
  // Whoever mirrors the bar's state must not keep a closed popover open or a gone field focused.
  const bool searching = this->searching();
  // Disconnected first, the field cannot report its loss of focus to a bar that is being
  // destroyed; the change is sent once, below, from the state read above.
  search_->field()->disconnect(this);
  if (!popover_.isNull()) {
    // Without this cut the closed handler could announce the closing a second time. Deleting the
    // popover clears the QPointer, so showingFilters() is already false when the signal goes out.
    popover_->disconnect(this);
    delete popover_.data();
    Q_EMIT showingFiltersChanged(false);
  }
  if (searching) {
    Q_EMIT searchingChanged(false);
  }
}

QToolButton* FilterBar::makeSortButton() {
  auto* button = new PlainButton("arrow.down", Palette::primary(), this);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setIconSize(QSize(11, 11));
  // The arrow follows the title.
  button->setLayoutDirection(Qt::RightToLeft);
  button->setAccessibleName(QStringLiteral("排序方式"));
  button->setPopupMode(QToolButton::InstantPopup);

  sortMenu_ = new QMenu(button);
  sortMenu_->setLayoutDirection(Qt::LeftToRight);
  sortMenu_->addSection(QStringLiteral("排序方式"));
  orders_ = new QActionGroup(sortMenu_);
  for (ostrel::PhotoOrder order : ostrel::allPhotoOrders) {
    QAction* action = sortMenu_->addAction(orderTitle(order));
    action->setCheckable(true);
    action->setData(static_cast<int>(order));
    orders_->addAction(action);
    connect(action, &QAction::triggered, this, [this, order] {
      // A click moves the check mark by itself. Calling showOrder here puts it back to the
      // workspace's order even when setOrder left that unchanged and no signal came.
      workspace_.setOrder(order);
      showOrder();
    });
  }
  sortMenu_->addSeparator();
  sortMenu_->addSection(QStringLiteral("方向"));
  directions_ = new QActionGroup(sortMenu_);
  for (bool descending : {false, true}) {
    QAction* action =
        sortMenu_->addAction(descending ? QStringLiteral("降序") : QStringLiteral("升序"));
    action->setCheckable(true);
    action->setData(descending);
    directions_->addAction(action);
    connect(action, &QAction::triggered, this, [this, descending] {
      workspace_.setOrder(workspace_.selection().order, descending);
      showOrder();
    });
  }
  button->setMenu(sortMenu_);
  return button;
}

QToolButton* FilterBar::makeFilterButton() {
  auto* button = new PlainButton("line.3.horizontal.decrease.circle", Palette::primary(), this);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setText(QStringLiteral("筛选"));
  button->setToolTip(QStringLiteral("筛选当前范围内的照片"));
  connect(button, &QToolButton::clicked, this, [this] { pressFilter(); });
  return button;
}

QSlider* FilterBar::makeSlider() {
  auto* slider = new QSlider(Qt::Horizontal, this);
  slider->setFocusPolicy(Qt::TabFocus);
  slider->setFixedWidth(80);
  // The range is set before valueChanged is connected: raising the minimum moves the value from 0
  // to 11600, which would otherwise be written to the workspace as a size of 116.
  slider->setRange(static_cast<int>(smallestSize * sliderScale),
                   static_cast<int>(largestSize * sliderScale));
  slider->setSingleStep(sliderScale);
  slider->setPageStep(10 * sliderScale);
  slider->setAccessibleName(QStringLiteral("照片大小"));
  slider->setAttribute(Qt::WA_MacSmallSize);
  connect(slider, &QSlider::valueChanged, this,
          [this](int value) { workspace_.setSize(static_cast<double>(value) / sliderScale); });
  return slider;
}

// Each side is connected to the other's setter, yet an echo ends at the bar: setShowingFilters
// returns when the state already matches, and setSearching(false) acts only on a focused field.
// The bar is the receiver of the view's signals, so those links end with it.
FilterBar* FilterBar::forView(Workspace& workspace, LibraryView& view, QWidget* parent) {
  auto* bar = new FilterBar(workspace, parent);
  connect(bar, &FilterBar::searchingChanged, &view, &LibraryView::setSearching);
  connect(&view, &LibraryView::searchingChanged, bar, &FilterBar::setSearching);
  connect(&view, &LibraryView::searchRequested, bar, [bar] { bar->setSearching(true); });
  connect(bar, &FilterBar::showingFiltersChanged, &view, &LibraryView::setShowingFilters);
  connect(&view, &LibraryView::showingFiltersChanged, bar, &FilterBar::setShowingFilters);
  return bar;
}

// Takes effect at the next opening; a popover already open keeps its content. An empty factory
// brings back PhotoFilterPanel.
void FilterBar::setPanelFactory(PanelFactory factory) {
  panel_ = std::move(factory);
}

void FilterBar::setSearchRequest(std::function<bool()> take) {
  searchRequest_ = std::move(take);
}

SearchField* FilterBar::searchField() const {
  return search_->field();
}

bool FilterBar::searching() const {
  return search_->field()->hasFocus();
}

void FilterBar::setSearching(bool searching) {
  if (searching) {
    search_->field()->setFocus(Qt::ShortcutFocusReason);
  } else if (search_->field()->hasFocus()) {
    search_->field()->clearFocus();
  }
}

void FilterBar::setShowingFilters(bool showing) {
  if (showing == showingFilters()) {
    return;
  }
  if (!showing) {
    // popover_ is cleared and the signal sent by the closed handler below, not here, so a popover
    // closed in another way takes the same path.
    popover_->close();
    return;
  }
  QWidget* content =
      panel_ ? panel_(workspace_, nullptr) : new PhotoFilterPanel(workspace_, nullptr);
  popover_ = new FilterPopover(filter_, content);
  connect(popover_, &FilterPopover::closed, this, [this] {
    popover_ = nullptr;
    Q_EMIT showingFiltersChanged(false);
  });
  popover_->present();
  // popover_ is already set when listeners hear of the opening, so showingFilters() agrees with
  // the signal.
  Q_EMIT showingFiltersChanged(true);
}

void FilterBar::pressFilter() {
  setSearching(false);
  setShowingFilters(!showingFilters());
}

void FilterBar::showEvent(QShowEvent* event) {
  GalleryHeader::showEvent(event);
  if (searchRequest_ && searchRequest_()) {
    setSearching(true);
  }
}

void FilterBar::showScope() {
  const ostrel::Selection& selection = workspace_.selection();
  title_->setText(QString::fromStdString(selection.scope.title()));
  // Converted with escapes, so that a folder name containing "<b>" shows literally instead of
  // being read as rich text.
  title_->setToolTip(Qt::convertFromPlainText(scopeDescription(selection.scope)));
  count_->setText(QString::number(selection.visible().size()));
  const bool filtered = selection.hasPhotoFilters();
  if (filtered != hasFilters_ || filter_->icon().isNull()) {
    hasFilters_ = filtered;
    // filter_ is stored as a QToolButton, but makeFilterButton makes a PlainButton, which this
    // cast relies on.
    static_cast<PlainButton*>(filter_)->setSymbol(
        filtered ? Symbol("line.3.horizontal.decrease.circle.fill")
                 : Symbol("line.3.horizontal.decrease.circle"),
        filtered ? Palette::accent() : Palette::primary());
  }
}

void FilterBar::showOrder() {
  const ostrel::Selection& selection = workspace_.selection();
  sort_->setText(orderTitle(selection.order));
  sort_->setToolTip(sortDescription(selection.order, selection.descending));
  static_cast<PlainButton*>(sort_)->setSymbol(
      selection.descending ? Symbol("arrow.down") : Symbol("arrow.up"), Palette::primary());
  for (QAction* action : orders_->actions()) {
    // setChecked sends toggled but not triggered, so showing the order does not write it to the
    // workspace again.
    action->setChecked(action->data().toInt() == static_cast<int>(selection.order));
  }
  for (QAction* action : directions_->actions()) {
    action->setChecked(action->data().toBool() == selection.descending);
  }
}

void FilterBar::showSize() {
  const double size = std::clamp(workspace_.size(), smallestSize, largestSize);
  const int value = static_cast<int>(std::lround(size * sliderScale));
  if (slider_->value() != value) {
    // A size outside the range is shown at the nearest end: 90 gives 11600. The signals are
    // blocked so that this clamped and rounded value does not replace the workspace's own.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(value);
  }
}

} // namespace pelorin
