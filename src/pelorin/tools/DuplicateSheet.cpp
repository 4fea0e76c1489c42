/*
 * Finds groups of alike photos in the background and lets the user select a group or a single
 * photo of it. Both the constructor and setMode() go through start(), which cancels the previous
 * run, clears the old answer and launches the coroutine compare() under a new generation number.
 * The grouping works on copies; compare() then drops an outdated answer or passes a current one to
 * finish(), which stores it, fills the list and lets showState() pick the page. Clicks in a row
 * lead through select() to the workspace and end the sheet.
 */
#include "pelorin/tools/DuplicateSheet.hpp"

#include "pelorin/kit/Background.hpp"
#include "pelorin/tools/ElidedLinkButton.hpp"
#include "pelorin/tools/RowList.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace pelorin {

namespace {

using ostrel::FileAudit::Match;
using ostrel::FileAudit::Result;
using namespace SheetControls;

constexpr int sheetWidth = 660;
constexpr int sheetHeight = 440;
constexpr int padding = 20;
constexpr int spacing = 14;

// These values are used as indexes into area_, so their order must match the order in which the
// constructor adds the pages.
enum Page { comparing, empty, groups, failed };

QString count(std::size_t number) {
  return QString::number(number) + QStringLiteral(" 张");
}

// A spinner or symbol above one line of text, centred in the space it gets.
QWidget* centredState(QWidget* mark, QLabel* text, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* column = SheetControls::column(page, 10);
  column->addStretch(1);
  // The mark and the text may arrive without a parent; from here the page owns and deletes them.
  mark->setParent(page);
  column->addWidget(mark, 0, Qt::AlignHCenter);
  text->setParent(page);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addStretch(1);
  return page;
}

} // namespace

DuplicateSheet::DuplicateSheet(Workspace& model, QWidget* parent, Audit audit)
    : CommandSheet(model, LibraryAction::duplicates, parent), audit_(std::move(audit)) {
  // An empty std::function throws when it is called, so the default has to be in place before
  // start() at the end of the constructor.
  if (!audit_) {
    audit_ = [](const std::vector<ostrel::Photo>& photos, Match match,
                const ostrel::CancelToken& cancel) {
      return ostrel::FileAudit::group(photos, match, cancel);
    };
  }
  setWindowTitle(QStringLiteral("查找重复、相似与连拍"));
  setFixedSize(sheetWidth, sheetHeight);

  // The titles follow the order of allMatches, so a segment's index is also the index of its
  // match: segment 1 stands for allMatches[1]. setMode() relies on the same order in the other
  // direction.
  QStringList titles;
  for (const Match match : ostrel::FileAudit::allMatches) {
    titles << QString::fromUtf8(ostrel::FileAudit::title(match));
  }
  modes_ = new SegmentedControl(titles, QStringLiteral("照片分组"), this);
  connect(modes_, &SegmentedControl::currentChanged, this, [this](int index) {
    setMode(ostrel::FileAudit::allMatches[static_cast<std::size_t>(index)]);
  });

  area_ = new QStackedWidget(this);
  area_->addWidget(centredState(new Spinner(nullptr, 20),
                                secondaryLabel(QStringLiteral("正在比对原片…"), nullptr), area_));
  area_->addWidget(centredState(
      symbolLabel(Symbol("doc.on.doc"), Palette::tertiary(), this, 40),
      plainLabel(QStringLiteral("未发现匹配组"), nullptr, titleFont(), Palette::secondary()),
      area_));
  list_ = new RowList(area_);
  area_->addWidget(list_);
  // Kept as a member because showState() writes the message into it; the page built next takes
  // ownership.
  failureText_ = plainLabel(QString(), nullptr, bodyFont(), Palette::orange());
  area_->addWidget(
      centredState(symbolLabel(Symbol("exclamationmark.triangle"), Palette::orange(), this, 28),
                   failureText_, area_));

  skipped_ = secondaryLabel(QString(), this);
  auto* close = pushButton(QStringLiteral("关闭"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* bottom = new QHBoxLayout();
  bottom->setSpacing(8);
  bottom->addStretch(1);
  bottom->addWidget(close);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(padding, padding, padding, padding);
  stack->setSpacing(spacing);
  stack->addWidget(modes_, 0, Qt::AlignLeft);
  stack->addWidget(area_, 1);
  stack->addWidget(skipped_);
  stack->addLayout(bottom);

  // Comes last because start() calls showState(), which already uses area_, failureText_ and
  // skipped_.
  start();
}

// Only asks the grouping to stop and does not wait for it. That is enough because the task holds
// its own photos, token and function and does not touch the sheet.
DuplicateSheet::~DuplicateSheet() {
  stop_.request_stop();
}

QDialog* DuplicateSheet::make(Workspace& model, QWidget* parent) {
  return new DuplicateSheet(model, parent);
}

// Turns the mode back into its segment index by its distance from the start of allMatches, so that
// a call from code moves the control too. It compares again even when the mode is unchanged.
void DuplicateSheet::setMode(Match mode) {
  mode_ = mode;
  const auto segment =
      std::find(ostrel::FileAudit::allMatches.begin(), ostrel::FileAudit::allMatches.end(), mode);
  modes_->setCurrent(static_cast<int>(segment - ostrel::FileAudit::allMatches.begin()));
  start();
}

// The index comes from a row that may be older than the current result. While a comparison runs
// there is no result, and such a call does nothing.
void DuplicateSheet::selectGroup(std::size_t index) {
  if (!result_ || index >= result_->groups.size()) {
    return;
  }
  std::unordered_set<ostrel::Uuid> ids;
  for (const ostrel::Photo& photo : result_->groups[index]) {
    ids.insert(photo.id);
  }
  select(std::move(ids));
}

void DuplicateSheet::start() {
  // The running comparison is cancelled, and its answer, should it still come, is dropped.
  stop_.request_stop();
  // A stop source that was stopped stays stopped, so each run needs a new one. The old token keeps
  // its own state and still reads as cancelled.
  stop_ = std::stop_source();
  // Both must be empty before showState(), which shows the spinner only when there is neither a
  // failure nor a result.
  result_.reset();
  failure_.reset();
  showState();
  compare(++generation_, mode_, ostrel::CancelToken(stop_.get_token()));
}

// The parameters are taken by value because they must outlive the suspension. The generation is
// the number this run was started with, while generation_ moves on with each later start().
QCoro::Task<> DuplicateSheet::compare(std::uint64_t generation, Match mode,
                                      ostrel::CancelToken token) {
  const QPointer<DuplicateSheet> self(this);
  // Taken once: later changes of the catalog do not reach a running comparison.
  std::vector<ostrel::Photo> photos = model().photos();
  // The function is copied for the task, which may still be running after the sheet and its audit_
  // are gone.
  const Audit audit = audit_;
  auto grouping = Async::run(
      [photos = std::move(photos), mode, token, audit] { return audit(photos, mode, token); });
  std::optional<Result> result;
  std::optional<QString> failure;
  try {
    result = co_await Async::take(std::move(grouping), this);
  } catch (const ostrel::Cancelled&) {
    co_return;
  } catch (const ostrel::OstrelError& error) {
    failure = QString::fromStdString(error.message);
  } catch (const std::exception&) {
    failure = QStringLiteral("无法比对原片");
  }
  // The order matters: self is null once the sheet is deleted, and generation_ may be read only
  // after that check. The generation catches a newer run; the token also catches a closed sheet,
  // where no new generation was begun.
  if (!self || generation != generation_ || token.cancelled()) {
    co_return;
  }
  finish(std::move(result), std::move(failure));
}

void DuplicateSheet::finish(std::optional<Result> result, std::optional<QString> failure) {
  // Stored before setRows(), because groupRow() reads the groups from result_ and not from an
  // argument.
  result_ = std::move(result);
  failure_ = std::move(failure);
  if (result_) {
    list_->setRows(result_->groups.size(),
                   [this](std::size_t index, QWidget* parent) { return groupRow(index, parent); });
  }
  showState();
  Q_EMIT compared();
}

void DuplicateSheet::showState() {
  // A failure is tested first, since result_ is empty then as well and would otherwise read as a
  // running comparison.
  if (failure_) {
    failureText_->setText(*failure_);
    area_->setCurrentIndex(failed);
  } else if (!result_) {
    area_->setCurrentIndex(comparing);
  } else {
    area_->setCurrentIndex(result_->groups.empty() ? empty : groups);
  }
  const bool skipped = result_ && result_->skipped >= 1;
  skipped_->setText(skipped ? QStringLiteral("未能检查 ") + QString::number(result_->skipped) +
                                  QStringLiteral(" 张")
                            : QString());
  // The count is independent of the page: it also appears when no group was found but some photos
  // could not be examined.
  skipped_->setVisible(skipped);
}

// Builds one row: the group's size and its select button above one path button per photo. It needs
// a filled result_ and an index within its groups.
QWidget* DuplicateSheet::groupRow(std::size_t index, QWidget* parent) {
  const std::vector<ostrel::Photo>& group = result_->groups[index];
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("group"));
  auto* lines = SheetControls::column(row, 6);
  lines->setContentsMargins(0, 4 + 4, 0, 4 + 4);

  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  header->addWidget(plainLabel(count(group.size()), row, headlineFont()));
  header->addStretch(1);
  auto* pick = pushButton(QStringLiteral("选中这组"), row);
  connect(pick, &QPushButton::clicked, this, [this, index] { selectGroup(index); });
  header->addWidget(pick);
  lines->addLayout(header);

  for (const ostrel::Photo& photo : group) {
    auto* path = new ElidedLinkButton(QString::fromStdString(photo.path), row);
    path->setFont(bodyFont());
    // The id is captured by value because the photo belongs to result_, which the next start()
    // clears.
    connect(path, &QPushButton::clicked, this,
            [this, id = photo.id] { select(std::unordered_set<ostrel::Uuid>{id}); });
    lines->addWidget(path);
  }
  return row;
}

// Common end of both kinds of click: a group button passes the ids of the whole group, a path
// button a set with a single id.
void DuplicateSheet::select(std::unordered_set<ostrel::Uuid> ids) {
  // The workspace closes the sheet itself.
  model().selectDuplicates(ids);
  accept();
}

} // namespace pelorin
