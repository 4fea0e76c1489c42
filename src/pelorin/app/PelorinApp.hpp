#pragma once

// The application entry. `configure` sets up the application-wide look and behaviour once;
// a `PelorinApp` then makes the one workspace (over the user's catalog, held under its
// exclusive lease), the one window with its menu bar, the quit sequence and the handling of
// termination signals, and lives as long as the process.
//
// The catalog is read ahead on the catalog queue, from before the toolkit starts (`readAhead`)
// while the window is built; when the window's content is first shown the workspace starts (desk
// preferences, the catalog load under the lease, which takes what was read ahead, the
// remembered photo). Failures of that load reach the user through the workspace's notice.

#include "pelorin/app/AppDelegate.hpp"
#include "pelorin/app/MainWindow.hpp"
#include "pelorin/app/MenuCommands.hpp"
#include "pelorin/app/SignalPipe.hpp"
#include "pelorin/workspace/WorkspaceServices.hpp"

#include <QObject>
#include <filesystem>
#include <memory>

class QApplication;

namespace pelorin {

class CatalogWriter;
class LibraryView;
class VolumeMonitor;
class Workspace;

class PelorinApp : public QObject {
  Q_OBJECT

public:
  // Applies the dark palette and the application's names and version, follows the desktop's
  // reduce-motion setting, installs the dialog-based chooser and confirmation and makes the
  // system's beep the alert sound. Call once, after QApplication exists, before a PelorinApp.
  static void configure(QApplication& app);

  // The writer of the catalog at `database`, held under the catalog's exclusive lease, already
  // reading the whole catalog on its queue. Needs no QApplication: the start makes it first, so
  // that the read overlaps the toolkit's start and the building of the window. From now on
  // SIGTERM and SIGINT wait on this thread, and on the threads it starts, until the PelorinApp
  // handles them: a signal arriving in between still ends the application through the quit
  // sequence.
  static std::unique_ptr<CatalogWriter> readAhead(std::filesystem::path database);

  // Makes the workspace over `catalog` (from `readAhead`), the window and its menus, and takes
  // over SIGTERM and SIGINT. `services` are the workspace's (tests answer its questions); the
  // quit question goes through `services.confirmation` too.
  explicit PelorinApp(std::unique_ptr<CatalogWriter> catalog, WorkspaceServices services = {});
  // The same over the catalog at `database`, read ahead from now.
  explicit PelorinApp(std::filesystem::path database, WorkspaceServices services = {});
  ~PelorinApp() override;

  Workspace& model() const { return *model_; }
  MainWindow& window() const { return *window_; }
  AppDelegate& delegate() const { return *delegate_; }
  MenuCommands& menus() const { return *menus_; }
  // The window's content (its central widget).
  LibraryView& content() const { return *content_; }

  // Shows the window in front; the first showing starts the workspace.
  void show();
  // Writes the window's size, position and maximized state for the next start (beside the
  // catalog). Done when the window closes and when the event loop ends with it still open.
  void rememberWindow() const;
  // Shows the window and runs the event loop until the quit sequence ends the application;
  // the workspace's termination handler has then saved the preferences and drained the
  // catalog writer. Gives the event loop's exit code.
  int exec();

private:
  // The start task of the window's content.
  void start();

  std::filesystem::path windowFile_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<SignalPipe> signals_;
  std::unique_ptr<Workspace> model_;
  std::unique_ptr<VolumeMonitor> volumes_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<MenuCommands> menus_;
  LibraryView* content_ = nullptr;
};

} // namespace pelorin
