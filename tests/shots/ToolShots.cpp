// The tool sheets: XMP sidecars, photo information (a readable and a missing original),
// duplicates (comparing, then bursts) and compare (four photos, one of them missing).

#include "pelorin/tools/CompareHarness.hpp"
#include "pelorin/tools/CompareSheet.hpp"
#include "pelorin/tools/DuplicateHarness.hpp"
#include "pelorin/tools/InfoHarness.hpp"
#include "pelorin/tools/PhotoThumbnail.hpp"
#include "pelorin/tools/XMPHarness.hpp"
#include "shots/Shots.hpp"

#include <QCheckBox>
#include <QTest>
#include <chrono>
#include <thread>

namespace shots {

namespace {

// Shows a sheet made by the scene and waits until it is on screen.
void present(QWidget& sheet) {
  sheet.show();
  need(QTest::qWaitForWindowExposed(&sheet), "the sheet did not show");
}

void xmp(Camera& camera) {
  toolharness::SidecarHarness desk;
  auto sheet = desk.sheet({"U1.jpg", "N.jpg", "U2.jpg", "Same.jpg", "D.jpg"});
  present(*sheet);
  toolharness::loaded(*sheet);
  sheet->checkBox(1)->click();
  QCoreApplication::processEvents();
  camera.save(sheet.get(), QStringLiteral("sheet-xmp"));
}

void info(Camera& camera) {
  toolharness::InfoHarness desk;
  for (const auto& [photo, name] :
       {std::pair{"DSCF0001.jpg", "sheet-info"}, std::pair{"Gone.jpg", "sheet-info-missing"}}) {
    auto sheet = desk.sheet(photo);
    present(*sheet);
    toolharness::loaded(*sheet);
    toolharness::until([&] { return sheet->thumbnail()->loading() == 0; });
    QCoreApplication::processEvents();
    camera.save(sheet.get(), QString::fromLatin1(name));
  }
}

void duplicates(Camera& camera) {
  toolharness::DuplicateHarness desk;
  {
    // A comparison that lasts until the sheet closes, so the sheet is seen comparing. (Holding
    // Qt's pool instead would also hold the image conversions a large picture needs.)
    const auto endless = [](const std::vector<ostrel::Photo>&, ostrel::FileAudit::Match,
                            const ostrel::CancelToken& cancel) -> ostrel::FileAudit::Result {
      while (!cancel.cancelled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      cancel.check();
      return {};
    };
    pelorin::DuplicateSheet sheet(*desk.workspace, nullptr, endless);
    present(sheet);
    camera.save(&sheet, QStringLiteral("sheet-duplicates-comparing"));
  }
  pelorin::DuplicateSheet sheet(*desk.workspace);
  sheet.setMode(ostrel::FileAudit::Match::burst);
  present(sheet);
  toolharness::settle(sheet);
  QCoreApplication::processEvents();
  camera.save(&sheet, QStringLiteral("sheet-duplicates-bursts"));
}

void compare(Camera& camera) {
  toolharness::CompareHarness desk(3);
  desk.missing(desk.folder("Card") / "Gone.jpg");
  desk.workspace.reset();
  desk.start();
  pelorin::CompareSheet sheet(*desk.workspace,
                              desk.chosen({"C1.jpg", "C2.jpg", "C3.jpg", "Gone.jpg"}));
  present(sheet);
  toolharness::rendered(sheet.left());
  toolharness::rendered(sheet.right());
  QCoreApplication::processEvents();
  camera.save(&sheet, QStringLiteral("sheet-compare"));
  sheet.step(-1);
  toolharness::rendered(sheet.right());
  QCoreApplication::processEvents();
  camera.save(&sheet, QStringLiteral("sheet-compare-missing"));
}

} // namespace

std::vector<Scene> toolScenes() {
  return {{"xmp", xmp}, {"photo info", info}, {"duplicates", duplicates}, {"compare", compare}};
}

} // namespace shots
