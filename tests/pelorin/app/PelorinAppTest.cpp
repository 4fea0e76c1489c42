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
#include "pelorin/workspace/CatalogHarness.hpp"

#include <QApplication>
#include <QFileSystemWatcher>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using namespace harness;
using pelorin::PelorinApp;
using pelorin::Workspace;

struct App {
  explicit App(int count = 3) {
    PelorinApp::configure(*qApp);
    originals = jpegOriginals(h.dir.path(), count);
    h.catalog(originals);
    services = h.services();
    services.confirmation = seams.confirmation;
    services.reveal = seams.reveal;
    app = std::make_unique<PelorinApp>(h.database, services);
  }

  Workspace& w() const { return app->model(); }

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
