/*
 * Lists the workspace's past edits, last entry first, and lets the user go back to before one of
 * them. The constructor builds the rows once from the history, and each row's button remembers its
 * entry's index. Pressing it goes through revert() to finish(), which clears the action, runs the
 * workspace command and closes the sheet, so the rows need no refresh afterwards.
 */
#include "pelorin/library/sheets/HistorySheet.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/library/grid/PhotoCell.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr int rowHeight = 32;
constexpr int rowPadding = 10;

// The inset surface of the list, rounded like the platform's bordered lists.
QString listStyle() {
  // HexArgb keeps the colour's alpha, which the plain RGB name would drop.
  const QColor field = Palette::field();
  return QStringLiteral("QScrollArea#history { background: %1; border-radius: 6px; }"
                        "QWidget#rows { background: transparent; }")
      .arg(field.name(QColor::HexArgb));
}

} // namespace

HistorySheet::HistorySheet(Workspace& model, QWidget* parent)
    : FramedSheet(model, LibraryAction::history, QStringLiteral("编辑历史"), parent) {
  addTitle(QStringLiteral("编辑历史"));

  auto* rows = new QWidget();
  rows->setObjectName(QStringLiteral("rows"));
  auto* column = SheetControls::column(rows, 0);
  const std::vector<EditHistory::Entry>& past = model.history().past;
  // Counts down without letting the unsigned index wrap: three entries give 2, 1, 0, and an empty
  // history gives no rows.
  for (std::size_t index = past.size(); index-- > 0;) {
    // A divider goes above each row but the topmost: with three entries, above 1 and 0 but not
    // above 2.
    if (index + 1 < past.size()) {
      column->addWidget(divider(rows));
    }
    column->addWidget(entryRow(index, rows));
  }
  // Keeps a short list at the top instead of spreading its rows over the height.
  column->addStretch(1);

  list_ = new QScrollArea(this);
  list_->setObjectName(QStringLiteral("history"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setStyleSheet(listStyle());
  list_->viewport()->setAutoFillBackground(false);
  list_->setWidget(rows);
  list_->setFixedSize(contentWidth, listHeight);
  frame()->addWidget(list_);

  auto* close = pushButton(QStringLiteral("关闭"), this);
  close->setObjectName(QStringLiteral("close"));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  frame()->addWidget(close, 0, Qt::AlignLeft);
}

QString HistorySheet::detail(const EditHistory::Entry& entry) {
  // A single photo is named by its file; any other number, zero included, is shown as a count.
  if (entry.after.size() == 1) {
    return PhotoCell::fileName(entry.after.front());
  }
  return QString::number(static_cast<qulonglong>(entry.after.size())) + QStringLiteral(" 张");
}

QWidget* HistorySheet::entryRow(std::size_t index, QWidget* parent) {
  const EditHistory::Entry& entry = model().history().past[index];
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("entry%1").arg(index));
  box->setFixedHeight(rowHeight);
  auto* line = row(box, 10);
  line->setContentsMargins(rowPadding, 0, rowPadding, 0);
  auto* name = plainLabel(QString::fromStdString(entry.name), box);
  name->setObjectName(QStringLiteral("name"));
  line->addWidget(name);
  line->addStretch(1);
  auto* detail = new ElidedLabel(box);
  detail->setObjectName(QStringLiteral("detail"));
  detail->setText(HistorySheet::detail(entry));
  detail->setColor(Palette::secondary());
  detail->setToolTip(detail->text());
  line->addWidget(detail);
  auto* undo = textButton(QStringLiteral("撤销至此之前"), box);
  undo->setObjectName(QStringLiteral("revert"));
  // Captures the position in `past`, not the place on screen, so the value can go straight to the
  // workspace. It stays right only while the history is unchanged since the rows were built.
  connect(undo, &QPushButton::clicked, this, [this, index] { revert(index); });
  line->addWidget(undo);
  return box;
}

void HistorySheet::revert(std::size_t index) {
  finish([this, index] { model().revertHistory(static_cast<std::ptrdiff_t>(index)); });
}

} // namespace pelorin
