/*
 * Shows what XMP sidecars would change and passes the chosen changes on. The constructor builds
 * the controls and starts load, which previews the selection in the background and gives the rows
 * to showRows. From then on changes_ holds the ids that have an update, and included_ is the
 * chosen part of them. A change of choice, from a check box or the toggle button, edits included_
 * and ends in showChoice, which brings buttons and check boxes into line. apply turns the
 * remaining choice into photos for the workspace.
 */
#include "pelorin/tools/XMPSheet.hpp"

#include "pelorin/kit/Background.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/tools/RowList.hpp"
#include "pelorin/tools/TextFit.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QCheckBox>
#include <QPointer>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace pelorin {

namespace {

using namespace SheetControls;

constexpr int sheetWidth = 600;
constexpr int sheetHeight = 420;
constexpr int padding = 20;
constexpr int nameWidth = 182;
// What is left of a row for the message: the list's insets, the check box, the name column,
// the gaps and the scroll bar.
constexpr int messageWidth = sheetWidth - 2 * padding - 2 * 10 - 20 - 8 - nameWidth - 8 - 14;

// The values are the page indexes of area_, so the constructor must add the pages in this order.
enum Page { reading, listing, failed };

QString countText(std::size_t count) {
  return QString::number(count);
}

} // namespace

XMPSheet::XMPSheet(Workspace& model, QWidget* parent)
    : CommandSheet(model, LibraryAction::xmp, parent) {
  setWindowTitle(QStringLiteral("读取 XMP 侧车文件"));
  setFixedSize(sheetWidth, sheetHeight);

  summary_ = secondaryLabel(QString(), this);
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  header->addWidget(plainLabel(QStringLiteral("从 XMP 读取标记"), this, headlineFont()));
  header->addStretch(1);
  header->addWidget(summary_);

  area_ = new QStackedWidget(this);
  auto* waiting = new QWidget(area_);
  auto* waitingColumn = column(waiting, 10);
  waitingColumn->addStretch(1);
  waitingColumn->addWidget(new Spinner(waiting, 20), 0, Qt::AlignHCenter);
  waitingColumn->addWidget(secondaryLabel(QStringLiteral("正在检查侧车文件…"), waiting), 0,
                           Qt::AlignHCenter);
  waitingColumn->addStretch(1);
  area_->addWidget(waiting);
  list_ = new RowList(area_);
  area_->addWidget(list_);
  failure_ = plainLabel(QString(), area_, bodyFont(), Palette::orange());
  failure_->setAlignment(Qt::AlignCenter);
  failure_->setWordWrap(true);
  area_->addWidget(failure_);

  toggle_ = pushButton(QStringLiteral("全选"), this);
  auto* cancel = pushButton(QStringLiteral("取消"), this);
  apply_ = pushButton(QString(), this);
  markAsDefault(apply_);
  connect(toggle_, &QPushButton::clicked, this, &XMPSheet::toggleAll);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, &XMPSheet::apply);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addWidget(toggle_);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(apply_);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(padding, padding, padding, padding);
  stack->setSpacing(14);
  stack->addLayout(header);
  stack->addWidget(area_, 1);
  stack->addLayout(buttons);

  // Run before any row exists, this hides the summary and the toggle and disables the apply button
  // while the reading goes on.
  showChoice();
  // The task starts at once and runs up to its first wait inside this constructor, so the
  // selection is taken as it stands when the sheet opens.
  load(ostrel::CancelToken(stop_.get_token()));
}

XMPSheet::~XMPSheet() {
  stop_.request_stop();
}

QDialog* XMPSheet::make(Workspace& model, QWidget* parent) {
  return new XMPSheet(model, parent);
}

QCheckBox* XMPSheet::checkBox(std::size_t position) const {
  // A position past the end makes all the remaining rows, and row then answers null.
  list_->makeThrough(position);
  QWidget* row = list_->row(position);
  return row ? row->findChild<QCheckBox*>() : nullptr;
}

void XMPSheet::setIncluded(const ostrel::Uuid& id, bool on) {
  // Keeps included_ a subset of changes_; before the rows arrive changes_ is empty, so nothing can
  // be chosen.
  if (!changes_.contains(id)) {
    return;
  }
  if (on) {
    included_.insert(id);
  } else {
    included_.erase(id);
  }
  showChoice();
}

void XMPSheet::toggleAll() {
  // Only a complete choice is cleared: with 3 of 5 chosen, the first press chooses all 5 and the
  // next one none.
  included_ = included_ == changes_ ? std::unordered_set<ostrel::Uuid>() : changes_;
  showChoice();
}

void XMPSheet::apply() {
  if (!rows_ || included_.empty()) {
    return;
  }
  std::vector<ostrel::Photo> updates;
  // Walking rows_ rather than the unordered included_ hands the photos over in display order.
  for (const ostrel::XMP::Row& row : *rows_) {
    if (row.update && included_.contains(row.id())) {
      updates.push_back(*row.update);
    }
  }
  // The workspace takes edits only while no sheet is shown: the sheet goes first.
  clearAction();
  model().applyXMP(updates);
  accept();
}

QCoro::Task<> XMPSheet::load(ostrel::CancelToken token) {
  // The sheet can be destroyed while the coroutine waits; this pointer then turns null, and the
  // check after the wait drops the answer.
  const QPointer<XMPSheet> self(this);
  std::vector<ostrel::Photo> photos = model().selectedPhotos();
  std::vector<ostrel::Photo> library = model().photos();
  // The job owns its photo lists and its token, so it does not touch the model or the sheet from
  // another thread.
  auto reading = Async::run([photos = std::move(photos), library = std::move(library), token] {
    return ostrel::XMP::preview(photos, library, token);
  });
  try {
    std::vector<ostrel::XMP::Row> rows = co_await Async::take(std::move(reading), this);
    if (!self || token.cancelled()) {
      co_return;
    }
    showRows(std::move(rows));
  } catch (const ostrel::Cancelled&) {
    co_return;
  } catch (const std::exception&) {
    // Only a cancellation is expected; anything else (out of memory) must not leave the sheet
    // reading for ever.
    failure_->setText(QStringLiteral("无法读取侧车文件"));
    area_->setCurrentIndex(failed);
    Q_EMIT loaded();
  }
}

void XMPSheet::showRows(std::vector<ostrel::XMP::Row> rows) {
  // A stable partition keeps the preview's order within both groups.
  std::stable_partition(rows.begin(), rows.end(),
                        [](const ostrel::XMP::Row& row) { return row.update.has_value(); });
  for (const ostrel::XMP::Row& row : rows) {
    if (row.update) {
      changes_.insert(row.id());
    }
  }
  included_ = changes_;
  // rows_ and included_ must be set before setRows, which makes the first chunk at once through
  // line, and line reads both.
  rows_ = std::move(rows);
  // With 12 rows, 9 of them updatable, this reads 9 and 3.
  summary_->setText(countText(changes_.size()) + QStringLiteral(" 张可更新 · ") +
                    countText(rows_->size() - changes_.size()) + QStringLiteral(" 张跳过"));
  list_->setRows(rows_->size(),
                 [this](std::size_t position, QWidget* parent) { return line(position, parent); });
  area_->setCurrentIndex(listing);
  showChoice();
  Q_EMIT loaded();
}

QWidget* XMPSheet::line(std::size_t position, QWidget* parent) {
  const ostrel::XMP::Row& row = (*rows_)[position];
  const QString path = QString::fromStdString(row.before.path);
  const QString name = QString::fromStdString(row.before.name());
  const QString message = QString::fromStdString(row.message);
  auto* line = new QWidget(parent);
  // The conversion escapes the text, so a path containing < or & is shown literally instead of
  // being taken for rich text.
  line->setToolTip(
      Qt::convertFromPlainText(row.sidecar ? QString::fromStdString(row.sidecar->string()) : path));
  auto* items = SheetControls::row(line, 8);
  items->setContentsMargins(0, 3 + 3, 0, 3 + 3);

  auto* check = tabOnly(new QCheckBox(line));
  check->setAccessibleName(name);
  check->setEnabled(row.update.has_value());
  // The box is raised above the list's inset surface, which is the palette's own base colour.
  QPalette raised = check->palette();
  raised.setColor(QPalette::Base, Palette::control());
  check->setPalette(raised);
  // Set before the connection below, so giving a new row its starting state does not call back
  // into setIncluded.
  check->setChecked(included_.contains(row.id()));
  connect(check, &QCheckBox::toggled, this,
          [this, id = row.id()](bool on) { setIncluded(id, on); });
  items->addWidget(check);

  auto* label = new ElidedLabel(line);
  label->setFont(bodyFont());
  label->setText(name);
  label->setToolTip(Qt::convertFromPlainText(path));
  label->setFixedWidth(nameWidth);
  items->addWidget(label);

  // The row shows at most two lines of the message; the tool tip below carries it in full.
  auto* said = plainLabel(fitLines(message, bodyFont(), messageWidth, 2, Qt::ElideRight), line,
                          bodyFont(), row.update ? Palette::primary() : Palette::secondary());
  said->setToolTip(Qt::convertFromPlainText(message));
  items->addWidget(said, 1);
  return line;
}

void XMPSheet::showChoice() {
  const bool loadedRows = rows_.has_value();
  summary_->setVisible(loadedRows);
  toggle_->setVisible(!changes_.empty());
  toggle_->setText(included_ == changes_ ? QStringLiteral("取消全选") : QStringLiteral("全选"));
  apply_->setText(QStringLiteral("读取 ") + countText(included_.size()) + QStringLiteral(" 张"));
  apply_->setEnabled(!included_.empty());
  // The rows made so far follow the choice; rows made later read it when they are made.
  for (std::size_t position = 0; position < list_->made(); ++position) {
    QCheckBox* check = list_->row(position)->findChild<QCheckBox*>();
    const bool on = included_.contains((*rows_)[position].id());
    if (check != nullptr && check->isChecked() != on) {
      // Unblocked, each corrected box would emit toggled and re-enter setIncluded and this method
      // from inside the loop.
      const QSignalBlocker quiet(check);
      check->setChecked(on);
    }
  }
}

} // namespace pelorin
