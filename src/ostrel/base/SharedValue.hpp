#pragma once

// An optional value held out of line, for the parts of a record that many records lack or
// repeat (a recipe's effects): absent it takes one pointer in the record, present it is one
// immutable value that copies share, so copying a record costs a count instead of a deep copy.
// It reads like a `std::optional<T>` that cannot be changed in place: a new value is assigned
// or made with `emplace`, which never touches the value other copies hold. Equality compares the
// values, never their addresses, so a value unequal to itself (a NaN) stays unequal.
//
// `share` holds a value made elsewhere, reusing the value the calling thread held last when the
// two are equal, so that a catalog whose photos repeat the same settings holds them once.
// Every function may be called from any thread; one object is not for concurrent changes.

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

namespace ostrel {

template <class T> class SharedValue {
public:
  using value_type = T;

  SharedValue() noexcept = default;
  SharedValue(std::nullopt_t) noexcept {}
  SharedValue(const T& value) : node_(new Node{value}) {}
  SharedValue(T&& value) : node_(new Node{std::move(value)}) {}
  SharedValue(const SharedValue& other) noexcept : node_(retain(other.node_)) {}
  SharedValue(SharedValue&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  ~SharedValue() { release(node_); }

  SharedValue& operator=(const SharedValue& other) noexcept {
    Node* const kept = retain(other.node_);
    release(std::exchange(node_, kept));
    return *this;
  }
  SharedValue& operator=(SharedValue&& other) noexcept {
    if (this != &other) {
      release(std::exchange(node_, std::exchange(other.node_, nullptr)));
    }
    return *this;
  }
  SharedValue& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  SharedValue& operator=(const T& value) { return *this = SharedValue(value); }
  SharedValue& operator=(T&& value) { return *this = SharedValue(std::move(value)); }

  bool has_value() const noexcept { return node_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const T& operator*() const noexcept { return node_->value; }
  const T* operator->() const noexcept { return &node_->value; }
  const T& value() const {
    if (!node_) {
      throw std::bad_optional_access();
    }
    return node_->value;
  }
  template <class U> T value_or(U&& fallback) const {
    return node_ ? node_->value : static_cast<T>(std::forward<U>(fallback));
  }

  void reset() noexcept { release(std::exchange(node_, nullptr)); }

  // Holds a new value made from `arguments`, held by this object alone, and returns it to be
  // filled in (as a reader does) before the object is copied.
  template <class... Arguments> T& emplace(Arguments&&... arguments) {
    Node* const made = new Node{T(std::forward<Arguments>(arguments)...)};
    release(std::exchange(node_, made));
    return made->value;
  }

  // Holds a value equal to `value`: the one this thread shared last that equals it, or else a
  // copy, which later calls may reuse in turn.
  void share(const T& value) {
    Recent& recent = recentValues();
    for (Node*& kept : recent.nodes) {
      if (kept && kept->value == value) {
        Node* const found = kept;
        release(std::exchange(node_, retain(found)));
        return;
      }
    }
    Node* const made = new Node{value};
    release(std::exchange(node_, made));
    Node*& slot = recent.nodes[recent.next];
    recent.next = (recent.next + 1) % recent.nodes.size();
    release(std::exchange(slot, retain(made)));
  }

  friend bool operator==(const SharedValue& a, const SharedValue& b) {
    if (!a.node_ || !b.node_) {
      return a.node_ == b.node_;
    }
    return a.node_->value == b.node_->value;
  }
  friend bool operator==(const SharedValue& a, std::nullopt_t) noexcept { return !a.node_; }

private:
  struct Node {
    T value;
    std::atomic<std::size_t> count = 1;
  };

  // The values a thread shared last, each held once more until another takes its place or the
  // thread ends.
  struct Recent {
    std::array<Node*, 4> nodes{};
    std::size_t next = 0;
    ~Recent() {
      for (Node* node : nodes) {
        release(node);
      }
    }
  };

  static Recent& recentValues() {
    thread_local Recent recent;
    return recent;
  }

  static Node* retain(Node* node) noexcept {
    if (node) {
      node->count.fetch_add(1, std::memory_order_relaxed);
    }
    return node;
  }

  static void release(Node* node) noexcept {
    if (node && node->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete node;
    }
  }

  Node* node_ = nullptr;
};

} // namespace ostrel
