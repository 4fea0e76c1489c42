#pragma once

// A scanned import waiting for the user's confirmation: what was chosen, how the roots of a
// foreign catalog map to local folders, the records found and their counts against the catalog
// as it was when the inspection started.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/intake/Scan.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pelorin {

struct ImportRequest {
  // New for every inspection, so a re-inspection replaces the sheet's content.
  ostrel::Uuid id;
  // The chosen or dropped files and folders, or exactly one catalog file.
  std::vector<std::filesystem::path> files;
  // Each catalog root folder (as the catalog names it) that the user pointed at a local folder.
  std::map<std::string, std::filesystem::path> mapping;
  ostrel::ImportBatch batch;
  ostrel::ImportPreview preview;

  // Whether the request imports a Lightroom Classic catalog (its first file ends in ".lrcat",
  // in any letter case).
  bool isCatalog() const;
};

} // namespace pelorin
