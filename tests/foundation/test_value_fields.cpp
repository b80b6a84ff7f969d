// The value-field list: its total width as the record's unsigned 16-bit word, its numbering flag
// and the ownership of its fields.
#include <gtest/gtest.h>

#include <vector>

#include "ZK5SHVFL.hpp"

namespace {

class Field : public ZK5_ValueField {
 public:
  // The counter is borrowed: it must outlive the field, because the destructor writes through it.
  // With a null pointer the deletion goes uncounted.
  explicit Field(uint16_t width, int* deleted = nullptr) : width_(width), deleted_(deleted) {}
  ~Field() override {
    if (deleted_ != nullptr) ++*deleted_;
  }
  ZK5_String textForm() const override { return ZK5_String(width_); }
  void setFromText(const ZK5_String&) override {}
  uint16_t width() const override { return width_; }

 private:
  uint16_t width_;
  int* deleted_;
};

TEST(ValueFieldList, TotalWidthIsTheUnsigned16BitSumOfTheFieldsWidths) {
  struct Case {
    std::vector<uint16_t> widths;
    uint16_t total;
  } cases[] = {
      {{}, 0}, {{4}, 4}, {{2, 4, 8}, 14}, {{0xFFFF, 2}, 1}, {{0x8000, 0x8000}, 0},
  };
  // The last two cases leave 16 bits: 0xFFFF + 2 is 0x10001, which keeps 1, and 0x8000 twice is
  // 0x10000, which keeps 0.
  for (const Case& c : cases) {
    ZK5_ValueFieldList list(true);
    for (uint16_t width : c.widths) list.append(new Field(width));
    EXPECT_EQ(list.totalWidth(), c.total) << c.widths.size() << " fields";
  }
}

TEST(ValueFieldList, StartsUnnumberedAndDeletesItsFieldsOnlyWhenItOwnsThem) {
  int deleted = 0;
  // This field lives on the stack and outlives the list below, so a list that deleted it would
  // raise the counter before the check after the block.
  Field kept(1, &deleted);
  {
    ZK5_ValueFieldList borrowed;
    EXPECT_EQ(borrowed.numbered(), 0);
    borrowed.append(&kept);
    borrowed.setNumbered(1);
    EXPECT_EQ(borrowed.numbered(), 1);
  }
  EXPECT_EQ(deleted, 0);
  {
    // Leaving the block destroys the list and, with it, both fields.
    ZK5_ValueFieldList owning(true);
    owning.append(new Field(2, &deleted));
    owning.append(new Field(3, &deleted));
  }
  EXPECT_EQ(deleted, 2);
}

}  // namespace
