/*
 * Presents the photo grid and the filmstrip to assistive technology as a list whose items are the
 * cells in view. `factory` recognizes either view by class name and builds a `GridAccessible` with
 * two callbacks, one for the visible range and one for a cell's rectangle. Items are created when
 * first asked for and cached by photo id, not by position. An item looks up its position anew for
 * each query that needs it, so it follows its photo when the list shifts and turns invalid when
 * the photo leaves the view.
 */
#include "pelorin/library/grid/PhotoGridAccessible.hpp"

#include "pelorin/library/grid/Filmstrip.hpp"
#include "pelorin/library/grid/PhotoCell.hpp"
#include "pelorin/library/grid/PhotoGrid.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QAccessibleWidget>
#include <QPointer>
#include <functional>
#include <map>

namespace pelorin {

namespace {

class CellAccessible;

// The grid and the filmstrip alike: a scroll area of cells with a visible range of positions.
class GridAccessible final : public QAccessibleWidget {
public:
  using Range = std::function<std::pair<std::size_t, std::size_t>()>;
  using Rect = std::function<QRectF(std::size_t)>;

  GridAccessible(QAbstractScrollArea* view, Workspace& workspace, Range range, Rect rect)
      : QAccessibleWidget(view, QAccessible::List), view_(view), workspace_(&workspace),
        range_(std::move(range)), rect_(std::move(rect)) {}
  ~GridAccessible() override;

  Workspace* workspace() const { return workspace_; }
  std::pair<std::size_t, std::size_t> range() const {
    // The callbacks hold plain pointers to the view, so they may run only while `view_` is set.
    // Once it is gone the empty range leaves the list without children.
    return view_ ? range_() : std::pair<std::size_t, std::size_t>{0, 0};
  }
  // A cell's rectangle in screen coordinates, or nothing once the view is gone.
  QRect screenRect(std::size_t position) const {
    if (!view_) {
      return {};
    }
    // Widened to whole pixels so that the cell is fully covered. Just the corner needs mapping,
    // since the size is the same on screen.
    const QRect local = rect_(position).toAlignedRect();
    return QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }

  int childCount() const override {
    const auto [from, to] = range();
    return static_cast<int>(to - from);
  }
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;

private:
  QPointer<QAbstractScrollArea> view_;
  QPointer<Workspace> workspace_;
  Range range_;
  Rect rect_;
  // Holds ids from Qt's accessibility registry, not pointers. Entries stay until the list is
  // destroyed, so a photo that scrolls away and back gets the same interface. Mutable because
  // `child` is const and fills it.
  mutable std::map<ostrel::Uuid, QAccessible::Id> cells_;
};

// One photo in the list, known by its id. The plain pointer to the list holds because the list
// deletes its cells in its destructor.
class CellAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  CellAccessible(const GridAccessible* grid, ostrel::Uuid id) : grid_(grid), id_(id) {}

  const ostrel::Uuid& id() const { return id_; }
  // The cell's visible position, when its photo is still in view.
  std::optional<std::size_t> position() const {
    Workspace* workspace = grid_->workspace();
    if (workspace == nullptr) {
      return std::nullopt;
    }
    const auto [from, to] = grid_->range();
    const auto& visible = workspace->selection().visible();
    // Scans just the rows in view, so a photo that is still in the library but scrolled out has no
    // position. The second bound guards against a range that goes past the current list.
    for (std::size_t position = from; position < to && position < visible.size(); ++position) {
      if (workspace->photos()[visible[position]].id == id_) {
        return position;
      }
    }
    return std::nullopt;
  }

  bool isValid() const override { return position().has_value(); }
  // A cell has no object of its own, which is why `child` registers its interface by hand.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_->window(); }
  QAccessibleInterface* parent() const override { return const_cast<GridAccessible*>(grid_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  void setText(QAccessible::Text, const QString&) override {}

  QString text(QAccessible::Text kind) const override {
    const auto at = position();
    if (kind != QAccessible::Name || !at) {
      return {};
    }
    // Needs no null check: a position is found only when the workspace exists.
    Workspace* workspace = grid_->workspace();
    return PhotoCell::accessibleName(workspace->photos()[workspace->selection().visible()[*at]]);
  }

  QRect rect() const override {
    const auto at = position();
    return at ? grid_->screenRect(*at) : QRect();
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    Workspace* workspace = grid_->workspace();
    // Looked up by id, so it does not depend on the cell being in view; `invalid` below does.
    state.selected = workspace != nullptr && workspace->selection().selected().contains(id_);
    state.invalid = !isValid();
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Qt finds the actions through this call. The cast has to be spelled out because the action
    // interface is a second base, and its address within the object may differ from that of the
    // first.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override { return {pressAction(), develop()}; }
  void doAction(const QString& name) override {
    Workspace* workspace = grid_->workspace();
    const auto at = position();
    // The request may arrive after the photo has left the view or while the workspace cannot act;
    // it is then ignored.
    if (workspace == nullptr || !at || !workspace->canAct()) {
      return;
    }
    // Both actions select the photo. Selecting comes before developing so that develop opens on
    // this one.
    PhotoCell::selectAlone(*workspace, *at);
    if (name == develop()) {
      workspace->setDeveloping(true);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // Used for both listing and matching the action, so the two cannot drift apart.
  static QString develop() { return QStringLiteral("显影"); }

private:
  const GridAccessible* grid_;
  ostrel::Uuid id_;
};

GridAccessible::~GridAccessible() {
  for (const auto& [id, cell] : cells_) {
    // The registry owns the cells, so they are removed through it. This must happen before the
    // list is gone, since they point back to it.
    QAccessible::deleteAccessibleInterface(cell);
  }
}

QAccessibleInterface* GridAccessible::child(int index) const {
  const auto [from, to] = range();
  // With positions 20 to 45 in view, index 3 means position 23 and index 25 is refused. The
  // negative check comes first because the cast would turn -1 into a huge number.
  if (index < 0 || from + static_cast<std::size_t>(index) >= to || !workspace_) {
    return nullptr;
  }
  const std::size_t position = from + static_cast<std::size_t>(index);
  const ostrel::Uuid id = workspace_->photos()[workspace_->selection().visible()[position]].id;
  auto found = cells_.find(id);
  if (found == cells_.end()) {
    auto* cell = new CellAccessible(this, id);
    // Registering hands the cell over to Qt and returns the id by which it is found again and
    // later deleted.
    found = cells_.emplace(id, QAccessible::registerAccessibleInterface(cell)).first;
  }
  return QAccessible::accessibleInterface(found->second);
}

int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
  // An interface of another kind, or null, gives -1, as does a cell whose photo is out of view.
  const auto* cell = dynamic_cast<const CellAccessible*>(child);
  if (cell == nullptr) {
    return -1;
  }
  const auto position = cell->position();
  // Undoes the shift made in `child`: position 23 in a range that starts at 20 is index 3.
  return position ? static_cast<int>(*position - range().first) : -1;
}

QAccessibleInterface* factory(const QString& className, QObject* object) {
  // Must match the class name Qt reports, namespace included. For other classes the null result at
  // the end leaves the choice to other factories.
  if (className == QLatin1String("pelorin::PhotoGrid")) {
    auto* grid = qobject_cast<PhotoGrid*>(object);
    return grid == nullptr ? nullptr
                           : new GridAccessible(
                                 grid, grid->workspace(), [grid] { return grid->visibleRange(); },
                                 [grid](std::size_t at) { return grid->cellRect(at); });
  }
  if (className == QLatin1String("pelorin::Filmstrip")) {
    auto* strip = qobject_cast<Filmstrip*>(object);
    return strip == nullptr
               ? nullptr
               : new GridAccessible(
                     strip, strip->workspace(), [strip] { return strip->visibleRange(); },
                     [strip](std::size_t at) { return strip->tileRect(at); });
  }
  return nullptr;
}

} // namespace

void installAccessibleFactory() {
  // The static initializer runs once, so repeated calls do not install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  static_cast<void>(installed);
}

} // namespace pelorin
