#pragma once

// The photo information sheet's scene: a camera original with keywords and a collection, an
// original that went missing, a thumbnail cache of its own, and a wait for the sheet's reading.

#include "CameraOriginal.hpp"
#include "ToolHarness.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/tools/PhotoInfo.hpp"

namespace toolharness {

struct InfoHarness : toolharness::Harness {
  pelorin::PreviewMemory<QImage> memory{pelorin::thumbnailLimits};
  pelorin::PreviewCache cache{h.dir / "Previews", memory, [] {
                                pelorin::PreviewCache::Settings settings;
                                settings.workers = 1;
                                return settings;
                              }()};

  InfoHarness() {
    const auto card = folder("Card");
    toolharness::writeCameraOriginal(card / "DSCF0001.jpg");
    photos.emplace_back(card / "DSCF0001.jpg");
    photos.back().keywords = {"A", "B"};
    photos.back().collections = {"旅行"};
    missing(card / "Gone.jpg");
    start();
  }

  std::unique_ptr<pelorin::PhotoInfo> sheet(const std::string& name) {
    workspace->setAction(pelorin::LibraryAction::info);
    return std::make_unique<pelorin::PhotoInfo>(*workspace, named(name), cache, memory);
  }
};

inline void loaded(pelorin::PhotoInfo& sheet) {
  if (!sheet.metadata() && !sheet.issue()) {
    waitFor(&sheet, &pelorin::PhotoInfo::loaded);
  }
}

} // namespace toolharness
