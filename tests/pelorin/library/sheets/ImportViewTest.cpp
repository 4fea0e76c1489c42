// The import confirmation sheet over a real workspace: what it says about a scanned folder or a
// read Lightroom Classic catalog, its buttons and keys while idle and while a job runs, and
// pointing a catalog's root folder at a local folder.

#include "pelorin/library/sheets/ImportView.hpp"

#include "fixtures/LightroomCatalogs.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/library/LibraryParts.hpp"
#include "pelorin/library/sheets/LibrarySheets.hpp"
#include "pelorin/workspace/ImportHarness.hpp"
#include "support/WindowInput.hpp"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

using namespace harness;
using pelorin::ElidedLabel;
using pelorin::ImportView;

// Shows an import request in the confirmation sheet and compares its texts, counts and buttons
// with what was scanned. Most tests get the request by letting the workspace inspect real folders
// or a catalog, while two build it by hand to control roots, warnings and paths exactly. Keys go
// to the sheet and their effect is read from the workspace: its request, its running task and its
// busy text. Where a scan has to be seen while it runs, a PoolHold covers that block, and settle()
// follows after the hold is gone.
QString elidedText(const ImportView& view, const QString& name) {
  auto* label = view.findChild<ElidedLabel*>(name);
  return label ? label->text() : QStringLiteral("<none>");
}

// The four numbers and their captions, in order.
QStringList counts(const ImportView& view) {
  QStringList texts;
  for (const QLabel* label :
       view.findChild<QWidget*>(QStringLiteral("counts"))->findChildren<QLabel*>()) {
    texts << label->text();
  }
  return texts;
}

bool shows(const ImportView& view, const QString& text) {
  for (const QLabel* label : view.findChildren<QLabel*>()) {
    // Only the whole text counts, and hidden labels count too, so a false result means that no
    // label has this text.
    if (label->text() == text) {
      return true;
    }
  }
  return false;
}

// Inspects `urls` through the workspace and waits for its request.
const pelorin::ImportRequest& inspected(TestWorkspace& w, std::vector<std::filesystem::path> urls,
                                        std::map<std::string, std::filesystem::path> mapping = {}) {
  w.inspect(std::move(urls), std::move(mapping));
  settle(w);
  // If no request came, the message prints the notice's details, which say why the scan was
  // refused.
  EXPECT_TRUE(w.request()) << (w.notice() ? w.notice()->details.toStdString() : "");
  return *w.request();
}

TEST(ImportViewTest, AFolderImportCountsItsPhotosAndReturnImportsThem) {
  ImportHarness desk;
  const std::filesystem::path card = desk.folder("Card", 3);
  // DSC_1.jpg is in the catalog from the start, so the three files of the card count as two new
  // and one already there.
  TestWorkspace& w = desk.start({ostrel::Photo(card / "DSC_1.jpg")});

  // Three chosen locations are counted; an empty folder has nothing to import.
  {
    const std::filesystem::path empty = desk.folder("Empty");
    ImportView view(w, inspected(w, {empty, desk.folder("A"), desk.folder("B")}));
    EXPECT_EQ(elidedText(view, QStringLiteral("source")), QStringLiteral("已选 3 个项目"));
    EXPECT_TRUE(shows(view, QStringLiteral("未找到可导入的照片")));
    EXPECT_FALSE(view.importButton()->isEnabled());
    EXPECT_EQ(view.cancelButton()->text(), QStringLiteral("取消"));
    view.show();
    // The import button is off, so Return must neither import nor drop the request.
    support::key(&view, Qt::Key_Return);
    EXPECT_TRUE(w.request());
    // Escape cancels: the request goes and the sheet closes.
    support::key(&view, Qt::Key_Escape);
    EXPECT_FALSE(w.request());
    EXPECT_FALSE(view.isVisible());
  }

  ImportView view(w, inspected(w, {card}));
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("heading"))->text(),
            QStringLiteral("添加到图库"));
  EXPECT_EQ(elidedText(view, QStringLiteral("source")), QString::fromStdString(card.string()));
  EXPECT_EQ(counts(view), (QStringList{"2", "新增", "1", "已存在", "0", "原片缺失", "0", "跳过"}));
  EXPECT_TRUE(shows(view, QStringLiteral("引用原位置，保留原文件。")));
  EXPECT_FALSE(shows(view, QStringLiteral("未找到可导入的照片")));
  // A folder import has neither roots nor warnings, and the sheet then leaves both areas out
  // instead of showing them empty.
  EXPECT_EQ(view.rootList(), nullptr);
  EXPECT_EQ(view.warningsArea(), nullptr);
  EXPECT_TRUE(view.importButton()->isEnabled());
  EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("busy"))->isVisibleTo(&view));

  view.show();
  support::key(&view, Qt::Key_Return);
  // The request is gone as soon as Return is pressed, before the import has finished. settle()
  // then waits for the result.
  EXPECT_FALSE(w.request());
  settle(w);
  EXPECT_EQ(w.status(), QStringLiteral("新增 2 张"));
  // One photo was there before and two were added.
  EXPECT_EQ(desk.h.stored().size(), 3u);
}

TEST(ImportViewTest, WhileAScanRunsTheSheetStaysAndItsCancelStopsTheScan) {
  ImportHarness desk;
  const std::filesystem::path card = desk.folder("Card", 2);
  TestWorkspace& w = desk.start();
  ImportView view(w, inspected(w, {card}));
  // Kept to show later that the stopped scan did not replace the request on display.
  const ostrel::Uuid shown = w.request()->id;
  view.show();
  {
    // While the hold lives the scan cannot finish, so the busy state can be checked without a
    // race. The block ends before settle(), which needs the scan to be able to end.
    PoolHold hold;
    w.inspect({card}, {});
    deliver();
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("busy"))->text(),
              QStringLiteral("正在扫描照片…"));
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("busy"))->isVisible());
    EXPECT_EQ(view.cancelButton()->text(), QStringLiteral("停止扫描"));
    EXPECT_FALSE(view.importButton()->isEnabled());
    // Return does nothing while the import button is off, so the scan is still the running task.
    support::key(&view, Qt::Key_Return);
    EXPECT_TRUE(w.localTask());

    // Escape stops the scan and the sheet stays; the stop cannot be asked for twice.
    support::key(&view, Qt::Key_Escape);
    deliver();
    EXPECT_EQ(w.busy(), QStringLiteral("正在取消…"));
    EXPECT_TRUE(view.isVisible());
    EXPECT_FALSE(view.cancelButton()->isEnabled());
    // Closing the window is no way around the running scan: the sheet stays until the stop has
    // gone through.
    view.close();
    EXPECT_TRUE(view.isVisible());
  }
  settle(w);
  ASSERT_TRUE(w.request());
  // The stopped scan left the earlier request in place, and the buttons return to their idle state
  // around it.
  EXPECT_EQ(w.request()->id, shown);
  EXPECT_EQ(view.cancelButton()->text(), QStringLiteral("取消"));
  EXPECT_TRUE(view.cancelButton()->isEnabled());
  EXPECT_TRUE(view.importButton()->isEnabled());
  EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("busy"))->isVisible());
}

TEST(ImportViewTest, TheWindowShowsEachRequestAndEscapeWhileScanningKeepsTheSheet) {
  ImportHarness desk;
  const std::filesystem::path card = desk.folder("Card", 1);
  TestWorkspace& w = desk.start();
  QWidget window;
  window.show();
  const pelorin::LibraryParts parts;
  // From here on the sheets follow the workspace by themselves: the test only inspects folders and
  // looks up the dialog that results.
  pelorin::LibrarySheets sheets(w, parts, &window);
  using Kind = pelorin::LibrarySheets::Kind;

  inspected(w, {card});
  deliver();
  auto* first = qobject_cast<ImportView*>(sheets.dialog(Kind::request));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->item().id, w.request()->id);
  EXPECT_TRUE(first->isVisible());

  // A scan started meanwhile: Escape stops it, the sheet stays; a new request takes its place.
  {
    PoolHold hold;
    w.inspect({card}, {});
    deliver();
    support::key(first, Qt::Key_Escape);
    deliver();
    EXPECT_EQ(w.busy(), QStringLiteral("正在取消…"));
    EXPECT_TRUE(first->isVisible());
  }
  settle(w);
  // A stopped scan brings no new request, so the very same dialog is still up. The finished scan
  // that follows does bring one, and with it another dialog.
  EXPECT_EQ(sheets.dialog(Kind::request), first);
  inspected(w, {card});
  deliver();
  auto* second = qobject_cast<ImportView*>(sheets.dialog(Kind::request));
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);

  // Escape while idle drops the request and closes the sheet.
  support::key(second, Qt::Key_Escape);
  deliver();
  EXPECT_FALSE(w.request());
  EXPECT_EQ(sheets.dialog(Kind::request), nullptr);
  // With nothing running, Escape only drops the request and leaves no task behind.
  EXPECT_EQ(w.localTask(), nullptr);
}

TEST(ImportViewTest, ACatalogsRootsArePointedAtLocalFoldersThroughTheChooser) {
  ImportHarness desk;
  TestWorkspace& w = desk.start();
  const std::filesystem::path photos = desk.folder("Photos", 1);
  // This folder holds two photos, so that DSC_2.jpg can be found here once the missing root points
  // to it.
  const std::filesystem::path moved = desk.folder("Moved", 2);
  const std::filesystem::path file = desk.h.dir.path() / "Travel.lrcat";
  {
    // The block limits the life of the catalog, which is closed before the workspace opens the
    // same file.
    fixtures::LightroomCatalog catalog(file);
    const long long here = catalog.addFolder(catalog.addRoot(photos.string() + "/"), "");
    const long long gone = catalog.addFolder(catalog.addRoot("/gone/Old/"), "");
    catalog.addPhoto(here, "DSC_1.jpg");
    catalog.addPhoto(gone, "DSC_2.jpg");
    catalog.close();
  }

  ImportView view(w, inspected(w, {file}));
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("heading"))->text(),
            QStringLiteral("从 Lightroom Classic 导入"));
  EXPECT_EQ(elidedText(view, QStringLiteral("source")), QString::fromStdString(file.string()));
  // A photo whose original is missing still counts as new, so the two photos give 2 new and 1
  // missing.
  EXPECT_EQ(counts(view), (QStringList{"2", "新增", "0", "已存在", "1", "原片缺失", "0", "跳过"}));
  EXPECT_TRUE(
      shows(view, QStringLiteral("只读导入。Adobe 调色、虚拟副本和智能集合规则不会迁移。")));
  ASSERT_NE(view.rootList(), nullptr);
  // Two roots at 48 pixels each.
  EXPECT_EQ(view.rootList()->height(), 96);
  const std::vector<std::string> roots = w.request()->batch.roots;
  ASSERT_EQ(roots.size(), 2u);
  // The order of the roots is not relied on: the missing one is picked by its path, which is also
  // the object name of its row.
  const std::string goneRoot =
      roots.front().find("gone") != std::string::npos ? roots.front() : roots.back();
  QWidget* row = view.findChild<QWidget*>(QString::fromStdString(goneRoot));
  ASSERT_NE(row, nullptr);
  // A root without a mapping shows a single line. A second line with the local folder comes only
  // with a mapping.
  EXPECT_EQ(row->findChildren<ElidedLabel*>().size(), 1);

  // A cancelled chooser changes nothing; a chosen folder re-reads the catalog with the mapping.
  const ostrel::Uuid first = w.request()->id;
  // No answer has been queued yet, so the chooser counts as cancelled: one panel was shown, but no
  // scan starts and the request keeps its id.
  row->findChild<QPushButton*>()->click();
  ASSERT_EQ(desk.chooser->shown.size(), 1u);
  EXPECT_EQ(desk.chooser->shown.back().prompt, QStringLiteral("关联"));
  EXPECT_TRUE(desk.chooser->shown.back().folders);
  EXPECT_FALSE(desk.chooser->shown.back().files);
  EXPECT_FALSE(w.busy());
  EXPECT_EQ(w.request()->id, first);

  // Stopping the re-read with Escape leaves the request on show as it was.
  view.show();
  // The panel is answered this time, but the re-read it starts is stopped, so the mapping must not
  // reach the request on show.
  desk.chooser->answers.push_back({moved});
  {
    PoolHold hold;
    row->findChild<QPushButton*>()->click();
    deliver();
    EXPECT_EQ(view.cancelButton()->text(), QStringLiteral("停止扫描"));
    EXPECT_FALSE(view.importButton()->isEnabled());
    support::key(&view, Qt::Key_Escape);
    deliver();
    EXPECT_EQ(w.busy(), QStringLiteral("正在取消…"));
  }
  settle(w);
  EXPECT_EQ(w.request()->id, first);
  EXPECT_EQ(w.status(), QStringLiteral("已取消扫描"));
  EXPECT_EQ(view.cancelButton()->text(), QStringLiteral("取消"));

  // The stopped attempt used up the first answer, so the same folder is queued again.
  desk.chooser->answers.push_back({moved});
  {
    // Held, so that the re-read cannot end before it is looked at.
    PoolHold hold;
    row->findChild<QPushButton*>()->click();
    EXPECT_EQ(w.busy(), QStringLiteral("正在读取目录…"));
  }
  settle(w);
  ASSERT_TRUE(w.request());
  // A finished re-read gives a new request with its own id, and that request carries the mapping
  // from the catalog's root to the chosen folder.
  EXPECT_NE(w.request()->id, first);
  EXPECT_EQ(w.request()->mapping.at(goneRoot), moved);

  // Another view is made for the new request. With the folder found, the missing count falls from
  // 1 to 0 while both photos still count as new.
  ImportView mapped(w, *w.request());
  EXPECT_EQ(counts(mapped),
            (QStringList{"2", "新增", "0", "已存在", "0", "原片缺失", "0", "跳过"}));
  QWidget* mappedRow = mapped.findChild<QWidget*>(QString::fromStdString(goneRoot));
  ASSERT_NE(mappedRow, nullptr);
  const QList<ElidedLabel*> lines = mappedRow->findChildren<ElidedLabel*>();
  // The first line is the root as the catalog has it, the second an arrow and the local folder.
  // The tooltip of the second leaves the arrow out.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0]->text(), QString::fromStdString(goneRoot));
  EXPECT_EQ(lines[0]->toolTip(),
            Qt::convertFromPlainText(QString::fromStdString(goneRoot), Qt::WhiteSpaceNoWrap));
  EXPECT_EQ(lines[1]->toolTip(),
            Qt::convertFromPlainText(QString::fromStdString(moved.string()), Qt::WhiteSpaceNoWrap));
  EXPECT_EQ(lines[1]->text(), QStringLiteral("→ ") + QString::fromStdString(moved.string()));
}

TEST(ImportViewTest, RootListHeightAndWarningsShownLiterally) {
  ImportHarness desk;
  TestWorkspace& w = desk.start();
  // The request is filled by hand and nothing is scanned, so the number of roots and the warnings
  // can be set freely.
  pelorin::ImportRequest request;
  request.files = {"/cards/Old.LRCAT"};
  request.batch.warnings = {"<b>C:\\Photos</b> 需要指定本地文件夹", "&amp; 第二条"};
  // No roots give no list at all, two give 2 * 48 = 96 pixels, and five would need 240 but stop at
  // the limit of 150.
  for (const std::size_t roots : {std::size_t(0), std::size_t(2), std::size_t(5)}) {
    request.batch.roots.clear();
    for (std::size_t index = 0; index < roots; ++index) {
      request.batch.roots.push_back("C:/Photos/" + std::to_string(index) + "/");
    }
    ImportView view(w, request);
    SCOPED_TRACE(roots);
    if (roots == 0) {
      EXPECT_EQ(view.rootList(), nullptr);
    } else {
      ASSERT_NE(view.rootList(), nullptr);
      EXPECT_EQ(view.rootList()->height(), std::min<int>(48 * int(roots), 150));
    }
    auto* warnings = view.findChild<QLabel*>(QStringLiteral("warnings"));
    ASSERT_NE(warnings, nullptr);
    // Plain text format keeps a tag or an entity in a warning from being interpreted: both appear
    // as written, one warning to a line.
    EXPECT_EQ(warnings->textFormat(), Qt::PlainText);
    EXPECT_EQ(warnings->text(),
              QStringLiteral("<b>C:\\Photos</b> 需要指定本地文件夹\n&amp; 第二条"));
    EXPECT_TRUE(warnings->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The area has an upper limit as well, so many warnings cannot push the buttons out of the
    // sheet.
    EXPECT_LE(view.warningsArea()->height(), 84);
    EXPECT_TRUE(shows(view, QStringLiteral("未找到可导入的照片")));
    EXPECT_EQ(counts(view),
              (QStringList{"0", "新增", "0", "已存在", "0", "原片缺失", "0", "跳过"}));
  }
}

TEST(ImportViewTest, PathsAreShownAndTippedAsPlainText) {
  ImportHarness desk;
  TestWorkspace& w = desk.start();
  // The path contains both a tag and an entity, so either kind of interpretation would change what
  // is shown.
  const QString file = QStringLiteral("/cards/<img src=x>&amp; Old.lrcat");
  const std::string root = "<b>D:/Raw</b>/";
  const QString local = QStringLiteral("/home/me/<i>Raw</i>");
  pelorin::ImportRequest request;
  request.files = {file.toStdString()};
  request.batch.roots = {root};
  // The mapping is keyed by the root exactly as it stands in the batch, which gives the row its
  // second line.
  request.mapping[root] = local.toStdString();
  ImportView view(w, request);

  const auto tip = [](const QString& text) {
    // Qt treats a tooltip that looks like markup as rich text. Converting the path escapes its
    // special characters, so the tip shows it literally, and the no-wrap mode keeps it on one
    // line.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
  };
  auto* source = view.findChild<ElidedLabel*>(QStringLiteral("source"));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->text(), file);
  EXPECT_EQ(source->toolTip(), tip(file));
  // Checks the escaping itself, since a comparison with the helper alone would not show that the
  // tag was neutralised.
  EXPECT_TRUE(source->toolTip().contains(QStringLiteral("&lt;img")));
  const QList<ElidedLabel*> lines =
      view.findChild<QWidget*>(QString::fromStdString(root))->findChildren<ElidedLabel*>();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0]->text(), QString::fromStdString(root));
  EXPECT_EQ(lines[0]->toolTip(), tip(QString::fromStdString(root)));
  EXPECT_EQ(lines[1]->text(), QStringLiteral("→ ") + local);
  EXPECT_EQ(lines[1]->toolTip(), tip(local));
}

} // namespace
