#pragma once

// What the window-content tests share: a workspace over a real catalog of photos whose
// originals are generated JPEG files, with a chooser and confirmation the test answers, a
// thumbnail cache of its own, and the window content shown in a real main window with the
// toolbar in its toolbar area.

#include "pelorin/kit/VolumeMonitor.hpp"
#include "pelorin/library/LibraryToolbar.hpp"
#include "pelorin/library/LibraryView.hpp"
#include "pelorin/library/grid/GridHarness.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/workspace/CatalogHarness.hpp"
#include "support/WindowInput.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace libraryharness {

// The workspace with the catalog fields open to tests (as a load or an edit sets them).
class HarnessWorkspace : public harness::TestWorkspace {
public:
  using TestWorkspace::TestWorkspace;
  using Workspace::setLoaded;
  using Workspace::setPhotos;
};

template <class W = QAbstractButton> W* withText(const QWidget* root, const QString& text) {
  for (W* widget : root->findChildren<W*>()) {
    if (widget->text() == text) {
      return widget;
    }
  }
  return nullptr;
}

// Shown and not hidden by any ancestor up to `root`.
inline bool showing(const QWidget* widget) {
  return widget != nullptr && widget->isVisible();
}

// Lets the coalesced change signals go out and their reactions run.
inline void deliver() {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

struct Harness {
  // A catalog of `count` photos with real originals in the temporary folder ("IMG_1.jpg" …);
  // the workspace is started unless told otherwise, over `account` when one is given.
  explicit Harness(int count, bool start = true, pelorin::Account* account = nullptr) {
    h.catalog(harness::jpegOriginals(h.dir.path(), count));
    pelorin::WorkspaceServices services = h.services();
    services.chooser = seams.chooser;
    services.confirmation = seams.confirmation;
    services.reveal = seams.reveal;
    workspace = std::make_unique<HarnessWorkspace>(h.database, account, true, std::move(services));
    if (start) {
      fixtures::await(workspace->start());
      deliver();
    }
  }

  ~Harness() {
    window.reset();
    deliver();
  }

  // The window content in a main window with its toolbar, shown and active.
  pelorin::LibraryView& show(pelorin::LibraryParts parts = {}, QSize size = {1100, 720}) {
    pelorin::useThumbnails(parts, cache, memory, &volumes);
    window = std::make_unique<QMainWindow>();
    view = new pelorin::LibraryView(*workspace, std::move(parts));
    window->setCentralWidget(view);
    window->addToolBar(view->toolbar());
    window->resize(size);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    deliver();
    return *view;
  }

  pelorin::LibraryToolbar& toolbar() const { return *view->toolbar(); }

  harness::Harness h;
  harness::CatalogSeams seams;
  std::unique_ptr<HarnessWorkspace> workspace;
  gridharness::Thumbnails thumbnails{h.dir.path()};
  pelorin::PreviewMemory<QImage>& memory = thumbnails.memory;
  pelorin::PreviewCache& cache = thumbnails.cache;
  pelorin::VolumeMonitor& volumes = thumbnails.volumes;
  std::unique_ptr<QMainWindow> window;
  pelorin::LibraryView* view = nullptr;
};

// Sends a drag over the view and drops it; whether the drop was taken.
struct Drag {
  explicit Drag(pelorin::LibraryView& view, const QList<QUrl>& urls) : view(view) {
    mime.setUrls(urls);
  }
  bool enter() {
    QDragEnterEvent event(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
    return event.isAccepted();
  }
  bool drop() {
    enter();
    QDropEvent event(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
    return event.isAccepted();
  }
  pelorin::LibraryView& view;
  QMimeData mime;
};

} // namespace libraryharness
