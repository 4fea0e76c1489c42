/*
 * Pages through an opened card's photos, with photos_, position_, busy_ and failure_ as the state
 * behind what is shown. A gallery of singles fills photos_ in the constructor, while a memory
 * starts with none and load() reads them once the sheet is shown. Steps, retries and load results
 * change that state and then call refresh(), which derives the card, the stage, the picture and
 * the toolbar's content from it. A change of the signed-in user goes through followUser() instead,
 * which replaces the toolbar alone.
 */
#include "pelorin/square/StoryViewerSheet.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CloudToolBar.hpp"
#include "pelorin/cloud/WebImageView.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/memories/MemoryLightboxSheet.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/LargeSheet.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextEdit>
#include <algorithm>
#include <utility>

namespace pelorin {

using namespace SheetControls;
using namespace LargeSheet;

namespace {

// The id is copied out, so barUser_ can still be compared with it after the account's credentials
// have changed.
std::optional<std::string> signedInUser(const Account& account) {
  if (const auto& credentials = account.credentials()) {
    return credentials->user.id;
  }
  return std::nullopt;
}

// The singles that carry their photo (the grid hands over no other), the start kept on its card.
GallerySelection withPhotos(GallerySelection gallery) {
  GallerySelection kept;
  for (std::size_t index = 0; index < gallery.singles.size(); ++index) {
    if (!gallery.singles[index].photo()) {
      continue;
    }
    // The start moves to the last kept single at or before the requested one. With photos on
    // singles 0 and 2 only, a start of 1 becomes 0 and a start of 2 becomes 1.
    if (static_cast<int>(index) <= gallery.initialPosition) {
      kept.initialPosition = static_cast<int>(kept.singles.size());
    }
    kept.singles.push_back(std::move(gallery.singles[index]));
  }
  return kept;
}

} // namespace

StoryViewerSheet::StoryViewerSheet(Account& account, FeedCard opened, GallerySelection gallery,
                                   FeedPreviews& previews, std::function<void()> changed,
                                   QWidget* parent, ScreenArea screenArea)
    : QDialog(parent), account_(account), opened_(std::move(opened)),
      gallery_(withPhotos(std::move(gallery))), previews_(previews), changed_(std::move(changed)),
      load_(
          [this](std::vector<FeedPhoto> photos) {
            // position_ is left as it is; while a memory has no photos next() cannot move it, so
            // the first successful load shows photo 0.
            photos_ = std::move(photos);
            failure_ = false;
            busy_ = false;
            refresh();
          },
          [this](const std::exception_ptr&) {
            // photos_ is not touched, so the failure shows only when there is no current photo to
            // show instead.
            failure_ = true;
            busy_ = false;
            refresh();
          }) {
  // withPhotos() has removed singles without a photo, so the dereference holds and photos_[i]
  // belongs to gallery_.singles[i]; card() and current() rely on that shared index.
  for (const FeedCard& single : gallery_.singles) {
    photos_.push_back(*single.photo());
  }
  if (!photos_.empty()) {
    // The clamp needs a non-empty list, since with no photos its upper bound would be -1, below
    // its lower bound.
    position_ = std::clamp(gallery_.initialPosition, 0, static_cast<int>(photos_.size()) - 1);
  }
  setWindowModality(Qt::WindowModal);
  setWindowTitle(QString::fromStdString(opened_.title()));
  setFixedSize(MemoryLightboxSheet::sizeFor(screenArea ? screenArea() : primaryScreen()));

  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);

  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(barPadding, barPadding, barPadding, barPadding);
  row->setSpacing(barSpacing);
  close_ = symbolButton(Symbol("xmark.circle.fill"), QStringLiteral("关闭"), bar);
  close_->setIconSize(QSize(20, 20));
  title_ = new ElidedLabel(bar);
  title_->setFont(headlineFont());
  byline_ = new ElidedLabel(bar);
  byline_->setFont(bodyFont());
  byline_->setColor(Palette::secondary());
  previous_ = iconButton(Symbol("chevron.left"), QStringLiteral("上一张"), bar);
  counter_ = plainLabel(QString(), bar);
  counter_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  next_ = iconButton(Symbol("chevron.right"), QStringLiteral("下一张"), bar);
  row->addWidget(close_, 0, Qt::AlignVCenter);
  row->addWidget(title_, 0, Qt::AlignVCenter);
  row->addWidget(byline_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  row->addWidget(previous_, 0, Qt::AlignVCenter);
  row->addWidget(counter_, 0, Qt::AlignVCenter);
  row->addWidget(next_, 0, Qt::AlignVCenter);
  column_->addWidget(bar);

  stage_ = new QWidget(this);
  stage_->setAutoFillBackground(true);
  QPalette stagePalette = stage_->palette();
  stagePalette.setColor(QPalette::Window, grey(stageGrey));
  stage_->setPalette(stagePalette);
  // The spinner, the failure box, the empty label and the picture share this layout; refresh()
  // shows at most one of them at a time, so they do not compete for the area.
  auto* stageLayout = new QVBoxLayout(stage_);
  stageLayout->setContentsMargins(0, 0, 0, 0);
  spinner_ = new Spinner(stage_);
  stageLayout->addWidget(spinner_, 0, Qt::AlignCenter);
  failureBox_ = new QWidget(stage_);
  QVBoxLayout* failureColumn = column(failureBox_, 10);
  failureText_ = plainLabel(QStringLiteral("回忆无法载入"), failureBox_);
  retry_ = textButton(QStringLiteral("重试"), failureBox_);
  failureColumn->addWidget(failureText_, 0, Qt::AlignHCenter);
  failureColumn->addWidget(retry_, 0, Qt::AlignHCenter);
  stageLayout->addWidget(failureBox_, 0, Qt::AlignCenter);
  empty_ = secondaryLabel(QStringLiteral("暂无照片"), stage_);
  stageLayout->addWidget(empty_, 0, Qt::AlignCenter);
  column_->addWidget(stage_, 1);

  caption_ = secondaryLabel(QString(), this);
  caption_->setWordWrap(true);
  caption_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  caption_->setContentsMargins(barPadding, barPadding, barPadding, barPadding);
  // Room for the lines plus the label's own margins above and below: with a line spacing of 16
  // that is 3 × 16 + 2 × 14 = 76.
  caption_->setMaximumHeight(captionLines * caption_->fontMetrics().lineSpacing() +
                             2 * barPadding);
  makeSelectable(caption_);
  column_->addWidget(caption_);

  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(previous_, &QPushButton::clicked, this, &StoryViewerSheet::previous);
  connect(next_, &QPushButton::clicked, this, &StoryViewerSheet::next);
  connect(retry_, &QPushButton::clicked, this, &StoryViewerSheet::retry);
  bindKey(this, QKeySequence(Qt::Key_Escape), [this] { reject(); });
  bindKey(this, QKeySequence(Qt::Key_Left), [this] {
    if (!typing() && pressable(previous_)) {
      previous();
    }
  });
  bindKey(this, QKeySequence(Qt::Key_Right), [this] {
    if (!typing() && pressable(next_)) {
      next();
    }
  });
  connect(&account_, &Account::credentialsChanged, this, &StoryViewerSheet::followUser);
  // The caption has to be in the column already, because followUser() inserts the toolbar just
  // before it.
  followUser();
  refresh();
}

StoryViewerSheet::~StoryViewerSheet() = default;

void StoryViewerSheet::attach(FeedGridView& grid, Account& account) {
  grid.setViewer([&account, owner = QPointer<FeedGridView>(&grid)](
                     const FeedGridView::Viewing& viewing) {
    if (!owner || !viewing.previews) {
      return;
    }
    auto* sheet = new StoryViewerSheet(account, viewing.card, viewing.gallery, *viewing.previews,
                                       viewing.changed, owner);
    // deleteLater() leaves the sheet alive until control is back in the event loop, so closed()
    // still runs while the sheet and this handler's captures exist.
    connect(sheet, &QDialog::finished, sheet, [sheet, closed = viewing.closed] {
      sheet->deleteLater();
      if (closed) {
        closed();
      }
    });
    sheet->open();
  });
}

QSize StoryViewerSheet::sizeFor(std::optional<QSizeF> available) {
  return MemoryLightboxSheet::sizeFor(available);
}

std::optional<QSizeF> StoryViewerSheet::primaryScreen() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    return QSizeF(screen->availableGeometry().size());
  }
  return std::nullopt;
}

const FeedCard& StoryViewerSheet::card() const {
  // A memory has no singles, so the test fails at every position and the opened card stays.
  if (position_ >= 0 && position_ < static_cast<int>(gallery_.singles.size())) {
    return gallery_.singles[static_cast<std::size_t>(position_)];
  }
  return opened_;
}

const FeedPhoto* StoryViewerSheet::current() const {
  if (position_ < 0 || position_ >= static_cast<int>(photos_.size())) {
    return nullptr;
  }
  return &photos_[static_cast<std::size_t>(position_)];
}

StoryViewerSheet::Stage StoryViewerSheet::stage() const {
  // The order matters: a photo at hand hides loading and failure, and busy_ is asked before
  // failure_ because retry() leaves failure_ set while the new load runs.
  if (current()) {
    return Stage::photo;
  }
  if (busy_) {
    return Stage::loading;
  }
  return failure_ ? Stage::failed : Stage::empty;
}

void StoryViewerSheet::previous() {
  if (position_ > 0) {
    --position_;
    refresh();
  }
}

void StoryViewerSheet::next() {
  if (position_ + 1 < static_cast<int>(photos_.size())) {
    ++position_;
    refresh();
  }
}

// Raises the revision before load(), which uses it as the key of the new read; refresh() in
// between brings up the spinner.
void StoryViewerSheet::retry() {
  busy_ = true;
  ++revision_;
  refresh();
  load();
}

// A gallery of singles has its photos already; a memory reads them for the current revision.
void StoryViewerSheet::load() {
  if (!gallery_.singles.empty()) {
    return;
  }
  load_.start(revision_, [&account = account_, card = opened_](ostrel::CancelToken token) {
    return card.photos(account, std::move(token));
  });
}

void StoryViewerSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // busy_ is cleared only by a delivered result, so a sheet hidden during its load starts the load
  // again when shown.
  if (busy_) {
    load();
  }
}

void StoryViewerSheet::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Closing ends the load; the viewer itself ended it, so nothing is written.
  load_.cancel();
}

bool StoryViewerSheet::typing() const {
  // Without a focus widget all four casts give null and the answer is false. The selectable
  // caption is a QLabel, so having the focus there does not count as typing.
  const QWidget* focus = QApplication::focusWidget();
  return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
         qobject_cast<const QPlainTextEdit*>(focus) ||
         qobject_cast<const QAbstractSpinBox*>(focus);
}

// The toolbar exists while someone is signed in and is made afresh for each user.
void StoryViewerSheet::followUser() {
  const std::optional<std::string> user = signedInUser(account_);
  // A credentials change that keeps the user leaves the toolbar alone. While signed out toolBar_
  // is null, and the rest does no more than clear barUser_ again.
  if (toolBar_ && user == barUser_) {
    return;
  }
  delete std::exchange(toolBar_, nullptr);
  barUser_ = user;
  if (user) {
    const FeedPhoto* photo = current();
    toolBar_ = new CloudToolBar(
        account_, card(), photo ? std::optional(photo->id()) : std::nullopt, changed_,
        [sheet = QPointer<StoryViewerSheet>(this)] {
          if (sheet) {
            sheet->reject();
          }
        },
        true, this);
    column_->insertWidget(column_->indexOf(caption_), toolBar_);
  }
}

void StoryViewerSheet::updateBar() {
  if (!toolBar_) {
    return;
  }
  const FeedPhoto* photo = current();
  // The card is set only when it differs, as paging through a memory keeps the card and changes
  // only the photo.
  if (!(toolBar_->card() == card())) {
    toolBar_->setCard(card());
  }
  toolBar_->setPhotoId(photo ? std::optional(photo->id()) : std::nullopt);
}

// A fresh picture for every photo shown; none without a photo.
void StoryViewerSheet::showPhoto() {
  const FeedPhoto* photo = current();
  const std::optional<std::string> id = photo ? std::optional(photo->id()) : std::nullopt;
  // An absent id does not count as a match, so when the photo goes the picture goes with it.
  // Between photos the old widget is deleted, not refilled.
  if (picture_ && id == pictured_ && id) {
    return;
  }
  delete std::exchange(picture_, nullptr);
  pictured_ = id;
  if (photo) {
    picture_ = new WebImageView(account_, previews_, stage_);
    picture_->set({.source = photo->detail(), .fallback = photo->preview(), .large = true});
    stage_->layout()->addWidget(picture_);
    picture_->show();
  }
}

void StoryViewerSheet::refresh() {
  // The reference points into gallery_ or opened_, both const members, so nothing called below can
  // invalidate it.
  const FeedCard& shown = card();
  title_->setText(QString::fromStdString(shown.title()));
  byline_->setText(QString::fromStdString(shown.byline()));
  byline_->setVisible(!shown.byline().empty());
  const int count = static_cast<int>(photos_.size());
  const bool stepping = count >= 2;
  previous_->setVisible(stepping);
  counter_->setVisible(stepping);
  next_->setVisible(stepping);
  previous_->setEnabled(position_ > 0);
  next_->setEnabled(position_ + 1 < count);
  // With no photos this reads "1 / 0", but the counter is hidden below two photos.
  counter_->setText(QString::number(position_ + 1) + QStringLiteral(" / ") +
                    QString::number(count));

  showPhoto();
  const Stage now = stage();
  spinner_->setVisible(now == Stage::loading);
  failureBox_->setVisible(now == Stage::failed);
  empty_->setVisible(now == Stage::empty);

  updateBar();
  const std::string caption = shown.caption().value_or(std::string());
  caption_->setText(blockText(caption));
  caption_->setVisible(!caption.empty());
}

void StoryViewerSheet::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.fillRect(rect(), grey(sheetGrey));
}

} // namespace pelorin
