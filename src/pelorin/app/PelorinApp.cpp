#include "pelorin/app/PelorinApp.hpp"

#include "pelorin/app/AppStyle.hpp"
#include "pelorin/app/WindowParts.hpp"
#include "pelorin/kit/Beep.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/VolumeMonitor.hpp"
#include "pelorin/library/LibraryToolbar.hpp"
#include "pelorin/library/LibraryView.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "pelorin/widgets/StandardDialogs.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QDBusConnection>
#include <QMenuBar>
#include <csignal>

namespace pelorin {

void PelorinApp::configure(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("Pelorin"));
  QApplication::setApplicationDisplayName(QStringLiteral("Pelorin"));
  QApplication::setApplicationVersion(QStringLiteral(PELORIN_VERSION));
  // Closing the window is a quit request like any other: the quit sequence ends the application.
  QApplication::setQuitOnLastWindowClosed(false);
  // Qt's own texts (the file chooser's labels and columns, the standard buttons) in the language
  // of the rest of the window.
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China),
                       QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator);
  } else {
    delete translator;
  }
  app.setStyle(new AppStyle());
  app.setPalette(Palette::application());
  ReduceMotion::followDesktop(QDBusConnection::sessionBus());
  installStandardDialogs();
  Beep::install([] { QApplication::beep(); });
}

// The workspace's start, when the window first appears, takes the records read (or the failure
// met), and meanwhile shows the first screen's records when the stored order allows it.
std::unique_ptr<CatalogWriter> PelorinApp::readAhead(std::filesystem::path database) {
  SignalPipe::deferDelivery({SIGTERM, SIGINT});
  const auto first =
      CatalogWriter::firstScreen(DeskPreferences::load(DeskPreferences::fileFor(database)));
  auto catalog = std::make_unique<CatalogWriter>(std::move(database), true);
  catalog->prefetch(first);
  return catalog;
}

PelorinApp::PelorinApp(std::filesystem::path database, WorkspaceServices services)
    : PelorinApp(readAhead(std::move(database)), std::move(services)) {}

PelorinApp::PelorinApp(std::unique_ptr<CatalogWriter> catalog, WorkspaceServices services)
    : windowFile_(WindowFrame::fileFor(catalog->url())),
      delegate_(std::make_unique<AppDelegate>(services.confirmation)),
      signals_(std::make_unique<SignalPipe>(std::initializer_list<int>{SIGTERM, SIGINT})),
      model_(std::make_unique<Workspace>(std::move(catalog), nullptr, services)),
      volumes_(std::make_unique<VolumeMonitor>()), window_(std::make_unique<MainWindow>()),
      menus_(std::make_unique<MenuCommands>(*model_, *window_->menuBar())) {
  delegate_->setMainWindow(window_.get());
  window_->place(WindowFrame::load(windowFile_));
  WindowParts parts = windowParts(volumes_.get());
  const bool search = parts.search;
  content_ = new LibraryView(*model_, std::move(parts.parts));
  window_->setCentralWidget(content_);
  window_->addToolBar(Qt::TopToolBarArea, content_->toolbar());
  if (search) {
    menus_->setSearchLibrary([view = QPointer<LibraryView>(content_)] {
      if (view) {
        view->focusSearch();
      }
    });
  }
  connect(signals_.get(), &SignalPipe::received, delegate_.get(),
          [this] { delegate_->requestQuit(AppDelegate::QuitRequest::signal); });
  connect(window_.get(), &MainWindow::closed, delegate_.get(), [this] {
    rememberWindow();
    delegate_->requestQuit(AppDelegate::QuitRequest::windowClosed);
  });
  connect(menus_.get(), &MenuCommands::quitRequested, delegate_.get(),
          [this] { delegate_->requestQuit(AppDelegate::QuitRequest::command); });
  connect(window_.get(), &MainWindow::firstShown, this, &PelorinApp::start);
}

PelorinApp::~PelorinApp() {
  // The window and its menus go before the workspace they show.
  menus_.reset();
  window_.reset();
}

void PelorinApp::show() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

int PelorinApp::exec() {
  const QMetaObject::Connection ending = connect(delegate_.get(), &AppDelegate::terminate, qApp,
                                                 &QCoreApplication::quit, Qt::QueuedConnection);
  show();
  const int code = QApplication::exec();
  disconnect(ending);
  if (window_->isVisible()) {
    rememberWindow();
  }
  return code;
}

void PelorinApp::rememberWindow() const {
  window_->frame().save(windowFile_);
}

void PelorinApp::start() {
  delegate_->setWorkspace(model_.get());
  // The workspace reports its own failures; nobody awaits the start.
  model_->start();
}

} // namespace pelorin
