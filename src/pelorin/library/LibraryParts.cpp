/*
 * Holds the factories that make the library's widgets, sheets and key handling, so that a piece
 * can be replaced by assigning another callable. The constructor fills them in, some with finished
 * classes and some with named placeholders, and builds no widget itself. useThumbnails swaps the
 * grid and filmstrip factories for ones bound to a given cache; widgets made earlier are not
 * affected, so it has to run before they are created.
 */
#include "pelorin/library/LibraryParts.hpp"

#include "pelorin/account/AccountView.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/library/filters/ActivePhotoFilters.hpp"
#include "pelorin/library/grid/Filmstrip.hpp"
#include "pelorin/library/filters/FilterBar.hpp"
#include "pelorin/library/sheets/ImportView.hpp"
#include "pelorin/library/LibraryFooter.hpp"
#include "pelorin/library/LibraryKeys.hpp"
#include "pelorin/library/grid/PhotoGrid.hpp"
#include "pelorin/library/sheets/ShortcutSheet.hpp"
#include "pelorin/library/sidebar/Sidebar.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/workspace/ImportRequest.hpp"
#include "pelorin/workspace/PreferencesView.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {

QString actionName(LibraryAction action) {
  // Without a default branch the compiler can warn when an action is added but not named here. A
  // value outside the enumerators falls through to an empty string.
  switch (action) {
  case LibraryAction::upload:
    return QStringLiteral("上传");
  case LibraryAction::export_:
    return QStringLiteral("导出");
  case LibraryAction::organize:
    return QStringLiteral("集合与关键词");
  case LibraryAction::compare:
    return QStringLiteral("对比选片");
  case LibraryAction::remove:
    return QStringLiteral("从图库移除");
  case LibraryAction::history:
    return QStringLiteral("编辑历史");
  case LibraryAction::duplicates:
    return QStringLiteral("查找重复、相似与连拍");
  case LibraryAction::offline:
    return QStringLiteral("离线预览");
  case LibraryAction::xmp:
    return QStringLiteral("读取 XMP 侧车文件");
  case LibraryAction::info:
    return QStringLiteral("照片信息");
  }
  return {};
}

} // namespace

QWidget* placeholderPart(const QString& name, QWidget* parent) {
  auto* label = new QLabel(name, parent);
  label->setObjectName(QStringLiteral("placeholder"));
  // Keeps QLabel from guessing at rich text, so a name containing markup is shown as written.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Palette::tertiary());
  label->setPalette(palette);
  return label;
}

// Builds the dialog without showing it. Accepting it only hides it, so it lives until its parent
// or the caller deletes it.
QDialog* placeholderSheet(const QString& name, QWidget* parent) {
  auto* sheet = new QDialog(parent);
  sheet->setObjectName(QStringLiteral("placeholder"));
  sheet->setWindowTitle(name);
  auto* stack = new QVBoxLayout(sheet);
  stack->setContentsMargins(22, 22, 22, 22);
  stack->setSpacing(16);
  auto* title = new QLabel(name, sheet);
  title->setTextFormat(Qt::PlainText);
  stack->addWidget(title);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* done = new QPushButton(QStringLiteral("完成"), sheet);
  done->setFocusPolicy(Qt::TabFocus);
  // As the default button it answers Enter even when the focus is elsewhere in the dialog, which
  // matters because a click does not give it the focus.
  done->setDefault(true);
  QObject::connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
  row->addWidget(done);
  stack->addLayout(row);
  sheet->setFixedWidth(360);
  return sheet;
}

LibraryParts::LibraryParts()
    : sidebar([](Workspace& workspace, QWidget* parent) { return new Sidebar(workspace, parent); }),
      filterBar(&FilterBar::forView),
      filterChips([](Workspace& workspace, QWidget* parent) -> QWidget* {
        return new ActivePhotoFilters(workspace, parent);
      }),
      footer([](Workspace& workspace, QWidget* parent) -> QWidget* {
        return new LibraryFooter(workspace, parent);
      }),
      develop([](Workspace&, QWidget* parent) {
        return placeholderPart(QStringLiteral("显影"), parent);
      }),
      timeline([](Workspace&, QWidget* parent) {
        return placeholderPart(QStringLiteral("时间线"), parent);
      }),
      community([](Workspace&, Feed::Mode mode, QWidget* parent) {
        // Only the photos mode has a name of its own; every other mode gets the second one.
        return placeholderPart(mode == Feed::Mode::photos ? QStringLiteral("云端照片")
                                                          : QStringLiteral("广场"),
                               parent);
      }),
      preferences([](Workspace& workspace, QWidget* parent) -> QDialog* {
        return new PreferencesView(workspace, parent);
      }),
      shortcuts([](Workspace&, QWidget* parent) -> QDialog* { return new ShortcutSheet(parent); }),
      account([](Workspace& workspace, QWidget* parent) -> QDialog* {
        return new AccountView(workspace.account(), parent);
      }),
      action([](Workspace&, LibraryAction action, QWidget* parent) {
        // All actions share one kind of sheet and differ only in the name it shows.
        return placeholderSheet(actionName(action), parent);
      }),
      importSheet(
          [](Workspace& workspace, const ImportRequest& request, QWidget* parent) -> QDialog* {
            return new ImportView(workspace, request, parent);
          }),
      keys(&LibraryKeys::forView) {
  // The application's cache is made only when a grid is.
  grid = [](Workspace& workspace, QWidget* parent) -> QWidget* {
    // Both accessors sit inside the body, so they run when the factory is called and not when
    // LibraryParts is constructed. The null stands where useThumbnails passes its volume monitor.
    return new PhotoGrid(workspace, PreviewCache::shared(), PreviewCache::memory(), nullptr,
                         parent);
  };
  filmstrip = [](Workspace& workspace, QWidget* parent) -> QWidget* {
    return new Filmstrip(workspace, PreviewCache::shared(), PreviewCache::memory(), nullptr,
                         parent);
  };
}

// The factories keep references to cache and memory and a plain copy of the volumes pointer. All
// of them must therefore stay alive for as long as parts, or any copy of its factories, may still
// be called. The monitor may be null, as in the default factories.
void useThumbnails(LibraryParts& parts, PreviewCache& cache, PreviewMemory<QImage>& memory,
                   VolumeMonitor* volumes) {
  parts.grid = [&cache, &memory, volumes](Workspace& workspace, QWidget* parent) -> QWidget* {
    return new PhotoGrid(workspace, cache, memory, volumes, parent);
  };
  // The filmstrip gets the same cache and memory as the grid, so both draw on one set of previews.
  parts.filmstrip = [&cache, &memory, volumes](Workspace& workspace, QWidget* parent) -> QWidget* {
    return new Filmstrip(workspace, cache, memory, volumes, parent);
  };
}

} // namespace pelorin
