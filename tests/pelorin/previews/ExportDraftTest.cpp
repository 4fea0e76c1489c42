/*
 * Checks how ExportDraft turns export options into an edge choice plus a text for the custom size,
 * and back through output(). The tests change edge and customEdge between calls, and output() has
 * to follow their current values; it gives nothing when a custom edge is chosen and the text is no
 * usable size.
 */
#include "pelorin/previews/ExportDraft.hpp"

#include <gtest/gtest.h>

namespace {

using pelorin::ExportDraft;
using Edge = pelorin::ExportDraft::Edge;

// The prefix is set so that the tests can see fields other than the long edge pass through
// unchanged.
ostrel::ExportOptions withEdge(std::optional<int> longEdge) {
  ostrel::ExportOptions options;
  options.longEdge = longEdge;
  options.prefix = "Trip";
  return options;
}

// 1000 matches no preset and so becomes custom; without a long edge the text falls back to 1920.
TEST(ExportDraftTest, TheDraftShowsTheLongEdgeAsPresetCustomOrOriginal) {
  const struct {
    std::optional<int> longEdge;
    Edge edge;
    std::string custom;
  } cases[] = {
      {2048, Edge::preset(2048), "2048"},
      {4096, Edge::preset(4096), "4096"},
      {1000, Edge::custom(), "1000"},
      {std::nullopt, Edge::original(), "1920"},
  };
  for (const auto& c : cases) {
    const ExportDraft draft(withEdge(c.longEdge));
    EXPECT_EQ(draft.edge, c.edge) << draft.customEdge;
    EXPECT_EQ(draft.customEdge, c.custom);
    EXPECT_EQ(draft.options, withEdge(c.longEdge));
  }
}

// Leading zeros are accepted, so 065535 is 65535. The twenty-digit number does not fit in 64 bits
// and must be refused, not wrapped into range.
TEST(ExportDraftTest, OnlyASizeOfOneTo65535InAsciiDigitsGivesOptions) {
  ExportDraft draft(withEdge(std::nullopt));
  draft.edge = Edge::custom();
  const struct {
    std::string text;
    std::optional<int> longEdge;
  } cases[] = {
      {"1920", 1920},
      {"065535", 65535},
      {"1", 1},
      {"0", std::nullopt},
      {"65536", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"12a", std::nullopt},
      {"", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"+12", std::nullopt},
      {"-12", std::nullopt},
      {"\xEF\xBC\x91\xEF\xBC\x92", std::nullopt}, // "１２" in full-width digits
      {"\xD9\xA1\xD9\xA2", std::nullopt},         // "١٢" in Arabic-Indic digits
  };
  for (const auto& c : cases) {
    draft.customEdge = c.text;
    const std::optional<ostrel::ExportOptions> output = draft.output();
    ASSERT_EQ(output.has_value(), c.longEdge.has_value()) << c.text;
    if (output) {
      EXPECT_EQ(output->longEdge, c.longEdge) << c.text;
      EXPECT_EQ(output->prefix, "Trip");
    }
  }
}

TEST(ExportDraftTest, PresetAndOriginalIgnoreTheCustomText) {
  ExportDraft draft(withEdge(1000));
  // With a custom edge this text would leave output() empty.
  draft.customEdge = "not a number";
  draft.edge = Edge::preset(2560);
  ASSERT_TRUE(draft.output());
  EXPECT_EQ(draft.output()->longEdge, 2560);
  draft.edge = Edge::original();
  ASSERT_TRUE(draft.output());
  // Original gives options whose long edge is unset, which differs from output() giving no
  // options.
  EXPECT_EQ(draft.output()->longEdge, std::nullopt);
}

} // namespace
