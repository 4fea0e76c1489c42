/*
 * Pages through a fixed list of photos and shows the stored preview of each, read asynchronously.
 * Each page change goes through showPosition(), which clears the old picture, raises the
 * generation number and starts load(). When the read ends, load() compares its number with the
 * current one, so that only the newest read reaches the picture. The picture area has three
 * states, image, missing text and spinner, chosen by the image and the missing flag together.
 */
#include "pelorin/library/sheets/OfflineReaderSheet.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/FittedPicture.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

namespace pelorin {

namespace {

constexpr int sheetWidth = 890;
constexpr int sheetHeight = 580;
constexpr int padding = 16;
constexpr int iconSize = 16;

QString fileName(const ostrel::Photo& photo) {
  return QString::fromStdString(std::filesystem::path(photo.path).filename().string());
}

QToolButton* arrowButton(Symbol symbol, const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(Icons::icon(symbol, Palette::primary()));
  button->setIconSize(QSize(iconSize, iconSize));
  button->setAutoRaise(true);
  button->setToolTip(tip);
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

} // namespace

// The picture area: the preview scaled to fit on black, or the missing text, or a spinner.
class OfflinePicture final : public QWidget {
public:
  explicit OfflinePicture(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background before a paint, so paintEvent() has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Twelve steps of 80 ms make one turn in just under a second.
    spin_.setInterval(80);
    connect(&spin_, &QTimer::timeout, this, [this] {
      step_ = (step_ + 1) % spokes;
      update();
    });
  }

  // A null image means "loading" or "no preview", and `missing` tells the two apart. The timer
  // runs only while loading, so an idle sheet is not repainted again and again.
  void showImage(QImage image, bool missing) {
    picture_.set(std::move(image));
    missing_ = missing;
    const bool loading = picture_.isNull() && !missing_;
    if (loading) {
      spin_.start();
    } else {
      spin_.stop();
    }
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // While loading, the text is empty and the box is painted without an image; the spinner then
    // goes on top.
    picture_.paintBox(painter, rect(), devicePixelRatioF(),
                      missing_ ? QStringLiteral("当前调整没有离线预览") : QString(), font());
    if (picture_.isNull() && !missing_) {
      paintSpinner(painter);
    }
  }

private:
  static constexpr int spokes = 12;

  void paintSpinner(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect().center());
    QColor ink = Palette::primary();
    for (int i = 0; i < spokes; ++i) {
      // Adding `spokes` keeps the remainder from going negative. At step 3, spoke 3 gets 0 and an
      // alpha of 0.15, spoke 4 gets 1 and about 0.23, and spoke 2 gets 11 and the full 1.0. The
      // brightest spoke thus moves on by one with each step.
      ink.setAlphaF(0.15 + 0.85 * ((i + spokes - step_) % spokes) / double(spokes - 1));
      painter.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
      // Each spoke is drawn straight up from the centre, between radius 6 and 11; the rotation of
      // 30 degrees then turns the painter for the next.
      painter.drawLine(QPointF(0, -6), QPointF(0, -11));
      painter.rotate(360.0 / spokes);
    }
  }

  FittedPicture picture_;
  bool missing_ = false;
  QTimer spin_;
  int step_ = 0;
};

OfflineReaderSheet::OfflineReaderSheet(std::vector<ostrel::Photo> photos,
                                       std::shared_ptr<LocalPreviews> store, QWidget* parent)
    : QDialog(parent), photos_(std::move(photos)), store_(std::move(store)) {
  setWindowTitle(QStringLiteral("离线预览"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(sheetWidth, sheetHeight);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Palette::window());
  setPalette(colours);

  auto* title = new QLabel(this);
  title->setText(QStringLiteral("离线预览"));
  QFont titleFont = title->font();
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  auto* drive = new QLabel(this);
  drive->setPixmap(Icons::icon(Symbol("externaldrive"), Palette::primary())
                       .pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));

  name_ = new QLabel(this);
  name_->setTextFormat(Qt::PlainText);
  QPalette secondary = name_->palette();
  secondary.setColor(QPalette::WindowText, Palette::secondary());
  name_->setPalette(secondary);
  // The name's length must not widen the header of a fixed-size sheet, so its width hint is
  // ignored and it takes what the other items leave.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  back_ = arrowButton(Symbol("chevron.left"), QStringLiteral("上一张  ←"), this);
  forward_ = arrowButton(Symbol("chevron.right"), QStringLiteral("下一张  →"), this);
  position_ = new QLabel(this);
  // Digits of equal width keep the arrows from shifting between positions with the same number of
  // digits.
  QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  digits.setPointSizeF(font().pointSizeF());
  position_->setFont(digits);
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  // A click does not move the focus here, so the arrow keys keep going where they went before.
  close->setFocusPolicy(Qt::TabFocus);
  // Otherwise the dialog would make this its default button, and Return would close the sheet.
  close->setAutoDefault(false);
  connect(back_, &QToolButton::clicked, this, &OfflineReaderSheet::pageBack);
  connect(forward_, &QToolButton::clicked, this, &OfflineReaderSheet::pageForward);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  auto* header = new QHBoxLayout();
  header->addWidget(drive);
  header->addWidget(title);
  header->addSpacing(4);
  header->addWidget(name_, 1);
  header->addWidget(back_);
  header->addWidget(position_);
  header->addWidget(forward_);
  header->addSpacing(8);
  header->addWidget(close);

  picture_ = new OfflinePicture(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  column->addLayout(header);
  column->addWidget(picture_, 1);

  // The first read starts from the event loop, once whoever made the sheet has connected to it
  // (unless the user paged before that, which started a read already).
  missing_ = photos_.empty();
  picture_->showImage(image_, missing_);
  // This first state is set without showPosition(), so generation_ stays 0 and the queued call can
  // tell that no read has started. That call is dropped if the sheet is destroyed first.
  updateHeader();
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (generation_ == 0) {
          showPosition(index_);
        }
      },
      Qt::QueuedConnection);
}

OfflineReaderSheet::~OfflineReaderSheet() = default;

void OfflineReaderSheet::pageBack() {
  if (index_ > 0) {
    showPosition(index_ - 1);
  }
}

void OfflineReaderSheet::pageForward() {
  // The cast keeps the comparison signed; with no photos it is 1 < 0, and nothing happens.
  if (index_ + 1 < static_cast<int>(photos_.size())) {
    showPosition(index_ + 1);
  }
}

void OfflineReaderSheet::keyPressEvent(QKeyEvent* event) {
  // Arrow keys can carry the keypad modifier, on macOS for one, so it counts as no modifier. At
  // either end of the list the key is still consumed. Other keys, Escape among them, go on to
  // QDialog.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Left) {
      pageBack();
      return;
    }
    if (event->key() == Qt::Key_Right) {
      pageForward();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

// The index must lie within the list unless the list is empty; the paging methods check this
// before they call. Clearing the image first brings up the spinner, so the previous photo never
// stands under the new name.
void OfflineReaderSheet::showPosition(int index) {
  index_ = index;
  const int generation = ++generation_;
  image_ = QImage();
  // Without photos there is nothing to read: the text stands in for the picture.
  missing_ = photos_.empty();
  picture_->showImage(image_, missing_);
  updateHeader();
  if (photos_.empty()) {
    return;
  }
  load(generation, photos_[static_cast<std::size_t>(index)]);
}

void OfflineReaderSheet::updateHeader() {
  const int count = static_cast<int>(photos_.size());
  name_->setText(count == 0 ? QString() : fileName(photos_[static_cast<std::size_t>(index_)]));
  // Positions count from 1 for the reader: index 0 of 12 photos shows "1 / 12", and an empty list
  // shows "0 / 0".
  position_->setText(QString::number(count == 0 ? 0 : index_ + 1) + QStringLiteral(" / ") +
                     QString::number(count));
  back_->setEnabled(index_ > 0);
  forward_->setEnabled(index_ + 1 < count);
}

// The photo is taken by value because the coroutine can outlive the caller's reference across the
// wait.
QCoro::Task<> OfflineReaderSheet::load(int generation, ostrel::Photo photo) {
  const QPointer<OfflineReaderSheet> self(this);
  // A local share keeps the store alive until the read ends, even if the sheet and its own share
  // are gone by then.
  const std::shared_ptr<LocalPreviews> store = store_;
  QImage image = co_await store->image(std::move(photo));
  // `self` is tested first, since generation_ belongs to the sheet. If read 4 ends after the user
  // has paged on to read 5, 4 differs from 5 and its image is dropped.
  if (!self || generation != generation_) {
    co_return; // the sheet closed, or the user paged on
  }
  image_ = std::move(image);
  missing_ = image_.isNull();
  picture_->showImage(image_, missing_);
  // Sent for a missing preview too, but not for a dropped read or an empty list.
  Q_EMIT loaded(index_);
}

} // namespace pelorin
