/*
 * Checks an AVL tree of element pointers, ordered by a key policy, that carries a cursor and a
 * status code. Tests build trees from short key lists, run one operation and compare status,
 * cursor, contents and shape. Those last three are read by walking the nodes directly, so the
 * tree's own walks are not used to judge themselves and neither cursor nor status is disturbed.
 * Elements are owned by the tests and must stay at one address while a tree points to them. Later
 * parts use keys of class type, a random run against std::set, and counts of key comparisons.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ZK5SHAVL.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHRTC.hpp"

// Reads the nodes of a tree, so that the tests check the structure against their own definitions.
struct ZK5_AVLTreeInspector {
  template <typename Tree>
  static auto root(const Tree& tree) {
    // The node type is deduced from the tree, so the helpers work for every instantiation without
    // naming it.
    return tree.root_;
  }
  template <typename Tree>
  static auto cursor(const Tree& tree) {
    return tree.cursor_;
  }
};
using Inspector = ZK5_AVLTreeInspector;

namespace {

// An element keyed by its number; the tag tells apart two elements of one key.
struct Numbered {
  uint16_t number;
  char tag;
  // Compares number and tag, while the tree orders by number alone. So 3s and 3o collide as keys
  // and are still unequal elements, a difference many cases below rest on.
  bool operator==(const Numbered&) const = default;
};
using NumberTree = ZK5_AVLTree<Numbered, ZK5_NumberKeyPolicy<Numbered, &Numbered::number>>;

// Stable elements, made on first use: one per number and tag.
class Elements {
 public:
  // Asking twice for the same number and tag gives the same pointer, so tests may compare
  // addresses. The index keeps the number first asked for: after a rekey of elements(2) to 9,
  // elements(2) still gives that object, now numbered 9.
  Numbered* operator()(uint16_t number, char tag = 's') {
    auto [place, made] = index_.try_emplace({number, tag}, nullptr);
    if (made) place->second = &store_.emplace_back(Numbered{number, tag});
    return place->second;
  }

 private:
  // A deque, because appending to it leaves earlier elements where they are. A vector could move
  // them and leave the trees with dangling pointers.
  std::deque<Numbered> store_;
  std::map<std::pair<uint16_t, char>, Numbered*> index_;
};

// "1s 2s 3o": number and tag of each element.
std::vector<Numbered*> parse(Elements& elements, const std::string& keyList) {
  std::vector<Numbered*> result;
  std::istringstream in(keyList);
  std::string word;
  while (in >> word) {
    // A word that ends in a digit gets the tag 's', so "3" and "3s" name one element.
    const char tag = std::isalpha(static_cast<unsigned char>(word.back())) ? word.back() : 's';
    // std::stoi stops at the first character that is no digit, so "3o" gives 3.
    result.push_back(elements(static_cast<uint16_t>(std::stoi(word)), tag));
  }
  return result;
}

void fill(NumberTree& tree, Elements& elements, const std::string& keyList) {
  // Inserts in list order, which decides the shape and leaves the cursor on the last element. A
  // failed assertion leaves only this helper, and the calling test goes on.
  for (Numbered* element : parse(elements, keyList)) ASSERT_TRUE(tree.insert(element));
}

void fill(NumberTree& tree, Elements& elements, std::initializer_list<int> numbers) {
  for (int number : numbers) ASSERT_TRUE(tree.insert(elements(static_cast<uint16_t>(number))));
}

// Collects nodes rather than keys, so that callers can also check links and look for the cursor
// among them.
template <typename NodePtr>
void inorderOf(NodePtr node, std::vector<NodePtr>& nodes) {
  if (node == nullptr) return;
  inorderOf(node->left, nodes);
  nodes.push_back(node);
  inorderOf(node->right, nodes);
}

// Recursive reference order: a node, its left subtree, then its right one. The tree's stepping
// moves are measured against it.
template <typename NodePtr>
void preorderOf(NodePtr node, std::vector<int>& keys) {
  if (node == nullptr) return;
  keys.push_back(node->element->number);
  preorderOf(node->left, keys);
  preorderOf(node->right, keys);
}

// The reference for postorder: both subtrees before the node, so the root comes last.
template <typename NodePtr>
void postorderOf(NodePtr node, std::vector<int>& keys) {
  if (node == nullptr) return;
  postorderOf(node->left, keys);
  postorderOf(node->right, keys);
  keys.push_back(node->element->number);
}

// Starts from the root and does not touch the cursor, so it can be called between any two steps of
// a test.
std::vector<int> keysOf(const NumberTree& tree) {
  std::vector<decltype(Inspector::root(tree))> nodes;
  inorderOf(Inspector::root(tree), nodes);
  std::vector<int> keys;
  for (auto node : nodes) keys.push_back(node->element->number);
  return keys;
}

// Unlike keysOf it shows the tags, so an exchange of 3s for 3o becomes visible: "1s 2s 3s" turns
// into "1s 2s 3o".
std::string contents(const NumberTree& tree) {
  std::vector<decltype(Inspector::root(tree))> nodes;
  inorderOf(Inspector::root(tree), nodes);
  std::string text;
  for (auto node : nodes) {
    if (!text.empty()) text += ' ';
    text += std::to_string(node->element->number) + node->element->tag;
  }
  return text;
}

// "4(2(1,3),6(5,7))": each node with its two subtrees, "-" for none; a leaf alone.
template <typename NodePtr>
std::string shapeOf(NodePtr node) {
  if (node == nullptr) return "-";
  std::string text = std::to_string(node->element->number);
  // Only a node with at least one child gets brackets. A single child keeps its side: 1(-,2)
  // differs from 2(1,-).
  if (node->left == nullptr && node->right == nullptr) return text;
  return text + "(" + shapeOf(node->left) + "," + shapeOf(node->right) + ")";
}
std::string shape(const NumberTree& tree) { return shapeOf(Inspector::root(tree)); }

int cursorKey(const NumberTree& tree) {
  auto cursor = Inspector::cursor(tree);
  // Keys are unsigned, so -1 cannot be mistaken for one and stands for a null cursor.
  return cursor == nullptr ? -1 : cursor->element->number;
}

// Names a node in fault messages. checkNode picks the overload by element type, and the one for
// Named further down is found through its argument's namespace when the template is instantiated.
std::string label(const Numbered& element) { return std::to_string(element.number); }

// Height of a subtree, checking parent links, stored balances and the AVL bound on the way.
template <typename NodePtr>
int checkNode(NodePtr node, NodePtr parent, std::string& fault) {
  // An empty subtree has height 0 and a leaf 1. The heights come from the links alone, never from
  // the stored balances they are compared with.
  if (node == nullptr) return 0;
  const std::string name = label(*node->element);
  if (node->parent != parent) fault += "parent link of " + name + "; ";
  const int left = checkNode(node->left, node, fault);
  const int right = checkNode(node->right, node, fault);
  // The balance is the right height minus the left: in 1(-,2) the root must store 1 - 0 = 1. A
  // wrong value may do no visible harm until a later rotation trusts it.
  if (node->balance != right - left) fault += "stored balance of " + name + "; ";
  if (right - left < -1 || right - left > 1) fault += "unbalanced at " + name + "; ";
  return 1 + std::max(left, right);
}

// Order, links, balances, and a cursor that is null exactly when the tree is empty and otherwise
// one of its nodes.
template <typename Tree, typename KeyLess>
testing::AssertionResult wellFormed(const Tree& tree, KeyLess less) {
  auto root = Inspector::root(tree);
  std::string fault;
  // The null is given the type of root, since both arguments must deduce the same NodePtr.
  checkNode(root, decltype(root){nullptr}, fault);
  std::vector<decltype(root)> nodes;
  inorderOf(root, nodes);
  for (size_t i = 1; i < nodes.size(); ++i) {
    // The comparison is strict, so two neighbours of equal key count as a fault too, not just a
    // reversed pair.
    if (!less(*nodes[i - 1]->element, *nodes[i]->element)) fault += "order; ";
  }
  auto cursor = Inspector::cursor(tree);
  if ((cursor == nullptr) != (root == nullptr)) fault += "cursor null while the tree is not empty; ";
  // Only addresses are compared, so a cursor left on a freed node is reported without being read.
  if (cursor != nullptr && std::find(nodes.begin(), nodes.end(), cursor) == nodes.end()) {
    fault += "cursor off the tree; ";
  }
  if (fault.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << fault;
}

testing::AssertionResult wellFormed(const NumberTree& tree) {
  return wellFormed(tree, [](const Numbered& a, const Numbered& b) { return a.number < b.number; });
}

class AVLTree : public ::testing::Test {
 protected:
  // Errors are kept outside the fixture, so they are cleared on both sides of a test.
  void SetUp() override { ZK5_ErrorManager::clear(); }
  void TearDown() override {
    // Disarms a failure that the test armed but did not use up. Otherwise an allocation in the
    // next test would fail.
    ZK5_injectAllocationFailure(0);
    ZK5_ErrorManager::clear();
  }
  Elements elements;
};

TEST_F(AVLTree, EmptyTreeAnswersItsCodes) {
  Numbered probe{1, 's'};
  NumberTree other;
  struct Case {
    const char* name;
    // Each operation must answer false. Those with an output pointer also return true when it is
    // not null, so a call that fails without clearing its output breaks the case.
    std::function<bool(NumberTree&)> operation;
    uint16_t status;
  };
  const Case cases[] = {
      {"first", [](NumberTree& t) { return t.first(); }, 6},
      {"last", [](NumberTree& t) { return t.last(); }, 6},
      {"next", [](NumberTree& t) { return t.next(); }, 6},
      {"previous", [](NumberTree& t) { return t.previous(); }, 6},
      {"preorderNext", [](NumberTree& t) { return t.preorderNext(); }, 6},
      {"postorderFirst", [](NumberTree& t) { return t.postorderFirst(); }, 6},
      {"toRoot", [](NumberTree& t) { return t.toRoot(); }, 2},
      {"toParent", [](NumberTree& t) { return t.toParent(); }, 2},
      {"toLeftChild", [](NumberTree& t) { return t.toLeftChild(); }, 2},
      {"toRightChild", [](NumberTree& t) { return t.toRightChild(); }, 2},
      {"current", [](NumberTree& t) { Numbered* e; return t.current(e) || e != nullptr; }, 6},
      {"currentSlot", [](NumberTree& t) { Numbered** s; return t.currentSlot(s) || s != nullptr; }, 6},
      {"lastSlot", [](NumberTree& t) { Numbered** s; return t.lastSlot(s) || s != nullptr; }, 6},
      {"findKey", [](NumberTree& t) { return t.findKey(1); }, 6},
      {"findKeyFromCurrent", [](NumberTree& t) { return t.findKeyFromCurrent(1); }, 6},
      {"findFromCurrent", [&](NumberTree& t) { return t.findFromCurrent(&probe); }, 6},
      {"contains", [&](NumberTree& t) { return t.contains(&probe); }, 6},
      {"remove", [&](NumberTree& t) { return t.remove(&probe); }, 6},
      {"removeFirst", [](NumberTree& t) { return t.removeFirst(); }, 6},
      {"removeLast", [](NumberTree& t) { return t.removeLast(); }, 6},
      {"removeCurrent", [](NumberTree& t) { return t.removeCurrent(); }, 10},
      {"replaceCurrent", [&](NumberTree& t) { Numbered* e = &probe; return t.replaceCurrent(e); }, 6},
      {"restorePosition", [](NumberTree& t) { return t.restorePosition(t.savePosition()); }, 6},
      {"searchPostorderBackward", [&](NumberTree& t) { return t.searchPostorderBackward(&probe); }, 6},
      {"rekey", [&](NumberTree& t) { return t.rekey(&probe, 2, [](Numbered&) {}); }, 6},
      // find leaves the status as it was.
      {"find", [&](NumberTree& t) { Numbered* e = &probe; return t.find(e); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each row, because the status persists between calls and a code left by the
    // row before could hide one that was not set.
    NumberTree tree;
    EXPECT_FALSE(c.operation(tree));
    EXPECT_EQ(tree.status(), c.status);
    EXPECT_TRUE(tree.isEmpty());
  }

  NumberTree tree;
  EXPECT_EQ(tree.count(), 0u);
  EXPECT_EQ(tree.leafCount(), 0u);
  EXPECT_EQ(tree.maxLeafDepth(), 0u);
  EXPECT_EQ(tree.minLeafDepth(), 0u);
  // The questions are joined with ||, so a single true answer fails the check.
  EXPECT_FALSE(tree.isRoot() || tree.isLeaf() || tree.isInner() || tree.isCurrentFirst() ||
               tree.isCurrentLast() || tree.hasLeftChild() || tree.isLeftChild());
  // The visitor would refuse at once. The result is true because an empty tree never calls it.
  EXPECT_TRUE(tree.forEach([](Numbered**) { return false; }));
  EXPECT_TRUE(tree.rebuildBalanced());
  EXPECT_TRUE(tree == other);
}

TEST_F(AVLTree, InsertionKeepsTheTreeBalanced) {
  struct Case {
    std::initializer_list<int> insertions;
    const char* shape;
  };
  // In the case 5 2 8 1 4 3, the 3 lands under 4 and makes the left side of 5 two levels taller
  // than the right. The 4 moves to the top, gives its child 3 to 2, and leaves 5 without a left
  // child: 4(2(1,3),5(-,8)).
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7}, "4(2(1,3),6(5,7))"},  // ascending keys still give a perfect tree
      {{1, 2, 3}, "2(1,3)"},                       // single rotations, both sides
      {{3, 2, 1}, "2(1,3)"},
      {{3, 1, 2}, "2(1,3)"},  // double rotations, both sides
      {{1, 3, 2}, "2(1,3)"},
      {{5, 2, 8, 1, 4, 3}, "4(2(1,3),5(-,8))"},  // double rotation whose pivot leaned left
      {{5, 2, 8, 7, 9, 6}, "7(5(2,6),8(-,9))"},  // ... and right
  };
  for (const Case& c : cases) {
    NumberTree tree;
    fill(tree, elements, c.insertions);
    SCOPED_TRACE(c.shape);
    EXPECT_EQ(shape(tree), c.shape);
    EXPECT_TRUE(wellFormed(tree));
    // The last number inserted, wherever the rotations have moved its node. The cursor follows the
    // node and not the place.
    EXPECT_EQ(cursorKey(tree), *(c.insertions.end() - 1));  // the new element is current
    EXPECT_EQ(tree.status(), 0);
  }
}

TEST_F(AVLTree, DuplicateKeyIsRefusedWithoutAnyChange) {
  NumberTree tree;
  fill(tree, elements, {1, 2, 3, 4, 5});
  // Moves the cursor off 5, so that a refused insert which put it on the existing 3, or left it at
  // the end, would show.
  tree.first();
  EXPECT_FALSE(tree.insert(elements(3, 'o')));
  EXPECT_EQ(tree.status(), 4);
  EXPECT_EQ(contents(tree), "1s 2s 3s 4s 5s");
  EXPECT_EQ(shape(tree), "2(1,4(3,5))");
  EXPECT_EQ(cursorKey(tree), 1);
}

TEST_F(AVLTree, RemovalRebalancesAndMovesTheCursorToTheSuccessor) {
  struct Case {
    std::initializer_list<int> insertions;
    int removed;
    const char* shape;
    int cursor;
  };
  // Removing 4 from 4(2(1,3),6(5,7)) puts 3 in its place while the cursor goes to 5, the next key
  // in order. In the last case two levels are repaired: 3 with its left chain becomes 2(1,3), then
  // the root leans right by two and 8 replaces 5.
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7}, 4, "3(2(1,-),6(5,7))", 5},  // two children: the predecessor takes over
      {{1, 2, 3, 4, 5, 6, 7}, 2, "4(1(-,3),6(5,7))", 3},  // ... the predecessor is the left child
      {{1, 2, 3, 4, 5, 6, 7}, 5, "4(2(1,3),6(-,7))", 6},  // a leaf
      {{2, 1, 4, 3, 5}, 1, "4(2(-,3),5)", 2},             // single rotation, the subtree keeps its height
      {{2, 1, 4, 3}, 1, "3(2,4)", 2},                      // double rotation
      {{1, 2, 3}, 3, "2(1,-)", 2},                         // the last element: back to the new last
      {{5, 3, 8, 2, 4, 7, 10, 1, 6, 9, 11, 12}, 4, "8(5(2(1,3),7(6,-)),10(9,11(-,12)))", 5},
  };
  for (const Case& c : cases) {
    NumberTree tree;
    fill(tree, elements, c.insertions);
    SCOPED_TRACE(c.shape);
    EXPECT_TRUE(tree.remove(elements(static_cast<uint16_t>(c.removed))));
    EXPECT_EQ(tree.status(), 0);
    EXPECT_EQ(shape(tree), c.shape);
    // The shape alone would not show a stale parent link or balance after the removal.
    EXPECT_TRUE(wellFormed(tree));
    EXPECT_EQ(cursorKey(tree), c.cursor);
  }
}

TEST_F(AVLTree, RemovingTheOnlyElementEmptiesTheTree) {
  NumberTree tree;
  fill(tree, elements, {7});
  EXPECT_TRUE(tree.removeCurrent());
  EXPECT_TRUE(tree.isEmpty());
  EXPECT_EQ(Inspector::cursor(tree), nullptr);
  // On an empty tree next answers 6, not the 2 it gives when the cursor stands on the last
  // element.
  EXPECT_FALSE(tree.next());
  EXPECT_EQ(tree.status(), 6);
}

TEST_F(AVLTree, WalkThatRemovesContinuesWithTheFollower) {
  NumberTree tree;
  fill(tree, elements, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(tree.first());
  std::vector<int> seen;
  bool more = true;
  // Not a plain loop on next: after a removal the cursor already stands on an element not yet
  // seen. Removing 2 puts it on 3, and a further next would skip to 4.
  while (more) {
    const int key = cursorKey(tree);
    seen.push_back(key);
    if (key % 2 == 0) {
      tree.removeCurrent();  // the cursor already stands on the follower
      // Removing 8, the largest key, sends the cursor back to 7. Without this stop 7 would be
      // visited a second time.
      more = key != 8;
    } else {
      more = tree.next();
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(contents(tree), "1s 3s 5s 7s");
  EXPECT_EQ(cursorKey(tree), 7);  // the last element went: back onto the new last
  EXPECT_TRUE(wellFormed(tree));

  // At the end a move fails and the cursor stays.
  EXPECT_FALSE(tree.next());
  EXPECT_EQ(tree.status(), 2);
  EXPECT_EQ(cursorKey(tree), 7);
}

TEST_F(AVLTree, RemoveTakesOnlyAnEqualElement) {
  NumberTree tree;
  fill(tree, elements, {1, 2, 3, 4});
  tree.first();
  // The refusal moves the cursor to the stored 3s and leaves status 0. A caller therefore cannot
  // take false alone as a sign that the key is absent.
  EXPECT_FALSE(tree.remove(elements(3, 'o')));  // the key is there, the element is another
  EXPECT_EQ(tree.status(), 0);
  EXPECT_EQ(cursorKey(tree), 3);
  EXPECT_EQ(tree.count(), 4u);

  tree.first();
  // Here the key itself is missing: the status is 10 and the cursor stays.
  EXPECT_FALSE(tree.remove(elements(9)));
  EXPECT_EQ(tree.status(), 10);
  EXPECT_EQ(cursorKey(tree), 1);
}

TEST_F(AVLTree, RemoveFirstAndLastPlaceTheCursorAtTheNewEnds) {
  NumberTree tree;
  fill(tree, elements, {4, 2, 6, 1, 3, 5, 7});
  // Puts the cursor in the middle. After each removal it must be at the new end, 2 and then 6, and
  // not still on 4.
  tree.findKey(4);
  EXPECT_TRUE(tree.removeFirst());
  EXPECT_EQ(cursorKey(tree), 2);
  EXPECT_TRUE(tree.removeLast());
  EXPECT_EQ(cursorKey(tree), 6);
  EXPECT_EQ(contents(tree), "2s 3s 4s 5s 6s");
  EXPECT_TRUE(wellFormed(tree));
  // Drains the tree. The call that ends the loop is the one on the empty tree, which sets status
  // 6.
  while (tree.removeFirst()) {
  }
  EXPECT_EQ(tree.status(), 6);
  EXPECT_EQ(Inspector::cursor(tree), nullptr);
}

TEST_F(AVLTree, LookupsBoundedByTheCursor) {
  // Two ways to fail are kept apart: status 10 when the key is absent or on the wrong side of the
  // cursor, and 0 when the key is in range but its element is unequal. In both the cursor stays on
  // 40, unlike after a refused remove.
  struct Case {
    const char* name;
    std::function<bool(NumberTree&)> lookup;
    bool found;
    uint16_t status;
    int cursor;
  };
  // Every case starts with the cursor on 40.
  const Case cases[] = {
      {"findKey of an absent key", [](NumberTree& t) { return t.findKey(35); }, false, 10, 40},
      {"findKeyFromCurrent after", [](NumberTree& t) { return t.findKeyFromCurrent(60); }, true, 0, 60},
      {"findKeyFromCurrent at", [](NumberTree& t) { return t.findKeyFromCurrent(40); }, true, 0, 40},
      {"findKeyFromCurrent before, present", [](NumberTree& t) { return t.findKeyFromCurrent(20); }, false,
       10, 40},
      {"findKeyUpToCurrent before", [](NumberTree& t) { return t.findKeyUpToCurrent(20); }, true, 0, 20},
      {"findKeyUpToCurrent after, present", [](NumberTree& t) { return t.findKeyUpToCurrent(60); }, false,
       10, 40},
      {"findFromCurrent equal", [&](NumberTree& t) { return t.findFromCurrent(elements(50)); }, true, 0, 50},
      {"findFromCurrent unequal", [&](NumberTree& t) { return t.findFromCurrent(elements(50, 'o')); }, false,
       0, 40},
      {"findFromCurrent before", [&](NumberTree& t) { return t.findFromCurrent(elements(10)); }, false, 10,
       40},
      {"findUpToCurrent equal", [&](NumberTree& t) { return t.findUpToCurrent(elements(10)); }, true, 0, 10},
      {"findUpToCurrent unequal", [&](NumberTree& t) { return t.findUpToCurrent(elements(10, 'o')); }, false,
       0, 40},
      {"findUpToCurrent after", [&](NumberTree& t) { return t.findUpToCurrent(elements(70)); }, false, 10, 40},
      {"searchInorderForward", [&](NumberTree& t) { return t.searchInorderForward(elements(70)); }, true, 0,
       70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NumberTree tree;
    fill(tree, elements, {10, 20, 30, 40, 50, 60, 70});
    // Both bounds include the cursor's own element, and 40 has three keys on each side, so a
    // present key can be asked for on the excluded side.
    ASSERT_TRUE(tree.findKey(40));
    EXPECT_EQ(c.lookup(tree), c.found);
    EXPECT_EQ(tree.status(), c.status);
    EXPECT_EQ(cursorKey(tree), c.cursor);
  }
}

TEST_F(AVLTree, FindReplaceAndSlotsExchangeElements) {
  NumberTree tree;
  fill(tree, elements, "1s 2s 3s");
  tree.first();

  // Differs from the stored element in its tag only, so the test can see which of the two comes
  // back.
  Numbered* wanted = elements(2, 'o');
  EXPECT_TRUE(tree.find(wanted));  // the argument becomes the stored element
  EXPECT_EQ(wanted, elements(2));
  EXPECT_EQ(cursorKey(tree), 2);

  Numbered* swapped = elements(3, 'o');
  // An exchange: the tree now holds 3o and the argument takes the 3s it held before, so the caller
  // gets the displaced element back.
  EXPECT_TRUE(tree.replace(swapped));
  EXPECT_EQ(swapped, elements(3));
  EXPECT_EQ(contents(tree), "1s 2s 3o");

  tree.first();
  Numbered* stranger = elements(2, 'x');
  // The cursor is on 1, so an element of key 2 would break the order in that place. It is refused
  // with status 8, and the argument is not exchanged.
  EXPECT_FALSE(tree.replaceCurrent(stranger));
  EXPECT_EQ(tree.status(), 8);
  EXPECT_EQ(stranger, elements(2, 'x'));
  EXPECT_EQ(contents(tree), "1s 2s 3o");
  Numbered* same = elements(1, 'x');
  EXPECT_TRUE(tree.replaceCurrent(same));
  EXPECT_EQ(same, elements(1));
  EXPECT_EQ(contents(tree), "1x 2s 3o");

  // A slot is the node's element field.
  Numbered** slot = nullptr;
  // The slot gives write access to the node. A pointer stored through it takes effect without any
  // check, so the new element must have the same key, as 2z does for 2y.
  EXPECT_TRUE(tree.findElement(elements(2, 'y'), slot));
  ASSERT_NE(slot, nullptr);
  *slot = elements(2, 'z');
  EXPECT_EQ(contents(tree), "1x 2z 3o");
  // On failure the slot is cleared, so one from an earlier call cannot be used by mistake, and the
  // cursor stays.
  EXPECT_FALSE(tree.findElement(elements(9), slot));
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(cursorKey(tree), 2);

  Numbered* element = nullptr;
  EXPECT_TRUE(tree.lastElement(element));
  EXPECT_EQ(element, elements(3, 'o'));
  // Moves the cursor as well as giving the slot, which the following call of current shows.
  EXPECT_TRUE(tree.firstSlot(slot));
  EXPECT_EQ(*slot, elements(1, 'x'));
  EXPECT_TRUE(tree.current(element));
  EXPECT_EQ(element, elements(1, 'x'));
}

TEST_F(AVLTree, ContainsComparesElementsAndKeepsTheCursor) {
  NumberTree tree;
  fill(tree, elements, {1, 2, 3, 4, 5});
  tree.findKey(2);
  EXPECT_TRUE(tree.contains(elements(4)));
  EXPECT_FALSE(tree.contains(elements(4, 'o')));
  EXPECT_FALSE(tree.contains(elements(9)));
  EXPECT_EQ(cursorKey(tree), 2);
  // The last question was for the absent key 9, yet the status is still 0: contains reports
  // absence by its result alone when the tree is not empty.
  EXPECT_EQ(tree.status(), 0);
}

TEST_F(AVLTree, WalksFollowTheirOrdersBothWays) {
  // A fixed seed gives the same trees on each run with the same library, so a failing shape can be
  // reproduced.
  std::mt19937 random(7);
  using Move = bool (NumberTree::*)();
  // Member pointers let one loop test all three orders in both directions.
  struct Order {
    const char* name;
    Move first, next, last, previous;
  };
  const Order orders[] = {
      {"in-order", &NumberTree::first, &NumberTree::next, &NumberTree::last, &NumberTree::previous},
      {"preorder", &NumberTree::preorderFirst, &NumberTree::preorderNext, &NumberTree::preorderLast,
       &NumberTree::preorderPrevious},
      {"postorder", &NumberTree::postorderFirst, &NumberTree::postorderNext, &NumberTree::postorderLast,
       &NumberTree::postorderPrevious},
  };
  // The keys visited from one end until the move fails; the cursor must stay on the other end.
  auto walk = [](NumberTree& tree, Move start, Move step) {
    std::vector<int> keys;
    if (!(tree.*start)()) return keys;
    // The key is recorded before the step, so a tree of one element yields one key and then the
    // failing move.
    do keys.push_back(cursorKey(tree));
    while ((tree.*step)());
    EXPECT_EQ(tree.status(), 2);
    // A move that fails at the end must not lose the place: the cursor still names the last key
    // recorded.
    EXPECT_EQ(cursorKey(tree), keys.back());
    return keys;
  };
  for (int size = 1; size <= 40; ++size) {
    // Random insertions and a few removals give nodes with one child on either side.
    NumberTree tree;
    while (tree.count() < static_cast<uint32_t>(size)) tree.insert(elements(static_cast<uint16_t>(random() % 100)));
    // At most a quarter of the elements go, and none for sizes 1 to 3, so the tree is never empty
    // and each walk ends with status 2 rather than 6. A key that is absent removes nothing.
    for (int i = 0; i < size / 4; ++i) tree.remove(elements(static_cast<uint16_t>(random() % 100)));
    SCOPED_TRACE(shape(tree));
    std::vector<int> expected[3];
    expected[0] = keysOf(tree);
    preorderOf(Inspector::root(tree), expected[1]);
    postorderOf(Inspector::root(tree), expected[2]);
    for (int o = 0; o < 3; ++o) {
      SCOPED_TRACE(orders[o].name);
      EXPECT_EQ(walk(tree, orders[o].first, orders[o].next), expected[o]);
      std::vector<int> backwards = walk(tree, orders[o].last, orders[o].previous);
      // Walking back from the last must give the same sequence reversed, so the result is turned
      // round before it is compared.
      EXPECT_EQ(std::vector<int>(backwards.rbegin(), backwards.rend()), expected[o]);
    }

    std::vector<int> visited[3];
    // Binds the vector by reference, because the visitor is handed on by value and must still fill
    // the caller's list. It answers true to keep the visit going.
    auto into = [](std::vector<int>& keys) {
      return [&keys](Numbered** slot) {
        keys.push_back((*slot)->number);
        return true;
      };
    };
    EXPECT_TRUE(tree.forEachInorder(into(visited[0])));
    EXPECT_TRUE(tree.forEachPreorder(into(visited[1])));
    EXPECT_TRUE(tree.forEachPostorder(into(visited[2])));
    for (int o = 0; o < 3; ++o) EXPECT_EQ(visited[o], expected[o]) << orders[o].name;
  }
}

TEST_F(AVLTree, RelativeMovesAndTestsOnTheCurrentNode) {
  NumberTree tree;
  fill(tree, elements, {1, 2, 3, 4, 5, 6, 7});  // 4(2(1,3),6(5,7))
  EXPECT_TRUE(tree.toRoot());
  // The root is the child of no node, so both side questions must be false.
  EXPECT_TRUE(tree.isRoot() && tree.isInner() && !tree.isLeftChild() && !tree.isRightChild());
  EXPECT_FALSE(tree.toParent());
  EXPECT_EQ(tree.status(), 2);
  EXPECT_TRUE(tree.toLeftChild());
  EXPECT_EQ(cursorKey(tree), 2);
  EXPECT_TRUE(tree.isLeftChild() && tree.hasLeftChild() && tree.hasRightChild());
  EXPECT_TRUE(tree.toRightChild());
  EXPECT_EQ(cursorKey(tree), 3);
  EXPECT_TRUE(tree.isLeaf() && tree.isRightChild() && !tree.isInner());
  // 3 is a leaf. The failed move sets status 2 and leaves the cursor, so a caller can try another
  // direction from the same node.
  EXPECT_FALSE(tree.toLeftChild());
  EXPECT_EQ(tree.status(), 2);
  EXPECT_EQ(cursorKey(tree), 3);
  EXPECT_TRUE(tree.toParent());
  EXPECT_EQ(cursorKey(tree), 2);
  EXPECT_FALSE(tree.isCurrentFirst() || tree.isCurrentLast());
  tree.first();
  EXPECT_TRUE(tree.isCurrentFirst());
  tree.last();
  EXPECT_TRUE(tree.isCurrentLast());
  EXPECT_EQ(cursorKey(tree), 7);
}

TEST_F(AVLTree, SavedPositionOutlivesOnlyItsOwnElement) {
  NumberTree tree;
  fill(tree, elements, {1, 2, 3, 4, 5, 6, 7});  // 4(2(1,3),6(5,7))
  // Three positions are saved first, for a leaf, a node with two children and the predecessor that
  // will replace it. Each has its own fate in the removals.
  tree.findKey(5);
  const NumberTree::Position leaf = tree.savePosition();
  tree.findKey(4);
  const NumberTree::Position inner = tree.savePosition();
  tree.findKey(3);
  const NumberTree::Position heir = tree.savePosition();

  tree.remove(elements(5));
  // Puts the cursor somewhere known, so that a failed restore that moves it would be noticed.
  tree.findKey(7);
  EXPECT_FALSE(tree.restorePosition(leaf));
  EXPECT_EQ(tree.status(), 3);
  EXPECT_EQ(cursorKey(tree), 7);

  // 4 has two children; 3, its predecessor, takes its place in the tree. The position of 4 is gone
  // and the position of 3 still names 3.
  tree.remove(elements(4));
  // A removal that copied the element of 3 into the node of 4 would make this position look valid
  // and lose the one of 3. Moving the node itself keeps both answers right.
  EXPECT_FALSE(tree.restorePosition(inner));
  EXPECT_EQ(tree.status(), 3);
  EXPECT_TRUE(tree.restorePosition(heir));
  EXPECT_EQ(cursorKey(tree), 3);

  NumberTree empty;
  // A position saved on an empty tree names no element. On a tree with elements that gives 3,
  // while restoring on an empty tree gives 6.
  EXPECT_FALSE(tree.restorePosition(empty.savePosition()));
  EXPECT_EQ(tree.status(), 3);
}

TEST_F(AVLTree, SearchesAlongAnOrderCompareElements) {
  struct Case {
    const char* name;
    int start;
    // The search runs from the cursor in one direction and includes the start. From 6 in preorder
    // only 6 5 7 remain, so 3 is not found although the tree holds it.
    std::function<bool(NumberTree&, Numbered*)> search;
    int wanted;
    char tag;
    bool found;
  };
  // 4(2(1,3),6(5,7)): preorder 4 2 1 3 6 5 7, postorder 1 3 2 5 7 6 4.
  const Case cases[] = {
      {"preorder forward", 2, [](NumberTree& t, Numbered* e) { return t.searchPreorderForward(e); }, 6, 's',
       true},
      {"preorder forward, behind", 6, [](NumberTree& t, Numbered* e) { return t.searchPreorderForward(e); },
       3, 's', false},
      {"preorder backward", 5, [](NumberTree& t, Numbered* e) { return t.searchPreorderBackward(e); }, 1, 's',
       true},
      {"postorder forward", 3, [](NumberTree& t, Numbered* e) { return t.searchPostorderForward(e); }, 4, 's',
       true},
      {"postorder backward, behind", 2,
       [](NumberTree& t, Numbered* e) { return t.searchPostorderBackward(e); }, 5, 's', false},
      {"in-order backward", 6, [](NumberTree& t, Numbered* e) { return t.searchInorderBackward(e); }, 2, 's',
       true},
      {"the start counts", 6, [](NumberTree& t, Numbered* e) { return t.searchInorderBackward(e); }, 6, 's',
       true},
      {"an unequal element", 6, [](NumberTree& t, Numbered* e) { return t.searchInorderBackward(e); }, 2,
       'o', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NumberTree tree;
    fill(tree, elements, {1, 2, 3, 4, 5, 6, 7});
    tree.findKey(static_cast<uint16_t>(c.start));
    EXPECT_EQ(c.search(tree, elements(static_cast<uint16_t>(c.wanted), c.tag)), c.found);
    // The unequal element 2o ends with 10 and not 0. These searches compare elements along the
    // way, so a match of the key alone has no meaning to them.
    EXPECT_EQ(tree.status(), c.found ? 0 : 10);
    EXPECT_EQ(cursorKey(tree), c.found ? c.wanted : c.start);
  }
}

bool isBelowFive(Numbered** slot) { return (*slot)->number < 5; }

TEST_F(AVLTree, VisitsStopAtTheFirstRefusal) {
  NumberTree tree;
  fill(tree, elements, {1, 2, 3, 4, 5, 6, 7});
  tree.findKey(2);
  // Ordered visits meet 1 2 3 4 and stop at 5. One refusal makes the whole visit answer false.
  EXPECT_FALSE(tree.forEachInorder(isBelowFive));
  EXPECT_FALSE(tree.forEachPreorder(&isBelowFive));  // 4 2 1 3 6: refused at 6

  struct Collector : NumberTree::Applicator {
    std::vector<int> keys;
    // No element has the number 0, so this value lets the visit run to its end.
    int stopAt = 0;
    bool apply(Numbered** slot) override {
      // The key is recorded before the answer is given, so the refused 5 is still in the list.
      keys.push_back((*slot)->number);
      return (*slot)->number != stopAt;
    }
  } collector;
  collector.stopAt = 5;
  EXPECT_FALSE(tree.forEachPostorder(collector));
  EXPECT_EQ(collector.keys, (std::vector<int>{1, 3, 2, 5}));
  collector.keys.clear();
  collector.stopAt = 0;
  EXPECT_TRUE(tree.forEach(collector));
  EXPECT_EQ(collector.keys, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(cursorKey(tree), 2);  // the visits do not use the cursor

  // A visit may store another element of the same key.
  tree.forEach([&](Numbered** slot) {
    *slot = elements((*slot)->number, 'v');
    // Replacing through the slot during the visit is allowed because the key stays the same. A
    // different key would break the order the visit is following.
    return true;
  });
  EXPECT_EQ(contents(tree), "1v 2v 3v 4v 5v 6v 7v");
}

TEST_F(AVLTree, MeasuresCountNodesLeavesAndLeafDepths) {
  struct Case {
    std::initializer_list<int> insertions;
    // Depth counts the steps from the root, so a lone root is a leaf at depth 0. In 1(-,2) the
    // root is no leaf, and both depths are 1.
    uint32_t count, leaves, maxDepth, minDepth;
  };
  const Case cases[] = {
      {{1}, 1, 1, 0, 0},
      {{1, 2}, 2, 1, 1, 1},
      {{1, 2, 3, 4, 5, 6, 7}, 7, 4, 2, 2},
      {{1, 2, 3, 4, 5, 6, 7, 8}, 8, 4, 3, 2},
      {{5, 3, 8, 2, 4, 7, 10, 1, 6, 9, 11, 12}, 12, 5, 4, 2},  // 5(3(2(1,-),4),8(7(6,-),10(9,11(-,12))))
  };
  for (const Case& c : cases) {
    NumberTree tree;
    fill(tree, elements, c.insertions);
    SCOPED_TRACE(shape(tree));
    EXPECT_EQ(tree.count(), c.count);
    EXPECT_EQ(tree.leafCount(), c.leaves);
    EXPECT_EQ(tree.maxLeafDepth(), c.maxDepth);
    EXPECT_EQ(tree.minLeafDepth(), c.minDepth);
  }
}

TEST_F(AVLTree, CopiesAreEqualAndIndependent) {
  NumberTree tree;
  fill(tree, elements, {5, 3, 8, 2, 4, 7, 10, 1, 6, 9, 11, 12});
  tree.findKey(7);
  tree.next();  // status 0 from the move; the copy takes it over
  // The cursor must be carried over to the matching node of the copy. Keeping the old pointer
  // would leave it pointing into the other tree.
  NumberTree copy(tree);
  EXPECT_EQ(shape(copy), shape(tree));
  EXPECT_TRUE(wellFormed(copy));  // includes the stored balances
  EXPECT_EQ(cursorKey(copy), 8);
  EXPECT_NE(Inspector::cursor(copy), Inspector::cursor(tree));
  EXPECT_TRUE(copy == tree);

  // Removing from the copy must not disturb the nodes or the cursor of the source, although both
  // cursors stood on 8.
  copy.remove(elements(8));
  EXPECT_TRUE(copy != tree);
  EXPECT_EQ(tree.count(), 12u);
  EXPECT_EQ(cursorKey(tree), 8);
  EXPECT_TRUE(wellFormed(tree));

  copy = tree;
  EXPECT_TRUE(copy == tree);
  NumberTree& itself = copy;
  // Assigning a tree to itself must not free the nodes it is about to copy, and it keeps the
  // cursor.
  copy = itself;
  EXPECT_EQ(copy.count(), 12u);
  EXPECT_EQ(cursorKey(copy), 8);
  EXPECT_TRUE(copy.insert(elements(13)));
  // Asked both ways, since a comparison that stops at the end of the shorter tree would call them
  // equal from one side.
  EXPECT_FALSE(copy == tree);  // one more element
  EXPECT_FALSE(tree == copy);

  // Equal keys are not enough: the elements themselves are compared.
  NumberTree lookalike;
  fill(lookalike, elements, "1s 2s 3s");
  NumberTree other;
  fill(other, elements, "1s 2o 3s");
  // The keys agree and only the tags of 2 differ.
  EXPECT_FALSE(lookalike == other);
  EXPECT_TRUE(NumberTree() == NumberTree());
}

TEST_F(AVLTree, RebuildBalancedGivesAValidTreeOfEverySize) {
  // Pins which element goes on top where two are in the middle. The choice is not uniform: for 6
  // the pair 1, 2 becomes 1(-,2), for 8 the pair 5, 6 becomes 6(5,-).
  const std::map<int, std::string> smallShapes = {
      {2, "1(-,2)"}, {3, "2(1,3)"}, {4, "2(1,4(3,-))"}, {6, "3(1(-,2),5(4,6))"}, {8, "4(2(1,3),7(6(5,-),8))"},
  };
  for (int n = 1; n <= 64; ++n) {
    SCOPED_TRACE(n);
    NumberTree tree;
    for (int key = 1; key <= n; ++key) tree.insert(elements(static_cast<uint16_t>(key)));
    const std::vector<int> before = keysOf(tree);
    // Stays within 1 to n for all sizes used: n = 1 gives 1 and n = 64 gives 22.
    tree.findKey(static_cast<uint16_t>(n / 3 + 1));
    auto cursor = Inspector::cursor(tree);

    EXPECT_TRUE(tree.rebuildBalanced());
    EXPECT_EQ(tree.status(), 0);
    EXPECT_TRUE(wellFormed(tree));
    EXPECT_EQ(keysOf(tree), before);
    // The same node address as before, so the rebuild links the existing nodes anew and does not
    // replace them.
    EXPECT_EQ(Inspector::cursor(tree), cursor);
    // For 8 elements the root is 9 / 2 = 4, the lower of the two middle ones.
    EXPECT_EQ(Inspector::root(tree)->element->number, (n + 1) / 2);
    // Perfectly balanced: every leaf on the last two levels, the height the least possible.
    EXPECT_LE(tree.maxLeafDepth() - tree.minLeafDepth(), 1u);
    // Finds the smallest depth whose full tree holds n elements. For n = 8 the capacities 1, 3 and
    // 7 are too small and 15 is enough, so least ends at 3.
    uint32_t least = 0;
    while ((1 << (least + 1)) - 1 < n) ++least;
    EXPECT_EQ(tree.maxLeafDepth(), least);
    if (auto small = smallShapes.find(n); small != smallShapes.end()) {
      EXPECT_EQ(shape(tree), small->second);
    }
  }
}

TEST_F(AVLTree, SetOperations) {
  // An empty resultAfter marks an operation that yields no result tree, and a cursor of -1 an
  // empty tree. Equal keys with different tags separate the rules: the union takes 3o, while
  // intersection and difference see 3s and 3o as different elements, so 3s is missing from the
  // first and kept in the second.
  struct Case {
    const char* name;
    const char* mine;
    const char* other;
    std::function<bool(NumberTree& mine, NumberTree& other, NumberTree& result)> operation;
    const char* mineAfter;
    const char* otherAfter;
    const char* resultAfter;
    int mineCursor;
    int resultCursor;
  };
  const Case cases[] = {
      {"union keeps the other tree's element on equal keys", "1s 2s 3s", "3o 4o",
       [](NumberTree& m, NumberTree& o, NumberTree& r) { return m.unionInto(r, o); }, "1s 2s 3s", "3o 4o",
       "1s 2s 3o 4o", 2, 1},
      {"intersection compares elements", "1s 2s 3s 4s", "2s 3o 4s 5s",
       [](NumberTree& m, NumberTree& o, NumberTree& r) { return m.intersectionInto(r, o); }, "1s 2s 3s 4s",
       "2s 3o 4s 5s", "2s 4s", 2, 2},
      {"difference", "1s 2s 3s 4s", "2s 3o 4s 5s",
       [](NumberTree& m, NumberTree& o, NumberTree& r) { return m.differenceInto(r, o); }, "1s 2s 3s 4s",
       "2s 3o 4s 5s", "1s 3s", 2, 1},
      {"retainIn clears the other tree", "1s 2s 3s 4s", "2s 3o 4s",
       [](NumberTree& m, NumberTree& o, NumberTree&) { return m.retainIn(o); }, "2s 4s", "", "", 2, -1},
      {"removeAllIn clears the other tree", "1s 2s 3s 4s", "2s 3o 4s",
       [](NumberTree& m, NumberTree& o, NumberTree&) { return m.removeAllIn(o); }, "1s 3s", "", "", 1, -1},
      {"retainIn on an empty tree keeps the other tree", "", "2s",
       [](NumberTree& m, NumberTree& o, NumberTree&) { return m.retainIn(o); }, "", "2s", "", -1, -1},
      {"removeAllIn on an empty tree keeps the other tree", "", "2s",
       [](NumberTree& m, NumberTree& o, NumberTree&) { return m.removeAllIn(o); }, "", "2s", "", -1, -1},
      {"moveAllFrom drops present keys", "1s 3s", "2o 3o",
       [](NumberTree& m, NumberTree& o, NumberTree&) { return m.moveAllFrom(o); }, "1s 2o 3s", "", "", 1, -1},
      {"copyBalancedTo replaces the target's elements", "1s 2s 3s 4s 5s 6s 7s", "",
       [](NumberTree& m, NumberTree&, NumberTree& r) { return m.copyBalancedTo(r); },
       "1s 2s 3s 4s 5s 6s 7s", "", "1s 2s 3s 4s 5s 6s 7s", 2, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NumberTree mine, other, result;
    fill(mine, elements, c.mine);
    fill(other, elements, c.other);
    // An operation that added to the target instead of replacing it would leave the 9x behind.
    fill(result, elements, "9x");  // replaced by every operation that yields a result
    // Gives the cursor a known place where key 2 exists. In the case 1s 3s the lookup fails and
    // the cursor stays on 3, so the expected 1 shows that the operation itself moved it.
    mine.findKey(2);
    EXPECT_TRUE(c.operation(mine, other, result));
    EXPECT_EQ(contents(mine), c.mineAfter);
    EXPECT_EQ(contents(other), c.otherAfter);
    EXPECT_EQ(cursorKey(mine), c.mineCursor);
    if (*c.resultAfter != '\0') {
      EXPECT_EQ(contents(result), c.resultAfter);
      EXPECT_EQ(cursorKey(result), c.resultCursor);
    }
    EXPECT_TRUE(wellFormed(mine));
    EXPECT_TRUE(wellFormed(result));
  }
}

TEST_F(AVLTree, OutOfMemoryForANodeRaisesFour) {
  NumberTree tree;
  fill(tree, elements, {1, 2, 3});
  // Makes the next allocation fail, here the one for the node of 4. excp_handle returns the number
  // that was raised, or 0 when nothing was.
  ZK5_injectAllocationFailure(1);
  EXPECT_EQ(excp_handle([&] { tree.insert(elements(4)); }), 4);
  // A failed insert must leave contents, cursor and balances as they were, so the node has to be
  // obtained before any link changes.
  EXPECT_EQ(contents(tree), "1s 2s 3s");
  EXPECT_EQ(cursorKey(tree), 3);
  EXPECT_TRUE(wellFormed(tree));
  ZK5_ReturnCode rc;
  // Exactly one error is recorded, and it is read before the clear that makes room for the next
  // check.
  ASSERT_EQ(rc.errorCount(), 1u);
  EXPECT_EQ(rc.messageNumber(), 40000);
  EXPECT_EQ(std::string(static_cast<const char*>(rc.fileName())), "ZK5SHAVL");
  ZK5_ErrorManager::clear();

  // A copy cut short frees what it made (the leak checker would see it) and raises the same way.
  ZK5_injectAllocationFailure(3);
  EXPECT_EQ(excp_handle([&] { NumberTree copy(tree); }), 4);
  ZK5_ErrorManager::clear();
  NumberTree target;
  fill(target, elements, {9});
  // Fails part of the way through the copy of three nodes. The target keeps its 9 because the new
  // nodes are completed before the old ones are given up.
  ZK5_injectAllocationFailure(2);
  EXPECT_EQ(excp_handle([&] { target = tree; }), 4);
  EXPECT_EQ(contents(target), "9s");  // the assignment left the target as it was
}

TEST_F(AVLTree, RekeyMovesTheElementToItsNewKey) {
  NumberTree tree;
  fill(tree, elements, {1, 2, 3, 4, 5});
  // The pointer stays the same through the whole test, only the number behind it changes.
  Numbered* moving = elements(2);
  tree.findKey(2);
  int changes = 0;
  auto renumber = [&](uint16_t number) {
    // The number is captured by value, because the parameter is gone once renumber has returned.
    // The counter is captured by reference, to count across all the changes made here.
    return [&changes, number](Numbered& element) {
      ++changes;
      element.number = number;
    };
  };

  ZK5_injectAllocationFailure(1);  // the node is moved, not made anew: nothing to run out of
  EXPECT_EQ(excp_handle([&] { EXPECT_TRUE(tree.rekey(moving, 9, renumber(9))); }), 0);
  // The armed failure was not used up by the rekey, so it has to be disarmed before other code
  // allocates.
  ZK5_injectAllocationFailure(0);
  EXPECT_EQ(tree.status(), 0);
  EXPECT_EQ(keysOf(tree), (std::vector<int>{1, 3, 4, 5, 9}));
  // The cursor stood on the element while it had the key 2 and goes along to the key 9.
  EXPECT_EQ(cursorKey(tree), 9);
  EXPECT_TRUE(wellFormed(tree));
  EXPECT_EQ(changes, 1);

  // A key held by another element: no change at all.
  tree.first();
  // The new key is tested before the change runs. The counter stays at 1 and the element keeps its
  // 9, so there is nothing to undo.
  EXPECT_FALSE(tree.rekey(moving, 4, renumber(4)));
  EXPECT_EQ(tree.status(), 4);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(moving->number, 9);
  EXPECT_EQ(keysOf(tree), (std::vector<int>{1, 3, 4, 5, 9}));
  EXPECT_EQ(cursorKey(tree), 1);

  // Not held: an element of a present key that is another object, and an absent key.
  Numbered stranger{3, 's'};
  // The stranger equals the stored 3s in number and tag, but a different object is refused.
  // Renumbering it would leave the element in the tree unchanged.
  EXPECT_FALSE(tree.rekey(&stranger, 7, renumber(7)));
  EXPECT_EQ(tree.status(), 10);
  EXPECT_FALSE(tree.rekey(elements(8), 7, renumber(7)));
  EXPECT_EQ(tree.status(), 10);
  EXPECT_EQ(changes, 1);

  // The same key: the change runs, the element stays.
  EXPECT_TRUE(tree.rekey(moving, 9, renumber(9)));
  // The change may touch more than the key, so it is called even when the key stays as it is.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(keysOf(tree), (std::vector<int>{1, 3, 4, 5, 9}));
  EXPECT_TRUE(wellFormed(tree));
}

TEST_F(AVLTree, RekeyKeepsTheTreeWholeWhenTheChangeMisbehaves) {
  NumberTree tree;
  fill(tree, elements, {1, 2, 3, 4, 5});
  Numbered* moving = elements(2);

  // A change that raises half way: the element stays in the tree under the key it then has.
  EXPECT_EQ(excp_handle([&] {
              tree.rekey(moving, 7, [](Numbered& element) {
                element.number = 7;
                // Raised after the number has changed. The element must go back under 7, the key
                // it has at that moment, before the exception travels on to the caller.
                excp_raise(2);
              });
            }),
            2);
  EXPECT_EQ(keysOf(tree), (std::vector<int>{1, 3, 4, 5, 7}));
  EXPECT_TRUE(wellFormed(tree));

  // A change that gives another key than announced, one that is taken: the element leaves the tree.
  EXPECT_FALSE(tree.rekey(moving, 8, [](Numbered& element) { element.number = 4; }));
  // The announced 8 was free, so the first test let the change run. The key is tested again on the
  // way back in, and there 4 is taken.
  EXPECT_EQ(tree.status(), 4);
  EXPECT_EQ(keysOf(tree), (std::vector<int>{1, 3, 4, 5}));
  EXPECT_TRUE(wellFormed(tree));

  // The only element, rekeyed: the cursor comes back with it.
  NumberTree single;
  Numbered alone{1, 's'};
  single.insert(&alone);
  // For a moment the tree is empty and has no cursor. When the element returns, the cursor must be
  // set again, or a tree with one element would have none.
  EXPECT_TRUE(single.rekey(&alone, 2, [](Numbered& element) { element.number = 2; }));
  EXPECT_EQ(cursorKey(single), 2);
  EXPECT_TRUE(wellFormed(single));
}

TEST_F(AVLTree, NestedRekeyRenamesAnElementHeldByTwoTrees) {
  NumberTree all, some;
  fill(all, elements, {1, 2, 3, 4, 5});
  for (int key : {2, 4}) some.insert(elements(static_cast<uint16_t>(key)));
  Numbered* moving = elements(2);
  // Both trees order by the same number, so it may change only while the element is out of both.
  // The outer rekey takes it out of the first tree, the inner one out of the second, and the
  // innermost change sets 6. Both then put it back under its new key.
  EXPECT_TRUE(all.rekey(moving, 6, [&](Numbered& element) {
    some.rekey(&element, 6, [](Numbered& inner) { inner.number = 6; });
  }));
  EXPECT_EQ(keysOf(all), (std::vector<int>{1, 3, 4, 5, 6}));
  EXPECT_EQ(keysOf(some), (std::vector<int>{4, 6}));
  EXPECT_TRUE(wellFormed(all));
  EXPECT_TRUE(wellFormed(some));
}

// One element type in two trees, each ordered by another of its numbers.
struct Application {
  uint16_t first;
  uint16_t secondNumber;
  // A function where first is a field: the key policy accepts a pointer to either.
  uint16_t second() const { return secondNumber; }
  bool operator==(const Application&) const = default;
};

TEST_F(AVLTree, NumberTreesOrderByTheirOwnNumber) {
  // The two orders differ: a, b, c by the first number and b, c, a by the second.
  Application a{1, 30}, b{2, 10}, c{3, 20};
  ZK5_AVLTree<Application, ZK5_NumberKeyPolicy<Application, &Application::first>> byFirst;
  ZK5_AVLTree<Application, ZK5_NumberKeyPolicy<Application, &Application::second>> bySecond;
  for (Application* application : {&c, &a, &b}) {
    byFirst.insert(application);
    bySecond.insert(application);
  }
  std::vector<Application*> first, second;
  byFirst.forEach([&](Application** slot) { first.push_back(*slot); return true; });
  bySecond.forEach([&](Application** slot) { second.push_back(*slot); return true; });
  EXPECT_EQ(first, (std::vector<Application*>{&a, &b, &c}));
  EXPECT_EQ(second, (std::vector<Application*>{&b, &c, &a}));
  EXPECT_TRUE(bySecond.findKey(20));
  // 2 is the first number of b, which this tree does not know as a key.
  EXPECT_FALSE(bySecond.findKey(2));
}

// A key of class type in the manner of a resource name: abstract, not copyable, with its own
// comparison (here letters compare without regard to case).
class Name {
 public:
  // With no copies allowed, a tree that stored or passed its keys by value would not compile. Keys
  // have to be handled by reference.
  Name(const Name&) = delete;
  Name& operator=(const Name&) = delete;
  virtual ~Name() = default;
  virtual std::string text() const = 0;
  std::string folded() const {
    std::string f = text();
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char may hold.
    for (char& c : f) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return f;
  }
  // All three operators compare the folded text, so they agree with each other: "Beta" and "BETA"
  // are equal and neither is less.
  friend bool operator==(const Name& a, const Name& b) { return a.folded() == b.folded(); }
  friend bool operator<(const Name& a, const Name& b) { return a.folded() < b.folded(); }
  friend bool operator>(const Name& a, const Name& b) { return a.folded() > b.folded(); }

 protected:
  Name() = default;
};

class TextName : public Name {
 public:
  explicit TextName(std::string text) : text_(std::move(text)) {}
  std::string text() const override { return text_; }
  // Changes a key in place, so for an element in a tree it belongs inside the change given to
  // rekey.
  void assign(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
};

struct Named {
  explicit Named(std::string text) : name(std::move(text)) {}
  TextName name;
  // Inherits the key's view of case, so two objects named gamma and GAMMA are equal elements.
  bool operator==(const Named& other) const { return name == other.name; }  // equal by name
};

std::string label(const Named& element) { return element.name.text(); }

struct NameKey : ZK5_KeyOperators<Name> {
  // Returns a reference to the element's own name, since the abstract Name cannot be returned by
  // value.
  static const Name& keyOf(const Named& element) { return element.name; }
};
// Elements are the same only when they are one object.
struct NameKeyByIdentity : NameKey {
  // Hides the inherited comparison of elements only. Keys are still ordered and matched by name,
  // so a lookup finds gamma and the address then decides.
  static bool equalElements(const Named& a, const Named& b) { return &a == &b; }
};
using NameTree = ZK5_AVLTree<Named, NameKey>;

std::string texts(NameTree& tree) {
  std::string all;
  tree.forEach([&](Named** slot) {
    // The separator is chosen before the name is added, so the first name gets no leading blank.
    all += (all.empty() ? "" : " ") + (*slot)->name.text();
    return true;
  });
  return all;
}

TEST_F(AVLTree, ClassKeyComparedByItsOwnOperators) {
  Named alpha("alpha"), beta("Beta"), gamma("gamma"), shouting("BETA"), zeta("zeta");
  NameTree tree;
  for (Named* element : {&gamma, &alpha, &beta}) ASSERT_TRUE(tree.insert(element));
  EXPECT_FALSE(tree.insert(&shouting));  // the same name to the key's own ==
  EXPECT_EQ(tree.status(), 4);
  EXPECT_EQ(texts(tree), "alpha Beta gamma");
  EXPECT_TRUE(wellFormed(tree, [](const Named& a, const Named& b) { return a.name < b.name; }));

  // The name to look for may be a temporary, as it is needed only during the call.
  EXPECT_TRUE(tree.findKey(TextName("GAMMA")));
  Named* found = nullptr;
  tree.current(found);
  EXPECT_EQ(found, &gamma);

  tree.findKey(TextName("beta"));
  Named* replacing = &shouting;
  // beta and shouting have the same key, so the exchange is allowed and the tree then shows the
  // new spelling.
  EXPECT_TRUE(tree.replaceCurrent(replacing));
  EXPECT_EQ(replacing, &beta);
  EXPECT_EQ(texts(tree), "alpha BETA gamma");

  // Renaming: out under the old name, in under the new one.
  EXPECT_TRUE(tree.rekey(&alpha, TextName("omega"), [](Named& element) { element.name.assign("omega"); }));
  EXPECT_EQ(texts(tree), "BETA gamma omega");
  // "Omega" is the name alpha now bears, in another case. The refusal comes before the change, so
  // gamma keeps its name.
  EXPECT_FALSE(tree.rekey(&gamma, TextName("Omega"), [](Named& element) { element.name.assign("Omega"); }));
  EXPECT_EQ(tree.status(), 4);
  EXPECT_EQ(gamma.name.text(), "gamma");

  // Elements compare by name unless the policy says otherwise.
  Named lookalike("gamma");
  EXPECT_TRUE(tree.contains(&lookalike));
  ZK5_AVLTree<Named, NameKeyByIdentity> strict;
  // gamma hangs in two trees at once, which works because each tree has nodes of its own.
  strict.insert(&gamma);
  strict.insert(&zeta);
  EXPECT_FALSE(strict.remove(&lookalike));
  EXPECT_TRUE(strict.remove(&gamma));
  EXPECT_EQ(strict.count(), 1u);
}

// Neighbour that the cursor moves to when `key` is removed from `keys`.
std::optional<uint16_t> follower(const std::set<uint16_t>& keys, uint16_t key) {
  // The key must be in the set, as std::next on the end is undefined. Callers therefore ask before
  // they erase it.
  auto at = keys.find(key);
  if (std::next(at) != keys.end()) return *std::next(at);
  if (at != keys.begin()) return *std::prev(at);
  return std::nullopt;
}

TEST_F(AVLTree, RandomChangesMatchAnOrderedSet) {
  std::mt19937 random(1115);
  // The set is the reference for keys and order, and the optional is the place expected for the
  // cursor, empty when the tree is.
  NumberTree tree;
  std::set<uint16_t> model;
  std::optional<uint16_t> cursor;
  for (int step = 0; step < 6000; ++step) {
    const auto key = static_cast<uint16_t>(random() % 200);
    // The numbers 0 to 19 weight the operations: 8 in 20 insert, 5 remove by element, 2 remove the
    // current one, and one each goes to the remaining five. Keys below 200 make both hits and
    // misses common.
    const uint32_t operation = random() % 20;
    SCOPED_TRACE("step " + std::to_string(step) + ", operation " + std::to_string(operation) + ", key " +
                 std::to_string(key));
    if (operation < 8) {
      const bool fresh = model.insert(key).second;
      ASSERT_EQ(tree.insert(elements(key)), fresh);
      EXPECT_EQ(tree.status(), fresh ? 0 : 4);
      if (fresh) cursor = key;
    } else if (operation < 13) {
      const bool present = model.count(key) != 0;
      // An empty tree comes first: it answers 6 even though the key is absent as well.
      const uint16_t status = model.empty() ? 6 : present ? 0 : 10;
      ASSERT_EQ(tree.remove(elements(key)), present);
      EXPECT_EQ(tree.status(), status);
      if (present) {
        // Any successful removal moves the cursor to the removed key's neighbour, wherever the
        // cursor stood before.
        cursor = follower(model, key);
        model.erase(key);
      }
    } else if (operation < 15) {
      ASSERT_EQ(tree.removeCurrent(), !model.empty());
      if (cursor) {
        // Copied first, because the next line overwrites the cursor and the old key is still
        // needed for the erase.
        const uint16_t removed = *cursor;
        cursor = follower(model, removed);
        model.erase(removed);
      }
    } else if (operation == 15) {
      ASSERT_EQ(tree.removeFirst(), !model.empty());
      if (!model.empty()) model.erase(model.begin());
      cursor = model.empty() ? std::nullopt : std::optional<uint16_t>(*model.begin());
    } else if (operation == 16) {
      ASSERT_EQ(tree.removeLast(), !model.empty());
      if (!model.empty()) model.erase(std::prev(model.end()));
      cursor = model.empty() ? std::nullopt : std::optional<uint16_t>(*model.rbegin());
    } else if (operation == 17) {
      ASSERT_EQ(tree.findKey(key), model.count(key) != 0);
      if (model.count(key) != 0) cursor = key;
    } else if (cursor) {
      // At either end the expected cursor stays, as a failed move must leave it. With an empty
      // tree no move is made at all.
      auto at = model.find(*cursor);
      if (operation == 18 && std::next(at) != model.end()) cursor = *std::next(at);
      if (operation == 19 && at != model.begin()) cursor = *std::prev(at);
      if (operation == 18) {
        tree.next();
      } else {
        tree.previous();
      }
    }

    // Checked after each step and fatal, so the trace names the operation that did the damage and
    // not a later one that met it.
    ASSERT_TRUE(wellFormed(tree));
    std::vector<int> expected(model.begin(), model.end());
    ASSERT_EQ(keysOf(tree), expected);
    ASSERT_EQ(cursorKey(tree), cursor ? *cursor : -1);
    // Six times in the run. The steps that follow work on the rebuilt tree, so insertions and
    // removals are also tried on shapes that rebuilding made.
    if (step % 1000 == 999) {
      NumberTree copy(tree);
      ASSERT_TRUE(copy == tree);
      ASSERT_TRUE(tree.rebuildBalanced());
      ASSERT_TRUE(wellFormed(tree));
      ASSERT_EQ(keysOf(tree), expected);
      ASSERT_EQ(cursorKey(tree), cursor ? *cursor : -1);
    }
  }
}

}  // namespace

namespace {

// Counts what a descent asks of a policy that orders three-way.
struct ThreeWayCounts {
  // Static, because a policy is used through static functions and has no object to count in. The
  // tests share the counters and must reset them before measuring.
  static inline uint32_t compares = 0;
  static inline uint32_t twoWay = 0;
};
struct ThreeWayNumberKey : ZK5_NumberKeyPolicy<Numbered, &Numbered::number> {
  // Counts, then gives 1, 0 or -1: for 3 and 7 the result is 0 - 1 = -1.
  static int compare(uint16_t a, uint16_t b) { return ++ThreeWayCounts::compares, (a > b) - (a < b); }
  // Hides the inherited function so that a use of it can be counted. A tree that has compare
  // should not call it during a descent.
  static bool less(uint16_t a, uint16_t b) { return ++ThreeWayCounts::twoWay, a < b; }
  static bool greater(uint16_t a, uint16_t b) { return ++ThreeWayCounts::twoWay, a > b; }
};

TEST(AVLTreeDescent, AThreeWayPolicyIsAskedOncePerNodeOnTheWay) {
  // 1..1023 inserted in order make the perfect tree of ten levels: a find of every key passes
  // (d + 1) nodes for each of the 2^d keys at depth d, 9217 in all.
  Elements elements;
  ZK5_AVLTree<Numbered, ThreeWayNumberKey> tree;
  for (uint16_t n = 1; n <= 1023; ++n) ASSERT_TRUE(tree.insert(elements(n)));
  // The insertions compared keys too, so the counters restart before the lookups.
  ThreeWayCounts::compares = 0;
  ThreeWayCounts::twoWay = 0;
  for (uint16_t n = 1; n <= 1023; ++n) ASSERT_TRUE(tree.findKey(n));
  // The sum over depths 0 to 9 is 1 + 4 + 12 + 32 + 80 + 192 + 448 + 1024 + 2304 + 5120 = 9217.
  // Asking less and then greater at a node would exceed it.
  EXPECT_EQ(ThreeWayCounts::compares, 9217u);
  EXPECT_EQ(ThreeWayCounts::twoWay, 0u);
}

// A key that sorts between the current element and the next hangs there with two comparisons;
// any other key is placed by a descent, and a key present beside the cursor is still refused.
TEST(AVLTreeDescent, AKeyNextToTheCursorIsPlacedWithoutADescent) {
  Elements elements;
  ZK5_AVLTree<Numbered, ThreeWayNumberKey> tree;
  ThreeWayCounts::compares = 0;
  for (uint16_t n = 2; n <= 1022; n += 2) ASSERT_TRUE(tree.insert(elements(n)));
  // 511 even keys go in. The first meets an empty tree and needs no comparison, and each of the
  // other 510 is compared once with the cursor, which stands on the largest key.
  EXPECT_EQ(ThreeWayCounts::compares, 510u);  // each after the last: the cursor, and no next
  for (uint16_t n = 3; n <= 1021; n += 2) {
    // Puts the cursor on the even key just below n. For n = 3 it stands on 2 with 4 as its next
    // element, so one comparison with each is enough.
    ASSERT_TRUE(tree.findKey(static_cast<uint16_t>(n - 1)));
    // Reset after findKey, whose own descent would otherwise be counted.
    ThreeWayCounts::compares = 0;
    ASSERT_TRUE(tree.insert(elements(n)));
    ASSERT_EQ(ThreeWayCounts::compares, 2u) << n;
  }
  // 4 is the key under the cursor and 5 the one right after it, the two places where the short way
  // could miss a duplicate.
  for (const uint16_t present : {4, 5}) {
    ASSERT_TRUE(tree.findKey(4));
    EXPECT_FALSE(tree.insert(elements(present, 'o'))) << present;
    EXPECT_EQ(tree.status(), 4) << present;
  }
  // 511 even and 510 odd keys, with none added by the refused inserts.
  EXPECT_EQ(tree.count(), 1021u);
  ThreeWayCounts::compares = 0;
  ASSERT_TRUE(tree.insert(elements(1)));  // before the cursor: a descent
  EXPECT_GT(ThreeWayCounts::compares, 2u);
}

TEST_F(AVLTree, InsertionGivesTheSameTreeWhereverTheCursorStands) {
  std::mt19937 random(2612);
  // Keys below 1000 may repeat, so refused inserts occur too. The runs added start at 2000 and lie
  // clear of them.
  std::vector<uint16_t> keys(400);
  for (uint16_t& key : keys) key = static_cast<uint16_t>(random() % 1000);
  // Runs of ascending keys, as merged lists give them, among the random ones.
  for (uint16_t k = 0; k < 60; ++k) keys.insert(keys.begin() + 100 + k, static_cast<uint16_t>(2000 + 3 * k));
  NumberTree left;   // the cursor where each insert left it
  NumberTree moved;  // the cursor on a random element before each insert
  for (const uint16_t key : keys) {
    SCOPED_TRACE(key);
    const bool fresh = left.insert(elements(key));
    // An empty tree has no element to stand on, and a remainder by zero is undefined.
    if (moved.count() != 0) {
      ASSERT_TRUE(moved.first());
      // The number of steps is below the count, so from the first element the walk can reach the
      // last but not run past it.
      for (uint32_t steps = random() % moved.count(); steps != 0; --steps) ASSERT_TRUE(moved.next());
    }
    // Whether a key is new must not depend on the cursor either: both trees accept or refuse it
    // alike.
    ASSERT_EQ(moved.insert(elements(key)), fresh);
    ASSERT_TRUE(wellFormed(left));
    ASSERT_TRUE(wellFormed(moved));
  }
  // With the same keys in the same order, each must hang at the same place and cause the same
  // rotations, whether it was placed beside the cursor or by a descent.
  EXPECT_EQ(shape(left), shape(moved));
}

}  // namespace
