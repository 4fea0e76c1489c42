#pragma once

// The settings sheet's scene: a started workspace over three photos whose panel answers with a
// verified backup and whose questions are answered with the second button, a window for the
// sheet to open over, and the sheet presented as the workspace asks for it.

#include "pelorin/workspace/CatalogHarness.hpp"
#include "pelorin/workspace/PreferencesView.hpp"
#include "support/WindowInput.hpp"

#include <QPointer>
#include <QTest>

namespace harness {

struct PreferencesHarness {
  PreferencesHarness() {
    h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg"), photoAt(3, "/p/c.jpg")});
    writeBackup(backup, {photoAt(7, "/q/x.jpg")});
    seams.chooser->answer = {backup};
    seams.confirmation->answer = 1;
    workspace = seams.started(h);
    deliver();
  }

  ~PreferencesHarness() {
    delete sheet;
    window.close();
  }

  // Opens the sheet as the window shows it: asked for by the workspace.
  void present() {
    pelorin::PreferencesView::presentOver(&window, *workspace);
    workspace->setShowPreferences(true);
    deliver();
    sheet = window.findChild<pelorin::PreferencesView*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
  }

  bool shown() const { return sheet && sheet->isVisible(); }

  Harness h;
  CatalogSeams seams;
  std::filesystem::path backup = h.dir / "backup.sqlite";
  std::unique_ptr<TestWorkspace> workspace;
  support::TestWindow window{QSize(900, 700)};
  QPointer<pelorin::PreferencesView> sheet;
};

} // namespace harness
