#pragma once

// What the filter panel and filter chip tests share: a started workspace whose catalog was made
// by a real scan and import of generated JPEG originals with camera, lens and capture time in
// their EXIF fields, in two folders:
//
//   Rome/A.jpg  Fujifilm X100V  23mm F2   2024-05-02
//   Rome/B.jpg  Fujifilm X100V  23mm F2   2024-05-17
//   Rome/C.jpg  Fujifilm X100V  (no lens) 2023-12-31
//   Rome/D.jpg  (no EXIF at all)
//   Oslo/E.jpg  Fujifilm X-T5   XF56mm    2022-01-09

#include "pelorin/workspace/ImportHarness.hpp"
#include "support/WindowInput.hpp"

#include <QAction>
#include <QMenu>
#include <QStringList>
#include <gtest/gtest.h>

namespace filterharness {

inline void shoot(const std::filesystem::path& folder, const std::string& name,
                  const std::string& model, std::optional<std::string> lens,
                  const std::string& time) {
  fixtures::JpegOptions options;
  options.exif.make = "Fujifilm";
  options.exif.model = model;
  options.exif.lensModel = std::move(lens);
  options.exif.dateTimeOriginal = time;
  fixtures::writeJpeg(folder / name, fixtures::solid(8, 8, 120, 90, 60), options);
}

struct FilterHarness {
  FilterHarness() {
    w = &desk.start();
    rome = desk.folder("Rome");
    oslo = desk.folder("Oslo");
    shoot(rome, "A.jpg", "X100V", "23mm F2", "2024:05:02 09:00:00");
    shoot(rome, "B.jpg", "X100V", "23mm F2", "2024:05:17 18:30:00");
    shoot(rome, "C.jpg", "X100V", std::nullopt, "2023:12:31 23:59:00");
    fixtures::writeJpeg(rome / "D.jpg", fixtures::solid(8, 8, 40, 40, 40));
    shoot(oslo, "E.jpg", "X-T5", "XF56mmF1.2 R", "2022:01:09 12:00:00");
    w->inspect({rome, oslo}, {});
    harness::settle(*w);
    w->confirmImport();
    harness::settle(*w);
  }

  std::size_t visible() const { return w->selection().visible().size(); }

  harness::ImportHarness desk;
  pelorin::Workspace* w = nullptr;
  std::filesystem::path rome;
  std::filesystem::path oslo;
};

// The titles of a menu's items, in order.
inline QStringList titles(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) {
    if (!action->isSeparator()) {
      texts << action->text();
    }
  }
  return texts;
}

// The titles of the items that show the checkmark, in this menu and all its submenus.
inline QStringList checked(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) {
    if (!action->icon().isNull()) {
      texts << action->text();
    }
    if (const QMenu* submenu = action->menu()) {
      texts << checked(*submenu);
    }
  }
  return texts;
}

inline QAction* item(const QMenu& menu, const QString& title) {
  for (QAction* action : menu.actions()) {
    if (action->text() == title) {
      return action;
    }
  }
  ADD_FAILURE() << "no item " << title.toStdString() << " in "
                << titles(menu).join(QStringLiteral(" | ")).toStdString();
  return nullptr;
}

inline QMenu& submenu(const QMenu& menu, const QString& title) {
  QAction* action = item(menu, title);
  if (action == nullptr || action->menu() == nullptr) {
    ADD_FAILURE() << "no submenu " << title.toStdString();
    static QMenu none;
    return none;
  }
  return *action->menu();
}

// Picks the item and lets the workspace's coalesced changes go out.
inline void pick(const QMenu& menu, const QString& title) {
  if (QAction* action = item(menu, title)) {
    action->trigger();
  }
  harness::deliver();
}

} // namespace filterharness
