// Loading an environment resource from records and views, name changes, and copies under a new
// name or over an existing resource.
#include <gtest/gtest.h>

#include "ZK5SHRVW.hpp"
#include "core_test_support.hpp"

namespace {

using coretest::TestNode;
using coretest::TestResource;
using Flags = ZK5_ResourceFlags;

// The fixture's members outlive TearDown, so resources the node has listed are deleted after the
// environment has been reset.
class CopyTest : public coretest::StoreTest {
 protected:
  ~CopyTest() noexcept override = default;  // members may raise as they end
  // Owner of the resources in these tests. It deletes whatever is in its added list when it ends,
  // so a resource with automatic storage must not stay listed.
  TestNode node;

  // Values copied out of a short-lived resource, so they stay usable after it is gone.
  struct Stored {
    uint16_t flags;
    uint16_t diskWord;
    int32_t counter6;
    std::string diskName;
    std::string headerName;
  };
  // Reads through a new object, so the result is what the store holds and not what a test's own
  // object has in memory. A record that is absent shows as its flag missing.
  Stored stored(const char* name) {
    TestResource fresh(&node, name);
    (void)fresh.readNoLock();
    // Braced initializers run left to right, so the flags are taken before the accessors touch the
    // records.
    Stored s{fresh.flags(), fresh.diskWord(), fresh.headerCounter6(), fresh.diskName(), fresh.headerNameField()};
    // This drops every pending event, not just those of this read, so a test must check its own
    // events before it calls stored().
    coretest::clearEvents();
    return s;
  }
};

TEST_F(CopyTest, ACopyUnderANewNameCarriesTheStoredDefinitionAndTheSourceKeepsItsOwn) {
  TestResource source(&node, "STORED");
  // The node lists the copy and deletes it later, so the test must not delete it.
  ZK5_Resource* copy = source.saveAsCopy(&node, "COPY", 0, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(coretest::pendingEvents().empty());
  // The source was never read: it is read without lock first.
  EXPECT_EQ(coretest::utilCalls().front(), "BWS_CD DISK type=13 key=STORED.TESTNODE to=ZK5CBR00.TESTNODE");
  ASSERT_EQ(node.added, std::vector<ZK5_QELResource*>{static_cast<ZK5_QELResource*>(copy)});
  EXPECT_EQ(copy->getName().text(), "COPY             ");
  EXPECT_EQ(source.getName().text(), "STORED           ");
  EXPECT_EQ(source.diskName(), "STORED.ZK5NODE   ") << "the stored name, as written";
  EXPECT_EQ(copy->classId(), source.classId());

  const Stored s = stored("COPY");
  // STORED also has a run-time record, yet the copy's flags show just disk and header.
  EXPECT_EQ(s.flags, Flags::kDiskValid | Flags::kHeaderValid);
  // The disk word of STORED is 7 and its run-time word at the same offset is 3, so 7 shows which
  // record was copied.
  EXPECT_EQ(s.diskWord, 7);
  EXPECT_EQ(s.counter6, 500);
  EXPECT_EQ(s.diskName, "COPY             ");
  EXPECT_EQ(s.headerName, "COPY.TESTNODE    ") << "a header is stored with the resolved name";
  EXPECT_EQ(stored("STORED").diskWord, 7);
  // The copy was unlocked and its records dropped once listed.
  EXPECT_FALSE(copy->hasFlags(Flags::kLocked));
  EXPECT_EQ(copy->flags() & (Flags::kDiskValid | Flags::kHeaderValid), 0);
}

TEST_F(CopyTest, ACopyOfAResourceNotInMemoryGetsAHeaderOfItsOwnName) {
  TestResource source(&node, "DISKONLY");
  ASSERT_NE(source.saveAsCopy(&node, "COPY2", 0, 0), nullptr);
  EXPECT_TRUE(coretest::pendingEvents().empty());
  const Stored s = stored("COPY2");
  EXPECT_EQ(s.flags, Flags::kDiskValid | Flags::kHeaderValid);
  EXPECT_EQ(s.diskWord, 9);
  EXPECT_EQ(s.headerName, "COPY2.TESTNODE   ");
  // The source still has no header in memory.
  EXPECT_EQ(stored("DISKONLY").flags, Flags::kDiskValid);
}

// A copy that cannot be stored is deleted at once (the sanitizer's leak check sees any that is
// not); its failure stays pending, and nothing of it is stored.
TEST_F(CopyTest, ACopyThatCannotBeStoredIsNobodysAndLeavesNothing) {
  // This first copy makes the node list TAKEN, which the last case needs, and explains the
  // constant size of 1 below.
  TestResource source(&node, "STORED");
  ASSERT_NE(source.saveAsCopy(&node, "TAKEN", 0, 0), nullptr);
  const struct {
    const char* what;
    const char* name;
    const char* fault;
    uint16_t code;
  } cases[] = {
      {"a full disk", "FULL", "ZK5_UTIL ADD_CD DISK", 1005},
      {"a name the environment refuses", "A.B.C", nullptr, 1008},
      {"a name its node lists: nothing is written over", "TAKEN", nullptr, 1695},
  };
  // DISKONLY holds 9 where TAKEN holds 7, so writing over TAKEN would show in the final check.
  TestResource other(&node, "DISKONLY");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fault != nullptr) ZK5_envInjectFault(c.fault, c.code, 28, 1);
    EXPECT_EQ(other.saveAsCopy(&node, c.name, 0, 0), nullptr);
    const std::vector<uint16_t> codes = coretest::pendingCodes();
    ASSERT_FALSE(codes.empty());
    // The oldest event carries the cause; later ones may follow it and are not compared.
    EXPECT_EQ(codes.front(), c.code);
    coretest::clearEvents();
    EXPECT_EQ(node.added.size(), 1u) << "the node took none of them";
  }
  EXPECT_EQ(stored("FULL").flags, 0);
  EXPECT_EQ(stored("TAKEN").diskWord, 7) << "the listed resource keeps its definition";
}

TEST_F(CopyTest, TakingOverADefinitionKeepsTheNameInTheObjectAndItsRecords) {
  TestResource target(&node, "DISKONLY");
  TestResource source(&node, "STORED");
  EXPECT_EQ(target.copyDefinitionFrom(&source), &source);
  EXPECT_TRUE(coretest::pendingEvents().empty());
  EXPECT_EQ(target.getName().text(), "DISKONLY         ");
  EXPECT_EQ(target.diskName(), "DISKONLY         ");
  EXPECT_EQ(target.headerNameField(), "DISKONLY         ");
  // diskValue1() returns the member that copyFromControlBlock() loads, so this checks the object
  // as well as its disk record.
  EXPECT_EQ(target.diskValue1(), 7);
  EXPECT_EQ(node.added, std::vector<ZK5_QELResource*>{&target});
  // The target lives on the stack, and the node would delete it at its end if it stayed listed.
  node.added.clear();

  const Stored s = stored("DISKONLY");
  EXPECT_EQ(s.diskWord, 7);
  EXPECT_EQ(s.counter6, 500);
  // "DISKONLY.TESTNODE" is 8 + 1 + 8 = 17 characters and fills the field, so no blanks follow.
  EXPECT_EQ(s.headerName, "DISKONLY.TESTNODE");
  EXPECT_EQ(stored("STORED").headerName, "STORED.TESTNODE  ");
}

TEST_F(CopyTest, TakingOverFromAnotherTypeChangesNothing) {
  TestResource target(&node, "DISKONLY");
  // Both objects have type code 13 and differ in class identity alone, so the identity is what
  // decides.
  TestResource other(&node, "STORED", &coretest::otherIdentity);
  // The source is returned even though nothing was taken over, so the return value does not tell
  // whether a copy happened.
  EXPECT_EQ(target.copyDefinitionFrom(&other), &other);
  EXPECT_TRUE(ZK5_envJournal().empty());
  EXPECT_EQ(target.flags(), 0);
  EXPECT_TRUE(node.added.empty());
}

TEST_F(CopyTest, ANameChangeRenamesTheDiskAndHeaderRecordsAndKeepsTheirContents) {
  TestResource resource(&node, "STORED");
  (void)resource.readNoLock();
  resource.setName("RENAMED");
  EXPECT_EQ(resource.diskName(), "RENAMED          ");
  EXPECT_EQ(resource.headerNameField(), "RENAMED          ");
  // The run-time record keeps the name it was read with; setName() reaches the disk and header
  // records.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(resource.runtimeRecordHolder()->nameField()), 17),
            "STORED.ZK5NODE   ");
  EXPECT_EQ(resource.diskWord(), 7);
  EXPECT_EQ(resource.headerCounter6(), 500);

  TestNode other("OTHER");
  ZK5_ReturnCode rc = resource.moveTo("MOVED", &other);
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(resource.owner(), &other);
  EXPECT_EQ(resource.diskName(), "MOVED            ");
  EXPECT_EQ(resource.diskWord(), 7);
}

TEST_F(CopyTest, ARecordDoesNotRenameAResourceThatHasAName) {
  TestResource named(&node, "OWNNAME");
  TestResource unnamed(&node);
  ZK5_HeaderRecordHolder header;
  ZK5_writeTextField(header.nameField(), 0, 17, "OTHER.TESTNODE");
  ZK5_setU32(header.data(), ZK5_HeaderRecord::kStateWord, 0x11);
  // The same header goes to both objects: the state word is taken by the named one too, while the
  // name is taken where there was none.
  named.initFromRecordHolder(header);
  unnamed.initFromRecordHolder(header);
  EXPECT_EQ(named.getName().text(), "OWNNAME          ");
  EXPECT_EQ(named.stateWord(), 0x11u);
  EXPECT_EQ(unnamed.getName().text(), "OTHER.TESTNODE   ");

  // A blank field names nothing.
  TestResource blank(&node);
  ZK5_HeaderRecordHolder empty;
  blank.initFromRecordHolder(empty);
  // An unset name has length 0, unlike a set one, which is padded to 17.
  EXPECT_EQ(blank.getName().text().length(), 0);
}

// A view of a control block of the test type: 94-byte header, then disk and run-time records.
class TestView : public ZK5_RecordView {
 public:
  TestView(const unsigned char* block, bool withHeader) : ZK5_RecordView(block, coretest::kTestRecordLength) {
    // Dropping the header pointer hides that part alone; the disk part still points into the
    // block, so the name stays readable.
    if (!withHeader) header_ = nullptr;
  }
  uint16_t nibId() const override { return coretest::kTestType; }
  ZK5_ClassId classId() const override { return &coretest::testIdentity; }
  uint16_t length() const override { return ZK5_controlBlockLength(coretest::kTestType); }
  const char* nameField() const override {
    return reinterpret_cast<const char*>(disk_ + coretest::kTestNameOffset);
  }
  // The new resource belongs to the caller and has no name yet, so it takes the one in the view.
  ZK5_QELResource* createResource(ZK5_ResourceOwner* owner) override {
    auto* resource = new TestResource(owner);
    resource->copyFromControlBlockView(*this);
    return resource;
  }
};

TEST_F(CopyTest, AResourceFromAViewTakesItsStateOnlyFromAHeaderPart) {
  // 94 for the header and 66 for each of the two records make 226.
  unsigned char block[226] = {};
  ZK5_setU16(block, ZK5_HeaderRecord::kTypeCode, coretest::kTestType);
  ZK5_setU32(block, ZK5_HeaderRecord::kStateWord, 0x5);
  // The disk record begins at 94, so its name field is at 104.
  ZK5_writeTextField(block, 94 + coretest::kTestNameOffset, 17, "VIEWED.TESTNODE");
  const struct {
    bool header;
    uint32_t state;
    uint16_t flags;
  } cases[] = {{true, 0x5, Flags::kHeaderValid}, {false, 0, 0}};
  for (const auto& c : cases) {
    TestView view(block, c.header);
    std::unique_ptr<ZK5_QELResource> resource(view.createResource(&node));
    // A value neither case expects, so the second copy must really replace it: with 0x5 from the
    // header, or with 0 when there is none, although the block still contains 0x5.
    resource->setStateWord(0x40);
    resource->copyFromControlBlockView(view);
    EXPECT_EQ(resource->stateWord(), c.state) << c.header;
    // The disk part supplied the name, yet the disk record is not marked valid.
    EXPECT_EQ(resource->flags(), c.flags) << c.header;
    EXPECT_EQ(resource->getName().text(), "VIEWED.TESTNODE  ") << c.header;
  }
}

}  // namespace
