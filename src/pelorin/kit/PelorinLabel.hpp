#pragma once

// The application's colour labels: the six values it offers, the exact texts it stores in a
// photo's `color` field, the titles it shows and the colours it paints. Stored texts from
// elsewhere (sidecars, Lightroom catalogs) may differ; they are read through the catalog's
// normalisation, so "red", "RED" and "红色" all count as red.

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelorin {

class PelorinLabel {
public:
  enum Case : std::uint8_t { none, red, yellow, green, blue, purple };

  static constexpr std::array<Case, 6> allCases{none, red, yellow, green, blue, purple};

  // The stored text: empty for none, else the capitalised English name ("Red").
  static std::string_view rawValue(Case label);
  // Exact, case-sensitive lookup of a stored text; "red" or "红色" give nothing.
  static std::optional<Case> fromRawValue(std::string_view text);
  // The Chinese title shown in menus, pickers and chips ("无色标", "红色", …).
  static QString title(Case label);
  // The colour to paint for any label text: its normalised form picks the named colour, anything
  // else (the empty text, an unknown word) the secondary colour.
  static QColor color(std::string_view text);
  // Whether a stored label text already is `label`, compared after normalisation.
  static bool carries(std::string_view text, Case label);
};

} // namespace pelorin
