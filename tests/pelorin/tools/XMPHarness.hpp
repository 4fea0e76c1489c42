#pragma once

// The XMP sheet's scene: originals whose sidecar updates them, one without a sidecar, one whose
// sidecar adds nothing and one whose sidecar name two originals share; and a wait for the
// sheet's reading.

#include "ToolHarness.hpp"
#include "fixtures/Sidecars.hpp"
#include "pelorin/tools/XMPSheet.hpp"

#include <fstream>

namespace toolharness {

struct SidecarHarness : toolharness::Harness {
  SidecarHarness() {
    const auto card = folder("Card");
    add(card / "U1.jpg", toolharness::pattern(1));
    sidecar(card / "U1.xmp", fixtures::SidecarMarks::rated("4"));
    add(card / "N.jpg", toolharness::pattern(2));
    add(card / "U2.jpg", toolharness::pattern(3));
    sidecar(card / "U2.xmp", fixtures::SidecarMarks::tagged({"Sea", "Sun"}));
    add(card / "Same.jpg", toolharness::pattern(4));
    photos.back().rating = 2;
    sidecar(card / "Same.xmp", fixtures::SidecarMarks::rated("5"));
    add(card / "D.jpg", toolharness::pattern(5));
    fixtures::writeTiff(card / "D.tif", toolharness::pattern(6));
    photos.emplace_back(card / "D.tif");
    sidecar(card / "D.xmp", fixtures::SidecarMarks::rated("3"));
    start();
  }

  static void sidecar(const std::filesystem::path& path, const fixtures::SidecarMarks& marks) {
    std::ofstream(path) << fixtures::xmpSidecar(marks);
  }

  std::unique_ptr<pelorin::XMPSheet> sheet(const std::vector<std::string>& names) {
    select(names);
    workspace->setAction(pelorin::LibraryAction::xmp);
    return std::make_unique<pelorin::XMPSheet>(*workspace);
  }
};

inline void loaded(pelorin::XMPSheet& sheet) {
  if (!sheet.rows()) {
    waitFor(&sheet, &pelorin::XMPSheet::loaded);
  }
}

} // namespace toolharness
