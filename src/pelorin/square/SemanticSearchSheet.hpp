#pragma once

// The sheet of one semantic search of the user's cloud photos, raised by the cloud gallery and
// the timeline page. Window-modal, sized when built: 0.8 of the primary screen's available width
// (at most 920) by 0.75 of its height (at most 700), 800 × 600 without a screen. Its content
// exists only while the user who made the request is signed in: a row (14 inset) with
// "语义搜索 · " and the words on one line, a stretch and "完成" (Escape), a divider, and a
// FeedGridView in `photos` mode searching the words semantically, without a visibility filter.
// A grid that asks to be rebuilt closes the sheet. Cards open in the story viewer.
//
// GUI thread only.

#include "ostrel/base/Uuid.hpp"

#include <QDialog>
#include <QSize>
#include <QSizeF>
#include <functional>
#include <optional>
#include <string>

class QPushButton;
class QVBoxLayout;

namespace pelorin {

class Account;
class ElidedLabel;
class FeedGridView;

// One semantic search: a new request (a new id) is a new sheet.
struct SemanticRequest {
  ostrel::Uuid id;
  // The search words, trimmed.
  std::string text;
  // The user signed in when it was made; only they see its results.
  std::string owner;
  bool operator==(const SemanticRequest&) const = default;
};

class SemanticSearchSheet final : public QDialog {
  Q_OBJECT

public:
  static constexpr int rowPadding = 14;

  using ScreenArea = std::function<std::optional<QSizeF>()>;

  SemanticSearchSheet(Account& account, SemanticRequest request, QWidget* parent = nullptr,
                      ScreenArea screenArea = {});
  ~SemanticSearchSheet() override;

  static QSize sizeFor(std::optional<QSizeF> available);

  const SemanticRequest& request() const { return request_; }
  // The content, while the request's owner is signed in.
  QWidget* body() const { return body_; }
  ElidedLabel* titleLabel() const { return title_; }
  QPushButton* doneButton() const { return done_; }
  FeedGridView* grid() const { return grid_; }

private:
  void followUser();

  Account& account_;
  const SemanticRequest request_;
  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
  ElidedLabel* title_ = nullptr;
  QPushButton* done_ = nullptr;
  FeedGridView* grid_ = nullptr;
};

} // namespace pelorin
