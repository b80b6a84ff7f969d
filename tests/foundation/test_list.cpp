/*
 * Exercises a list of element pointers that keeps a cursor and counts positions from 1, with 0 for
 * an empty list. Appending, removing and replacing work at the cursor, so the tests place it with
 * first, last or next before they change anything. Walking calls answer null or a code at the
 * ends, and a flag decides whether clearing the list also deletes its elements.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZK5SHLST.hpp"
#include "ZK5SHOBJ.hpp"

namespace {

// Test element whose destructor bumps a counter when it was given one, so a test can tell deletion
// from mere removal.
struct Item {
  explicit Item(char n, int* deletions = nullptr) : name(n), deleted(deletions) {}
  ~Item() {
    if (deleted != nullptr) ++*deleted;
  }
  char name;
  int* deleted;
};

// The elements first to last; leaves the cursor on the last one.
std::string order(ZK5_List<Item>& list) {
  std::string names;
  // Moves the list's own cursor, so check the cursor before calling this.
  for (Item* item = list.first(); item != nullptr; item = list.next()) names += item->name;
  return names;
}

TEST(List, EmptyListAnswersNullAndItsCodes) {
  ZK5_List<Item> list;
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.last(), nullptr);
  EXPECT_EQ(list.next(), nullptr);
  EXPECT_EQ(list.previous(), nullptr);
  EXPECT_EQ(list.toFirst(), 60);
  EXPECT_EQ(list.toLast(), 60);
  EXPECT_EQ(list.toNext(), 61);
  EXPECT_EQ(list.toPrevious(), 61);
  // The codes 60 and 61 above were only returned: the status is still 0 until current() fails on
  // the empty list and sets it to 60.
  EXPECT_EQ(list.status(), 0);
  EXPECT_EQ(list.current(), nullptr);
  EXPECT_EQ(list.status(), 60);
  EXPECT_EQ(list.removeCurrent(), nullptr);
  EXPECT_EQ(list.replaceCurrent(nullptr), nullptr);
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(list.position(), 0u);
}

TEST(List, AppendGoesAfterTheCursor) {
  Item a('A'), b('B'), c('C'), d('D');
  ZK5_List<Item> list;
  list.append(&a);
  list.append(&b);
  list.append(&c);
  EXPECT_EQ(list.current(), &c);
  EXPECT_EQ(list.position(), 3u);
  EXPECT_EQ(list.count(), 3u);
  list.first();
  // The cursor is on A at 1, so D goes in at 2 and becomes current, ahead of B and C.
  list.append(&d);
  EXPECT_EQ(list.current(), &d);
  EXPECT_EQ(list.position(), 2u);
  EXPECT_EQ(order(list), "ADBC");
}

TEST(List, RemovalAtBothEndsAndInTheMiddle) {
  Item a('A'), b('B'), c('C'), d('D');
  ZK5_List<Item> list;
  for (Item* item : {&a, &b, &c, &d}) list.append(item);

  list.first();
  list.next();  // B at 2
  EXPECT_EQ(list.removeCurrent(), &b);
  EXPECT_EQ(list.current(), &c);  // the follower, same position
  EXPECT_EQ(list.position(), 2u);

  // With no follower to step onto, the cursor falls back from position 3 to 2.
  list.last();  // D at 3
  EXPECT_EQ(list.removeCurrent(), &d);
  EXPECT_EQ(list.current(), &c);  // back onto the new last element
  EXPECT_EQ(list.position(), 2u);

  list.first();
  EXPECT_EQ(list.removeCurrent(), &a);
  EXPECT_EQ(list.current(), &c);
  EXPECT_EQ(list.position(), 1u);

  EXPECT_EQ(list.removeCurrent(), &c);
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(list.position(), 0u);
  EXPECT_EQ(list.first(), nullptr);
}

TEST(List, WalksStopAtTheEndsWithoutFollowingTheRing) {
  Item a('A'), b('B');
  ZK5_List<Item> list;
  list.append(&a);
  list.append(&b);
  EXPECT_EQ(list.next(), nullptr);
  EXPECT_EQ(list.current(), &b);
  EXPECT_EQ(list.toNext(), 61);
  list.first();
  EXPECT_EQ(list.previous(), nullptr);
  EXPECT_EQ(list.current(), &a);
  EXPECT_EQ(list.toPrevious(), 61);
}

TEST(List, ReplaceCurrentHandsBackTheOldElement) {
  Item a('A'), b('B');
  ZK5_List<Item> list;
  list.append(&a);
  EXPECT_EQ(list.replaceCurrent(&b), &a);
  EXPECT_EQ(order(list), "B");
}

TEST(List, OwningListDeletesOnClearButNeverOnRemove) {
  int deletions = 0;
  ZK5_List<Item> owning(true);
  owning.append(new Item('A', &deletions));
  owning.append(new Item('B', &deletions));
  // Removal hands the element back even from an owning list, and the caller has to delete it.
  Item* removed = owning.removeCurrent();
  EXPECT_EQ(deletions, 0);
  delete removed;
  EXPECT_EQ(deletions, 1);
  owning.clear();
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(owning.count(), 0u);
  EXPECT_TRUE(owning.ownsData());

  Item kept('K', &deletions);
  ZK5_List<Item> borrowing;
  borrowing.append(&kept);
  borrowing.clear();
  EXPECT_EQ(deletions, 2);

  // Switched on only once the list is empty: kept lives on the stack and must not be deleted by an
  // owning list.
  borrowing.setOwnsData();
  EXPECT_TRUE(borrowing.ownsData());
}

TEST(List, NoMemoryForANodeAnswers8AndLeavesTheList) {
  Item a('A'), b('B');
  ZK5_List<Item> list;
  list.append(&a);
  // The items are on the stack, so the one injected failure hits the node that append needs; the
  // next append succeeds.
  ZK5_injectAllocationFailure(1);
  EXPECT_EQ(list.append(&b), 8);
  EXPECT_EQ(order(list), "A");
  EXPECT_EQ(list.append(&b), 0);
}

TEST(List, AppendAllMovesToTheEndWhateverTheCursor) {
  Item a('A'), b('B'), c('C'), x('X'), y('Y');
  ZK5_List<Item> target, source, empty;
  for (Item* item : {&a, &b, &c}) target.append(item);
  source.append(&x);
  source.append(&y);
  target.first();
  target.appendAllFrom(empty);
  EXPECT_EQ(target.current(), &a);  // untouched
  target.appendAllFrom(source);
  EXPECT_EQ(order(target), "ABCXY");
  EXPECT_EQ(source.current(), &y);
  EXPECT_EQ(order(source), "XY");  // the source keeps its elements
}

TEST(List, CountsPastSixtyFiveThousand) {
  Item a('A');
  ZK5_List<Item> list;
  // One element may stand in the list many times. A 16-bit count would show 70000 - 65536 = 4464
  // here.
  for (int i = 0; i < 70000; ++i) list.append(&a);
  EXPECT_EQ(list.count(), 70000u);
  EXPECT_EQ(list.position(), 70000u);
}

}  // namespace
