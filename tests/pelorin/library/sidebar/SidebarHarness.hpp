#pragma once

// What the sidebar tests share: a started workspace over a real catalog whose originals are real
// JPEG files in a folder tree on disk (several levels deep) together with photos on volumes (a
// memory card and a network share that the test's mount table lists as mounted, and an old
// drive that it does not), a mount table the test sets, a volume monitor the test can fire, and
// a window to show the sidebar in.

#include "ostrel/base/MountTable.hpp"
#include "pelorin/kit/FileChooser.hpp"
#include "pelorin/kit/VolumeMonitor.hpp"
#include "pelorin/library/sidebar/Sidebar.hpp"
#include "pelorin/library/sidebar/SidebarItem.hpp"
#include "pelorin/library/sidebar/SourceList.hpp"
#include "pelorin/library/sidebar/SourceListModel.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"
#include "support/WindowInput.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sidebarharness {

inline const std::string card = "/media/me/Card";
inline const std::string share = "/media/me/Share";
inline const std::string oldDrive = "/Volumes/Old";

// The mounted volumes the reader answers, changed by the test between scans.
class Mounts {
public:
  Mounts() { set(standard()); }

  // "/" on ext4, the card (vfat) and the share (nfs4).
  static std::optional<ostrel::MountTable> standard() {
    return ostrel::MountTable({{"/", "ext4", "8:1"},
                               {card, "vfat", "8:17"},
                               {share, "nfs4", "0:52"},
                               {"/media/me", "tmpfs", "0:40"}});
  }

  void set(std::optional<ostrel::MountTable> table) {
    const std::lock_guard lock(mutex_);
    table_ = std::move(table);
  }

  pelorin::MountTableReader reader() {
    return [this] {
      const std::lock_guard lock(mutex_);
      return table_;
    };
  }

private:
  std::mutex mutex_;
  std::optional<ostrel::MountTable> table_;
};

// An open panel that records what it was asked and answers with a cancel.
class RecordingChooser final : public pelorin::FileChooser {
public:
  std::vector<QString> titles;
  std::vector<std::filesystem::path> choose(const pelorin::ChooserRequest& request) override {
    titles.push_back(request.title);
    return {};
  }
};

// The workspace with its derived lists open to tests (a catalog of collections alone).
class SidebarWorkspace : public harness::TestWorkspace {
public:
  using TestWorkspace::TestWorkspace;
  using Workspace::setCollections;
  using Workspace::setStorage;
};

struct Harness {
  // `collections` names put on the first photo of the tree (none by default).
  explicit Harness(std::vector<std::string> collections = {}, pelorin::Account* account = nullptr,
                bool volumesToo = true) {
    std::vector<ostrel::Photo> records;
    int index = 0;
    auto add = [&](const std::filesystem::path& folder, const std::string& name) {
      std::filesystem::create_directories(folder);
      records.push_back(harness::jpegOriginal(folder, ++index, name));
    };
    add(photos / "2023" / "Iceland", "IMG_0001.jpg");
    add(photos / "2023" / "Iceland", "IMG_0002.jpg");
    add(photos / "2023" / "Lisbon", "IMG_0003.jpg");
    add(photos / "2024" / "Studio", "IMG_0004.jpg");
    add(deep, "IMG_0005.jpg");
    records.front().collections.assign(collections.begin(), collections.end());
    if (volumesToo) {
      for (const std::string& path :
           {card + "/DCIM/100CANON/IMG_7001.CR3", card + "/DCIM/100CANON/IMG_7002.CR3",
            share + "/Archive/2019/DSC_0001.NEF", oldDrive + "/Shoot/A/B/DSC_9001.NEF"}) {
        records.push_back(harness::photoAt(++index, path));
      }
    }
    h.catalog(records);
    pelorin::WorkspaceServices services = h.services();
    services.chooser = chooser;
    workspace = std::make_unique<SidebarWorkspace>(h.database, account, true, services);
    fixtures::await(workspace->start());
  }

  // An empty catalog.
  struct Empty {};
  explicit Harness(Empty) {
    h.catalog({});
    pelorin::WorkspaceServices services = h.services();
    services.chooser = chooser;
    workspace = std::make_unique<SidebarWorkspace>(h.database, nullptr, true, services);
    fixtures::await(workspace->start());
  }

  ~Harness() { QThreadPool::globalInstance()->waitForDone(); }

  // Shows the sidebar in a window of the column's width.
  pelorin::Sidebar& show(bool open = true) {
    sidebar = new pelorin::Sidebar(*workspace, &window,
                                   {.monitor = &monitor, .readMounts = mounts.reader()});
    sidebar->setGeometry(0, 0, pelorin::Sidebar::columnWidth, window.height());
    if (open) {
      EXPECT_TRUE(window.open());
      settle();
    }
    return *sidebar;
  }

  // Turns the event loop until the volume scans running now have answered.
  void settle() const {
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }

  pelorin::SourceList& list() const { return *sidebar->sources(); }
  pelorin::SourceListModel& model() const { return list().sources(); }
  // The row of a folder or collection in the source list, or -1.
  int rowOf(const ostrel::Scope& scope) const { return model().rowOf(scope).value_or(-1); }
  const pelorin::SourceRow& row(const ostrel::Scope& scope) const {
    return model().row(rowOf(scope));
  }

  void expand(std::initializer_list<std::string> folders) {
    std::set<std::string> expanded = workspace->expandedFolders();
    expanded.insert(folders.begin(), folders.end());
    workspace->setExpandedFolders(std::move(expanded));
    QCoreApplication::processEvents();
  }

  // Clicks a part of a row of the source list, scrolled into view first.
  void clickDisclosure(const ostrel::Scope& scope) {
    list().scrollTo(model().index(rowOf(scope)));
    support::click(list().viewport(), list().parts(rowOf(scope)).disclosure.center().toPoint());
    QCoreApplication::processEvents();
  }
  void clickItem(const ostrel::Scope& scope) {
    list().scrollTo(model().index(rowOf(scope)));
    support::click(list().viewport(), list().parts(rowOf(scope)).item.center().toPoint());
    QCoreApplication::processEvents();
  }
  void click(QWidget* widget) {
    support::click(widget, widget->rect().center());
    QCoreApplication::processEvents();
  }

  harness::Harness h;
  std::filesystem::path photos = h.dir / "Photos";
  // Seven levels below the photos folder.
  std::filesystem::path deep = photos / "2022" / "a" / "b" / "c" / "d" / "e" / "f";
  std::shared_ptr<RecordingChooser> chooser = std::make_shared<RecordingChooser>();
  std::unique_ptr<SidebarWorkspace> workspace;
  Mounts mounts;
  // Watches no table: tests fire `changed` themselves, as a mount would.
  pelorin::VolumeMonitor monitor{h.dir / "no-mountinfo"};
  support::TestWindow window{QSize(pelorin::Sidebar::columnWidth, 720)};
  pelorin::Sidebar* sidebar = nullptr;
};

} // namespace sidebarharness
