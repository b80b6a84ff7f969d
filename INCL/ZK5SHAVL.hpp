// AVL tree: the keyed collection of the shell. A height-balanced binary search tree of element
// pointers with parent links, ordered by a unique key that a key policy takes from each element,
// with one cursor (the current element) and a status word that reports the last operation. The
// tree refers to its elements and never deletes them; it owns only its nodes, which come from the
// raw allocator. It allocates nothing while empty.
//
// A key policy says how to read an element's key and how to order keys:
//
//   struct Policy {
//     using Key = ...;                                     // may be abstract and non-copyable
//     static const Key& keyOf(Element& element);           // or Key by value, or const Element&
//     static bool less(const Key& a, const Key& b);
//     static bool greater(const Key& a, const Key& b);
//     static bool equal(const Key& a, const Key& b);
//     static int compare(const Key& a, const Key& b);                  // optional, three-way
//     static bool equalElements(const Element& a, const Element& b);   // optional
//   };
//
// The descent asks compare once per node when the policy has it (negative: a first, 0: the same
// key, positive: b first), otherwise less and then greater (a key that is neither is the same
// key); equal serves replaceCurrent. Elements as a whole are compared with equalElements when the policy has it,
// otherwise with the element type's operator==. ZK5_KeyOperators supplies less, greater and equal
// from the key type's own <, > and ==; ZK5_NumberKeyPolicy orders by a 16-bit number.
//
// An element's key must not change while the element is in a tree: the tree is kept by the live
// key. rekey is the way to change it: it takes the element out around the change and puts it back.
//
// Cursor: null exactly when the tree is empty. Node addresses stay stable for as long as their
// element is in the tree (a removal frees the removed element's own node), so a saved position or
// an element slot stays good until its element is removed.
//
// Status word: kDone 0; kNoNode 2 (no node in that direction); kPositionGone 3 (a saved position
// is no longer a node of the tree); kDuplicate 4 (the key is present); kEmpty 6; kKeyDiffers 8
// (replaceCurrent with another key); kNotFound 10. Predicates (is..., has...), the visits, the
// measures, savePosition and == leave the status alone. Nothing raises, except when a node is to
// be made (insert, the copies, the operations that fill another tree) and memory is exhausted:
// internal error 40000 is recorded and code 4 raised, the tree as it was before that node.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "ZK5SHOBJ.hpp"

// Less, greater and equal of a key type that has <, > and ==.
template <typename KeyType>
struct ZK5_KeyOperators {
  using Key = KeyType;
  static bool less(const Key& a, const Key& b) { return a < b; }
  static bool greater(const Key& a, const Key& b) { return a > b; }
  static bool equal(const Key& a, const Key& b) { return a == b; }
};

// Key policy of a tree ordered by an unsigned 16-bit number of the element. `Number` is a data
// member or a const member function of Element that yields a uint16_t.
template <typename Element, auto Number>
struct ZK5_NumberKeyPolicy : ZK5_KeyOperators<uint16_t> {
  static_assert(std::is_same_v<std::remove_cvref_t<std::invoke_result_t<decltype(Number), const Element&>>,
                               uint16_t>,
                "the key number must be an unsigned 16-bit word");
  static uint16_t keyOf(const Element& element) { return std::invoke(Number, element); }
};

template <typename Policy, typename Element>
concept ZK5_AVLKeyPolicy = requires(Element& element, const typename Policy::Key& key) {
  { Policy::keyOf(element) } -> std::convertible_to<const typename Policy::Key&>;
  { Policy::less(key, key) } -> std::convertible_to<bool>;
  { Policy::greater(key, key) } -> std::convertible_to<bool>;
  { Policy::equal(key, key) } -> std::convertible_to<bool>;
};

// Reads a tree's nodes; defined only by the tree's own tests.
struct ZK5_AVLTreeInspector;

template <typename Element, typename KeyPolicy>
class ZK5_AVLTree {
  static_assert(ZK5_AVLKeyPolicy<KeyPolicy, Element>, "not a key policy of this element type");

  struct Node;

 public:
  using Key = typename KeyPolicy::Key;
  // Handle of a saved position: the address of a node.
  using Position = ZK5_FarPointer;

  static constexpr uint16_t kDone = 0;
  static constexpr uint16_t kNoNode = 2;
  static constexpr uint16_t kPositionGone = 3;
  static constexpr uint16_t kDuplicate = 4;
  static constexpr uint16_t kEmpty = 6;
  static constexpr uint16_t kKeyDiffers = 8;
  static constexpr uint16_t kNotFound = 10;

  // The object form of a visit: receives the element slot; false stops the walk.
  class Applicator {
   public:
    virtual ~Applicator() = default;
    virtual bool apply(Element** slot) = 0;
  };

  ZK5_AVLTree() = default;
  // Same shape, balances and element pointers in new nodes; the cursor on the copy of the source's
  // current node; the status copied.
  ZK5_AVLTree(const ZK5_AVLTree& other);
  // Leaves this tree as it was when the copy runs out of memory.
  ZK5_AVLTree& operator=(const ZK5_AVLTree& other);
  ~ZK5_AVLTree() { freeSubtree(root_); }

  // Frees every node; status 0.
  bool clear();
  bool isEmpty() const { return root_ == nullptr; }
  uint16_t status() const { return status_; }
  static decltype(auto) keyOf(Element* element) { return KeyPolicy::keyOf(*element); }

  // Insertion and removal. insert makes the new element current; a present key changes nothing
  // (status 4). A removal moves the cursor off the removed element first: to its successor, else
  // to its predecessor, else null.
  bool insert(Element* element);
  // Status 10 on an empty tree.
  bool removeCurrent();
  // Removes the stored element of this key when it equals the given one. Unequal: false, status 0,
  // the cursor on the stored element. Key absent: status 10, cursor unchanged.
  bool remove(Element* element);
  // The cursor ends on the new first (last) element.
  bool removeFirst();
  bool removeLast();

  // Changes the key of an element that this tree holds without losing its place in the tree.
  // When no other element holds `newKey`, the element is taken out, `change(*element)` gives it
  // that key, and it goes back in under its new key as the current element: status 0, true.
  // When another element holds `newKey`: status 4, false, and `change` is not called, so the
  // element keeps its old key and place. The element not held (its key absent, or another element
  // under it): status 10, false; empty tree: status 6. A change that raises leaves the element in
  // the tree under whatever key it then has. `change` must give the key `newKey`: should it give
  // a key that another element holds, the element leaves the tree (status 4, false). A tree that
  // shares its elements with others is rekeyed by nesting: the outer change rekeys the inner tree.
  template <typename Change>
  bool rekey(Element* element, const Key& newKey, Change&& change);

  // Lookup. Success puts the cursor on the element found, status 0.
  bool findKey(const Key& key);
  // Replaces the argument by the stored element of its key. Empty tree: false, status unchanged.
  bool find(Element*& element);
  // An element of that key is stored and equals the given one; the cursor stays, status 0.
  bool contains(Element* element);
  // findKey with the element's key, yielding the stored element's slot (null on failure).
  bool findElement(Element* element, Element**& slot);
  // Searches only keys at or after (at or before) the current element: fails with status 10,
  // without searching, when the key lies before (after) it.
  bool findKeyFromCurrent(const Key& key);
  bool findKeyUpToCurrent(const Key& key);
  // The same with an element, which must also equal the stored one (else false, status 0, cursor
  // back where it was).
  bool findFromCurrent(Element* element);
  bool findUpToCurrent(Element* element);
  // Stores the argument in place of the stored element of its key; the caller gets that one back.
  bool replace(Element*& element);
  // The same at the cursor when the keys are equal; another key: status 8, nothing changes.
  bool replaceCurrent(Element*& element);

  // Reading at the cursor. The outputs are null on failure. A slot is the element field of a node:
  // a caller may store another element of the same key through it.
  bool current(Element*& element);
  bool currentSlot(Element**& slot);
  bool firstElement(Element*& element);
  bool lastElement(Element*& element);
  bool firstSlot(Element**& slot);
  bool lastSlot(Element**& slot);

  // Cursor moves: status 6 on an empty tree (2 for toRoot and the moves to a relative); a move with
  // nowhere to go: status 2 and the cursor stays.
  bool first();
  bool last();
  bool next();
  bool previous();
  bool preorderFirst();
  bool preorderLast();
  bool preorderNext();
  bool preorderPrevious();
  bool postorderFirst();
  bool postorderLast();
  bool postorderNext();
  bool postorderPrevious();
  bool toRoot();
  bool toParent();
  bool toLeftChild();
  bool toRightChild();

  // Tests on the current node; false on an empty tree.
  bool isCurrentFirst() const { return cursor_ != nullptr && predecessor(cursor_) == nullptr; }
  bool isCurrentLast() const { return cursor_ != nullptr && successor(cursor_) == nullptr; }
  bool isRoot() const { return cursor_ != nullptr && cursor_->parent == nullptr; }
  bool isLeaf() const { return cursor_ != nullptr && cursor_->left == nullptr && cursor_->right == nullptr; }
  bool isInner() const { return cursor_ != nullptr && !isLeaf(); }
  bool isLeftChild() const {
    return cursor_ != nullptr && cursor_->parent != nullptr && cursor_->parent->left == cursor_;
  }
  bool isRightChild() const {
    return cursor_ != nullptr && cursor_->parent != nullptr && cursor_->parent->right == cursor_;
  }
  bool hasLeftChild() const { return cursor_ != nullptr && cursor_->left != nullptr; }
  bool hasRightChild() const { return cursor_ != nullptr && cursor_->right != nullptr; }

  Position savePosition() const { return Position(cursor_); }
  // Trusts the handle only after finding its node among the tree's nodes; else status 3.
  bool restorePosition(const Position& position);

  // Searches from the current element (which counts) along an order, comparing elements. Found: the
  // cursor stays there; not found: status 10 and the cursor back where the search began.
  bool searchPreorderForward(Element* element) { return searchAlong(element, &preorderSuccessor); }
  bool searchPreorderBackward(Element* element) { return searchAlong(element, &preorderPredecessor); }
  bool searchPostorderForward(Element* element) { return searchAlong(element, &postorderSuccessor); }
  bool searchPostorderBackward(Element* element) { return searchAlong(element, &postorderPredecessor); }
  bool searchInorderForward(Element* element) { return findFromCurrent(element); }
  bool searchInorderBackward(Element* element) { return searchAlong(element, &predecessor); }

  // Visits every element slot in the order named, without the cursor, until a visit answers false
  // (then false). A visit must not insert or remove.
  template <typename Visit>
    requires std::predicate<Visit&, Element**>
  bool forEachPreorder(Visit&& visit) { return visitPreorder(root_, visit); }
  template <typename Visit>
    requires std::predicate<Visit&, Element**>
  bool forEachInorder(Visit&& visit) { return visitInorder(root_, visit); }
  template <typename Visit>
    requires std::predicate<Visit&, Element**>
  bool forEach(Visit&& visit) { return visitInorder(root_, visit); }
  template <typename Visit>
    requires std::predicate<Visit&, Element**>
  bool forEachPostorder(Visit&& visit) { return visitPostorder(root_, visit); }
  bool forEachPreorder(Applicator& applicator) { return forEachPreorder(applying(applicator)); }
  bool forEachInorder(Applicator& applicator) { return forEachInorder(applying(applicator)); }
  bool forEach(Applicator& applicator) { return forEachInorder(applying(applicator)); }
  bool forEachPostorder(Applicator& applicator) { return forEachPostorder(applying(applicator)); }

  // Measures; depths count the root as 0; all 0 on an empty tree.
  uint32_t count() const { return countNodes(root_); }
  uint32_t leafCount() const { return countLeaves(root_); }
  uint32_t maxLeafDepth() const;
  uint32_t minLeafDepth() const;

  // Whole-tree operations. The trees taking part are distinct objects; elements are shared.
  // Relinks the nodes into a perfectly balanced shape; the cursor keeps its node.
  bool rebuildBalanced();
  // The target gets every element, in a balanced shape.
  bool copyBalancedTo(ZK5_AVLTree& target) const;
  // Takes every element of the source whose key is not present here, then clears the source; the
  // cursor goes to the first element.
  bool moveAllFrom(ZK5_AVLTree& source);
  // The result gets the elements of both trees, the other tree's on equal keys.
  bool unionInto(ZK5_AVLTree& result, const ZK5_AVLTree& other);
  // The result gets the elements of this tree that the other tree contains (does not contain).
  bool intersectionInto(ZK5_AVLTree& result, ZK5_AVLTree& other);
  bool differenceInto(ZK5_AVLTree& result, ZK5_AVLTree& other);
  // Removes the elements that the other tree does not contain (contains), then clears the other
  // tree and puts the cursor on the first element. An empty tree is left alone (status 6) and the
  // other tree is then kept.
  bool retainIn(ZK5_AVLTree& other);
  bool removeAllIn(ZK5_AVLTree& other);

  // Same number of elements, pairwise equal in key order.
  bool operator==(const ZK5_AVLTree& other) const;

 private:
  friend struct ZK5_AVLTreeInspector;

  struct Node {
    Node* left;
    Node* right;
    Node* parent;
    int16_t balance;  // height of the right subtree minus height of the left one
    Element* element;
  };
  static_assert(sizeof(Node) <= 0xFFFF, "a node is one raw block");

  using Step = Node* (*)(Node*);

  // side: -1 left, +1 right.
  static Node*& child(Node* node, int side) { return side < 0 ? node->left : node->right; }
  static Node* leftmost(Node* node);
  static Node* rightmost(Node* node);
  static Node* successor(Node* node);
  static Node* predecessor(Node* node);
  static Node* preorderSuccessor(Node* node);
  static Node* preorderPredecessor(Node* node);
  static Node* postorderSuccessor(Node* node);
  static Node* postorderPredecessor(Node* node);
  // First in postorder (last in preorder) of a subtree: its leftmost (rightmost) leaf.
  static Node* postorderFirstOf(Node* node);
  static Node* preorderLastOf(Node* node);

  static bool equalElements(Element* a, Element* b);
  Node* lookup(const Key& key) const;
  // Where a node of this key would hang; the node holding the key, if any.
  Node* findPlace(const Key& key, Node*& parent, int& side) const;
  // Where a node of this key hangs when the key sorts between the current element and the next:
  // keys that come in order (a list merged into a tree) find their place without a descent.
  bool placeAfterCursor(const Key& key, Node*& parent, int& side) const;
  static int orderOf(const Key& a, const Key& b);

  // Null when memory is exhausted.
  static Node* newNode(Element* element);
  static void freeNode(Node* node);
  static void freeSubtree(Node* node);
  Node* copySubtree(const Node* source, Node* parent, const Node* sourceCursor, bool& complete);

  void replaceChild(Node* parent, Node* old, Node* replacement);
  Node* rotateSingle(Node* top, int side);
  Node* rotateDouble(Node* top, int side);
  // Hangs a detached node below parent (as the root when null) and rebalances upwards.
  void attach(Node* node, Node* parent, int side);
  // Hangs a detached node where its key belongs; false (node left detached) when the key is taken.
  bool attachByKey(Node* node);
  // Takes a node out of the structure and rebalances; the node is not freed, the cursor untouched.
  void detach(Node* node);
  void retraceShrunk(Node* node, int side);
  // Moves the cursor off the node (successor, else predecessor), then frees the node.
  void removeNode(Node* node);

  bool fail(uint16_t code) {
    status_ = code;
    return false;
  }
  // A move on a non-empty tree.
  bool moveTo(Node* target);
  bool searchAlong(Element* element, Step step);
  template <bool kContained>
  bool selectInto(ZK5_AVLTree& result, ZK5_AVLTree& other);
  template <bool kContained>
  bool removeWhere(ZK5_AVLTree& other);

  static Node* takeFirst(Node*& list);
  static void threadInorder(Node* node, Node*& list);
  static Node* buildRange(Node*& list, uint32_t low, uint32_t high);
  static int32_t relinkAndBalance(Node* node, Node* parent);

  static auto applying(Applicator& applicator) {
    return [&applicator](Element** slot) { return applicator.apply(slot); };
  }
  template <typename Visit>
  static bool visitPreorder(Node* node, Visit& visit) {
    return node == nullptr ||
           (visit(&node->element) && visitPreorder(node->left, visit) && visitPreorder(node->right, visit));
  }
  template <typename Visit>
  static bool visitInorder(Node* node, Visit& visit) {
    return node == nullptr ||
           (visitInorder(node->left, visit) && visit(&node->element) && visitInorder(node->right, visit));
  }
  template <typename Visit>
  static bool visitPostorder(Node* node, Visit& visit) {
    return node == nullptr ||
           (visitPostorder(node->left, visit) && visitPostorder(node->right, visit) && visit(&node->element));
  }
  static uint32_t countNodes(const Node* node);
  static uint32_t countLeaves(const Node* node);
  static uint32_t extremeLeafDepth(const Node* node, bool deepest);

  uint16_t status_ = kDone;
  Node* root_ = nullptr;
  Node* cursor_ = nullptr;
};

#include "ZK5SHAVL.inl"
