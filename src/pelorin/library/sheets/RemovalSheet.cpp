/*
 * Asks for confirmation with the number of photos selected when the sheet is built, and starts the
 * removal from the callback that remove() passes to finish().
 */
#include "pelorin/library/sheets/RemovalSheet.hpp"

#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QVBoxLayout>

namespace pelorin {

using namespace SheetControls;

RemovalSheet::RemovalSheet(Workspace& model, QWidget* parent)
    : FramedSheet(model, LibraryAction::remove, QStringLiteral("从图库移除"), parent) {
  const auto count = static_cast<qulonglong>(model.selection().selected().size());
  addTitle(QStringLiteral("从图库移除 ") + QString::number(count) + QStringLiteral(" 张照片？"));
  auto* note =
      plainLabel(QStringLiteral("本机评分、集合关联和调整将被删除。原片和云端副本会保留。"), this);
  note->setObjectName(QStringLiteral("note"));
  // Wrapping takes its line breaks from the fixed width set next.
  note->setWordWrap(true);
  note->setFixedWidth(contentWidth);
  frame()->addWidget(note);
  addButtons(QStringLiteral("移除"), true, [this] { remove(); });
}

void RemovalSheet::remove() {
  finish([this] {
    // The removal outlives the sheet: its handle keeps itself until the removal has finished.
    auto task = std::make_shared<TaskHandle>();
    // removeSelected() is called only here, inside the callback, so building the sheet leaves the
    // catalog untouched.
    task->run(model().removeSelected());
  });
}

} // namespace pelorin
