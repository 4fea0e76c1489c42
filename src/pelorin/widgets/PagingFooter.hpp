#pragma once

// The footer below a list that loads page by page: a spinner while a page loads, the failure's
// text over "重试", "加载更多", or the list's empty state. At most one shows; they are real widgets
// on the list's viewport (so they take focus and answer assistive technology), placed by the
// list below its last row.

#include "pelorin/kit/Symbol.hpp"

#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace pelorin {

class PagingFooter {
public:
  enum class Part { none, progress, failure, loadMore, empty };

  static constexpr int padding = 12;
  static constexpr int progressHeight = 36;

  // Made on `viewport`, all hidden; "重试" and "加载更多" call `next`.
  PagingFooter(QWidget* viewport, Symbol emptySymbol, const QString& emptyTitle,
               const std::function<void()>& next);

  QWidget* widget(Part part) const;
  // The failure's text, shown as plain text (it may come from the service).
  void setFailure(const QString& text);
  // The height `part` takes in a band `width` wide; the empty state takes `emptyHeight`.
  int height(Part part, int width, int emptyHeight) const;
  // Shows `part` alone in the band `width` wide from `left`, below `top`: "加载更多" centred
  // `padding` below it, the empty state `emptyTop` below it and `emptyHeight` high, the others
  // filling the band.
  void place(Part part, int left, int top, int width, int emptyTop, int emptyHeight);

  QLabel* failureLabel() const { return failureText_; }
  QPushButton* retryButton() const { return retry_; }
  QPushButton* loadMoreButton() const { return loadMore_; }
  QWidget* emptyState() const { return empty_; }

private:
  QWidget* progress_ = nullptr;
  QWidget* failureBox_ = nullptr;
  QLabel* failureText_ = nullptr;
  QPushButton* retry_ = nullptr;
  QPushButton* loadMore_ = nullptr;
  QWidget* empty_ = nullptr;
};

} // namespace pelorin
