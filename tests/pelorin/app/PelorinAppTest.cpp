// The application entry over a real catalog: the window and its menu bar, the first showing
// starting the catalog load, closing the window as a quit request, and termination signals
// ending the application through the quit sequence without losing queued catalog writes: in
// this process and in the real program.

#include "pelorin/app/PelorinApp.hpp"

#include "fixtures/Gate.hpp"
#include "pelorin/kit/Beep.hpp"
#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/library/LibraryToolbar.hpp"
#include "pelorin/library/LibraryView.hpp"
#include "pelorin/library/filters/FilterBar.hpp"
#include "pelorin/library/filters/SearchBox.hpp"
#include "pelorin/library/grid/PhotoGrid.hpp"
#include "pelorin/library/sheets/LibrarySheets.hpp"
#include "pelorin/workspace/CatalogHarness.hpp"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QWindow>
#include <QFileSystemWatcher>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using namespace harness;
using pelorin::PelorinApp;
using pelorin::Workspace;

struct App {
  explicit App(int count = 3, const std::optional<pelorin::WindowFrame>& frame = std::nullopt) {
    PelorinApp::configure(*qApp);
    originals = jpegOriginals(h.dir.path(), count);
    h.catalog(originals);
    if (frame) {
      frame->save(windowFile());
    }
    services = h.services();
    services.confirmation = seams.confirmation;
    services.reveal = seams.reveal;
    app = std::make_unique<PelorinApp>(h.database, services);
  }

  Workspace& w() const { return app->model(); }
  std::filesystem::path windowFile() const { return pelorin::WindowFrame::fileFor(h.database); }

  void showAndLoad() const {
    app->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
    while (!w().loaded() || w().busy()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }

  Harness h;
  CatalogSeams seams;
  std::vector<ostrel::Photo> originals;
  pelorin::WorkspaceServices services;
  std::unique_ptr<PelorinApp> app;
};

TEST(PelorinAppTest, TheWindowIsDarkWithItsSizesAndMenus) {
  const App a;
  pelorin::MainWindow& window = a.app->window();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Pelorin"));
  EXPECT_EQ(window.objectName(), QStringLiteral("library"));
  EXPECT_FALSE(QApplication::applicationVersion().isEmpty());
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
  a.app->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.size(), QSize(1340, 860));
  EXPECT_EQ(window.minimumSize(), QSize(960, 650));
  EXPECT_LT(window.palette().color(QPalette::Window).lightness(), 64);
  EXPECT_GT(window.palette().color(QPalette::WindowText).lightness(), 192);
  QStringList menus;
  for (QAction* menu : window.menuBar()->actions()) {
    menus.append(menu->text());
  }
  EXPECT_EQ(menus, (QStringList{"文件", "编辑", "显示", "照片", "帮助"}));
  // The library view is the content, its toolbar the window's.
  EXPECT_EQ(window.centralWidget(), &a.app->content());
  EXPECT_EQ(window.toolBarArea(a.app->content().toolbar()), Qt::TopToolBarArea);
  // The system's beep is the alert sound.
  const pelorin::Beep::Sound installed = pelorin::Beep::install({});
  EXPECT_TRUE(bool(installed));
  pelorin::Beep::install(installed);
}

QScreen* screenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) {
      return screen;
    }
  }
  return nullptr;
}

// The window on the small screen (as a 1920 × 1080 screen scaled by 2 is): nothing of it off
// screen, maximized or not, and its minimum no larger than the screen.
TEST(PelorinAppTest, TheWindowFitsTheScreenItOpensOn) {
  QScreen* small = screenNamed(QStringLiteral("small"));
  ASSERT_NE(small, nullptr) << "runs on the two screens of tests/support/TwoScreens.json";
  const QRect room = small->availableGeometry();
  for (const bool maximized : {false, true}) {
    SCOPED_TRACE(maximized ? "maximized" : "not maximized");
    const App a(3, pelorin::WindowFrame{QRect(room.x() + 200, 100, 1340, 860), maximized});
    pelorin::MainWindow& window = a.app->window();
    a.showAndLoad();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.screen(), small);
    EXPECT_EQ(window.isMaximized(), maximized);
    EXPECT_TRUE(room.contains(window.frameGeometry())) << window.frameGeometry().x() << ","
                                                       << window.frameGeometry().y() << " "
                                                       << window.frameGeometry().width() << "×"
                                                       << window.frameGeometry().height();
    EXPECT_LE(window.minimumSize().width(), room.width());
    EXPECT_LE(window.minimumSize().height(), room.height());
    // The footer, at the bottom of the content, is on screen.
    const QWidget* footer = a.app->content().footer();
    const QRect footerOnScreen(footer->mapToGlobal(QPoint(0, 0)), footer->size());
    EXPECT_TRUE(room.contains(footerOnScreen));
  }
}

TEST(PelorinAppTest, TheWindowComesBackWithItsSizePlaceAndMaximizedState) {
  App a;
  a.showAndLoad();
  pelorin::MainWindow& window = a.app->window();
  window.setGeometry(QRect(120, 140, 1100, 720));
  QCoreApplication::processEvents();
  window.showMaximized();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.close());
  const std::optional<pelorin::WindowFrame> kept = pelorin::WindowFrame::load(a.windowFile());
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (pelorin::WindowFrame{QRect(120, 140, 1100, 720), true}));

  a.app.reset();
  a.app = std::make_unique<PelorinApp>(a.h.database, a.services);
  EXPECT_EQ(a.app->window().geometry(), QRect(120, 140, 1100, 720));
  EXPECT_TRUE(a.app->window().windowState().testFlag(Qt::WindowMaximized));
  // A frame that no screen shows any more opens on the primary screen, whole.
  a.app.reset();
  pelorin::WindowFrame{QRect(-9000, -9000, 3000, 2000), false}.save(a.windowFile());
  a.app = std::make_unique<PelorinApp>(a.h.database, a.services);
  const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(primary.contains(a.app->window().geometry()));
}

// Each sheet and alert, opened after the search field had the focus (the field typed in, a photo
// clicked), is a dialog window of its own whose transient parent is the main window, centred
// on it, never a child drawn into the window's corner.
TEST(PelorinAppTest, EverySheetOpensOverTheWindowAfterTheSearchFieldHadTheFocus) {
  using Kind = pelorin::LibrarySheets::Kind;
  const App a(4);
  a.showAndLoad();
  pelorin::MainWindow& window = a.app->window();
  pelorin::LibraryView& view = a.app->content();
  QCoreApplication::processEvents();
  auto* bar = view.findChild<pelorin::FilterBar*>();
  ASSERT_NE(bar, nullptr);
  QLineEdit* field = bar->searchField();
  ASSERT_NE(field, nullptr);
  view.focusSearch();
  QCoreApplication::processEvents();
  ASSERT_TRUE(field->hasFocus());
  QTest::keyClicks(field, QStringLiteral("IMG"));
  auto* grid = view.findChild<pelorin::PhotoGrid*>();
  ASSERT_NE(grid, nullptr);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->cellRect(1).center().toPoint());
  QCoreApplication::processEvents();
  ostrel::Selection all = a.w().selection();
  all.selectAll();
  a.w().setSelection(std::move(all));
  QCoreApplication::processEvents();

  const auto check = [&](Kind kind, const char* name) {
    SCOPED_TRACE(name);
    QCoreApplication::processEvents();
    QDialog* sheet = view.sheets().dialog(kind);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_TRUE(sheet->isWindow());
    EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::Dialog));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_NE(sheet->windowHandle(), nullptr);
    EXPECT_EQ(sheet->windowHandle()->transientParent(), window.windowHandle());
    EXPECT_TRUE(window.frameGeometry().contains(sheet->frameGeometry()))
        << sheet->frameGeometry().x() << "," << sheet->frameGeometry().y() << " "
        << sheet->frameGeometry().width() << "x" << sheet->frameGeometry().height();
    EXPECT_LE((sheet->frameGeometry().center() - window.frameGeometry().center()).manhattanLength(),
              4);
  };
  int index = 0;
  for (const pelorin::LibraryAction action :
       {pelorin::LibraryAction::info, pelorin::LibraryAction::export_,
        pelorin::LibraryAction::organize, pelorin::LibraryAction::history,
        pelorin::LibraryAction::remove, pelorin::LibraryAction::compare}) {
    a.w().setAction(action);
    SCOPED_TRACE(index++);
    check(Kind::action, "action");
    a.w().setAction(std::nullopt);
  }
  a.w().setShowPreferences(true);
  check(Kind::preferences, "preferences");
  a.w().setShowPreferences(false);
  a.w().setShowShortcuts(true);
  check(Kind::shortcuts, "shortcuts");
  a.w().setShowShortcuts(false);
  a.w().setNotice(pelorin::Notice::make(QStringLiteral("无法读取")));
  check(Kind::notice, "notice");
  a.w().setNotice(std::nullopt);
  QCoreApplication::processEvents();
}

// Qt's own texts (the file chooser's labels, the standard buttons) read in Chinese too.
TEST(PelorinAppTest, QtsOwnTextsAreChinese) {
  const App a;
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("查找范围："));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Files of type:"),
            QStringLiteral("文件类型："));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}

TEST(PelorinAppTest, TheFirstShowingLoadsTheCatalogAndLendsTheWorkspaceToTheQuit) {
  const App a;
  // Nothing is read before the window shows.
  EXPECT_FALSE(a.w().loaded());
  EXPECT_EQ(a.app->delegate().workspace(), nullptr);

  a.showAndLoad();
  EXPECT_EQ(a.w().photos().size(), 3u);
  EXPECT_EQ(a.app->delegate().workspace(), &a.w());
  EXPECT_FALSE(a.w().notice());
}

TEST(PelorinAppTest, ClosingTheWindowWithAJobAsksNothingAndEndsAfterTheJob) {
  const App a;
  a.showAndLoad();
  fixtures::Gate gate;
  auto task = std::make_shared<pelorin::TaskHandle>();
  a.w().setLocalTask(task);
  task->run([](fixtures::Gate* held) -> QCoro::Task<> { co_await held->wait(); }(&gate));
  QSignalSpy terminated(&a.app->delegate(), &pelorin::AppDelegate::terminate);

  EXPECT_TRUE(a.app->window().close());
  EXPECT_FALSE(a.app->window().isVisible());
  EXPECT_TRUE(a.seams.confirmation->requests.empty());
  EXPECT_TRUE(task->isCancelled());
  EXPECT_EQ(terminated.count(), 0);
  gate.open();
  EXPECT_EQ(terminated.count(), 1);
}

TEST(PelorinAppTest, SigtermEndsTheEventLoopWithEveryQueuedEditOnDisk) {
  const App a(40);
  a.showAndLoad();
  // Forty separate writes, one per photo, queued on the catalog writer.
  for (std::size_t index = 0; index < a.originals.size(); ++index) {
    click(a.w(), static_cast<std::ptrdiff_t>(index));
    a.w().edit({}, [](ostrel::Photo& photo) { photo.rate(4); });
  }
  std::raise(SIGTERM);
  EXPECT_EQ(a.app->exec(), 0);

  EXPECT_TRUE(a.app->delegate().terminating());
  const std::vector<ostrel::Photo> stored = a.h.stored();
  ASSERT_EQ(stored.size(), a.originals.size());
  for (const ostrel::Photo& photo : stored) {
    EXPECT_EQ(photo.rating, 4);
  }
  EXPECT_TRUE(std::filesystem::exists(a.h.preferencesFile()));
}

// The real program, sent SIGTERM once it holds its catalog, ends through its quit sequence: a
// normal exit with code 0, not death by the signal.
TEST(PelorinAppTest, TheProgramEndsCleanlyOnSigterm) {
  fixtures::TempDir home;
  const std::filesystem::path library = home / "Library";
  std::filesystem::create_directories(library);
  ostrel::Library(library / "Library.sqlite").save(jpegOriginals(home.path(), 2));

  QFileSystemWatcher watcher({QString::fromStdString(library.string())});
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PELORIN_HOME"), QString::fromStdString(home.path().string()));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(QStringLiteral(PELORIN_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted());

  // The catalog's lock file appears when the program opens the catalog.
  const std::filesystem::path lock = library / "Library.sqlite.lock";
  while (!std::filesystem::exists(lock) && program.state() == QProcess::Running) {
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    if (!std::filesystem::exists(lock)) {
      changed.wait(5000);
    }
  }
  ASSERT_EQ(program.state(), QProcess::Running);
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(ostrel::Library(library / "Library.sqlite").all().size(), 2u);
}

} // namespace
