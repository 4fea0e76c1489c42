#pragma once

// The application entry. `configure` sets up the application-wide look and behaviour once;
// a `PelorinApp` then makes the one workspace (over the user's catalog, held under its
// exclusive lease), the one window with its menu bar, the quit sequence and the handling of
// termination signals, and lives as long as the process.
//
// Nothing reads the catalog before the window's content is first shown; then the workspace
// starts (desk preferences, catalog load under the lease, the remembered photo). Failures of that
// load reach the user through the workspace's notice.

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

  // Makes the workspace for the catalog at `database`, the window and its menus, and takes over
  // SIGTERM and SIGINT. Reads no file. `services` are the workspace's (tests answer its
  // questions); the quit question goes through `services.confirmation` too.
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
  // Shows the window and runs the event loop until the quit sequence ends the application;
  // the workspace's termination handler has then saved the preferences and drained the
  // catalog writer. Gives the event loop's exit code.
  int exec();

private:
  // The start task of the window's content.
  void start();

  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<SignalPipe> signals_;
  std::unique_ptr<Workspace> model_;
  std::unique_ptr<VolumeMonitor> volumes_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<MenuCommands> menus_;
  LibraryView* content_ = nullptr;
};

} // namespace pelorin
