/*
 * Keeps a circular, doubly linked ring of untyped element pointers with one cursor, around which
 * inserting, removing and replacing work. The end is marked by last_, and last_->next is the first
 * node. In an empty list cursor_ and last_ are null and position_ is 0; otherwise position_ is the
 * cursor's place counted from 1, so each change of the cursor must adjust both.
 */
#include "ZK5SHLST.hpp"

#include <new>

#include "ZK5SHOBJ.hpp"

uint16_t ZK5_ListBase::insertAfterCurrent(void* element) {
  void* block = ZK5_allocate(sizeof(Node));
  // Nothing has been linked yet, so a failed allocation leaves the list as it was.
  if (block == nullptr) return kNoMemory;
  Node* node = new (block) Node{nullptr, nullptr, element};
  if (cursor_ == nullptr) {
    node->next = node;
    node->previous = node;
    last_ = node;
    position_ = 1;
  } else {
    node->previous = cursor_;
    node->next = cursor_->next;
    cursor_->next->previous = node;
    cursor_->next = node;
    if (cursor_ == last_) last_ = node;
    ++position_;
  }
  cursor_ = node;
  ++count_;
  return kDone;
}

void* ZK5_ListBase::removeCurrent() {
  if (cursor_ == nullptr) {
    status_ = kEmpty;
    return nullptr;
  }
  Node* node = cursor_;
  void* element = node->element;
  if (count_ == 1) {
    last_ = nullptr;
    cursor_ = nullptr;
    position_ = 0;
  } else {
    node->previous->next = node->next;
    node->next->previous = node->previous;
    // Removing the third of three elements moves the cursor back to position 2; removing the
    // second keeps position 2, which is now the former third.
    if (node == last_) {
      last_ = node->previous;
      cursor_ = last_;
      --position_;
    } else {
      cursor_ = node->next;
    }
  }
  --count_;
  node->~Node();
  ZK5_release(node);
  return element;
}

void ZK5_ListBase::clear() {
  if (last_ != nullptr) {
    // Detach the ring first, so that an element's destructor that reaches this list finds it empty.
    Node* node = last_->next;
    // Cutting the ring here gives the walk below a null to stop at.
    last_->next = nullptr;
    last_ = nullptr;
    cursor_ = nullptr;
    count_ = 0;
    position_ = 0;
    while (node != nullptr) {
      Node* following = node->next;
      void* element = node->element;
      node->~Node();
      ZK5_release(node);
      if (ownsData_ != 0 && element != nullptr) deleteElement(element);
      node = following;
    }
  }
  status_ = 0;
}

void* ZK5_ListBase::current() {
  if (cursor_ == nullptr) {
    status_ = kEmpty;
    return nullptr;
  }
  return cursor_->element;
}

void* ZK5_ListBase::replaceCurrent(void* element) {
  if (cursor_ == nullptr) {
    status_ = kEmpty;
    return nullptr;
  }
  void* old = cursor_->element;
  cursor_->element = element;
  return old;
}

uint16_t ZK5_ListBase::toFirst() {
  if (cursor_ == nullptr) return kEmpty;
  cursor_ = last_->next;
  position_ = 1;
  return kDone;
}

uint16_t ZK5_ListBase::toLast() {
  if (cursor_ == nullptr) return kEmpty;
  cursor_ = last_;
  position_ = count_;
  return kDone;
}

uint16_t ZK5_ListBase::toNext() {
  // An empty list stops here too, since 0 >= 0, so the null cursor is not followed.
  if (position_ >= count_) return kNoFurther;
  cursor_ = cursor_->next;
  ++position_;
  return kDone;
}

uint16_t ZK5_ListBase::toPrevious() {
  if (position_ <= 1) return kNoFurther;
  cursor_ = cursor_->previous;
  --position_;
  return kDone;
}
