#pragma once

// The share links of the links sheet: one scroll area that paints only the rows in view, so a
// memory with thousands of links opens as fast as one with a few. A row holds the address on
// one line, shortened in the middle, the link's summary under it in the caption style, and two
// text buttons at the trailing side: "复制" ("已复制" for the link copied last; disabled for an
// expired, revoked or used-up link) and "撤销" in red, never disabled.
//
// The view keeps the links in the order given; the sheet tells it what changed. A click on a
// button reports the link's id; a disabled view reports nothing.
//
// GUI thread only.

#include "pelorin/cloud/CloudRecords.hpp"

#include <QAbstractScrollArea>
#include <QTimeZone>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelorin {

class MemoryLinksListView final : public QAbstractScrollArea {
  Q_OBJECT

public:
  static constexpr int listHeight = 184;

  // Summaries are dated in `zone` (the system's when none).
  explicit MemoryLinksListView(std::optional<QTimeZone> zone, QWidget* parent = nullptr);

  const std::vector<MemoryLink>& links() const { return links_; }
  void setLinks(std::vector<MemoryLink> links);
  void prepend(MemoryLink link);
  // Removes every link with this id.
  void remove(const std::string& id);
  const std::optional<std::string>& copied() const { return copied_; }
  void setCopied(std::optional<std::string> id);

  int rowHeight() const;
  // Rows at least partly in view: [first, end).
  std::pair<std::size_t, std::size_t> visibleRange() const;
  // A row's buttons in viewport coordinates.
  QRect copyButtonRect(std::size_t row) const;
  QRect revokeButtonRect(std::size_t row) const;
  // "复制" or "已复制", as the row shows it.
  QString copyTitle(std::size_t row) const;
  static bool copyable(const MemoryLink& link);
  // The texts a row shows: the address as fitted to its width, and the summary.
  QString shownAddress(std::size_t row) const;
  QString summary(std::size_t row) const;

Q_SIGNALS:
  void copyClicked(const std::string& id);
  void revokeClicked(const std::string& id);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  enum class Button { Copy, Revoke };
  struct Hit {
    std::size_t row;
    Button button;
    bool operator==(const Hit&) const = default;
  };

  void relayout();
  QRect rowRect(std::size_t row) const;
  int buttonWidth(const QString& title) const;
  std::optional<Hit> hitAt(const QPoint& point) const;
  void paintRow(QPainter& painter, std::size_t row);

  std::optional<QTimeZone> zone_;
  std::vector<MemoryLink> links_;
  std::optional<std::string> copied_;
  std::optional<Hit> pressed_;
};

} // namespace pelorin
