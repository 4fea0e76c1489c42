/*
 * Converts between export options and the form's long-edge choice. The constructor derives the
 * choice and the typed text from the options; `output` goes back, letting the choice override the
 * long edge still stored in the options.
 */
#include "pelorin/previews/ExportDraft.hpp"

#include <algorithm>
#include <charconv>

namespace pelorin {

namespace {

constexpr int maximumLongEdge = 65535;

} // namespace

ExportDraft::ExportDraft(ostrel::ExportOptions options)
    : options(std::move(options)), customEdge(defaultCustomEdge) {
  // The parameter of the same name has been moved from, so the member is read.
  const std::optional<int> longEdge = this->options.longEdge;
  if (!longEdge) {
    edge = Edge::original();
    return;
  }
  // Filled for a preset too: 2048 selects that preset and leaves "2048" as the custom text.
  customEdge = std::to_string(*longEdge);
  const bool preset =
      std::find(presetEdges.begin(), presetEdges.end(), *longEdge) != presetEdges.end();
  edge = preset ? Edge::preset(*longEdge) : Edge::custom();
}

std::optional<ostrel::ExportOptions> ExportDraft::output() const {
  ostrel::ExportOptions result = options;
  switch (edge.kind) {
  case Edge::Kind::preset:
    result.longEdge = edge.pixels;
    return result;
  case Edge::Kind::original:
    result.longEdge.reset();
    return result;
  case Edge::Kind::custom:
    break;
  }
  const std::optional<int> typed = customLongEdge(customEdge);
  if (!typed) {
    return std::nullopt;
  }
  result.longEdge = typed;
  return result;
}

std::optional<int> customLongEdge(const std::string& text) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Checked first because from_chars would accept a leading minus sign.
    return std::nullopt;
  }
  // Only digits: leading zeros are fine, and a number too large for the type is refused.
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "0800" gives 800, while "0" and "70000" parse but fall outside the range.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > maximumLongEdge) {
    return std::nullopt;
  }
  return value;
}

} // namespace pelorin
