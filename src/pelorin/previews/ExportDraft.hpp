#pragma once

// The state of the export form: the options being edited and the long-edge choice, which the
// form shows as one of the preset sizes, the original size or a size typed by the user. The
// options to export with come out of `output`, absent while the typed size is not a valid one.

#include "ostrel/render/ExportOptions.hpp"

#include <array>
#include <optional>
#include <string>

namespace pelorin {

struct ExportDraft {
  // The long-edge choice: a preset size (`pixels`), no long edge, or the typed `customEdge`.
  struct Edge {
    enum class Kind { preset, original, custom };
    Kind kind = Kind::original;
    int pixels = 0; // the preset's size; 0 for the other kinds

    static Edge preset(int pixels) { return Edge{Kind::preset, pixels}; }
    static Edge original() { return Edge{Kind::original, 0}; }
    static Edge custom() { return Edge{Kind::custom, 0}; }

    bool operator==(const Edge&) const = default;
  };

  // The preset long edges in pixels, in the order the form lists them.
  static constexpr std::array<int, 5> presetEdges = {1280, 2048, 2560, 3840, 4096};
  // The custom text shown when the options have no long edge.
  static constexpr const char* defaultCustomEdge = "1920";

  // The draft of saved or default options: a preset long edge shows as that preset, another
  // as the custom text, none as the original size with the custom text "1920".
  explicit ExportDraft(ostrel::ExportOptions options);

  // The options with the chosen long edge, or absent when the custom text is not a whole
  // number of 1 to 65535 written in ASCII digits only (no sign, blank or other digits).
  std::optional<ostrel::ExportOptions> output() const;

  ostrel::ExportOptions options;
  Edge edge;
  std::string customEdge;
};

// The long edge typed as `text`: ASCII digits only, 1 to 65535; absent otherwise.
std::optional<int> customLongEdge(const std::string& text);

} // namespace pelorin
