#pragma once

// A two-way binding onto one field of the workspace's selection, for the filter controls (the
// search box, the filter panel and the filter chips): reading gives the field of the current
// selection; writing stores a copy of the selection with the field changed (its change reaction
// runs) and refreshes the visible list. Made by Workspace::libraryFilter.

#include "ostrel/browse/Selection.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <utility>

namespace pelorin {

template <class T> class LibraryFilter {
public:
  LibraryFilter(Workspace& workspace, T ostrel::Selection::*field)
      : workspace_(&workspace), field_(field) {}

  const T& get() const { return workspace_->selection().*field_; }
  void set(T value) const {
    ostrel::Selection copy = workspace_->selection();
    copy.*field_ = std::move(value);
    workspace_->setSelection(std::move(copy));
    workspace_->refresh();
  }

private:
  Workspace* workspace_;
  T ostrel::Selection::*field_;
};

template <class T> LibraryFilter<T> Workspace::libraryFilter(T ostrel::Selection::*field) {
  return LibraryFilter<T>(*this, field);
}

} // namespace pelorin
