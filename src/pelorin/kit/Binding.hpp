#pragma once

// A two-way connection to one value that someone else owns: a control reads the current value
// through `get` and writes a new one through `set`. The owner decides what a write does (an edit
// of the photo through the workspace, a change of the open crop) and may refuse it, so a control
// reads the value back after writing instead of assuming its write took.

#include <functional>

namespace pelorin {

template <class T> struct Binding {
  std::function<T()> get;
  std::function<void(const T&)> set;

  explicit operator bool() const { return get && set; }
};

} // namespace pelorin
