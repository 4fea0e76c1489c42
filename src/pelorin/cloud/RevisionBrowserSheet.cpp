/*
 * Pages through a photo's revisions and keeps the list, the paging button and the detail side in
 * step with them. load asks for a page and hands it to takePage, which filters it and appends the
 * same revisions to entries_ and to the list model, so a row number is also an index into
 * entries_. A choice made by code (select) and one made in the list (selectionChanged) both set
 * selected_, then run showDetail and refresh. showDetail works from the selection, refresh from
 * the operation's state and the cursor.
 */
#include "pelorin/cloud/RevisionBrowserSheet.hpp"

#include "ostrel/base/IsoDate.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/CloudStatusBar.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/cloud/WebImageView.hpp"
#include "pelorin/kit/DateText.hpp"
#include "pelorin/kit/NumberText.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/Divider.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/widgets/ThinScrollBar.hpp"

#include <QAbstractListModel>
#include <QGuiApplication>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr int headingMargin = 14;
constexpr int pagingMargin = 10;
constexpr int detailMargin = 10;
// A row: 3 above and below, 4 between its lines, 10 from the sides.
constexpr int rowPadding = 3;
constexpr int lineGap = 4;
constexpr int rowInset = 10;

QColor sheetBackground() {
  return QColor::fromRgbF(0.12f, 0.12f, 0.12f);
}

} // namespace

// The listed revisions as the list view reads them, their texts made once when they arrive.
class RevisionBrowserSheet::Rows final : public QAbstractListModel {
public:
  using QAbstractListModel::QAbstractListModel;

  // A valid parent is a row, and rows have no children: answering 0 there keeps the model a flat
  // list.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
  }
  // Serves the title alone, for display and accessibility. The delegate takes the time and the
  // state straight from text().
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount({})) {
      return {};
    }
    const RowText& text = texts_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
      return text.title;
    }
    return {};
  }

  // Unchecked, unlike data: `row` must lie below rowCount.
  const RowText& text(int row) const { return texts_[static_cast<std::size_t>(row)]; }

  // Adds rows at the end. An empty list must return early, since the insert range below would end
  // before it starts.
  void append(const std::vector<CloudRevision>& revisions) {
    if (revisions.empty()) {
      return;
    }
    const int first = rowCount({});
    // The range includes its last row: with 20 rows held and 5 arriving it runs from 20 to 24.
    beginInsertRows({}, first, first + static_cast<int>(revisions.size()) - 1);
    for (const CloudRevision& revision : revisions) {
      texts_.push_back(rowText(revision));
    }
    endInsertRows();
  }

private:
  std::vector<RowText> texts_;
};

// Paints a row: the title, then the time and the state in the caption font when present, on the
// accent's tint while selected.
class RevisionBrowserSheet::RowDelegate final : public QStyledItemDelegate {
public:
  // Fonts and line heights are measured once here and shared by sizeHint and paint, so the height
  // reserved is the height drawn.
  RowDelegate(const Rows& rows, QObject* parent)
      : QStyledItemDelegate(parent), rows_(rows), body_(bodyFont()), caption_(captionFont()),
        bodyLine_(QFontMetrics(body_).height()), captionLine_(QFontMetrics(caption_).height()) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const RowText& text = rows_.text(index.row());
    int height = 2 * rowPadding + bodyLine_;
    height += text.time ? lineGap + captionLine_ : 0;
    height += text.state.isEmpty() ? 0 : lineGap + captionLine_;
    return {listWidth, height};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const RowText& text = rows_.text(index.row());
    // The view paints its rows with one painter, so the pen, brush, font and render hint set here
    // must not leak into the next row.
    painter->save();
    if (option.state.testFlag(QStyle::State_Selected)) {
      QColor tint = Palette::accent();
      tint.setAlphaF(0.45f);
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(Qt::NoPen);
      painter->setBrush(tint);
      painter->drawRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 5, 5);
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
      painter->fillRect(option.rect.adjusted(4, 1, -4, -1), Palette::hover());
    }
    const int width = option.rect.width() - 2 * rowInset;
    int top = option.rect.top() + rowPadding;
    // Draws one line at `top`, cut with an ellipsis to the row's inner width, then moves `top`
    // past it and the gap. Calls must therefore come in reading order, and an absent line leaves
    // no hole.
    const auto line = [&](const QString& shown, const QFont& font, int height,
                          const QColor& colour) {
      painter->setFont(font);
      painter->setPen(colour);
      const QString fitted = QFontMetrics(font).elidedText(shown, Qt::ElideRight, width);
      painter->drawText(QRect(option.rect.left() + rowInset, top, width, height),
                        Qt::AlignLeft | Qt::AlignVCenter, fitted);
      top += height + lineGap;
    };
    line(text.title, body_, bodyLine_, Palette::primary());
    if (text.time) {
      line(*text.time, caption_, captionLine_, Palette::secondary());
    }
    if (!text.state.isEmpty()) {
      // The colour hangs on the text itself: this literal must stay equal to the one rowText
      // writes for a failed revision.
      line(text.state, caption_, captionLine_,
           text.state == QStringLiteral("处理失败") ? Palette::orange() : Palette::secondary());
    }
    painter->restore();
  }

private:
  const Rows& rows_;
  QFont body_;
  QFont caption_;
  int bodyLine_;
  int captionLine_;
};

// Any status other than "FAILED" and "READY", an unknown one included, reads as still processing.
RevisionBrowserSheet::RowText RevisionBrowserSheet::rowText(const CloudRevision& revision) {
  RowText text;
  text.title = QString::fromStdString(revision.title());
  if (const auto date = ostrel::parseIsoDate(revision.createdAt, {.fractionRequired = true})) {
    text.time = DateText::abbreviatedDateTime(*date);
  }
  if (revision.processingStatus == "FAILED") {
    text.state = QStringLiteral("处理失败");
  } else if (revision.processingStatus != "READY") {
    text.state = QStringLiteral("处理中");
  }
  return text;
}

// A 1000 × 800 area gives 800 × 560. A 1920 × 1080 area would give 1536 × 756, so both limits
// apply and the result is 860 × 610.
QSize RevisionBrowserSheet::sheetSize(std::optional<QRect> available) {
  if (!available) {
    return {860, 560};
  }
  // In tenths, so that 70 % of 700 is 490 and not 489.99…
  const auto part = [](int length, int tenths, int most) {
    return std::min(length * tenths / 10, most);
  };
  return {part(available->width(), 8, 860), part(available->height(), 7, 610)};
}

// The id is checked first because it goes into the path unescaped. takePage also uses this result
// as its test for listing a revision.
std::optional<FeedImage> RevisionBrowserSheet::detailImage(const CloudRevision& revision,
                                                           const Account& account) {
  if (!CloudActions::validID(revision.id)) {
    return std::nullopt;
  }
  return FeedImage::vetted("/api/photo-revisions/" + revision.id + "/file?variant=detail", true,
                           ServiceHosts::of(account.settings()));
}

// Builds the widgets without asking for anything: the first request waits for showEvent.
RevisionBrowserSheet::RevisionBrowserSheet(Account& account, std::optional<std::string> owner,
                                           std::string photoId, QWidget* parent)
    : QDialog(parent), account_(account), client_(account, std::move(owner)),
      photoId_(std::move(photoId)), operation_(new CloudOperation(this)) {
  setWindowTitle(QStringLiteral("版本历史"));
  setWindowModality(Qt::WindowModal);
  const QScreen* screen = QGuiApplication::primaryScreen();
  setFixedSize(sheetSize(screen ? std::optional<QRect>(screen->availableGeometry())
                                : std::nullopt));
  setAutoFillBackground(true);
  QPalette palette = Palette::application();
  palette.setColor(QPalette::Window, sheetBackground());
  setPalette(palette);

  QVBoxLayout* stack = column(this, 0);
  QHBoxLayout* heading = row(nullptr, 10);
  heading->setContentsMargins(headingMargin, headingMargin, headingMargin, headingMargin);
  heading->addWidget(plainLabel(QStringLiteral("版本历史"), this, headlineFont()), 0,
                     Qt::AlignVCenter);
  status_ = new CloudStatusBar(*operation_, this);
  heading->addWidget(status_, 0, Qt::AlignVCenter);
  heading->addStretch(1);
  done_ = pushButton(QStringLiteral("完成"), this);
  // Rejecting hides the dialog, and hideEvent then cancels a running load.
  connect(done_, &QPushButton::clicked, this, &QDialog::reject);
  heading->addWidget(done_, 0, Qt::AlignVCenter);
  stack->addLayout(heading);
  stack->addWidget(Divider::horizontal(this));

  QHBoxLayout* body = row(nullptr, 0);
  auto* listColumn = new QWidget(this);
  listColumn->setFixedWidth(listWidth);
  QVBoxLayout* listStack = column(listColumn, 0);
  listStack->setContentsMargins(0, 6, 0, 0);
  rows_ = new Rows(this);
  list_ = new QListView(listColumn);
  // Setting the model also gives the view a new selection model, so this must come before the
  // selectionChanged connection further down.
  list_->setModel(rows_);
  // A view does not take ownership of its delegate; the parent given here is what deletes it.
  list_->setItemDelegate(new RowDelegate(*rows_, list_));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setMouseTracking(true);
  list_->setAccessibleName(QStringLiteral("版本"));
  list_->viewport()->setAutoFillBackground(false);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  ThinScrollBar::apply(list_->verticalScrollBar());
  listStack->addWidget(list_, 1);
  // The button sits in a box of its own so that its margins vanish with it when refresh hides
  // both.
  pagingBox_ = new QWidget(listColumn);
  QHBoxLayout* pagingRow = row(pagingBox_, 0);
  pagingRow->setContentsMargins(0, pagingMargin / 2, 0, pagingMargin);
  paging_ = pushButton(QStringLiteral("加载更多"), pagingBox_);
  connect(paging_, &QPushButton::clicked, this, &RevisionBrowserSheet::load);
  pagingRow->addWidget(paging_, 0, Qt::AlignHCenter);
  listStack->addWidget(pagingBox_);
  body->addWidget(listColumn);
  body->addWidget(Divider::vertical(this));

  detail_ = new QWidget(this);
  QVBoxLayout* detailStack = column(detail_, 0);
  // shown_ and placeholder_ fill the same space, and showDetail makes exactly one of them visible.
  // The picture is missing here because showDetail inserts it above the facts once a revision is
  // chosen.
  shown_ = new QWidget(detail_);
  QVBoxLayout* shownStack = column(shown_, 8);
  shownStack->setContentsMargins(detailMargin, detailMargin, detailMargin, detailMargin);
  QHBoxLayout* facts = row(nullptr, 12);
  facts->addStretch(1);
  dimensions_ = secondaryLabel(QString(), shown_, captionFont());
  size_ = secondaryLabel(QString(), shown_, captionFont());
  facts->addWidget(dimensions_);
  facts->addWidget(size_);
  facts->addStretch(1);
  shownStack->addLayout(facts);
  detailStack->addWidget(shown_, 1);
  placeholder_ = secondaryLabel(QString(), detail_);
  placeholder_->setAlignment(Qt::AlignCenter);
  detailStack->addWidget(placeholder_, 1);
  body->addWidget(detail_, 1);
  stack->addLayout(body, 1);

  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &RevisionBrowserSheet::selectionChanged);
  connect(operation_, &CloudOperation::busyChanged, this, &RevisionBrowserSheet::refresh);
  connect(operation_, &CloudOperation::messageChanged, this, &RevisionBrowserSheet::refresh);
  // Both run once by hand, as no signal has fired yet: the first puts up the placeholder, the
  // second gives it its text and hides the paging box.
  showDetail();
  refresh();
}

// Members are destroyed before the base class deletes the child widgets, so a picture view left to
// its parent would outlive previews_.
RevisionBrowserSheet::~RevisionBrowserSheet() {
  operation_->cancel();
  // The picture view reads the sheet's cache: it goes first.
  delete image_;
  image_ = nullptr;
}

// The request works on its own copies of the client and the photo id. The sheet may be destroyed
// during the wait, so the pointer is tested again before the page is handed over.
void RevisionBrowserSheet::load() {
  operation_->run([self = QPointer<RevisionBrowserSheet>(this), client = client_,
                   id = photoId_](ostrel::CancelToken token) -> QCoro::Task<> {
    if (self.isNull()) {
      co_return;
    }
    // Copied because takePage compares it with the cursor that comes back. A failed request skips
    // takePage and leaves cursor_ as it was, which is what makes a retry ask for the same page.
    const std::optional<std::string> sent = self->cursor_;
    RevisionPage page = co_await client.revisions(id, sent, token);
    if (!self.isNull()) {
      self->takePage(std::move(page), sent);
    }
  });
}

void RevisionBrowserSheet::takePage(RevisionPage page, const std::optional<std::string>& sent) {
  std::vector<CloudRevision> fresh;
  for (CloudRevision& revision : page.revisions) {
    // The picture test comes first, so a revision without one is not recorded as known. insert
    // reports false for an id already there, also within one page: with b known, a page of b, c, c
    // adds a single c.
    if (detailImage(revision, account_) && known_.insert(revision.id).second) {
      fresh.push_back(std::move(revision));
    }
  }
  // Copied, not moved, because the model still needs the revisions to make its texts. Both lists
  // must receive the same ones in the same order.
  entries_.insert(entries_.end(), fresh.begin(), fresh.end());
  rows_->append(fresh);
  // An empty cursor stands for the start as well as the end of paging. A first page without a next
  // cursor matches the empty one it was asked with and ends here; a later one ends by moving an
  // empty cursor in.
  if (fresh.empty() || page.nextCursor == sent) {
    cursor_.reset();
  } else {
    cursor_ = std::move(page.nextCursor);
  }
  if (!selected_ && !entries_.empty()) {
    select(entries_.front().id);
  }
  // select refreshes by itself; this call serves the page that leaves the selection alone.
  refresh();
}

// An id that is not listed clears the list's selection but is still stored in selected_;
// showDetail then finds no entry and shows the placeholder.
void RevisionBrowserSheet::select(const std::optional<std::string>& id) {
  const auto found = id ? std::ranges::find(entries_, *id, &CloudRevision::id) : entries_.end();
  // Changing the selection below calls selectionChanged at once. The flag makes it return, so the
  // detail is updated one time, after selected_ is set.
  selecting_ = true;
  if (found == entries_.end()) {
    list_->selectionModel()->clearSelection();
  } else {
    const QModelIndex index = rows_->index(static_cast<int>(found - entries_.begin()));
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    list_->scrollTo(index);
  }
  selecting_ = false;
  selected_ = id;
  showDetail();
  refresh();
}

void RevisionBrowserSheet::selectionChanged() {
  if (selecting_) {
    return;
  }
  const QModelIndexList chosen = list_->selectionModel()->selectedRows();
  if (chosen.isEmpty()) {
    selected_.reset();
  } else {
    // The id is kept, not the row, and showDetail looks it up again each time.
    selected_ = entries_[static_cast<std::size_t>(chosen.front().row())].id;
  }
  showDetail();
  refresh();
}

// Safe to call repeatedly: the picture is rebuilt when the revision differs from imageOf_, while
// the texts are set on each call.
void RevisionBrowserSheet::showDetail() {
  const auto found =
      selected_ ? std::ranges::find(entries_, *selected_, &CloudRevision::id) : entries_.end();
  const bool any = found != entries_.end();
  shown_->setVisible(any);
  placeholder_->setVisible(!any);
  if (!any) {
    delete image_;
    image_ = nullptr;
    // Forgotten with the picture, so that choosing the same revision again builds a new view.
    imageOf_.reset();
    return;
  }
  const CloudRevision& revision = *found;
  // A fresh view for every revision chosen: its picture loads anew.
  if (imageOf_ != revision.id) {
    delete image_;
    image_ = new WebImageView(account_, previews_, shown_);
    image_->set({.source = detailImage(revision, account_), .fallback = std::nullopt,
                 .large = true});
    // The cast relies on the constructor having given shown_ a vertical layout. Index 0 puts the
    // picture above the facts, and its stretch gives it the spare height.
    static_cast<QVBoxLayout*>(shown_->layout())->insertWidget(0, image_, 1);
    imageOf_ = revision.id;
  }
  const auto& asset = revision.asset;
  // Both numbers are needed: 4000 and 3000 read "4000 × 3000", while a width alone leaves the text
  // empty and the label hidden.
  dimensions_->setText(asset.width && asset.height
                           ? QString::number(*asset.width) + QStringLiteral(" \u00D7 ") +
                                 QString::number(*asset.height)
                           : QString());
  dimensions_->setVisible(!dimensions_->text().isEmpty());
  size_->setText(QString::fromStdString(NumberText::fileSize(asset.fileSize)));
}

// Derives the paging controls and the placeholder text afresh from the operation and the cursor,
// so it may run in any state and any number of times.
void RevisionBrowserSheet::refresh() {
  const bool busy = operation_->busy();
  const bool failed = operation_->message().has_value();
  paging_->setText(failed ? QStringLiteral("重试") : QStringLiteral("加载更多"));
  paging_->setMinimumWidth(paging_->fontMetrics().horizontalAdvance(paging_->text()) + 28);
  // A failure shows the button even without a cursor; otherwise a failed first page would leave no
  // way to retry.
  paging_->setVisible(cursor_.has_value() || failed);
  // isVisibleTo asks whether the button would show if its box did. Plain isVisible is false while
  // the box or the sheet is hidden, so the box could not come back.
  pagingBox_->setVisible(paging_->isVisibleTo(pagingBox_));
  paging_->setEnabled(!busy);
  placeholder_->setText(busy ? QString() : QStringLiteral("暂无版本"));
}

void RevisionBrowserSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!loaded_) {
    // Set before the load, so that showing the sheet again does not start another one.
    loaded_ = true;
    load();
  }
}

void RevisionBrowserSheet::hideEvent(QHideEvent* event) {
  operation_->cancel();
  QDialog::hideEvent(event);
}

} // namespace pelorin
