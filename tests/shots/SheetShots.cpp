// The library's own command sheets (export, a refused export, collections and keywords, removal,
// edit history), each alone and over the window, and the settings sheet idle and busy.

#include "pelorin/library/sheets/CommandHarness.hpp"
#include "pelorin/workspace/PreferencesHarness.hpp"
#include "shots/Shots.hpp"

#include <QComboBox>
#include <QLineEdit>

namespace shots {

namespace {

// Builds up a library with some history, then pictures the sheets one after another on the same
// window. deliver() follows the changes so that queued work is done before a sheet or a picture
// depends on it.
void commands(Camera& camera) {
  commandharness::CommandHarness scene(14);
  scene.window->resize(1200, 760);
  libraryharness::deliver();
  pelorin::Workspace& w = *scene.workspace;
  ostrel::Selection all = w.selection();
  all.selectAll();
  w.setSelection(all);
  w.organize("Alps", {"雪山", "日出"}, false);
  libraryharness::deliver();
  // The third photo rated with its key and given a keyword of its own: three steps of history.
  scene.select({2});
  QTest::keyClick(scene.window->windowHandle(), Qt::Key_4);
  libraryharness::deliver();
  w.organize("", {"夜景"}, false);
  // The selection was narrowed to one photo for the rating and keyword; the saved copy brings back
  // the full one before the sheets are raised.
  w.setSelection(all);
  libraryharness::deliver();
  // `prepare` fills the sheet in before either picture is taken. The action is cleared at the end,
  // so the next call raises its sheet from a window without one.
  const auto shoot = [&](pelorin::LibraryAction action, const QString& name,
                         const std::function<void(QDialog*)>& prepare = {}) {
    QDialog* sheet = scene.raise(action);
    need(sheet != nullptr, "no sheet");
    if (prepare) {
      prepare(sheet);
    }
    libraryharness::deliver();
    camera.save(sheet, QStringLiteral("sheet-") + name);
    camera.save(windowPicture(*scene.window, sheet, true),
                QStringLiteral("sheet-%1-over-window").arg(name));
    w.setAction(std::nullopt);
    libraryharness::deliver();
  };
  shoot(pelorin::LibraryAction::export_, QStringLiteral("export"));
  shoot(pelorin::LibraryAction::export_, QStringLiteral("export-refused"), [](QDialog* sheet) {
    // The last entry is chosen by position, so whatever is appended to this list becomes the
    // choice here. The fields are found by object name, which must stay in step with the sheet.
    auto* edge = sheet->findChild<QComboBox*>(QStringLiteral("edge"));
    edge->setCurrentIndex(edge->count() - 1);
    auto* custom = sheet->findChild<QLineEdit*>(QStringLiteral("customEdge"));
    custom->setText(QStringLiteral("70000"));
    // QLineEdit emits textEdited for a user's typing but not for setText(), so the signal is sent
    // by hand, here and for the prefix.
    Q_EMIT custom->textEdited(custom->text());
    auto* prefix = sheet->findChild<QLineEdit*>(QStringLiteral("prefix"));
    prefix->setText(QStringLiteral(".trip"));
    Q_EMIT prefix->textEdited(prefix->text());
  });
  shoot(pelorin::LibraryAction::organize, QStringLiteral("organize"), [](QDialog* sheet) {
    sheet->findChild<QLineEdit*>(QStringLiteral("keyword"))->setText(QStringLiteral("风景, 旅行"));
  });
  shoot(pelorin::LibraryAction::remove, QStringLiteral("remove"));
  shoot(pelorin::LibraryAction::history, QStringLiteral("history"));
}

// Idle with a failed result; then busy, with a success and an unchecked box.
void settings(Camera& camera) {
  // One sheet serves both pictures. Backup date, recovery folder and failed result are in place
  // before present(); the later changes reach the sheet while it is open.
  harness::PreferencesHarness scene;
  need(scene.window.open(), "the window did not open");
  scene.workspace->setBackupDate(ostrel::Date::now());
  std::filesystem::create_directory(scene.workspace->recoveryFolder());
  scene.workspace->setCatalogResult(
      pelorin::CatalogResult{QStringLiteral("无法保存备份，请选择其他位置"), std::nullopt, true});
  scene.present();
  need(scene.shown(), "no settings sheet");
  QCoreApplication::processEvents();
  camera.save(scene.sheet.data(), QStringLiteral("sheet-settings"));

  // The success carries a path and a false flag, where the failure above had no path and true.
  scene.workspace->setCatalogResult(
      pelorin::CatalogResult{QStringLiteral("备份已校验 · 3 张"), scene.h.dir / "x.sqlite", false});
  scene.workspace->setRememberFocus(false);
  scene.workspace->setBusy(QStringLiteral("正在备份图库…"));
  harness::deliver();
  QCoreApplication::processEvents();
  camera.save(scene.sheet.data(), QStringLiteral("sheet-settings-busy"));
  scene.workspace->setBusy(std::nullopt);
}

} // namespace

// "command sheets" contains a space; on the command line the prefix "command" is enough.
std::vector<Scene> sheetScenes() {
  return {{"command sheets", commands}, {"settings", settings}};
}

} // namespace shots
