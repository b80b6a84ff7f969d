// The request interface: where requests go, the retry of a card request, the error events of
// failing requests, and the run-time write that finds its record already in memory.
#include <gtest/gtest.h>

#include "core_test_support.hpp"

namespace {

using coretest::pendingEvents;
using coretest::TestNode;
using coretest::utilCalls;

// A card's own task is chosen when the processor type is 1 and the location is not disk; the other
// cases go to ZK5CBR00. The card number is written as two hex digits, so 11 gives ZK5CBT0B and 15
// gives ZK5CBT0F. Without an owner the node part is ZK5NODE, padded with a blank to eight
// characters.
TEST(RequestDestination, ByProcessorTypeCardAndLocation) {
  TestNode node;
  const struct {
    bool owned;
    uint16_t processorType;
    uint16_t card;
    uint16_t location;
    const char* destination;
  } cases[] = {
      {true, 0, 0, ZK5_MEMORY, "ZK5CBR00.TESTNODE"},
      {true, 0, 11, ZK5_MEMORY, "ZK5CBR00.TESTNODE"},
      {true, 1, 11, ZK5_MEMORY, "ZK5CBT0B.TESTNODE"},
      {true, 1, 11, ZK5_DISK, "ZK5CBR00.TESTNODE"},
      {true, 1, 3, ZK5_kNoLocation, "ZK5CBT03.TESTNODE"},
      {true, 1, 15, ZK5_MEMORY, "ZK5CBT0F.TESTNODE"},
      {true, 1, 9, ZK5_MEMORY, "ZK5CBT09.TESTNODE"},
      {true, 2, 4, ZK5_MEMORY, "ZK5CBR00.TESTNODE"},
      {false, 0, 0, ZK5_MEMORY, "ZK5CBR00.ZK5NODE "},
      {false, 1, 10, ZK5_MEMORY, "ZK5CBT0A.ZK5NODE "},
  };
  for (const auto& c : cases) {
    ZK5_RequestInterface rqi(c.owned ? &node : nullptr, c.processorType, c.card);
    rqi.selectNibDestination(c.location);
    EXPECT_STREQ(rqi.destination(), c.destination)
        << "processor type " << c.processorType << " card " << c.card << " location " << c.location;
  }
}

// Each change is followed by a new selectNibDestination before the name is compared: card 12 turns
// 02 into 0C, and the new owner's OTHER is padded to eight characters. The disk selection at the
// end ignores card 12 and goes to ZK5CBR00.
TEST(RequestDestination, ChangingCardOrOwnerBuildsTheNamesAgain) {
  TestNode node;
  TestNode other("OTHER");
  ZK5_RequestInterface rqi(&node, 1, 2);
  rqi.selectNibDestination(ZK5_MEMORY);
  EXPECT_STREQ(rqi.destination(), "ZK5CBT02.TESTNODE");
  rqi.setCardNumber(12);
  rqi.selectNibDestination(ZK5_MEMORY);
  EXPECT_STREQ(rqi.destination(), "ZK5CBT0C.TESTNODE");
  rqi.setOwner(&other);
  rqi.selectNibDestination(ZK5_DISK);
  EXPECT_STREQ(rqi.destination(), "ZK5CBR00.OTHER   ");
}

class RequestInterfaceTest : public coretest::StoreTest {
 protected:
  ~RequestInterfaceTest() noexcept override = default;  // members may raise as they end
  // The run-time record of STORED, keyed by its short name.
  coretest::TestRuntimeRecord runtime;
  ZK5_HeaderRecordHolder header;
  TestNode node;

  void SetUp() override {
    StoreTest::SetUp();
    ZK5_writeTextField(runtime.nameField(), 0, 17, "STORED");
    ZK5_writeTextField(header.nameField(), 0, 17, "STORED");
    ZK5_setU16(header.data(), ZK5_HeaderRecord::kTypeCode, coretest::kTestType);
  }
};

// Only STORED was written into the record, yet the key sent is STORED.TESTNODE: the request
// completes a short name with the owner's node. The value 3 comes from the stored record.
TEST_F(RequestInterfaceTest, ARunTimeRecordOfANodeOnACardIsReadFromTheCardsTask) {
  ZK5_RequestInterface rqi(&node, 1, 11);
  ZK5_ReturnCode rc = rqi.sendNibRequest(ZK5_BWS_CD, ZK5_MEMORY, runtime);
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(ZK5_getU16(runtime.data(), coretest::kTestValueOffset), 3);
  EXPECT_EQ(utilCalls(),
            std::vector<std::string>{"BWS_CD MEMORY type=13 key=STORED.TESTNODE to=ZK5CBT0B.TESTNODE"});
}

TEST_F(RequestInterfaceTest, AFailingCardRequestIsRetriedOnceAtTheControlBlockResource) {
  const struct {
    uint32_t failures;      // how many calls fail with 1628
    size_t expectedEvents;  // events left by the request
  } cases[] = {{1, 0}, {2, 1}};
  // With one failure the card's task fails and the retry succeeds, so no event stays; with two the
  // retry fails as well and one event is left. Both send exactly two calls, so there is no second
  // retry.
  for (const auto& c : cases) {
    coretest::clearEvents();
    ZK5_envClearJournal();
    ZK5_envInjectFault("ZK5_UTIL BWS_CD MEMORY", 1628, 7, c.failures);
    ZK5_RequestInterface rqi(&node, 1, 11);
    (void)rqi.sendNibRequest(ZK5_BWS_CD, ZK5_MEMORY, runtime);
    EXPECT_EQ(utilCalls(),
              (std::vector<std::string>{"BWS_CD MEMORY type=13 key=STORED.TESTNODE to=ZK5CBT0B.TESTNODE",
                                        "BWS_CD MEMORY type=13 key=STORED.TESTNODE to=ZK5CBR00.TESTNODE"}));
    EXPECT_EQ(pendingEvents().size(), c.expectedEvents);
    // Any code but 154 leaves the card in place for the next request.
    EXPECT_EQ(rqi.processorType(), 1);
  }
  // Events are cleared at the start of a round and not at its end, so the one read here belongs to
  // the second round.
  const auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 1628);
  // The key as the record read by the first round holds it.
  EXPECT_EQ(events[0].file, "STORED.ZK5NODE   ");
  // The event's line field carries the request's function code, and its os field the second code
  // of the injected fault, not a source position.
  EXPECT_EQ(events[0].line, ZK5_BWS_CD);
  EXPECT_EQ(events[0].os, 7);
}

// Code 154 makes the interface drop the card: the retry at ZK5CBR00 succeeds, the processor type
// stays 0, and the second request goes straight there. That gives three calls, two for the first
// request and one for the second.
TEST_F(RequestInterfaceTest, AfterACardThatIsGoneTheRequestInterfaceKeepsProcessorTypeZero) {
  // Card 5 is no card of the node: its task answers 154.
  ZK5_RequestInterface rqi(&node, 1, 5);
  ZK5_ReturnCode rc = rqi.sendNibRequest(ZK5_BWS_CD, ZK5_MEMORY, runtime);
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(rqi.processorType(), 0);
  (void)rqi.sendNibRequest(ZK5_BWS_CD, ZK5_MEMORY, runtime);
  const auto calls = utilCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "BWS_CD MEMORY type=13 key=STORED.TESTNODE to=ZK5CBT05.TESTNODE");
  EXPECT_EQ(calls[1], "BWS_CD MEMORY type=13 key=STORED.TESTNODE to=ZK5CBR00.TESTNODE");
  EXPECT_EQ(calls[2], "BWS_CD MEMORY type=13 key=STORED.TESTNODE to=ZK5CBR00.TESTNODE");
  EXPECT_EQ(ZK5_envJournal()[0].rc, 154);
}

TEST_F(RequestInterfaceTest, WithoutACardAFailingRequestIsNotRetried) {
  ZK5_RequestInterface rqi(&node, 0, 0);
  ZK5_writeTextField(runtime.nameField(), 0, 17, "NOSUCH");
  (void)rqi.sendNibRequest(ZK5_BWS_CD, ZK5_MEMORY, runtime);
  EXPECT_EQ(utilCalls().size(), 1u);
  const auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 1636);
  EXPECT_EQ(events[0].file, "NOSUCH           ");
}

// nibAction differs from sendNibRequest in two ways: a disk location still goes to the card's
// task, and a failure is not repeated at ZK5CBR00. The journal therefore ends with two calls, the
// good one and the failed one.
TEST_F(RequestInterfaceTest, ANodeInformationRequestGoesToTheCardTaskAndIsNeverRetried) {
  coretest::TestInformationRecord<122> record;
  ZK5_RequestInterface rqi(&node, 1, 11);
  ZK5_ReturnCode rc = rqi.nibAction(ZK5_BWS_CD, ZK5_DISK, record);
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(ZK5_getU16(record.data(), 40), 17);

  ZK5_envInjectFault("ZK5_UTIL BWS_CD", 1005, 2, 1);
  (void)rqi.nibAction(ZK5_BWS_CD, ZK5_DISK, record);
  EXPECT_EQ(utilCalls(), (std::vector<std::string>{"BWS_CD DISK type=40 to=ZK5CBT0B.TESTNODE",
                                                   "BWS_CD DISK type=40 to=ZK5CBT0B.TESTNODE"}));
  const auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 1005);
  EXPECT_EQ(events[0].file, "RQI: Error in NIB action # 4");
  EXPECT_EQ(events[0].line, 40u);
  EXPECT_EQ(events[0].os, 2);
}

TEST_F(RequestInterfaceTest, ARunTimeWriteAddsANewRecord) {
  ZK5_writeTextField(header.nameField(), 0, 17, "FRESH");
  ZK5_RequestInterface rqi(&node, 0, 0);
  ZK5_ReturnCode rc = rqi.writeRecords(header);
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(utilCalls(), std::vector<std::string>{"ADD_CD MEMORY type=90 key=FRESH.TESTNODE to=ZK5CBR00.TESTNODE"});
}

TEST_F(RequestInterfaceTest, ARunTimeWriteOfARecordInMemoryReadsItsNameBackAndChangesIt) {
  // The counter must outlive the read between ADD_CD and CHG_CD: only the name may be taken over
  // from the record in memory. Were the whole record read into this holder, 900 would be replaced
  // by the stored value before the change is sent.
  ZK5_setI32(header.data(), ZK5_HeaderRecord::kCounter6, 900);
  ZK5_RequestInterface rqi(&node, 0, 0);
  ZK5_ReturnCode rc = rqi.writeRecords(header);
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(utilCalls(),
            (std::vector<std::string>{"ADD_CD MEMORY type=90 key=STORED.TESTNODE to=ZK5CBR00.TESTNODE",
                                      "BWS_CD MEMORY type=90 key=STORED.TESTNODE to=ZK5CBR00.TESTNODE",
                                      "CHG_CD MEMORY type=90 key=STORED.TESTNODE to=ZK5CBR00.TESTNODE"}));
  // The name is the one the environment keeps the record under.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header.nameField()), 17), "STORED.TESTNODE  ");
  ZK5_HeaderRecordHolder stored;
  ZK5_writeTextField(stored.nameField(), 0, 17, "STORED");
  (void)rqi.browseMemory(stored);
  EXPECT_EQ(ZK5_getI32(stored.data(), ZK5_HeaderRecord::kCounter6), 900);
}

// ADD_CD finds STORED in memory, and the read after it fails with 1005, so CHG_CD is left out.
// Event 77 was pending before the write and has to stay first in the list.
TEST_F(RequestInterfaceTest, AFailingReReadFailsTheWriteAndLeavesOlderEventsAlone) {
  ZK5_ReturnCode older;
  older.newError(77, ZK5_String("OLDER"), 1);
  ZK5_envInjectFault("ZK5_UTIL BWS_CD MEMORY", 1005, 5, 1);
  ZK5_RequestInterface rqi(&node, 0, 0);
  testing::internal::CaptureStdout();
  ZK5_ReturnCode rc = rqi.writeRecords(header);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "There must have been an extra error hiding in there.\n");
  EXPECT_EQ(coretest::pendingCodes(), (std::vector<uint16_t>{77, 1005}));
  EXPECT_EQ(utilCalls().size(), 2u);  // no change is sent
}

// Only the refusal for a record already in memory leads on to the read and the change; 1005 from
// ADD_CD ends the write after one call.
TEST_F(RequestInterfaceTest, ARunTimeWriteRefusedWithAnotherCodeStopsThere) {
  ZK5_envInjectFault("ZK5_UTIL ADD_CD", 1005, 0, 1);
  ZK5_RequestInterface rqi(&node, 0, 0);
  (void)rqi.writeRecords(header);
  EXPECT_EQ(coretest::pendingCodes(), std::vector<uint16_t>{1005});
  EXPECT_EQ(utilCalls().size(), 1u);
}

TEST_F(RequestInterfaceTest, TheSegmentOfANodeInformationKindIsCopiedIntoTheHolder) {
  coretest::TestInformationRecord<122> record;
  ZK5_RequestInterface rqi(&node, 0, 0);
  ZK5_ReturnCode rc = rqi.locateNibSegment(record);
  EXPECT_EQ(rc.errorCount(), 0u);
  EXPECT_EQ(ZK5_getU16(record.data(), 40), 18);
  ZK5_envInjectFault("ZK5_LOCNIB_SEG", 1636, 0, 1);
  // The field is zeroed first, so a 0 after the failed request shows that nothing was copied; a
  // leftover 18 would hide it.
  ZK5_setU16(record.data(), 40, 0);
  (void)rqi.locateNibSegment(record);
  EXPECT_EQ(ZK5_getU16(record.data(), 40), 0);
  const auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 1636);
  EXPECT_EQ(events[0].file, "ZK5SHRQI");
}

}  // namespace
