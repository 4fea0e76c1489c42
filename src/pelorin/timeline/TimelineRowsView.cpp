/*
 * Gives assistive technology an object for a painted row, although no widget stands behind it. Qt
 * asks `accessibleFactory` for the view's interface; the `RowsAccessible` it gets makes
 * `RowAccessible` objects on demand in `child` and keeps their ids in `made_`. A row object stores
 * a card id, not an index, and looks up its place among the shown rows at each call, so it follows
 * its card as the list scrolls.
 */
#include "pelorin/timeline/TimelineRowsView.hpp"

#include "pelorin/timeline/TimelineListView.hpp"
#include "pelorin/widgets/PaintedCellAccessible.hpp"

#include <QAccessibleWidget>
#include <QPointer>
#include <map>

namespace pelorin {

namespace {

class RowsAccessible final : public QAccessibleWidget {
public:
  explicit RowsAccessible(TimelineRowsView* rows)
      : QAccessibleWidget(rows, QAccessible::List), rows_(rows) {}
  ~RowsAccessible() override {
    // Qt's accessibility cache owns registered interfaces, so they are removed by id, not deleted
    // directly. They hold a bare pointer to this object and must go with it.
    for (const auto& [id, made] : made_) {
      QAccessible::deleteAccessibleInterface(made);
    }
  }

  // Null once the view is destroyed; `shown` then gives an empty range, and no rows are reported.
  TimelineListView* list() const { return rows_ ? &rows_->list() : nullptr; }
  std::pair<int, int> shown() const {
    return list() ? list()->shownRows() : std::pair<int, int>{0, 0};
  }
  int rowCount() const {
    const auto [first, end] = shown();
    return end - first;
  }

  int childCount() const override { return rowCount() + QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;

private:
  QPointer<TimelineRowsView> rows_;
  mutable std::map<std::string, QAccessible::Id> made_;
};

// A row, known by its card id: valid while that card is on screen.
class RowAccessible final : public PaintedCellAccessible {
public:
  RowAccessible(const RowsAccessible* rows, std::string id)
      : PaintedCellAccessible(rows), rows_(rows), id_(std::move(id)) {}

  const std::string& id() const { return id_; }
  // The row's index among the list's rows while it is on screen.
  std::optional<int> row() const {
    TimelineListView* list = rows_->list();
    if (list == nullptr) {
      return std::nullopt;
    }
    const auto [first, end] = list->shownRows();
    const auto& items = list->canvas().items();
    for (int k = first; k < end; ++k) {
      if (items[static_cast<std::size_t>(k)].id() == id_) {
        return k;
      }
    }
    return std::nullopt;
  }
  bool isValid() const override { return row().has_value(); }
  QString name() const override {
    const auto at = row();
    if (!at) {
      return {};
    }
    TimelineListView* list = rows_->list();
    return TimelineCardCanvas::accessibleName(list->canvas().items()[static_cast<std::size_t>(*at)],
                                              list->zone());
  }
  QRect rect() const override {
    const auto at = row();
    if (!at) {
      return {};
    }
    const QRect local = rows_->list()->cardRect(*at);
    return {rows_->list()->rows()->mapToGlobal(local.topLeft()), local.size()};
  }
  void press() override {
    if (const auto at = row()) {
      rows_->list()->openRow(*at);
    }
  }

private:
  const RowsAccessible* rows_;
  std::string id_;
};

QAccessibleInterface* RowsAccessible::child(int index) const {
  const int rows = rowCount();
  // Rows come first and child widgets follow: with `shown` at {3, 6}, indexes 0 to 2 are rows and
  // index 3 is the base class's child 0. `indexOfChild` must keep the same order.
  if (index >= rows) {
    return QAccessibleWidget::child(index - rows);
  }
  if (index < 0) {
    return nullptr;
  }
  // `list()` cannot be null here: without a view the row count is 0, and one of the two tests
  // above has already returned for whatever index was given.
  const std::string& id =
      list()->canvas().items()[static_cast<std::size_t>(shown().first + index)].id();
  auto found = made_.find(id);
  if (found == made_.end()) {
    found = made_.emplace(id, QAccessible::registerAccessibleInterface(new RowAccessible(this, id)))
                .first;
  }
  return QAccessible::accessibleInterface(found->second);
}

int RowsAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (const auto* row = dynamic_cast<const RowAccessible*>(child)) {
    const auto at = row->row();
    return at ? *at - shown().first : -1;
  }
  const int widget = QAccessibleWidget::indexOfChild(child);
  return widget < 0 ? -1 : widget + rowCount();
}

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
  // Must match the class's full name as moc records it, namespace included. Null leaves other
  // classes to other factories.
  if (className == QLatin1String("pelorin::TimelineRowsView")) {
    if (auto* rows = qobject_cast<TimelineRowsView*>(object)) {
      return new RowsAccessible(rows);
    }
  }
  return nullptr;
}

} // namespace

TimelineRowsView::TimelineRowsView(TimelineListView& list) : list_(list) {
  // Runs once, with the first view made; later views share the installed factory.
  static const bool accessible = [] {
    QAccessible::installFactory(accessibleFactory);
    return true;
  }();
  static_cast<void>(accessible);
}

} // namespace pelorin
