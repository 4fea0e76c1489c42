#include "pelorin/cloud/PublishSelectionSheet.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/CloudStatusBar.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/widgets/ThinScrollBar.hpp"

#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStaticText>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr int minColumnWidth = 124;
constexpr int columnSpacing = 10;
constexpr int rowSpacing = 12;
constexpr int pictureHeight = 98;
constexpr int titleGap = 6;
constexpr qreal markSize = 18;

// The first card of each id, in the opener's order. A list without repeats, the rule, is kept
// as it is; the check costs one table of positions, not an allocation per card.
PublishSelectionSheet::Cards firstOfEach(PublishSelectionSheet::Cards cards) {
  if (!cards) {
    return std::make_shared<const std::vector<FeedCard>>();
  }
  const std::vector<FeedCard>& all = *cards;
  constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
  std::size_t slots = 16;
  while (slots < 2 * all.size()) {
    slots *= 2;
  }
  std::vector<std::uint32_t> table(slots, none);
  std::vector<bool> repeated;
  const std::hash<std::string_view> hash;
  for (std::size_t index = 0; index < all.size(); ++index) {
    const std::string& id = all[index].id();
    std::size_t slot = hash(id) & (slots - 1);
    while (table[slot] != none && all[table[slot]].id() != id) {
      slot = (slot + 1) & (slots - 1);
    }
    if (table[slot] == none) {
      table[slot] = static_cast<std::uint32_t>(index);
    } else {
      repeated.resize(all.size());
      repeated[index] = true;
    }
  }
  if (repeated.empty()) {
    return cards;
  }
  auto kept = std::make_shared<std::vector<FeedCard>>();
  for (std::size_t index = 0; index < all.size(); ++index) {
    if (!repeated[index]) {
      kept->push_back(all[index]);
    }
  }
  return kept;
}

} // namespace

// The covers, titles and marks, painted; only the cells in view and a screen around them hold
// a picture controller.
class PublishSelectionSheet::Grid final : public QAbstractScrollArea {
public:
  Grid(Account& account, FeedPreviews& previews, const PublishSelectionSheet& sheet,
       QWidget* parent)
      : QAbstractScrollArea(parent), sheet_(sheet), cells_(account, previews) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shown by relayout() when the cards overflow the grid.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ThinScrollBar::apply(verticalScrollBar());
    // The paint fills every pixel it is asked for, so a scroll step can move the shown cells by
    // a blit and paint only the band it uncovers.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(calloutFont());
    // Cells are made only as they come near the view: hundreds of cards cost nothing up front.
    cells_.setCells(static_cast<int>(sheet.cards().size()), [&sheet](int index) {
      return RemoteImageCells::Cell{
          {sheet.cards()[static_cast<std::size_t>(index)].cover(), std::nullopt, false}, false};
    });
    cells_.setFrameSize([this](int index) { return QSizeF(cellRect(index).width(), pictureHeight); });
    connect(&cells_, &RemoteImageCells::cellChanged, this,
            [this](int index) { viewport()->update(cellRect(index)); });
    setFixedHeight(sheet.cards().size() < 5 ? shortGridHeight : tallGridHeight);
  }

  const RemoteImageCells& cells() const { return cells_; }

  int columns() const { return columnsIn(viewport()->width()); }

  int cellHeight() const { return pictureHeight + titleGap + fontMetrics().height(); }

  QRect cellRect(int index) const {
    const int count = columns();
    const int cards = static_cast<int>(sheet_.cards().size());
    const int row = index / count;
    const int column = index % count;
    const double width =
        (viewport()->width() - columnSpacing * (count - 1)) / static_cast<double>(count);
    // A row shorter than the grid (fewer cards than columns) is centred.
    const int inRow = std::min(count, cards - row * count);
    const double used = inRow * width + (inRow - 1) * columnSpacing;
    const double offset = (viewport()->width() - used) / 2;
    const double left = offset + column * (width + columnSpacing);
    const int top = row * (cellHeight() + rowSpacing) - verticalScrollBar()->value();
    return {static_cast<int>(std::lround(left)), top,
            static_cast<int>(std::lround(left + width) - std::lround(left)), cellHeight()};
  }

  // Cells at least partly in view: [first, end).
  RemoteImageCells::Range visibleRange() const {
    const int total = static_cast<int>(sheet_.cards().size());
    const int step = cellHeight() + rowSpacing;
    const int top = verticalScrollBar()->value();
    const int firstRow = std::max(0, top / step);
    const int endRow = std::max(0, (top + viewport()->height()) / step + 1);
    return {std::min(total, firstRow * columns()), std::min(total, endRow * columns())};
  }

  void relayout() {
    // The scroll bar is settled before any cell is laid out: a bar showing up later would
    // narrow every cell and have its picture scaled again. Fewer columns beside the bar only
    // make the content taller, so content too tall at the full width stays too tall with it.
    const auto policy =
        contentHeight(columnsIn(width())) > height() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy) {
      setVerticalScrollBarPolicy(policy);
    }
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(cellHeight() / 3);
    verticalScrollBar()->setRange(0, std::max(0, contentHeight(columns()) - viewport()->height()));
    keepCells();
    if (viewport()->width() != framedWidth_) {
      framedWidth_ = viewport()->width();
      cells_.framesChanged();
    }
  }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
  }

  void scrollContentsBy(int dx, int dy) override {
    keepCells();
    viewport()->scroll(dx, dy);
  }

  void paintEvent(QPaintEvent* event) override {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), window()->palette().color(window()->backgroundRole()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const qreal ratio = viewport()->devicePixelRatioF();
    const auto range = visibleRange();
    for (int index = range.first; index < range.end; ++index) {
      const QRect frame = cellRect(index);
      if (frame.intersects(event->rect())) {
        paintCell(painter, index, frame, ratio);
      }
    }
    if (!marginAsked_) {
      // The screen around the view gets its cells once the first frame is on screen.
      marginAsked_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            margin_ = true;
            cells_.setVisible(visibleRange());
            cells_.setKept(std::nullopt);
          },
          Qt::QueuedConnection);
    }
  }

private:
  int columnsIn(int width) const {
    return std::max(1, (width + columnSpacing) / (minColumnWidth + columnSpacing));
  }

  int contentHeight(int columns) const {
    const int total = static_cast<int>(sheet_.cards().size());
    const int rows = (total + columns - 1) / columns;
    return rows == 0 ? 0 : rows * cellHeight() + (rows - 1) * rowSpacing;
  }

  // Until the first paint only the cells in view hold a controller, so the first frame waits for
  // none of the cells around it; from then on the cells a screen around the view do too.
  void keepCells() {
    if (margin_) {
      cells_.setVisible(visibleRange());
    } else {
      cells_.setKept(visibleRange());
    }
  }

  void paintCell(QPainter& painter, int index, const QRect& frame, qreal ratio) {
    const FeedCard& card = sheet_.cards()[static_cast<std::size_t>(index)];
    const QRectF picture(frame.left(), frame.top(), frame.width(), pictureHeight);
    cells_.paint(painter, index, picture, ratio);
    const QStaticText& title = titleOf(index, frame.width());
    painter.setPen(Palette::primary());
    painter.drawStaticText(
        QPointF(frame.left() + (frame.width() - title.size().width()) / 2,
                frame.top() + pictureHeight + titleGap),
        title);
    if (sheet_.done().contains(card.id())) {
      const QRectF mark(frame.right() + 1 - markSize - 2, frame.top() + 2, markSize, markSize);
      // The check is cut out of its disc: a white ground under it keeps it white.
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::white);
      painter.drawEllipse(mark.adjusted(3, 3, -3, -3));
      Icons::paint(painter, mark, "checkmark.circle.fill", Palette::green());
    }
  }

  // A card's title elided to `width`, laid out once: a scroll step then only draws glyphs.
  // Columns differ by a pixel where their edges round apart, so each title keeps its own width.
  const QStaticText& titleOf(int index, int width) {
    if (titles_.size() > maxTitles) {
      titles_.clear();
    }
    auto [found, made] = titles_.try_emplace(index);
    Title& title = found->second;
    if (made || title.width != width) {
      const FeedCard& card = sheet_.cards()[static_cast<std::size_t>(index)];
      title.width = width;
      title.text.setTextFormat(Qt::PlainText);
      title.text.setText(fontMetrics().elidedText(QString::fromStdString(card.title()),
                                                  Qt::ElideMiddle, width));
      title.text.prepare(QTransform(), font());
    }
    return title.text;
  }

  // Titles laid out for the cells painted lately; a few screens' worth.
  static constexpr std::size_t maxTitles = 256;

  struct Title {
    int width = -1;
    QStaticText text;
  };

  const PublishSelectionSheet& sheet_;
  RemoteImageCells cells_;
  // The viewport width the cells' pictures were last scaled for.
  int framedWidth_ = -1;
  // Whether the cells around the view are kept (from the turn after the first paint on).
  bool margin_ = false;
  bool marginAsked_ = false;
  std::unordered_map<int, Title> titles_;
};

PublishSelectionSheet::PublishSelectionSheet(Account& account, std::vector<FeedCard> cards,
                                             FeedPreviews& previews, QWidget* parent)
    : PublishSelectionSheet(account,
                            std::make_shared<const std::vector<FeedCard>>(std::move(cards)),
                            previews, parent) {}

PublishSelectionSheet::PublishSelectionSheet(Account& account, Cards cards,
                                             FeedPreviews& previews, QWidget* parent)
    : QDialog(parent), account_(account), cards_(firstOfEach(std::move(cards))),
      operation_(new CloudOperation(this)) {
  setWindowTitle(QStringLiteral("公开到广场"));
  setWindowModality(Qt::WindowModal);
  QVBoxLayout* stack = sheetStack(this, sheetWidth, padding, spacing);

  stack->addWidget(plainLabel(QStringLiteral("公开到广场"), this, headlineFont()));
  grid_ = new Grid(account, previews, *this, this);
  grid_->setFixedWidth(sheetWidth - 2 * padding);
  stack->addWidget(grid_);

  auto* bottom = new QWidget(this);
  QHBoxLayout* line = row(bottom, 10);
  progress_ = secondaryLabel(QString(), bottom, calloutFont());
  line->addWidget(progress_, 0, Qt::AlignVCenter);
  line->addWidget(new CloudStatusBar(*operation_, bottom), 0, Qt::AlignVCenter);
  line->addStretch(1);
  stop_ = tabOnly(pushButton(QStringLiteral("当前照片完成后停止"), bottom));
  cancel_ = tabOnly(pushButton(QStringLiteral("取消"), bottom));
  publish_ = tabOnly(pushButton(QString(), bottom));
  markAsDefault(publish_);
  for (QPushButton* button : {stop_, cancel_, publish_}) {
    line->addWidget(button, 0, Qt::AlignVCenter);
  }
  stack->addWidget(bottom);

  connect(stop_, &QPushButton::clicked, this, [this] {
    stopAfterCurrent_ = true;
    refresh();
  });
  connect(cancel_, &QPushButton::clicked, this, &PublishSelectionSheet::reject);
  connect(publish_, &QPushButton::clicked, this, &PublishSelectionSheet::start);
  connect(operation_, &CloudOperation::busyChanged, this, &PublishSelectionSheet::refresh);
  refresh();
}

PublishSelectionSheet::~PublishSelectionSheet() {
  operation_->cancel();
}

int PublishSelectionSheet::remaining() const {
  return static_cast<int>(cards_->size() - done_.size());
}

QWidget* PublishSelectionSheet::grid() const { return grid_; }

const RemoteImageCells& PublishSelectionSheet::cells() const { return grid_->cells(); }

void PublishSelectionSheet::reject() {
  if (!operation_->busy()) {
    QDialog::reject();
  }
}

void PublishSelectionSheet::closeEvent(QCloseEvent* event) {
  if (operation_->busy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void PublishSelectionSheet::hideEvent(QHideEvent* event) {
  operation_->cancel();
  QDialog::hideEvent(event);
}

void PublishSelectionSheet::start() {
  if (operation_->busy() || remaining() == 0) {
    return;
  }
  stopAfterCurrent_ = false;
  // Made at the press, for the user signed in then: a change of user ends the run silently.
  CloudActions actions = CloudActions::forSignedIn(account_);
  QPointer<PublishSelectionSheet> self(this);
  operation_->run([self, actions](ostrel::CancelToken token) {
    return publishAll(self, actions, std::move(token));
  });
  refresh();
}

QCoro::Task<> PublishSelectionSheet::publishAll(QPointer<PublishSelectionSheet> self,
                                                CloudActions actions, ostrel::CancelToken token) {
  for (std::size_t index = 0; self && index < self->cards_->size(); ++index) {
    // Read afresh before each card: a stop pressed during a publication counts from the next.
    const FeedCard card = (*self->cards_)[index];
    if (self->done_.contains(card.id())) {
      continue;
    }
    if (self->stopAfterCurrent_) {
      co_return;
    }
    co_await actions.publish(card, token);
    if (!self) {
      throw ostrel::Cancelled();
    }
    self->done_.insert(card.id());
    self->grid_->viewport()->update();
    self->refresh();
    Q_EMIT self->changed();
  }
  if (self) {
    // Queued: the run ends (and the sheet is no longer busy) before the sheet goes.
    QMetaObject::invokeMethod(self, &QDialog::accept, Qt::QueuedConnection);
  }
}

void PublishSelectionSheet::refresh() {
  const bool busy = operation_->busy();
  const int left = remaining();
  progress_->setVisible(!done_.empty());
  progress_->setText(QStringLiteral("已公开 %1 / %2").arg(done_.size()).arg(cards_->size()));
  stop_->setVisible(busy);
  stop_->setEnabled(!stopAfterCurrent_ && left >= 2);
  cancel_->setVisible(!busy);
  cancel_->setText(done_.empty() ? QStringLiteral("取消") : QStringLiteral("关闭"));
  publish_->setVisible(!busy);
  publish_->setText(QStringLiteral("公开 %1 张照片").arg(left));
  publish_->setEnabled(left > 0);
}

} // namespace pelorin
