/*
 * Shows the results of one search in a modal dialog whose content follows the account's sign-in
 * state. The constructor fixes the size and sets up an empty column; followUser then fills or
 * empties it, once at construction and again whenever the credentials change. The request is
 * constant for the sheet's life, so an owner who signs out and back in gets a new grid for the
 * same words. The header and grid belong to body_ through Qt parenthood, so the other widget
 * pointers are valid only while it exists.
 */
#include "pelorin/square/SemanticSearchSheet.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/square/FeedGridView.hpp"
#include "pelorin/square/StoryViewerSheet.hpp"
#include "pelorin/widgets/Divider.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/LargeSheet.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <utility>

namespace pelorin {

using namespace SheetControls;

namespace {

// A 1440 × 900 area gives 920 × 675: 0.8 × 1440 = 1152 is capped at 920, while 0.75 × 900 = 675
// stays under 700.
const LargeSheet::SizeRule sizeRule{.widthShare = 0.8,
                                     .heightShare = 0.75,
                                     .widest = 920,
                                     .tallest = 700,
                                     .withoutScreen = QSize(800, 600)};

} // namespace

SemanticSearchSheet::SemanticSearchSheet(Account& account, SemanticRequest request,
                                         QWidget* parent, ScreenArea screenArea)
    : QDialog(parent), account_(account), request_(std::move(request)) {
  setWindowModality(Qt::WindowModal);
  setWindowTitle(QStringLiteral("语义搜索"));
  setFixedSize(sizeFor(screenArea ? screenArea() : StoryViewerSheet::primaryScreen()));
  setAutoFillBackground(true);
  QPalette canvas = palette();
  canvas.setColor(QPalette::Window, GalleryStyle::canvas());
  setPalette(canvas);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  LargeSheet::bindKey(this, QKeySequence(Qt::Key_Escape), [this] { reject(); });
  connect(&account_, &Account::credentialsChanged, this, &SemanticSearchSheet::followUser);
  // The signal reports only later changes, so the first content needs this direct call.
  followUser();
}

SemanticSearchSheet::~SemanticSearchSheet() = default;

QSize SemanticSearchSheet::sizeFor(std::optional<QSizeF> available) {
  return LargeSheet::sizeFor(sizeRule, available);
}

// The content exists exactly while the request's owner is signed in.
void SemanticSearchSheet::followUser() {
  const auto& credentials = account_.credentials();
  const bool owner = credentials && credentials->user.id == request_.owner;
  // Content and sign-in state already agree, so a credentials change that keeps the same user
  // leaves the grid and its loaded pages alone.
  if (owner == (body_ != nullptr)) {
    return;
  }
  if (!owner) {
    // Deleting the body destroys its child widgets too, so the pointers to them are cleared with
    // it.
    delete std::exchange(body_, nullptr);
    title_ = nullptr;
    done_ = nullptr;
    grid_ = nullptr;
    return;
  }
  body_ = new QWidget(this);
  QVBoxLayout* stack = column(body_, 0);
  auto* header = new QWidget(body_);
  QHBoxLayout* line = row(header, 8);
  line->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
  title_ = new ElidedLabel(header);
  title_->setFont(headlineFont());
  title_->setText(QStringLiteral("语义搜索 · ") + QString::fromStdString(request_.text));
  done_ = pushButton(QStringLiteral("完成"), header);
  line->addWidget(title_, 1);
  line->addWidget(done_);
  stack->addWidget(header);
  stack->addWidget(Divider::horizontal(body_));
  // The grid keeps the callback below, so a weak pointer stops it from reaching a sheet that is
  // already gone.
  const QPointer<SemanticSearchSheet> self(this);
  grid_ = new FeedGridView(account_, Feed::Mode::photos, request_.text, std::string(), true,
                           [self] {
                             if (self) {
                               self->reject();
                             }
                           },
                           body_);
  StoryViewerSheet::attach(*grid_, account_);
  stack->addWidget(grid_, 1);
  // When the owner returns while the sheet is on screen, adding the body to the layout also gets
  // it shown, which starts the grid's first load.
  column_->addWidget(body_);
  connect(done_, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace pelorin
