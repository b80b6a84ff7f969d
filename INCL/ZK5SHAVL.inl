// AVL tree: definitions of the template declared in ZK5SHAVL.hpp.
#pragma once

// ---- lifetime --------------------------------------------------------------------------------

template <typename Element, typename KeyPolicy>
ZK5_AVLTree<Element, KeyPolicy>::ZK5_AVLTree(const ZK5_AVLTree& other) : status_(other.status_) {
  bool complete = true;
  root_ = copySubtree(other.root_, nullptr, other.cursor_, complete);
  if (complete) return;
  // No destructor runs for a constructor that raises: free the part already copied.
  freeSubtree(root_);
  root_ = cursor_ = nullptr;
  ZK5_outOfMemory("ZK5SHAVL", __LINE__);
}

template <typename Element, typename KeyPolicy>
ZK5_AVLTree<Element, KeyPolicy>& ZK5_AVLTree<Element, KeyPolicy>::operator=(const ZK5_AVLTree& other) {
  if (this == &other) return *this;
  ZK5_AVLTree copy(other);
  std::swap(root_, copy.root_);
  std::swap(cursor_, copy.cursor_);
  status_ = copy.status_;
  return *this;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::clear() {
  freeSubtree(root_);
  root_ = cursor_ = nullptr;
  status_ = kDone;
  return true;
}

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::newNode(Element* element) -> Node* {
  void* block = ZK5_rawAllocator().allocate(sizeof(Node));
  if (block == nullptr) return nullptr;
  return new (block) Node{nullptr, nullptr, nullptr, 0, element};
}

template <typename Element, typename KeyPolicy>
void ZK5_AVLTree<Element, KeyPolicy>::freeNode(Node* node) {
  ZK5_rawAllocator().release(node, sizeof(Node));
}

template <typename Element, typename KeyPolicy>
void ZK5_AVLTree<Element, KeyPolicy>::freeSubtree(Node* node) {
  if (node == nullptr) return;
  freeSubtree(node->left);
  freeSubtree(node->right);
  freeNode(node);
}

// Every node made is linked below its parent at once, so a copy cut short by exhausted memory is
// one subtree that the caller frees.
template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::copySubtree(const Node* source, Node* parent, const Node* sourceCursor,
                                    bool& complete) -> Node* {
  if (source == nullptr || !complete) return nullptr;
  Node* node = newNode(source->element);
  if (node == nullptr) {
    complete = false;
    return nullptr;
  }
  node->parent = parent;
  node->balance = source->balance;
  if (source == sourceCursor) cursor_ = node;
  node->left = copySubtree(source->left, node, sourceCursor, complete);
  node->right = copySubtree(source->right, node, sourceCursor, complete);
  return node;
}

// ---- keys ------------------------------------------------------------------------------------

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::equalElements(Element* a, Element* b) {
  if constexpr (requires(Element& x) { KeyPolicy::equalElements(x, x); }) {
    return KeyPolicy::equalElements(*a, *b);
  } else {
    return *a == *b;
  }
}

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::findPlace(const Key& key, Node*& parent, int& side) const -> Node* {
  parent = nullptr;
  side = 0;
  for (Node* node = root_; node != nullptr; node = child(node, side)) {
    decltype(auto) nodeKey = keyOf(node->element);
    if constexpr (requires { KeyPolicy::compare(key, nodeKey); }) {
      const int order = KeyPolicy::compare(key, nodeKey);
      if (order == 0) return node;
      side = order < 0 ? -1 : +1;
    } else if (KeyPolicy::less(key, nodeKey)) {
      side = -1;
    } else if (KeyPolicy::greater(key, nodeKey)) {
      side = +1;
    } else {
      return node;
    }
    parent = node;
  }
  return nullptr;
}

template <typename Element, typename KeyPolicy>
int ZK5_AVLTree<Element, KeyPolicy>::orderOf(const Key& a, const Key& b) {
  if constexpr (requires { KeyPolicy::compare(a, b); }) {
    const int order = KeyPolicy::compare(a, b);
    return order < 0 ? -1 : (order > 0 ? +1 : 0);
  } else if (KeyPolicy::less(a, b)) {
    return -1;
  } else if (KeyPolicy::greater(a, b)) {
    return +1;
  } else {
    return 0;
  }
}

// The place between two neighbours is the one empty slot between them: the current node's right
// when it has none, else the left of its successor, the leftmost node of that right subtree.
template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::placeAfterCursor(const Key& key, Node*& parent, int& side) const {
  if (cursor_ == nullptr || orderOf(key, keyOf(cursor_->element)) <= 0) return false;
  Node* next = successor(cursor_);
  if (next != nullptr && orderOf(key, keyOf(next->element)) >= 0) return false;
  if (cursor_->right == nullptr) {
    parent = cursor_;
    side = +1;
  } else {
    parent = next;
    side = -1;
  }
  return true;
}

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::lookup(const Key& key) const -> Node* {
  Node* parent;
  int side;
  return findPlace(key, parent, side);
}

// ---- structure -------------------------------------------------------------------------------

template <typename Element, typename KeyPolicy>
void ZK5_AVLTree<Element, KeyPolicy>::replaceChild(Node* parent, Node* old, Node* replacement) {
  if (parent == nullptr) {
    root_ = replacement;
  } else if (parent->left == old) {
    parent->left = replacement;
  } else {
    parent->right = replacement;
  }
}

// The child on `side` rises above `top`. Balances are the caller's.
template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::rotateSingle(Node* top, int side) -> Node* {
  Node* up = child(top, side);
  Node* inner = child(up, -side);
  child(top, side) = inner;
  if (inner != nullptr) inner->parent = top;
  child(up, -side) = top;
  replaceChild(top->parent, top, up);
  up->parent = top->parent;
  top->parent = up;
  return up;
}

// The inner grandchild on `side` rises above both; the balances follow from its own.
template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::rotateDouble(Node* top, int side) -> Node* {
  Node* heavy = child(top, side);
  Node* pivot = child(heavy, -side);
  const int balance = pivot->balance;
  Node* toHeavy = child(pivot, side);
  Node* toTop = child(pivot, -side);
  child(heavy, -side) = toHeavy;
  if (toHeavy != nullptr) toHeavy->parent = heavy;
  child(top, side) = toTop;
  if (toTop != nullptr) toTop->parent = top;
  child(pivot, side) = heavy;
  heavy->parent = pivot;
  replaceChild(top->parent, top, pivot);
  pivot->parent = top->parent;
  child(pivot, -side) = top;
  top->parent = pivot;
  top->balance = static_cast<int16_t>(balance == side ? -side : 0);
  heavy->balance = static_cast<int16_t>(balance == -side ? side : 0);
  pivot->balance = 0;
  return pivot;
}

// Walks up from the new leaf while subtrees grow; stops at the first node that was unbalanced,
// which either levels out or is rotated back to its old height.
template <typename Element, typename KeyPolicy>
void ZK5_AVLTree<Element, KeyPolicy>::attach(Node* node, Node* parent, int side) {
  node->left = node->right = nullptr;
  node->balance = 0;
  node->parent = parent;
  if (parent == nullptr) {
    root_ = node;
    return;
  }
  child(parent, side) = node;
  for (Node *from = node, *at = parent; at != nullptr; from = at, at = at->parent) {
    const int grown = at->left == from ? -1 : +1;
    if (at->balance == 0) {
      at->balance = static_cast<int16_t>(grown);
      continue;
    }
    if (at->balance != grown) {
      at->balance = 0;
      return;
    }
    Node* heavy = child(at, grown);
    if (heavy->balance == grown) {
      rotateSingle(at, grown);
      at->balance = heavy->balance = 0;
    } else {
      rotateDouble(at, grown);
    }
    return;
  }
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::attachByKey(Node* node) {
  Node* parent;
  int side;
  if (findPlace(keyOf(node->element), parent, side) != nullptr) return false;
  attach(node, parent, side);
  return true;
}

// A node with two children is replaced by its in-order predecessor's node (not by a copy of that
// element), so every other element keeps its node.
template <typename Element, typename KeyPolicy>
void ZK5_AVLTree<Element, KeyPolicy>::detach(Node* node) {
  Node* parent = node->parent;
  if (node->left == nullptr || node->right == nullptr) {
    Node* only = node->left != nullptr ? node->left : node->right;
    const int side = parent != nullptr && parent->right == node ? +1 : -1;
    if (only != nullptr) only->parent = parent;
    replaceChild(parent, node, only);
    if (parent != nullptr) retraceShrunk(parent, side);
    return;
  }
  Node* heir = rightmost(node->left);
  Node* shrunk;
  int side;
  if (heir == node->left) {
    shrunk = heir;
    side = -1;
  } else {
    shrunk = heir->parent;
    side = +1;
    shrunk->right = heir->left;
    if (heir->left != nullptr) heir->left->parent = shrunk;
    heir->left = node->left;
    heir->left->parent = heir;
  }
  heir->right = node->right;
  heir->right->parent = heir;
  heir->balance = node->balance;
  replaceChild(parent, node, heir);
  heir->parent = parent;
  retraceShrunk(shrunk, side);
}

// The subtree on `side` of `node` became one lower: rebalance upwards while heights keep falling.
template <typename Element, typename KeyPolicy>
void ZK5_AVLTree<Element, KeyPolicy>::retraceShrunk(Node* node, int side) {
  for (Node* at = node; at != nullptr;) {
    const int heavySide = -side;
    Node* top = at;
    bool lower;
    if (at->balance == side) {
      at->balance = 0;
      lower = true;
    } else if (at->balance == 0) {
      at->balance = static_cast<int16_t>(heavySide);
      lower = false;
    } else {
      Node* heavy = child(at, heavySide);
      if (heavy->balance == -heavySide) {
        top = rotateDouble(at, heavySide);
        lower = true;
      } else {
        const bool level = heavy->balance == 0;
        top = rotateSingle(at, heavySide);
        at->balance = static_cast<int16_t>(level ? heavySide : 0);
        heavy->balance = static_cast<int16_t>(level ? -heavySide : 0);
        lower = !level;
      }
    }
    if (!lower) return;
    at = top->parent;
    if (at != nullptr) side = at->left == top ? -1 : +1;
  }
}

template <typename Element, typename KeyPolicy>
void ZK5_AVLTree<Element, KeyPolicy>::removeNode(Node* node) {
  if (cursor_ == node) {
    Node* following = successor(node);
    cursor_ = following != nullptr ? following : predecessor(node);
  }
  detach(node);
  freeNode(node);
}

// ---- insertion and removal -------------------------------------------------------------------

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::insert(Element* element) {
  Node* parent;
  int side;
  if (!placeAfterCursor(keyOf(element), parent, side) && findPlace(keyOf(element), parent, side) != nullptr) {
    return fail(kDuplicate);
  }
  Node* node = newNode(element);
  if (node == nullptr) ZK5_outOfMemory("ZK5SHAVL", __LINE__);
  attach(node, parent, side);
  cursor_ = node;
  status_ = kDone;
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::removeCurrent() {
  if (root_ == nullptr) return fail(kNotFound);
  removeNode(cursor_);
  status_ = kDone;
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::remove(Element* element) {
  if (root_ == nullptr) return fail(kEmpty);
  Node* node = lookup(keyOf(element));
  if (node == nullptr) return fail(kNotFound);
  cursor_ = node;
  status_ = kDone;
  if (!equalElements(node->element, element)) return false;
  removeNode(node);
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::removeFirst() {
  if (root_ == nullptr) return fail(kEmpty);
  Node* node = leftmost(root_);
  cursor_ = successor(node);
  detach(node);
  freeNode(node);
  status_ = kDone;
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::removeLast() {
  if (root_ == nullptr) return fail(kEmpty);
  Node* node = rightmost(root_);
  cursor_ = predecessor(node);
  detach(node);
  freeNode(node);
  status_ = kDone;
  return true;
}

// The node itself is moved, not freed and made anew: rekeying allocates nothing and cannot run out
// of memory half way.
template <typename Element, typename KeyPolicy>
template <typename Change>
bool ZK5_AVLTree<Element, KeyPolicy>::rekey(Element* element, const Key& newKey, Change&& change) {
  if (root_ == nullptr) return fail(kEmpty);
  Node* node = lookup(keyOf(element));
  if (node == nullptr || node->element != element) return fail(kNotFound);
  Node* holder = lookup(newKey);
  if (holder != nullptr && holder != node) return fail(kDuplicate);

  if (cursor_ == node) {
    Node* following = successor(node);
    cursor_ = following != nullptr ? following : predecessor(node);
  }
  detach(node);
  // Puts the node back under the key the element then has, also when the change raises.
  struct Reattach {
    ZK5_AVLTree& tree;
    Node* node;
    bool pending = true;
    ~Reattach() {
      if (!pending) return;
      if (!tree.attachByKey(node)) {
        freeNode(node);
      } else if (tree.cursor_ == nullptr) {
        tree.cursor_ = node;
      }
    }
  } reattach{*this, node};
  std::invoke(change, *element);
  reattach.pending = false;
  if (!attachByKey(node)) {
    freeNode(node);
    return fail(kDuplicate);
  }
  cursor_ = node;
  status_ = kDone;
  return true;
}

// ---- lookup ----------------------------------------------------------------------------------

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::findKey(const Key& key) {
  if (root_ == nullptr) return fail(kEmpty);
  Node* node = lookup(key);
  if (node == nullptr) return fail(kNotFound);
  cursor_ = node;
  status_ = kDone;
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::find(Element*& element) {
  if (root_ == nullptr) return false;
  if (!findKey(keyOf(element))) return false;
  element = cursor_->element;
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::contains(Element* element) {
  if (root_ == nullptr) return fail(kEmpty);
  Node* node = lookup(keyOf(element));
  status_ = kDone;
  return node != nullptr && equalElements(node->element, element);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::findElement(Element* element, Element**& slot) {
  slot = nullptr;
  if (!findKey(keyOf(element))) return false;
  slot = &cursor_->element;
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::findKeyFromCurrent(const Key& key) {
  if (root_ == nullptr) return fail(kEmpty);
  if (KeyPolicy::greater(keyOf(cursor_->element), key)) return fail(kNotFound);
  return findKey(key);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::findKeyUpToCurrent(const Key& key) {
  if (root_ == nullptr) return fail(kEmpty);
  if (KeyPolicy::less(keyOf(cursor_->element), key)) return fail(kNotFound);
  return findKey(key);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::findFromCurrent(Element* element) {
  if (root_ == nullptr) return fail(kEmpty);
  decltype(auto) key = keyOf(element);
  if (KeyPolicy::greater(keyOf(cursor_->element), key)) return fail(kNotFound);
  Node* start = cursor_;
  if (!findKey(key)) return false;
  if (equalElements(cursor_->element, element)) return true;
  cursor_ = start;
  return false;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::findUpToCurrent(Element* element) {
  if (root_ == nullptr) return fail(kEmpty);
  decltype(auto) key = keyOf(element);
  if (KeyPolicy::less(keyOf(cursor_->element), key)) return fail(kNotFound);
  Node* start = cursor_;
  if (!findKey(key)) return false;
  if (equalElements(cursor_->element, element)) return true;
  cursor_ = start;
  return false;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::replace(Element*& element) {
  if (!findKey(keyOf(element))) return false;
  std::swap(cursor_->element, element);
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::replaceCurrent(Element*& element) {
  if (root_ == nullptr) return fail(kEmpty);
  if (!KeyPolicy::equal(keyOf(element), keyOf(cursor_->element))) return fail(kKeyDiffers);
  std::swap(cursor_->element, element);
  status_ = kDone;
  return true;
}

// ---- reading at the cursor -------------------------------------------------------------------

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::current(Element*& element) {
  element = nullptr;
  if (root_ == nullptr) return fail(kEmpty);
  element = cursor_->element;
  status_ = kDone;
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::currentSlot(Element**& slot) {
  slot = nullptr;
  if (root_ == nullptr) return fail(kEmpty);
  slot = &cursor_->element;
  status_ = kDone;
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::firstElement(Element*& element) {
  element = nullptr;
  return first() && current(element);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::lastElement(Element*& element) {
  element = nullptr;
  return last() && current(element);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::firstSlot(Element**& slot) {
  slot = nullptr;
  return first() && currentSlot(slot);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::lastSlot(Element**& slot) {
  slot = nullptr;
  return last() && currentSlot(slot);
}

// ---- cursor moves ----------------------------------------------------------------------------

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::leftmost(Node* node) -> Node* {
  if (node == nullptr) return nullptr;
  while (node->left != nullptr) node = node->left;
  return node;
}

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::rightmost(Node* node) -> Node* {
  if (node == nullptr) return nullptr;
  while (node->right != nullptr) node = node->right;
  return node;
}

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::successor(Node* node) -> Node* {
  if (node->right != nullptr) return leftmost(node->right);
  while (node->parent != nullptr && node->parent->right == node) node = node->parent;
  return node->parent;
}

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::predecessor(Node* node) -> Node* {
  if (node->left != nullptr) return rightmost(node->left);
  while (node->parent != nullptr && node->parent->left == node) node = node->parent;
  return node->parent;
}

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::postorderFirstOf(Node* node) -> Node* {
  for (;;) {
    if (node->left != nullptr) {
      node = node->left;
    } else if (node->right != nullptr) {
      node = node->right;
    } else {
      return node;
    }
  }
}

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::preorderLastOf(Node* node) -> Node* {
  for (;;) {
    if (node->right != nullptr) {
      node = node->right;
    } else if (node->left != nullptr) {
      node = node->left;
    } else {
      return node;
    }
  }
}

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::preorderSuccessor(Node* node) -> Node* {
  if (node->left != nullptr) return node->left;
  if (node->right != nullptr) return node->right;
  for (Node *from = node, *at = node->parent; at != nullptr; from = at, at = at->parent) {
    if (at->right != nullptr && at->right != from) return at->right;
  }
  return nullptr;
}

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::postorderPredecessor(Node* node) -> Node* {
  if (node->right != nullptr) return node->right;
  if (node->left != nullptr) return node->left;
  for (Node *from = node, *at = node->parent; at != nullptr; from = at, at = at->parent) {
    if (at->left != nullptr && at->left != from) return at->left;
  }
  return nullptr;
}

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::postorderSuccessor(Node* node) -> Node* {
  Node* parent = node->parent;
  if (parent == nullptr) return nullptr;
  if (parent->right == node || parent->right == nullptr) return parent;
  return postorderFirstOf(parent->right);
}

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::preorderPredecessor(Node* node) -> Node* {
  Node* parent = node->parent;
  if (parent == nullptr) return nullptr;
  if (parent->left == node || parent->left == nullptr) return parent;
  return preorderLastOf(parent->left);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::moveTo(Node* target) {
  if (target == nullptr) return fail(kNoNode);
  cursor_ = target;
  status_ = kDone;
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::first() {
  return root_ == nullptr ? fail(kEmpty) : moveTo(leftmost(root_));
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::last() {
  return root_ == nullptr ? fail(kEmpty) : moveTo(rightmost(root_));
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::next() {
  return root_ == nullptr ? fail(kEmpty) : moveTo(successor(cursor_));
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::previous() {
  return root_ == nullptr ? fail(kEmpty) : moveTo(predecessor(cursor_));
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::preorderFirst() {
  return root_ == nullptr ? fail(kEmpty) : moveTo(root_);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::preorderLast() {
  return root_ == nullptr ? fail(kEmpty) : moveTo(preorderLastOf(root_));
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::preorderNext() {
  return root_ == nullptr ? fail(kEmpty) : moveTo(preorderSuccessor(cursor_));
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::preorderPrevious() {
  return root_ == nullptr ? fail(kEmpty) : moveTo(preorderPredecessor(cursor_));
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::postorderFirst() {
  return root_ == nullptr ? fail(kEmpty) : moveTo(postorderFirstOf(root_));
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::postorderLast() {
  return root_ == nullptr ? fail(kEmpty) : moveTo(root_);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::postorderNext() {
  return root_ == nullptr ? fail(kEmpty) : moveTo(postorderSuccessor(cursor_));
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::postorderPrevious() {
  return root_ == nullptr ? fail(kEmpty) : moveTo(postorderPredecessor(cursor_));
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::toRoot() {
  return root_ == nullptr ? fail(kNoNode) : moveTo(root_);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::toParent() {
  return root_ == nullptr ? fail(kNoNode) : moveTo(cursor_->parent);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::toLeftChild() {
  return root_ == nullptr ? fail(kNoNode) : moveTo(cursor_->left);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::toRightChild() {
  return root_ == nullptr ? fail(kNoNode) : moveTo(cursor_->right);
}

// The handle may name a node freed since: it is only compared, never followed, until found.
template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::restorePosition(const Position& position) {
  if (root_ == nullptr) return fail(kEmpty);
  const void* saved = position.pointer();
  for (Node* node = leftmost(root_); node != nullptr; node = successor(node)) {
    if (node == saved) return moveTo(node);
  }
  return fail(kPositionGone);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::searchAlong(Element* element, Step step) {
  if (root_ == nullptr) return fail(kEmpty);
  for (Node* node = cursor_; node != nullptr; node = step(node)) {
    if (equalElements(node->element, element)) return moveTo(node);
  }
  return fail(kNotFound);
}

// ---- measures --------------------------------------------------------------------------------

template <typename Element, typename KeyPolicy>
uint32_t ZK5_AVLTree<Element, KeyPolicy>::countNodes(const Node* node) {
  return node == nullptr ? 0 : 1 + countNodes(node->left) + countNodes(node->right);
}

template <typename Element, typename KeyPolicy>
uint32_t ZK5_AVLTree<Element, KeyPolicy>::countLeaves(const Node* node) {
  if (node == nullptr) return 0;
  if (node->left == nullptr && node->right == nullptr) return 1;
  return countLeaves(node->left) + countLeaves(node->right);
}

// Depth of the deepest (or shallowest) leaf below a node, the node at 0.
template <typename Element, typename KeyPolicy>
uint32_t ZK5_AVLTree<Element, KeyPolicy>::extremeLeafDepth(const Node* node, bool deepest) {
  if (node->left == nullptr && node->right == nullptr) return 0;
  if (node->left == nullptr) return 1 + extremeLeafDepth(node->right, deepest);
  if (node->right == nullptr) return 1 + extremeLeafDepth(node->left, deepest);
  const uint32_t left = extremeLeafDepth(node->left, deepest);
  const uint32_t right = extremeLeafDepth(node->right, deepest);
  return 1 + (deepest ? std::max(left, right) : std::min(left, right));
}

template <typename Element, typename KeyPolicy>
uint32_t ZK5_AVLTree<Element, KeyPolicy>::maxLeafDepth() const {
  return root_ == nullptr ? 0 : extremeLeafDepth(root_, true);
}

template <typename Element, typename KeyPolicy>
uint32_t ZK5_AVLTree<Element, KeyPolicy>::minLeafDepth() const {
  return root_ == nullptr ? 0 : extremeLeafDepth(root_, false);
}

// ---- balanced rebuild ------------------------------------------------------------------------

template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::takeFirst(Node*& list) -> Node* {
  Node* node = list;
  list = node->right;
  return node;
}

// Strings the nodes into a list in key order through their right links, without allocating.
template <typename Element, typename KeyPolicy>
void ZK5_AVLTree<Element, KeyPolicy>::threadInorder(Node* node, Node*& list) {
  if (node == nullptr) return;
  threadInorder(node->right, list);
  node->right = list;
  list = node;
  threadInorder(node->left, list);
}

// Positions low..high of the list, the middle one as the root; built in key order, so each node is
// taken from the front of the list.
template <typename Element, typename KeyPolicy>
auto ZK5_AVLTree<Element, KeyPolicy>::buildRange(Node*& list, uint32_t low, uint32_t high) -> Node* {
  if (low > high) return nullptr;
  const uint32_t middle = low + (high - low) / 2;
  Node* left = buildRange(list, low, middle - 1);
  Node* node = takeFirst(list);
  node->left = left;
  node->right = buildRange(list, middle + 1, high);
  return node;
}

template <typename Element, typename KeyPolicy>
int32_t ZK5_AVLTree<Element, KeyPolicy>::relinkAndBalance(Node* node, Node* parent) {
  if (node == nullptr) return 0;
  node->parent = parent;
  const int32_t left = relinkAndBalance(node->left, node);
  const int32_t right = relinkAndBalance(node->right, node);
  node->balance = static_cast<int16_t>(right - left);
  return 1 + std::max(left, right);
}

// Root at position (n + 1) / 2 and two halves of one shape; for even n the position after the root
// hangs below the right half's first node.
template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::rebuildBalanced() {
  status_ = kDone;
  const uint32_t n = count();
  if (n < 2) return true;
  Node* list = nullptr;
  threadInorder(root_, list);
  const uint32_t middle = (n + 1) / 2;
  const bool even = n % 2 == 0;
  Node* left = buildRange(list, 1, middle - 1);
  Node* top = takeFirst(list);
  Node* extra = even ? takeFirst(list) : nullptr;
  Node* right = buildRange(list, even ? middle + 2 : middle + 1, n);
  if (extra != nullptr) {
    extra->left = extra->right = nullptr;
    if (right != nullptr) {
      leftmost(right)->left = extra;
    } else {
      right = extra;
    }
  }
  top->left = left;
  top->right = right;
  root_ = top;
  relinkAndBalance(root_, nullptr);
  return true;
}

// ---- whole-tree operations -------------------------------------------------------------------

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::copyBalancedTo(ZK5_AVLTree& target) const {
  target.clear();
  for (Node* node = leftmost(root_); node != nullptr; node = successor(node)) target.insert(node->element);
  return target.rebuildBalanced();
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::moveAllFrom(ZK5_AVLTree& source) {
  for (Node* node = leftmost(source.root_); node != nullptr; node = successor(node)) insert(node->element);
  first();
  source.clear();
  status_ = kDone;
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::unionInto(ZK5_AVLTree& result, const ZK5_AVLTree& other) {
  result.clear();
  for (Node* node = leftmost(other.root_); node != nullptr; node = successor(node)) {
    result.insert(node->element);
  }
  for (Node* node = leftmost(root_); node != nullptr; node = successor(node)) {
    result.insert(node->element);
  }
  result.first();
  status_ = kDone;
  return true;
}

template <typename Element, typename KeyPolicy>
template <bool kContained>
bool ZK5_AVLTree<Element, KeyPolicy>::selectInto(ZK5_AVLTree& result, ZK5_AVLTree& other) {
  result.clear();
  for (Node* node = leftmost(root_); node != nullptr; node = successor(node)) {
    if (other.contains(node->element) != kContained) continue;
    if (!result.insert(node->element)) return fail(result.status_);
  }
  result.first();
  status_ = kDone;
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::intersectionInto(ZK5_AVLTree& result, ZK5_AVLTree& other) {
  return selectInto<true>(result, other);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::differenceInto(ZK5_AVLTree& result, ZK5_AVLTree& other) {
  return selectInto<false>(result, other);
}

// Removing a node leaves every other node in the tree, so the successor taken before a removal is
// still the next node to look at.
template <typename Element, typename KeyPolicy>
template <bool kContained>
bool ZK5_AVLTree<Element, KeyPolicy>::removeWhere(ZK5_AVLTree& other) {
  if (root_ == nullptr) {
    status_ = kEmpty;
    return true;
  }
  for (Node* node = leftmost(root_); node != nullptr;) {
    Node* following = successor(node);
    if (other.contains(node->element) == kContained) removeNode(node);
    node = following;
  }
  other.clear();
  first();
  status_ = kDone;
  return true;
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::retainIn(ZK5_AVLTree& other) {
  return removeWhere<false>(other);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::removeAllIn(ZK5_AVLTree& other) {
  return removeWhere<true>(other);
}

template <typename Element, typename KeyPolicy>
bool ZK5_AVLTree<Element, KeyPolicy>::operator==(const ZK5_AVLTree& other) const {
  Node* mine = leftmost(root_);
  Node* theirs = leftmost(other.root_);
  for (; mine != nullptr && theirs != nullptr; mine = successor(mine), theirs = successor(theirs)) {
    if (!equalElements(mine->element, theirs->element)) return false;
  }
  return mine == nullptr && theirs == nullptr;
}
