#pragma once

// The navigation column at the left of the library window. From top to bottom: the catalog's
// scope of all photos with its photo count, the three cloud pages, the source list of storage
// locations and collections (SourceList), and at the bottom "添加照片" (library page only), the
// account and the settings. Every row shows the state it leads to (the current page and scope
// are marked), and every action is a workspace call or a workspace flag; the sidebar keeps no
// state of its own besides the volume map of the source list, which it reads while on screen.
//
// Nothing in the sidebar takes the keyboard focus. The browser gives it its fixed width.

#include "pelorin/library/sidebar/VolumeScan.hpp"
#include "pelorin/workspace/DeskPage.hpp"

#include <QWidget>

namespace pelorin {

class Account;
class SidebarItem;
class SourceList;
class VolumeMonitor;
class Workspace;

// What the sidebar is given besides the workspace: the mount and unmount notices (the sidebar
// watches the process's mount table itself when none is given), and how the mount table is read
// (the process's own table when empty).
struct SidebarServices {
  VolumeMonitor* monitor = nullptr;
  MountTableReader readMounts;
};

class Sidebar : public QWidget {
  Q_OBJECT

public:
  static constexpr int columnWidth = 206;

  explicit Sidebar(Workspace& workspace, QWidget* parent = nullptr, SidebarServices services = {});

  // The parts, for the window and for tests.
  SidebarItem* allPhotos() const { return allPhotos_; }
  SidebarItem* cloudItem(DeskPage page) const;
  SidebarItem* addPhotos() const { return addPhotos_; }
  SidebarItem* accountItem() const { return account_; }
  SidebarItem* settings() const { return settings_; }
  // The source list, or null while the catalog has no storage location and no collection.
  SourceList* sources() const;
  VolumeScan& volumes() { return volumes_; }

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void buildNavigation();
  void buildBottom();
  // Brings the marks, counts, texts and enabled states up to date.
  void follow();
  void followSources();

  Workspace& workspace_;
  Account& accountModel_;
  VolumeScan volumes_;
  SidebarItem* allPhotos_ = nullptr;
  SidebarItem* cloud_[3] = {};
  SidebarItem* addPhotos_ = nullptr;
  SidebarItem* account_ = nullptr;
  SidebarItem* settings_ = nullptr;
  QWidget* commands_ = nullptr;
  QWidget* middle_ = nullptr;
  QWidget* filler_ = nullptr;
  SourceList* sources_ = nullptr;
};

} // namespace pelorin
