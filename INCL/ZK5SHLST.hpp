// Linked list: the one collection in insertion order. A circular doubly linked ring of untyped
// element pointers with its own cursor, a count and the cursor's position; ZK5_List<T> only converts
// element pointers. One cursor per list, so one walk at a time: every move (append included)
// disturbs a walk in progress. The list never compares or searches; keyed collections use the AVL
// tree.
#pragma once

#include <cstdint>
#include <vector>

class ZK5_ListBase {
 public:
  // Codes of the code-returning operations.
  static constexpr uint16_t kDone = 0;
  static constexpr uint16_t kNoMemory = 8;
  static constexpr uint16_t kEmpty = 60;
  static constexpr uint16_t kNoFurther = 61;

  explicit ZK5_ListBase(bool ownsData = false) : ownsData_(ownsData ? 1 : 0) {}
  ZK5_ListBase(const ZK5_ListBase&) = delete;
  ZK5_ListBase& operator=(const ZK5_ListBase&) = delete;
  // The typed list frees the nodes (and owned elements) that are left.
  // Owned elements are deleted with it, and an element may raise as it ends.
  virtual ~ZK5_ListBase() noexcept(false) = default;

  uint16_t insertAfterCurrent(void* element);
  void* removeCurrent();
  void clear();
  void* current();
  void* replaceCurrent(void* element);
  uint16_t toFirst();
  uint16_t toLast();
  uint16_t toNext();
  uint16_t toPrevious();
  void setOwnsData() { ownsData_ = 1; }

  uint32_t count() const { return count_; }
  uint32_t position() const { return position_; }
  bool ownsData() const { return ownsData_ != 0; }
  uint8_t status() const { return status_; }
  bool isEmpty() const { return count_ == 0; }

 protected:
  // Deletes an owned element; the typed list knows its type.
  virtual void deleteElement(void* element) = 0;

 private:
  struct Node {
    Node* next;
    Node* previous;
    void* element;
  };

  Node* last_ = nullptr;
  Node* cursor_ = nullptr;
  uint32_t count_ = 0;
  uint32_t position_ = 0;
  uint8_t ownsData_;
  uint8_t status_ = 0;
};

template <typename T>
class ZK5_List : public ZK5_ListBase {
 public:
  explicit ZK5_List(bool ownsData = false) : ZK5_ListBase(ownsData) {}
  ~ZK5_List() override { clear(); }

  uint16_t append(T* element) { return insertAfterCurrent(element); }
  T* first() { return toFirst() == kDone ? current() : nullptr; }
  T* last() { return toLast() == kDone ? current() : nullptr; }
  T* next() { return toNext() == kDone ? current() : nullptr; }
  T* previous() { return toPrevious() == kDone ? current() : nullptr; }
  T* current() { return static_cast<T*>(ZK5_ListBase::current()); }
  T* removeCurrent() { return static_cast<T*>(ZK5_ListBase::removeCurrent()); }
  T* replaceCurrent(T* element) { return static_cast<T*>(ZK5_ListBase::replaceCurrent(element)); }

  // Appends every element of this list, first to last, at the end of the target.
  void appendAllTo(ZK5_List<T>& target) {
    if (isEmpty()) return;
    target.toLast();
    for (T* element = first(); element != nullptr; element = next()) target.append(element);
  }
  void appendAllFrom(ZK5_List<T>& source) { source.appendAllTo(*this); }

 protected:
  void deleteElement(void* element) override { delete static_cast<T*>(element); }
};

// The list's element pointers in order, taken before any of them is acted on.
template <typename T>
std::vector<T*> elementsOf(ZK5_List<T>& list) {
  std::vector<T*> elements;
  for (T* element = list.first(); element != nullptr; element = list.next()) elements.push_back(element);
  return elements;
}
