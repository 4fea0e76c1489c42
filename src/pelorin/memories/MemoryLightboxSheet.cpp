/*
 * Shows the photos of an already loaded memory one at a time in a window-modal sheet, with buttons
 * and keys for paging, developing and closing. Paging sets position_ and calls showPhoto, which
 * replaces the picture and the toolbar and then has refresh bring the header in step. The close
 * button, Escape, developing and the toolbar's callback all end in reject, and the hide that
 * follows reports the last position to the caller, once, if the user paged.
 */
#include "pelorin/memories/MemoryLightboxSheet.hpp"

#include "pelorin/cloud/CloudToolBar.hpp"
#include "pelorin/cloud/WebImageView.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/LargeSheet.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <cmath>
#include <utility>

namespace pelorin {

using namespace SheetControls;
using namespace LargeSheet;

namespace {

const LargeSheet::SizeRule sizeRule{.widthShare = 0.8,
                                     .heightShare = 0.76,
                                     .widest = 1060,
                                     .tallest = 760,
                                     .withoutScreen = QSize(864, 578)};

} // namespace

MemoryLightboxSheet::MemoryLightboxSheet(Account& account, MemoryContents memory,
                                         FeedPreviews& previews, int initial, Actions actions,
                                         QWidget* parent, ScreenArea screenArea)
    : QDialog(parent), account_(account), memory_(std::move(memory)), previews_(previews),
      actions_(std::move(actions)) {
  // Counted on memory_, because the memory parameter has already been moved from.
  const int count = static_cast<int>(memory_.photos.size());
  // With 4 photos an initial of 9 becomes 3. For an empty memory the upper bound is held at 0,
  // since std::clamp needs a low bound not above the high one.
  initial_ = std::clamp(initial, 0, std::max(count - 1, 0));
  setWindowModality(Qt::WindowModal);
  setWindowTitle(QString::fromStdString(memory_.card.title()));
  if (!screenArea) {
    // The sheet is not on a screen yet, so the parent's window decides; without a parent, screenOf
    // gets null and turns to the primary screen.
    screenArea = [this] { return screenOf(parentWidget() ? parentWidget()->window() : nullptr); };
  }
  // Settled once, here: a later move to another screen does not change the size.
  setFixedSize(sizeFor(screenArea()));

  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);

  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(headerPadding, headerPadding, headerPadding, headerPadding);
  row->setSpacing(headerSpacing);
  close_ = symbolButton(Symbol("xmark.circle.fill"), QStringLiteral("关闭"), header);
  close_->setIconSize(QSize(20, 20));
  title_ = new ElidedLabel(header);
  title_->setFont(headlineFont());
  title_->setText(QString::fromStdString(memory_.card.title()));
  develop_ = pushButton(QStringLiteral("本机显影"), header);
  previous_ = iconButton(Symbol("chevron.left"), QStringLiteral("上一张"), header);
  counter_ = plainLabel(QString(), header);
  counter_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  next_ = iconButton(Symbol("chevron.right"), QStringLiteral("下一张"), header);
  row->addWidget(close_, 0, Qt::AlignVCenter);
  row->addWidget(title_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  row->addWidget(develop_, 0, Qt::AlignVCenter);
  row->addWidget(previous_, 0, Qt::AlignVCenter);
  row->addWidget(counter_, 0, Qt::AlignVCenter);
  row->addWidget(next_, 0, Qt::AlignVCenter);
  column_->addWidget(header);

  stage_ = new QWidget(this);
  // Without this Qt would not paint the stage's own Window colour, and the sheet's grey would show
  // around the picture.
  stage_->setAutoFillBackground(true);
  QPalette stagePalette = stage_->palette();
  stagePalette.setColor(QPalette::Window, grey(pictureGrey));
  stage_->setPalette(stagePalette);
  auto* stageLayout = new QVBoxLayout(stage_);
  stageLayout->setContentsMargins(0, 0, 0, 0);
  // The stretch of 1 gives the stage the height that the header and the toolbar leave. The toolbar
  // is added later by showPhoto and so lands below it.
  column_->addWidget(stage_, 1);

  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(develop_, &QPushButton::clicked, this, &MemoryLightboxSheet::developShown);
  connect(previous_, &QPushButton::clicked, this, &MemoryLightboxSheet::previous);
  connect(next_, &QPushButton::clicked, this, &MemoryLightboxSheet::next);
  bindKey(this, QKeySequence(Qt::Key_Escape), [this] { reject(); });
  bindKey(this, QKeySequence(Qt::Key_D), [this] {
    if (pressable(develop_)) {
      developShown();
    }
  });
  bindKey(this, QKeySequence(Qt::Key_Left), [this] {
    if (pressable(previous_)) {
      previous();
    }
  });
  bindKey(this, QKeySequence(Qt::Key_Right), [this] {
    if (pressable(next_)) {
      next();
    }
  });
  // Comes last: it fills stage_ and column_ and, through refresh, sets the header's buttons and
  // counter, so they must exist by now.
  showPhoto();
}

MemoryLightboxSheet::~MemoryLightboxSheet() = default;

QSize MemoryLightboxSheet::sizeFor(std::optional<QSizeF> available) {
  return LargeSheet::sizeFor(sizeRule, available);
}

std::optional<QSizeF> MemoryLightboxSheet::screenOf(const QWidget* window) {
  QScreen* screen = window ? window->screen() : nullptr;
  if (!screen) {
    screen = QGuiApplication::primaryScreen();
  }
  if (!screen) {
    // Reached when there is no screen at all; sizeFor accepts the missing size.
    return std::nullopt;
  }
  return QSizeF(screen->availableGeometry().size());
}

// Null for a memory without photos, so callers test it. Otherwise it points into memory_ and is
// good as long as that list stays unchanged.
const FeedPhoto* MemoryLightboxSheet::shown() const {
  const int at = position();
  if (at < 0 || at >= static_cast<int>(memory_.photos.size())) {
    return nullptr;
  }
  return &memory_.photos[static_cast<std::size_t>(at)];
}

void MemoryLightboxSheet::previous() {
  if (position() > 0) {
    // Set just on a real move: a sheet that was not paged keeps position_ empty, which hideEvent
    // relies on.
    position_ = position() - 1;
    showPhoto();
  }
}

void MemoryLightboxSheet::next() {
  // With 3 photos the last position is 2; there 2 + 1 < 3 fails and the sheet stays put instead of
  // wrapping round.
  if (position() + 1 < static_cast<int>(memory_.photos.size())) {
    position_ = position() + 1;
    showPhoto();
  }
}

void MemoryLightboxSheet::developShown() {
  const FeedPhoto* photo = shown();
  // Asked again at the moment of use, since the answer may have changed after refresh showed the
  // button.
  if (!photo || !actions_.canDevelop || !actions_.canDevelop(photo->id())) {
    return;
  }
  if (actions_.develop) {
    // Called before reject, so the caller hears of the photo to develop before hideEvent reports
    // the position.
    actions_.develop(photo->id());
  }
  reject();
}

// A fresh picture and toolbar for the photo shown.
void MemoryLightboxSheet::showPhoto() {
  // Deleting a widget also takes it out of its layout, so the stage and the column do not gather
  // old pictures and toolbars. Without a photo both pointers stay null.
  delete std::exchange(picture_, nullptr);
  delete std::exchange(toolBar_, nullptr);
  if (const FeedPhoto* photo = shown()) {
    picture_ = new WebImageView(account_, previews_, stage_);
    picture_->set({.source = photo->detail(), .fallback = photo->preview(), .large = true});
    stage_->layout()->addWidget(picture_);
    toolBar_ = new CloudToolBar(
        account_, memory_.card, photo->id(), actions_.changed,
        [sheet = QPointer<MemoryLightboxSheet>(this)] {
          // The guarded pointer turns null when the sheet is destroyed, so a callback that comes
          // late does nothing.
          if (sheet) {
            sheet->reject();
          }
        },
        memory_.owner, this);
    column_->addWidget(toolBar_);
  }
  // Runs without a photo too, to hide or disable the controls that need one.
  refresh();
}

void MemoryLightboxSheet::refresh() {
  const int count = static_cast<int>(memory_.photos.size());
  const FeedPhoto* photo = shown();
  develop_->setVisible(photo && actions_.canDevelop && actions_.canDevelop(photo->id()));
  previous_->setEnabled(photo && position() > 0);
  next_->setEnabled(photo && position() + 1 < count);
  // Counts from 1 for the reader: position 0 of 12 reads "1 / 12", and an empty memory "0 / 0".
  counter_->setText(QString::number(photo ? position() + 1 : 0) + QStringLiteral(" / ") +
                    QString::number(count));
}

void MemoryLightboxSheet::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  // Children are painted after their parent, so this grey remains where they leave the sheet free.
  painter.fillRect(rect(), grey(columnGrey));
}

void MemoryLightboxSheet::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // A spontaneous hide comes from the window system, such as minimizing, and is not a close.
  // Paging from 2 to 3 and back still reports 2, because position_ has been set.
  if (event->spontaneous() || reported_ || !position_) {
    return;
  }
  // Set before the callback, so a further hide caused by it cannot report twice.
  reported_ = true;
  if (actions_.onPosition) {
    actions_.onPosition(*position_);
  }
}

} // namespace pelorin
