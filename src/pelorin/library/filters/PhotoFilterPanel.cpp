/*
 * Wires the filter controls to the workspace's selection and loads the date, camera and lens
 * choices in the background. A control writes to the model; selectionChanged then leads through
 * follow() to showSelection(), which reads every shown value back. Menus read the selection and
 * choices_ when they open, so a finished build needs no rewiring. Showing the panel or changing
 * the scope while it is visible starts a build, and building_ and generation_ decide whether one
 * is needed and whether its result still counts. Those members and choices_ are touched only on
 * the panel's side, never in the pool job.
 */
#include "pelorin/library/filters/PhotoFilterPanel.hpp"

#include "pelorin/kit/Background.hpp"
#include "pelorin/library/filters/FilterChoices.hpp"
#include "pelorin/library/filters/FilterMenuButton.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace pelorin {

using namespace SheetControls;
using ostrel::Selection;

namespace {

constexpr int padding = 20;
constexpr int spacing = 16;
constexpr int gridSpacing = 12;
constexpr int captureMenuWidth = 238;
constexpr int choiceMenuWidth = 150;

QString fromText(const std::string& text) {
  return QString::fromStdString(text);
}

// Gives the position of `value` in the case list, which is also its segment index; a value not in
// the list gives N.
template <class T, std::size_t N> int indexOf(const std::array<T, N>& cases, T value) {
  return static_cast<int>(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

} // namespace

PhotoFilterPanel::PhotoFilterPanel(Workspace& model, QWidget* parent, std::function<void()> dismiss,
                                   ChoiceBuilder builder)
    : QWidget(parent), model_(model), dismiss_(std::move(dismiss)), builder_(std::move(builder)) {
  if (!dismiss_) {
    // The window is looked up when the call is made, not now, because the panel may be moved into
    // a popover after it is built.
    dismiss_ = [this] { window()->close(); };
  }
  if (!builder_) {
    builder_ = [](const std::shared_ptr<const std::vector<ostrel::Photo>>& photos,
                  const ostrel::Scope& scope) { return CaptureChoices(photos, scope); };
  }
  setAccessibleName(QStringLiteral("筛选"));
  auto* stack = column(this, spacing);
  stack->setContentsMargins(padding, padding, padding, padding);
  // Ties the panel's size to its layout's hint, so it grows or shrinks when the read button
  // appears or goes.
  stack->setSizeConstraint(QLayout::SetFixedSize);
  stack->addWidget(header());
  stack->addWidget(rows());
  read_ = linkButton(QString(), this);
  read_->setObjectName(QStringLiteral("readMissing"));
  read_->hide();
  connect(read_, &QPushButton::clicked, this, &PhotoFilterPanel::readMissing);
  stack->addWidget(read_, 0, Qt::AlignLeft);

  connect(&model_, &Workspace::selectionChanged, this, &PhotoFilterPanel::follow);
  // Both calls use the widgets made above, so they must come after header(), rows() and the read
  // button.
  showSelection();
  showChoices();
}

PhotoFilterPanel::~PhotoFilterPanel() = default;

QWidget* PhotoFilterPanel::header() {
  auto* box = new QWidget(this);
  auto* line = row(box, 8);
  line->setAlignment(Qt::AlignVCenter);
  auto* title = plainLabel(QStringLiteral("筛选"), box, GalleryStyle::sectionTitle());
  line->addWidget(title);
  count_ = secondaryLabel(QString(), box, GalleryStyle::metadata());
  count_->setObjectName(QStringLiteral("count"));
  line->addWidget(count_);
  line->addStretch(1);
  clear_ = linkButton(QStringLiteral("清除筛选"), box);
  clear_->setObjectName(QStringLiteral("clearFilters"));
  // The popover stays open; the controls show the cleared values.
  connect(clear_, &QPushButton::clicked, this, [this] { model_.clearFilters(); });
  line->addWidget(clear_);
  return box;
}

SegmentedControl* PhotoFilterPanel::segments(const QStringList& titles, const QString& label,
                                             QWidget* parent) {
  auto* control = new SegmentedControl(titles, label, parent);
  control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return control;
}

// The fixed width keeps the grid steady whatever title is chosen; a longer title is shortened by
// the button.
FilterMenuButton* PhotoFilterPanel::menuButton(const QString& label, int width, QWidget* parent) {
  auto* button = new FilterMenuButton(label, parent);
  button->setFixedWidth(width);
  return button;
}

QWidget* PhotoFilterPanel::rows() {
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(gridSpacing);
  grid->setVerticalSpacing(gridSpacing);
  // The next free grid row, shared by addRow and the divider, so rows appear in the order they are
  // added.
  int next = 0;
  auto addRow = [&](const QString& title, QWidget* control) {
    grid->addWidget(secondaryLabel(title, box), next, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(control, next, 1, Qt::AlignLeft | Qt::AlignVCenter);
    ++next;
  };

  // The titles must stand in the order of allPhotoFlagFilters, since the segment index is used
  // directly as the position in that array. The format and adjustment controls below follow the
  // same rule with their own arrays.
  flag_ = segments({QStringLiteral("全部"), QStringLiteral("已选用"), QStringLiteral("已拒绝"),
                    QStringLiteral("未标记")},
                   QStringLiteral("旗标"), box);
  connect(flag_, &SegmentedControl::currentChanged, this, [this](int index) {
    model_.libraryFilter(&Selection::flag).set(ostrel::allPhotoFlagFilters.at(index));
  });
  format_ = segments({QStringLiteral("全部"), QStringLiteral("RAW"), QStringLiteral("非 RAW")},
                     QStringLiteral("格式"), box);
  connect(format_, &SegmentedControl::currentChanged, this, [this](int index) {
    model_.libraryFilter(&Selection::format).set(ostrel::allPhotoFormatFilters.at(index));
  });
  adjustment_ =
      segments({QStringLiteral("全部"), QStringLiteral("已调整"), QStringLiteral("未调整")},
               QStringLiteral("调整"), box);
  connect(adjustment_, &SegmentedControl::currentChanged, this, [this](int index) {
    model_.libraryFilter(&Selection::adjustment).set(ostrel::allPhotoAdjustmentFilters.at(index));
  });

  rating_ = menuButton(QStringLiteral("星级"), choiceMenuWidth, box);
  rating_->setFiller([this](QMenu& menu) {
    const int current = model_.selection().minimum;
    for (const MenuChoice<int>& choice : ratingChoices()) {
      // The value is copied into the callback because the list of choices is gone by the time an
      // item is picked.
      addChoice(menu, choice.title, choice.value == current, [this, value = choice.value] {
        model_.libraryFilter(&Selection::minimum).set(value);
      });
    }
  });
  color_ = menuButton(QStringLiteral("色标"), choiceMenuWidth, box);
  color_->setFiller([this](QMenu& menu) {
    // This reference is used only while the menu is being filled; the callbacks hold their own
    // copies and look the model up again.
    const std::optional<std::string>& current = model_.selection().color;
    for (const TextChoice& choice : colorChoices()) {
      addChoice(menu, choice.title, choice.value == current, [this, value = choice.value] {
        model_.libraryFilter(&Selection::color).set(value);
      });
    }
  });
  date_ = menuButton(QStringLiteral("拍摄日期"), captureMenuWidth, box);
  date_->setFiller([this](QMenu& menu) { fillDates(menu); });
  camera_ = menuButton(QStringLiteral("相机"), captureMenuWidth, box);
  // The member choices_ is read when the menu opens, so the list comes from the latest stored
  // build. The lens menu works the same way.
  camera_->setFiller([this](QMenu& menu) {
    fillEquipment(menu, QStringLiteral("相机"), choices_.cameras, &Selection::camera);
  });
  lens_ = menuButton(QStringLiteral("镜头"), captureMenuWidth, box);
  lens_->setFiller([this](QMenu& menu) {
    fillEquipment(menu, QStringLiteral("镜头"), choices_.lenses, &Selection::lens);
  });

  addRow(QStringLiteral("旗标"), flag_);
  addRow(QStringLiteral("格式"), format_);
  addRow(QStringLiteral("调整"), adjustment_);
  addRow(QStringLiteral("星级"), rating_);
  addRow(QStringLiteral("色标"), color_);
  // The divider spans both columns and takes a row number of its own, so the date row lands below
  // it.
  grid->addWidget(divider(box), next++, 0, 1, 2);
  addRow(QStringLiteral("日期"), date_);
  addRow(QStringLiteral("相机"), camera_);
  addRow(QStringLiteral("镜头"), lens_);
  return box;
}

// Builds the nested year, month and day menus from choices_.dates. Each level starts with an item
// that stores the key of the whole year or month, and the checkmark goes to the item whose key
// equals the stored one, not to the submenus leading to it.
void PhotoFilterPanel::fillDates(QMenu& menu) {
  const std::optional<std::string> current = model_.selection().captureDate;
  auto dateItem = [this, &current](QMenu& into, const QString& title,
                                   std::optional<std::string> value) {
    // The comparison must come before the move in the next statement, which empties `value`.
    const bool chosen = value == current;
    addChoice(into, title, chosen, [this, value = std::move(value)] {
      model_.libraryFilter(&Selection::captureDate).set(value);
    });
  };
  dateItem(menu, QStringLiteral("全部日期"), std::nullopt);
  dateItem(menu, QStringLiteral("未知"), std::string());
  // Newest first: years, months and days in descending key order.
  for (auto year = choices_.dates.rbegin(); year != choices_.dates.rend(); ++year) {
    QMenu* yearMenu = menu.addMenu(menuText(fromText(year->first) + QStringLiteral(" 年")));
    dateItem(*yearMenu, QStringLiteral("全年"), year->first);
    for (auto month = year->second.rbegin(); month != year->second.rend(); ++month) {
      const std::string& key = month->first;
      // Takes the last two characters as the month number: a key of "2024-05" gives "05". A key
      // shorter than two characters is used whole, since its size minus two would wrap around.
      const std::string number = key.size() >= 2 ? key.substr(key.size() - 2) : key;
      QMenu* monthMenu = yearMenu->addMenu(menuText(fromText(number) + QStringLiteral(" 月")));
      dateItem(*monthMenu, QStringLiteral("整月"), key);
      for (auto day = month->second.rbegin(); day != month->second.rend(); ++day) {
        dateItem(*monthMenu, fromText(*day), *day);
      }
    }
  }
}

// Serves both the camera and the lens menu; `field` picks the member of the selection that is read
// here and written by the callbacks.
void PhotoFilterPanel::fillEquipment(QMenu& menu, const QString& row,
                                     const std::vector<std::string>& names,
                                     std::optional<std::string> Selection::*field) {
  const std::optional<std::string> current = model_.selection().*field;
  for (const TextChoice& choice : equipmentChoices(row, names, current)) {
    addChoice(menu, choice.title, choice.value == current,
              [this, field, value = choice.value] { model_.libraryFilter(field).set(value); });
  }
}

// The controls are refreshed on every change, but a build starts only when the scope differs from
// building_. That member stays set after a build has finished, so changing a filter within one
// scope does not rebuild the choices. While hidden, the build is left to showEvent().
void PhotoFilterPanel::follow() {
  showSelection();
  if (isVisible() && building_ != model_.selection().scope) {
    startBuild();
  }
}

void PhotoFilterPanel::showSelection() {
  const Selection& selection = model_.selection();
  count_->setText(QString::number(static_cast<qulonglong>(selection.visible().size())) +
                  QStringLiteral(" 张"));
  clear_->setEnabled(selection.hasFilters());
  flag_->setCurrent(indexOf(ostrel::allPhotoFlagFilters, selection.flag));
  format_->setCurrent(indexOf(ostrel::allPhotoFormatFilters, selection.format));
  adjustment_->setCurrent(indexOf(ostrel::allPhotoAdjustmentFilters, selection.adjustment));
  rating_->setTitle(chosenTitle(ratingChoices(), selection.minimum));
  // A label text that names none of the offered labels shows as it is.
  const QString color = chosenTitle(colorChoices(), selection.color);
  color_->setTitle(color.isEmpty() ? fromText(selection.color.value_or(std::string())) : color);
  date_->setTitle(captureDateTitle(selection.captureDate));
  // An empty name list is passed on purpose: equipmentChoices() adds a stored name that is not in
  // the list, so the title is found even before a build has finished. With "X" stored the list is
  // all, unknown, X, and the title is "X".
  camera_->setTitle(chosenTitle(equipmentChoices(QStringLiteral("相机"), {}, selection.camera),
                                selection.camera));
  camera_->setTip(equipmentTip(QStringLiteral("相机"), selection.camera));
  lens_->setTitle(
      chosenTitle(equipmentChoices(QStringLiteral("镜头"), {}, selection.lens), selection.lens));
  lens_->setTip(equipmentTip(QStringLiteral("镜头"), selection.lens));
}

void PhotoFilterPanel::showChoices() {
  const bool unread = choices_.unread > 0;
  read_->setText(QStringLiteral("补读拍摄信息（") + QString::number(choices_.unread) +
                 QStringLiteral(" 张）"));
  read_->setVisible(unread);
  // The popover holding the panel follows its size.
  if (QWidget* holder = window(); holder != this && holder->isVisible()) {
    holder->adjustSize();
  }
}

void PhotoFilterPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // An empty building_ differs from any scope, so the first show and each show after a hide start
  // a build. A repeated show event with no hide between starts none.
  if (building_ != model_.selection().scope) {
    startBuild();
  }
}

void PhotoFilterPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  cancelBuild();
}

// Records the scope before starting, so that a selection change arriving during the build does not
// start a second one for the same scope.
void PhotoFilterPanel::startBuild() {
  building_ = model_.selection().scope;
  build(++generation_, model_.photoSnapshot(), *building_);
}

// Makes the running build's result stale by raising the generation; nothing here stops the job
// itself. Clearing building_ lets the next show start afresh, even for the same scope.
void PhotoFilterPanel::cancelBuild() {
  building_.reset();
  ++generation_;
}

// Takes its arguments by value because the coroutine outlives the call, and building_ may be reset
// or replaced while it waits.
QCoro::Task<> PhotoFilterPanel::build(std::uint64_t generation,
                                      std::shared_ptr<const std::vector<ostrel::Photo>> photos,
                                      ostrel::Scope scope) {
  try {
    // The snapshot goes with the job and is let go on the pool thread.
    auto job = Async::run([builder = builder_, photos = std::move(photos), scope]() mutable {
      CaptureChoices built = builder(photos, scope);
      photos.reset();
      return built;
    });
    CaptureChoices built = co_await Async::take(std::move(job), this);
    // Must be checked after the wait and before choices_ is written. If build 1 is running when
    // the scope changes, build 2 raises the generation to 2, so the result of build 1 is dropped
    // whichever finishes first; hiding the panel raises it again.
    if (generation != generation_) {
      co_return;
    }
    // The choices are stored first, so that the read button and the listeners of choicesChanged()
    // see the new ones.
    choices_ = std::move(built);
    showChoices();
    Q_EMIT choicesChanged();
  } catch (...) {
    // Cancelled (the panel went away) or a failed build: the panel keeps what it shows.
  }
}

void PhotoFilterPanel::readMissing() {
  // Dismissing may destroy the panel, so the workspace is taken into a local reference first and
  // no member is used after dismiss_().
  Workspace& model = model_;
  dismiss_();
  model.readMissingCapture();
}

} // namespace pelorin
