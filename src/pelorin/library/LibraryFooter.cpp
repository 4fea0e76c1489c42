/*
 * Builds two groups at the leading end, one for running work and one for the focused photo, and a
 * status label at the trailing end. Workspace signals call showBusy, showPhoto and showStatus,
 * which read the workspace afresh and write the result into the widgets. Clicks go the other way:
 * they call the workspace, and a changed mark appears here when a workspace signal brings
 * showPhoto round again. The groups must be built before the first refresh, because the show
 * methods use their widgets without null checks. shownPhoto_ links one refresh to the next and
 * decides whether the symbols fade.
 */
#include "pelorin/library/LibraryFooter.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/PelorinLabel.hpp"
#include "pelorin/kit/Shortcut.hpp"
#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/library/PlainButton.hpp"
#include "pelorin/kit/Motion.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>
#include <filesystem>

namespace pelorin {

namespace {

// The plain text format shows characters such as < and & literally; the label's default would
// guess from the content and might render it as markup.
QLabel* plainLabel(const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QHBoxLayout* row(QWidget* owner, int spacing) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// The task "取消" stops: the export when one is set, else the local task.
std::shared_ptr<TaskHandle> cancellable(const Workspace& workspace) {
  const std::shared_ptr<TaskHandle>& task =
      workspace.exportTask() ? workspace.exportTask() : workspace.localTask();
  // A finished task counts as none, which lets showBusy hide the button even if the workspace
  // still holds the handle.
  return task && !task->isFinished() ? task : nullptr;
}

QString fileNameOf(const std::string& path) {
  return QString::fromStdString(std::filesystem::path(path).filename().string());
}

} // namespace

LibraryFooter::LibraryFooter(Workspace& workspace, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
  setFixedHeight(barHeight);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 0, 16, 0);
  layout->setSpacing(12);
  // The two groups share the leading end. showBusy and showPhoto make at most one of them visible,
  // and the layout gives a hidden one no room; the stretch keeps the status text at the trailing
  // end.
  layout->addWidget(makeBusyGroup());
  layout->addWidget(makePhotoGroup());
  layout->addStretch(1);
  status_ = plainLabel(Palette::secondary(), this);
  status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  statusOpacity_ = new QGraphicsOpacityEffect(status_);
  statusOpacity_->setOpacity(1);
  // The label takes ownership of the effect; statusOpacity_ is a plain pointer kept for the fade.
  status_->setGraphicsEffect(statusOpacity_);
  statusFade_.setDuration(static_cast<int>(Motion::stateDuration * 1000));
  statusFade_.setEasingCurve(Motion::easeOut());
  connect(&statusFade_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { statusOpacity_->setOpacity(value.toReal()); });
  layout->addWidget(status_);

  const auto everything = [this] {
    showBusy();
    showPhoto();
    showStatus();
  };
  // The photo group is refreshed too, because it gives way while the workspace is busy. The four
  // signals need the same signature to stand in one list.
  for (auto signal : {&Workspace::busyChanged, &Workspace::batchProgressChanged,
                      &Workspace::exportTaskChanged, &Workspace::localTaskChanged}) {
    connect(&workspace_, signal, this, [this] {
      showBusy();
      showPhoto();
    });
  }
  for (auto signal : {&Workspace::selectionChanged, &Workspace::photosChanged}) {
    connect(&workspace_, signal, this, everything);
  }
  connect(&workspace_, &Workspace::developingChanged, this, [this] { showStatus(); });
  connect(&workspace_, &Workspace::statusChanged, this, [this] { showStatus(); });
  connect(&workspace_, &Workspace::croppingChanged, this,
          [this] { setEnabled(workspace_.cropping() == nullptr); });
  // The signal reports later changes only, so a crop that is already open when the footer is made
  // has to be read here.
  setEnabled(workspace_.cropping() == nullptr);
  everything();
}

// Makes both the bar and the spinner; showBusy picks one, depending on whether there is batch
// progress.
QWidget* LibraryFooter::makeBusyGroup() {
  busy_ = new QWidget(this);
  QHBoxLayout* layout = row(busy_, 12);
  progress_ = new QProgressBar(busy_);
  progress_->setFixedSize(140, 6);
  progress_->setTextVisible(false);
  progress_->setStyleSheet(
      QStringLiteral("QProgressBar { background: rgba(255,255,255,30); border: none; "
                     "border-radius: 3px; } QProgressBar::chunk { background: %1; "
                     "border-radius: 3px; }")
          .arg(Palette::accent().name()));
  spinner_ = new SheetControls::Spinner(busy_);
  busyText_ = plainLabel(Palette::primary(), busy_);
  cancel_ = new QPushButton(QStringLiteral("取消"), busy_);
  // The button can be reached with Tab, but a click on it does not take the keyboard focus from
  // the widget that has it.
  cancel_->setFocusPolicy(Qt::TabFocus);
  cancel_->setAutoDefault(false);
  cancel_->setToolTip(QStringLiteral("取消  Esc"));
  // The HexArgb names keep the alpha of the palette colours, which the default form of name()
  // would drop.
  cancel_->setStyleSheet(
      QStringLiteral(
          "QPushButton { background: %1; color: %2; border: 1px solid rgba(255,255,255,40);"
          " border-radius: 5px; padding: 1px 10px; }"
          "QPushButton:pressed { background: rgba(255,255,255,40); }"
          "QPushButton:disabled { color: %3; }")
          .arg(Palette::control().name(QColor::HexArgb), Palette::primary().name(QColor::HexArgb),
               Palette::disabledText().name(QColor::HexArgb)));
  connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
  layout->addWidget(progress_, 0, Qt::AlignVCenter);
  layout->addWidget(spinner_, 0, Qt::AlignVCenter);
  layout->addWidget(busyText_, 0, Qt::AlignVCenter);
  layout->addWidget(cancel_, 0, Qt::AlignVCenter);
  return busy_;
}

QWidget* LibraryFooter::makePhotoGroup() {
  photo_ = new QWidget(this);
  QHBoxLayout* layout = row(photo_, 12);

  info_ = new PlainButton("info.circle", Palette::secondary(), photo_);
  info_->setToolTip(QStringLiteral("照片信息  ") + Shortcut::legend(Shortcut::info));
  info_->setAccessibleName(QStringLiteral("照片信息"));
  connect(info_, &QToolButton::clicked, this,
          [this] { workspace_.setAction(LibraryAction::info); });

  name_ = new ElidedLabel(photo_);
  QFont medium = name_->font();
  medium.setWeight(QFont::Medium);
  name_->setFont(medium);
  count_ = plainLabel(Palette::secondary(), photo_);

  auto* divider = new QFrame(photo_);
  divider->setFixedSize(1, 14);
  divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,38);"));

  auto* stars = new QWidget(photo_);
  QHBoxLayout* starRow = row(stars, 3);
  // Each handler captures its own copy of the rating. Star 3 is stored at index 2, which is where
  // star(3) looks for it.
  for (int rating = 1; rating <= 5; ++rating) {
    auto* button = new PlainButton("star", Palette::secondary(), stars);
    button->setIconSize(QSize(14, 14));
    button->setToolTip(QString::number(rating) + QStringLiteral(" 星"));
    button->setAccessibleName(QString::number(rating) + QStringLiteral(" 星"));
    connect(button, &QToolButton::clicked, this, [this, rating] { rate(rating); });
    stars_[static_cast<std::size_t>(rating - 1)] = button;
    starRow->addWidget(button);
  }

  pick_ = new PlainButton("flag", Palette::secondary(), photo_);
  pick_->setToolTip(QStringLiteral("选用  P"));
  pick_->setAccessibleName(QStringLiteral("选用"));
  connect(pick_, &QToolButton::clicked, this, [this] { mark(1); });
  reject_ = new PlainButton("xmark.circle", Palette::secondary(), photo_);
  reject_->setToolTip(QStringLiteral("拒绝  X"));
  reject_->setAccessibleName(QStringLiteral("拒绝"));
  connect(reject_, &QToolButton::clicked, this, [this] { mark(-1); });

  label_ = new PlainButton("tag", Palette::secondary(), photo_);
  // The whole button opens the menu on a press, so no click handler is connected to it.
  label_->setPopupMode(QToolButton::InstantPopup);
  label_->setAccessibleName(QStringLiteral("色标"));
  labelMenu_ = new QMenu(label_);
  for (PelorinLabel::Case each : PelorinLabel::allCases) {
    // An owned string, copied into the handler, so the choice made later does not depend on this
    // loop's variables.
    const std::string value{PelorinLabel::rawValue(each)};
    QAction* action = labelMenu_->addAction(PelorinLabel::title(each));
    action->setData(QString::fromStdString(value));
    connect(action, &QAction::triggered, this, [this, value] { label(value); });
  }
  label_->setMenu(labelMenu_);

  layout->addWidget(info_, 0, Qt::AlignVCenter);
  layout->addWidget(name_, 0, Qt::AlignVCenter);
  layout->addWidget(count_, 0, Qt::AlignVCenter);
  layout->addWidget(divider, 0, Qt::AlignVCenter);
  layout->addWidget(stars, 0, Qt::AlignVCenter);
  layout->addWidget(pick_, 0, Qt::AlignVCenter);
  layout->addWidget(reject_, 0, Qt::AlignVCenter);
  layout->addWidget(label_, 0, Qt::AlignVCenter);
  return photo_;
}

// Defined here rather than in the header, where PlainButton is only declared and its conversion to
// QToolButton is unknown.
QToolButton* LibraryFooter::infoButton() const {
  return info_;
}

void LibraryFooter::showBusy() {
  const std::optional<QString>& busy = workspace_.busy();
  busy_->setVisible(busy.has_value());
  if (!busy) {
    return;
  }
  const std::optional<BatchProgress>& batch = workspace_.batchProgress();
  progress_->setVisible(batch.has_value());
  spinner_->setVisible(!batch);
  if (batch) {
    // A range of 0 to 0 would turn the bar into Qt's moving busy indicator, so the maximum is at
    // least 1. A total of 0 shows 0 of 1, and 130 completed out of 120 is held at 120.
    progress_->setRange(0, std::max(batch->total, 1));
    progress_->setValue(std::clamp(batch->completed, 0, std::max(batch->total, 1)));
    progress_->setAccessibleName(*busy);
  }
  busyText_->setText(*busy);
  const std::shared_ptr<TaskHandle> task = cancellable(workspace_);
  cancel_->setVisible(task != nullptr);
  // A cancelled task that has not finished yet keeps the button visible but greyed, so the request
  // cannot be repeated from here.
  cancel_->setEnabled(task && !task->isCancelled());
}

// Redraws the whole group from the focused photo at each call. With no photo, or while work runs,
// it hides the group and stops there.
void LibraryFooter::showPhoto() {
  const ostrel::Photo* current = workspace_.current();
  photo_->setVisible(!workspace_.busy() && current != nullptr);
  if (current == nullptr || workspace_.busy()) {
    // Forgetting the photo means that the same one, coming back after the work, shows its marks at
    // once instead of fading them in.
    shownPhoto_.reset();
    labelMenu_->close();
    return;
  }
  // The marks of the same photo cross-fade as they change; another photo shows its own at once.
  const bool fade = shownPhoto_ == current->id;
  if (!fade) {
    // Another photo: what was open for the last one (the label menu) does not carry over.
    shownPhoto_ = current->id;
    labelMenu_->close();
  }
  name_->setText(fileNameOf(current->path));
  // Tooltips detect rich text by themselves; the conversion escapes the path so that it reads as
  // it is spelled.
  name_->setToolTip(Qt::convertFromPlainText(QString::fromStdString(current->path)));
  const std::size_t selected = workspace_.selection().selected().size();
  // The focused photo's name is enough for a selection of one, so the count appears from two.
  count_->setVisible(selected >= 2);
  count_->setText(QStringLiteral("已选 ") + QString::number(selected) + QStringLiteral(" 张"));
  for (int rating = 1; rating <= 5; ++rating) {
    // Stars fill up to the rating: at 3, stars 1 to 3 are filled and 4 and 5 stay outlined.
    const bool lit = current->rating >= rating;
    star(rating)->setSymbol(lit ? Symbol("star.fill") : Symbol("star"),
                            lit ? Palette::primary() : Palette::secondary(), fade);
  }
  // One flag value drives both buttons: 1 fills pick, −1 fills reject, and 0 leaves both outlined,
  // so they cannot be lit together.
  pick_->setSymbol(current->flag == 1 ? Symbol("flag.fill") : Symbol("flag"),
                   current->flag == 1 ? Palette::primary() : Palette::secondary(), fade);
  reject_->setSymbol(current->flag == -1 ? Symbol("xmark.circle.fill") : Symbol("xmark.circle"),
                     current->flag == -1 ? Palette::primary() : Palette::secondary(), fade);
  const bool labelled = !current->color.empty();
  label_->setSymbol(labelled ? Symbol("tag.fill") : Symbol("tag"),
                    PelorinLabel::color(current->color), fade);
  label_->setToolTip(labelled ? Qt::convertFromPlainText(QString::fromStdString(current->color))
                              : QStringLiteral("色标"));
}

// A status message comes first; the place in the list shows only without one and while developing;
// otherwise the text is cleared.
void LibraryFooter::showStatus() {
  const QString& status = workspace_.status();
  if (!status.isEmpty()) {
    setStatusText(status, status);
    return;
  }
  const std::optional<std::size_t> position = workspace_.selection().position();
  if (workspace_.developing() && position) {
    // The position counts from 0: position 6 of 120 visible photos gives "7 / 120", and the
    // accessible name gives the same two numbers in words.
    const QString place = QString::number(*position + 1);
    const QString count = QString::number(workspace_.selection().visible().size());
    setStatusText(place + QStringLiteral(" / ") + count, QStringLiteral("第 ") + place +
                                                             QStringLiteral(" 张，共 ") + count +
                                                             QStringLiteral(" 张"));
    return;
  }
  setStatusText(QString(), QString());
}

// A new text fades in over the small-state duration (at once under reduced motion).
void LibraryFooter::setStatusText(const QString& text, const QString& spoken) {
  status_->setAccessibleName(spoken);
  // An unchanged text must not fade again, since many signals lead here without changing it.
  if (text == status_->text()) {
    return;
  }
  status_->setText(text);
  // Stopped before the opacity is set, or the next step of a running fade would overwrite the 1
  // below.
  statusFade_.stop();
  if (text.isEmpty() || ReduceMotion::enabled()) {
    // An interrupted fade may have left the label partly transparent, so full opacity is restored
    // here.
    statusOpacity_->setOpacity(1);
    return;
  }
  statusFade_.setStartValue(0.0);
  statusFade_.setEndValue(1.0);
  statusFade_.start();
}

void LibraryFooter::cancel() {
  workspace_.cancelWork();
  // Reads the task's state again at once, so the button can grey out without waiting for a
  // workspace signal.
  showBusy();
}

// The culling buttons: the value is decided from the focused photo, then written to every
// selected photo; the focused photo's own value clears it.
void LibraryFooter::rate(int rating) {
  const ostrel::Photo* current = workspace_.current();
  if (current == nullptr) {
    return;
  }
  // With the focused photo at 3, pressing star 3 writes 0 and pressing star 4 writes 4.
  workspace_.rate(current->rating == rating ? 0 : rating);
}

void LibraryFooter::mark(int flag) {
  const ostrel::Photo* current = workspace_.current();
  if (current == nullptr) {
    return;
  }
  // With the focused photo picked (1), pick writes 0 and reject writes −1 directly, without
  // passing through 0.
  workspace_.mark(current->flag == flag ? 0 : flag);
}

// Unlike rate and mark, this does not toggle: choosing the label the photo already has passes the
// same value on again.
void LibraryFooter::label(const std::string& value) {
  workspace_.label(value);
}

} // namespace pelorin
