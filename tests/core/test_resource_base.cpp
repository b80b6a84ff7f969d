// The resource base: serials, the lazily made name, flags, comparisons, and the header record
// fields of an environment resource.
#include <gtest/gtest.h>

#include "ZK5SHEXC.hpp"
#include "core_test_support.hpp"

namespace {

using coretest::TestResource;
using Flags = ZK5_ResourceFlags;

// A resource of the base alone; counts how often it is asked for a name object.
class PlainResource : public ZK5_Resource {
 public:
  explicit PlainResource(bool named = true) : ZK5_Resource(nullptr), named_(named) {}
  uint16_t typeCode() const override { return 0; }
  ZK5_ClassId classId() const override { return nullptr; }
  // With named_ false this answers null, the case of a resource kind that has no names; made
  // counts the calls either way.
  ZK5_ResourceName* makeName() const override {
    ++made;
    return named_ ? new ZK5_QELResourceName() : nullptr;
  }
  // Mutable, since makeName() is const and still has to count.
  mutable int made = 0;

 private:
  bool named_;
};

// Serials come from one running count, so no other resource may be created between these two. The
// comparison operators go by name and find the two equal; sameSerial tells the objects apart.
TEST(ResourceBase, SerialsFollowEachOtherAndTellSameNamedResourcesApart) {
  PlainResource first;
  PlainResource second;
  EXPECT_EQ(second.serial(), first.serial() + 1);
  first.setName("PAYROLL.ZK5NODE");
  second.setName("PAYROLL.ZK5NODE");
  EXPECT_TRUE(first == second);
  EXPECT_FALSE(first < second || first > second);
  EXPECT_EQ(first.sameSerial(second), 0);
  EXPECT_EQ(first.sameSerial(first), 1);
}

// setName asks for the name object and keeps it, so made is already 1 before getName is called and
// stays 1 afterwards.
TEST(ResourceBase, TheNameIsMadeOnceAndSetNameMakesItFirst) {
  PlainResource resource;
  resource.setName("PAYROLL.ZK5NODE");
  EXPECT_EQ(resource.made, 1);
  ZK5_ResourceName& name = resource.getName();
  EXPECT_EQ(&resource.getName(), &name);
  EXPECT_EQ(resource.made, 1);
  EXPECT_EQ(resource.className(), "ZK5_Resource");
  EXPECT_EQ(resource.displayName(), "PAYROLL.ZK5NODE  ");
  EXPECT_EQ(resource.isResource(), 1);
}

// A null from makeName is not remembered: setName asks once, getName asks again, which makes 2.
// getName still answers a reference, to a name with empty text.
TEST(ResourceBase, AKindWithoutNamesAsksAgainAndTakesNoText) {
  PlainResource resource(false);
  resource.setName("PAYROLL.ZK5NODE");
  EXPECT_EQ(resource.getName().text().length(), 0);
  EXPECT_EQ(resource.made, 2);
}

TEST(ResourceBase, ReleaseLockOfTheBaseSucceedsAndClearsTheLockBit) {
  PlainResource resource;
  // Releasing a resource that is not locked succeeds as well; kDiskValid is set in both rounds to
  // show that this other bit survives.
  for (uint16_t before : {uint16_t{0}, Flags::kLocked}) {
    resource.setFlags(static_cast<uint16_t>(before | Flags::kDiskValid));
    ZK5_ReturnCode rc = resource.releaseLock();
    EXPECT_EQ(rc.errorCount(), 0u);
    EXPECT_EQ(resource.flags(), Flags::kDiskValid);
  }
}

class HeaderFields : public ::testing::Test {
 protected:
  void TearDown() override { coretest::clearEvents(); }
};

// From offset 30 on the larger values spell their own positions, as 0x26272829 does for bytes 38
// to 41, so a field written at a wrong place shows at once. The negative values are compared
// unsigned: -2 in four bytes is 0xFFFFFFFE, -3 in two bytes 0xFFFD.
TEST_F(HeaderFields, EveryFieldLandsAtItsOffset) {
  TestResource resource(nullptr, "PAYROLL.ZK5NODE");
  resource.setHeaderTypeCode(0x0D0C);
  resource.setHeaderStateWord(0x04030201);
  resource.setHeaderCounter6(-2);
  resource.setHeaderValue10(-3);
  resource.setHeaderWord30(0x1E1F);
  resource.setHeaderCounter32(0x20212223);
  resource.setHeaderWord36(0x2425);
  resource.setHeaderCounter38(0x26272829);
  resource.setHeaderCounter42(0x2A2B2C2D);
  resource.setHeaderWord46(11);
  resource.setHeaderWord48(1);
  resource.setHeaderCounter50(0x32333435);
  resource.setHeaderCounter54(0x36373839);
  resource.setHeaderWord58(0x3A3B);
  const unsigned char* data = resource.headerData();
  const struct {
    uint16_t offset;
    uint32_t value;
    int width;
  } cases[] = {{0, 0x0D0C, 2},       {2, 0x04030201, 4},  {6, 0xFFFFFFFE, 4},  {10, 0xFFFD, 2},
               {30, 0x1E1F, 2},      {32, 0x20212223, 4}, {36, 0x2425, 2},     {38, 0x26272829, 4},
               {42, 0x2A2B2C2D, 4},  {46, 11, 2},         {48, 1, 2},          {50, 0x32333435, 4},
               {54, 0x36373839, 4},  {58, 0x3A3B, 2}};
  for (const auto& c : cases) {
    const uint32_t stored = c.width == 2 ? ZK5_getU16(data, c.offset) : ZK5_getU32(data, c.offset);
    EXPECT_EQ(stored, c.value) << "offset " << c.offset;
  }
  EXPECT_EQ(resource.headerValue10(), -3);
  EXPECT_EQ(resource.headerCounter6(), -2);
  // The name field lies between them untouched, named after the resource.
  EXPECT_EQ(resource.headerNameField(), "PAYROLL.ZK5NODE  ");
  EXPECT_EQ(resource.headerName(), "PAYROLL.ZK5NODE");
}

TEST_F(HeaderFields, StateBitsAreAnsweredInTheirPlace) {
  TestResource resource(nullptr, "PAYROLL.ZK5NODE");
  resource.setHeaderStateBit(25, true);
  resource.setHeaderStateBit(3, true);
  EXPECT_EQ(resource.headerStateWord(), (1u << 25) | (1u << 3));
  // A state bit is answered as its mask and not as 1, so callers test it against 0: bit 25 gives
  // 0x02000000. Bits are counted from the lowest.
  EXPECT_EQ(resource.headerStateBit(25), 1u << 25);
  resource.setHeaderStateBit(25, false);
  EXPECT_EQ(resource.headerStateWord(), 1u << 3);

  resource.setStateBit(0, true);
  resource.setStateBit(3, true);
  EXPECT_NE(resource.isActive(), 0u);
  EXPECT_EQ(resource.stateBit1(), 0u);
  EXPECT_EQ(resource.stateBit3(), 1u << 3);
}

TEST_F(HeaderFields, AHeaderNameLongerThanSeventeenIsAnInternalError) {
  TestResource resource(nullptr, "PAYROLL.ZK5NODE");
  resource.setHeaderName("SHORT.ZK5NODE");
  EXPECT_EQ(resource.headerNameField(), "SHORT.ZK5NODE    ");
  // The text has 18 characters, one more than the field holds. The check comes before the write,
  // so the old name stays in the field, as the last line of the test shows.
  const uint16_t code = excp_handle([&] { resource.setHeaderName("ABCDEFGHIJKLMNOPQR"); });
  EXPECT_EQ(code, 2);
  const auto events = coretest::pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].file, "zk5shres");
  EXPECT_EQ(events[0].line, 391u);
  EXPECT_EQ(events[0].message, 40000);
  EXPECT_EQ(resource.headerNameField(), "SHORT.ZK5NODE    ");
}

}  // namespace
