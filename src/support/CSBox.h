#pragma once
// An optional value held out of line: one pointer, null when unset. For
// fields that most objects of a class never set or share with many others
// (an element's shadow, its line style), so that those objects pay a pointer
// instead of the whole value. It reads like std::optional and behaves as a
// value: copies share one stored value until one of them changes it through
// mutate(), which then takes a copy of its own. The storage comes from the
// shared block allocator, as the elements' own does. T's copy must be a
// plain copy of its value.

#include <atomic>
#include <new>
#include <optional>
#include <utility>

#include "support/CSBlockAllocator.h"

template <typename T>
class CSBox {
 public:
  using value_type = T;

  CSBox() noexcept = default;
  CSBox(std::nullopt_t) noexcept {}
  CSBox(const T& value) : m_node(Node::Make(value)) {}
  CSBox(T&& value) : m_node(Node::Make(std::move(value))) {}
  CSBox(const std::optional<T>& value) : m_node(value ? Node::Make(*value) : nullptr) {}
  CSBox(const CSBox& other) noexcept : m_node(Node::Retain(other.m_node)) {}
  CSBox(CSBox&& other) noexcept : m_node(std::exchange(other.m_node, nullptr)) {}
  ~CSBox() { Node::Release(m_node); }

  CSBox& operator=(const CSBox& other) noexcept {
    Node* kept = Node::Retain(other.m_node);
    Node::Release(std::exchange(m_node, kept));
    return *this;
  }
  CSBox& operator=(CSBox&& other) noexcept {
    if (this != &other) Node::Release(std::exchange(m_node, std::exchange(other.m_node, nullptr)));
    return *this;
  }
  CSBox& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  CSBox& operator=(const T& value) { return *this = CSBox(value); }
  CSBox& operator=(T&& value) { return *this = CSBox(std::move(value)); }
  CSBox& operator=(const std::optional<T>& value) { return *this = CSBox(value); }

  bool has_value() const noexcept { return m_node != nullptr; }
  explicit operator bool() const noexcept { return m_node != nullptr; }
  // Reading never copies; there is no writing access but mutate().
  const T& operator*() const noexcept { return m_node->value; }
  const T* operator->() const noexcept { return &m_node->value; }
  const T& value() const {
    if (!m_node) throw std::bad_optional_access();
    return m_node->value;
  }
  template <typename U>
  T value_or(U&& fallback) const {
    return m_node ? m_node->value : static_cast<T>(std::forward<U>(fallback));
  }
  operator std::optional<T>() const { return m_node ? std::optional<T>(m_node->value) : std::nullopt; }

  // The value for changing it, this box's own (copied first while another
  // box shares it). The box must hold a value.
  T& mutate() {
    if (m_node->count.load(std::memory_order_acquire) != 1) {
      Node* own = Node::Make(m_node->value);
      Node::Release(std::exchange(m_node, own));
    }
    return m_node->value;
  }
  void reset() noexcept { Node::Release(std::exchange(m_node, nullptr)); }
  // The box, or an equal one among the last few that this thread passed
  // through Interned, so that equal values are stored once: objects read or
  // made one after another mostly repeat a few styles.
  static CSBox Interned(const CSBox& box) {
    if (!box.m_node) return box;
    Recent& recent = RecentBoxes();
    for (const CSBox& kept : recent.boxes) {
      if (kept.m_node == box.m_node || kept == box) return kept;
    }
    return recent.keep(box);
  }
  // The same for a value, stored only when no recent box holds its equal.
  static CSBox Interned(const T& value) {
    Recent& recent = RecentBoxes();
    for (const CSBox& kept : recent.boxes) {
      if (kept == value) return kept;
    }
    return recent.keep(CSBox(value));
  }

  // Whether both boxes hold the same stored value (not merely equal ones).
  bool sharesWith(const CSBox& other) const noexcept { return m_node && m_node == other.m_node; }

  // Equal when both are unset or both hold equal values, as std::optional.
  friend bool operator==(const CSBox& a, const CSBox& b) { return Equal(a.get(), b.get()); }
  friend bool operator==(const CSBox& a, const std::optional<T>& b) { return Equal(a.get(), b ? &*b : nullptr); }
  friend bool operator==(const std::optional<T>& a, const CSBox& b) { return b == a; }
  friend bool operator!=(const CSBox& a, const std::optional<T>& b) { return !(a == b); }
  friend bool operator!=(const std::optional<T>& a, const CSBox& b) { return !(b == a); }
  friend bool operator==(const CSBox& a, const T& b) { return a.m_node && a.m_node->value == b; }
  friend bool operator==(const CSBox& a, std::nullopt_t) noexcept { return !a.m_node; }

 private:
  // The stored value and how many boxes hold it.
  struct Node {
    template <typename... Args>
    explicit Node(Args&&... args) : value(std::forward<Args>(args)...) {}
    std::atomic<long> count{1};
    T value;

    template <typename... Args>
    static Node* Make(Args&&... args) {
      static_assert(alignof(Node) <= CSBlockAllocator::kGranule);
      void* storage = CSBlockAllocator::allocateShared(sizeof(Node));
      try {
        return new (storage) Node(std::forward<Args>(args)...);
      } catch (...) {
        CSBlockAllocator::deallocateShared(storage, sizeof(Node));
        throw;
      }
    }
    static Node* Retain(Node* node) noexcept {
      if (node) node->count.fetch_add(1, std::memory_order_relaxed);
      return node;
    }
    static void Release(Node* node) noexcept {
      if (!node || node->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      node->~Node();
      CSBlockAllocator::deallocateShared(node, sizeof(Node));
    }
  };

  // The boxes this thread interned last, the oldest replaced first.
  struct Recent {
    static constexpr int kCount = 4;
    CSBox boxes[kCount];
    int next = 0;
    const CSBox& keep(const CSBox& box) {
      CSBox& slot = boxes[next];
      next = (next + 1) % kCount;
      return slot = box;
    }
  };
  static Recent& RecentBoxes() {
    thread_local Recent recent;
    return recent;
  }

  const T* get() const noexcept { return m_node ? &m_node->value : nullptr; }
  static bool Equal(const T* a, const T* b) { return a && b ? *a == *b : a == b; }

  Node* m_node = nullptr;
};
