/*
 * Builds a catalog in which the exact comparison and the burst comparison each find one group, and
 * sets the duplicates action on it. A test creates the sheet over the workspace, calls settle()
 * and only then reads a group's rows with paths(), to compare them with pathOf().
 */
#pragma once

// The duplicates sheet's scene: identical copies, a burst of three a second apart and two
// originals that went missing, and a wait for the sheet's answer.

#include "ToolHarness.hpp"
#include "pelorin/tools/DuplicateSheet.hpp"
#include "pelorin/tools/ElidedLinkButton.hpp"
#include "pelorin/tools/RowList.hpp"

namespace toolharness {

struct DuplicateHarness : toolharness::Harness {
  DuplicateHarness() {
    const auto card = folder("Card");
    const auto burst = folder("Burst");
    const ostrel::Photo original = add(card / "A.jpg", toolharness::pattern(1));
    copy(original, card / "A copy.jpg");
    add(card / "B.jpg", toolharness::pattern(2));
    add(burst / "S1.jpg", toolharness::pattern(3), "2024:05:01 10:00:00");
    add(burst / "S2.jpg", toolharness::pattern(4), "2024:05:01 10:00:01");
    add(burst / "S3.jpg", toolharness::pattern(5), "2024:05:01 10:00:02");
    missing(card / "Gone1.jpg", 32);
    missing(card / "Gone2.jpg", 40);
    start();
    workspace->setAction(pelorin::LibraryAction::duplicates);
  }

  QStringList paths(const pelorin::DuplicateSheet& sheet, std::size_t group) const {
    QStringList texts;
    for (const auto* link : sheet.list()->row(group)->findChildren<pelorin::ElidedLinkButton*>()) {
      texts << link->text();
    }
    return texts;
  }
  QString pathOf(const std::string& name) const { return QString::fromStdString(named(name).path); }
};

// The state is checked before waiting, because a signal sent before this call would be missed. A
// failure ends the wait too, so check answer() before using it.
inline void settle(pelorin::DuplicateSheet& sheet) {
  if (!sheet.answer() && !sheet.failure()) {
    waitFor(&sheet, &pelorin::DuplicateSheet::compared);
  }
}

} // namespace toolharness
