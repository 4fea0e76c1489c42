#pragma once

// The develop screen as the develop benches drive it: a catalog in a temporary folder, its
// workspace started and developing, the view shown in a 1376 × 800 window on the application's
// own preview worker. A bench's harness derives from it, saves its photos to `catalog()`, calls
// `show` with the way it picks the focused photo, and calls `close` from its destructor (the
// view goes before the harness's own members its signals may reach).

#include "fixtures/Await.hpp"
#include "fixtures/TempDir.hpp"
#include "pelorin/develop/DevelopView.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <filesystem>
#include <memory>

namespace bench {

class DevelopScreen {
protected:
  std::filesystem::path catalog() const { return dir_ / "Library.sqlite"; }

  // Starts the workspace on `catalog()`, lets `focus` choose the photo, and shows the view.
  template <class Focus> void show(Focus&& focus) {
    workspace_ = std::make_unique<pelorin::Workspace>(catalog());
    fixtures::await(workspace_->start());
    focus();
    workspace_->setDeveloping(true);
    view_ = std::make_unique<pelorin::DevelopView>(*workspace_);
    view_->resize(1376, 800);
    view_->show();
  }

  // The view gone and every catalog write finished.
  void close() {
    view_.reset();
    if (workspace_) {
      workspace_->store().drain();
    }
  }

  // The exact preview of the focused photo is the one shown.
  bool ready() const {
    const auto& preview = view_->loader().preview();
    return view_->request() && preview && preview->request == *view_->request() &&
           workspace_->readyID() == workspace_->selection().focus();
  }

  fixtures::TempDir dir_;
  std::unique_ptr<pelorin::Workspace> workspace_;
  std::unique_ptr<pelorin::DevelopView> view_;
};

} // namespace bench
