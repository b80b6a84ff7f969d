// The environment's side of control-block lists: which blocks a list reply carries, in which
// order and parts, and which requests it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ZK5ENVLST.h"
#include "ZK5ENVSTO.h"
#include "ZK5SHFLD.hpp"
#include "core_test_support.hpp"

namespace {

constexpr uint32_t kMask = (1u << 2) | (1u << 8) | (1u << 10) | (1u << 14);  // types 3, 9, 11, 15
constexpr int kResources = 300;
constexpr uint16_t kTypes[] = {3, 9, 11, 15};

uint32_t blockLength(uint16_t type) {
  return ZK5_CB_HEADER_SIZE + ZK5_envRecordLength(type, ZK5_LOC_DISK) + ZK5_envRecordLength(type, ZK5_LOC_MEMORY);
}

// A node with enough resources of the masked types for several parts, listed in an order that is
// not their name order, one resource of an unmasked type, and a neighbour with records of its own.
class ListReply : public coretest::StoreTest {
 protected:
  std::string description() const override {
    std::string text = "node TESTNODE\ncard 2\n";
    for (int i = kResources - 1; i >= 0; --i) {
      char name[16];
      std::snprintf(name, sizeof name, "R%03d", i);
      text += "resource " + std::to_string(kTypes[i % 4]) + " " + name + (i == 7 ? " processor 1 card 2" : "") + "\n";
      // Some have only a stored definition, some only a header, some every record.
      if (i % 3 != 2) text += "disk\n40 u16 " + std::to_string(i) + "\n";
      if (i % 3 != 0) text += "header\n2 u32 " + std::to_string(i % 2 == 0 ? 1 : 2) + "\n";
      if (i % 5 == 0) text += "runtime\n";
    }
    text += "resource 13 UNLISTED\ndisk\n";
    text += "node OTHER\nresource 3 FAR.OTHER\ndisk\n";
    return text;
  }

  void SetUp() override {
    coretest::StoreTest::SetUp();
    ZK5_envListReset();
    ZK5_envListHoldParts(true);
    fillRecord();
  }
  void fillRecord() {
    std::fill(record, record + sizeof record, 0);
    ZK5_setU16(record, ZK5_UTIL2_ACTION, ZK5_LIST_ACTION);
    ZK5_setU16(record, ZK5_UTIL2_LOCATION, ZK5_LIST_LOCATION);
    ZK5_setPointer(record, ZK5_UTIL2_FILE, ZK5_LIST_FILE);
    ZK5_setPointer(record, ZK5_UTIL2_REPLY_AREA, replyArea.data());
    ZK5_setU32(record, ZK5_UTIL2_REPLY_LENGTH, ZK5_PART_MAX);
    ZK5_setU32(record, ZK5_UTIL2_TYPE_MASK, kMask);
    ZK5_setPointer(record, ZK5_UTIL2_REQUEST, &requestObject);
    std::memcpy(record + ZK5_UTIL2_LIST_NAME, ZK5_LIST_NAME, std::strlen(ZK5_LIST_NAME));
  }
  void TearDown() override {
    ZK5_envListReset();
    coretest::StoreTest::TearDown();
  }

  uint16_t ask(const char* destination = "ZK5CBR00.ZK5NODE") {
    ZK5_Message message(ZK5_nodeFileName, destination);
    return ZK5_UTIL2(message.rds(), record);
  }

  unsigned char record[ZK5_UTIL2_RECORD_SIZE];
  std::vector<unsigned char> replyArea = std::vector<unsigned char>(ZK5_PART_MAX);
  int requestObject = 0;
};

struct Block {
  uint16_t type;
  std::string name;  // the header's, or without a header the stored definition's
  bool headerZero;   // no header record: all 94 header bytes 0
  uint32_t state;
  uint16_t processorType;
  uint16_t card;
  uint16_t value;
  std::vector<unsigned char> bytes;  // the whole block
};

std::vector<Block> blocksOf(const std::vector<ZK5_EnvListPart>& parts) {
  std::vector<Block> blocks;
  for (const ZK5_EnvListPart& part : parts) {
    const unsigned char* data = part.data.data();
    uint32_t offset = ZK5_PART_BLOCKS;
    for (uint16_t i = 0; i < ZK5_getU16(data, ZK5_PART_COUNT); ++i) {
      const unsigned char* b = data + offset;
      const bool headerZero = std::all_of(b, b + ZK5_CB_HEADER_SIZE, [](unsigned char c) { return c == 0; });
      // The types listed here have their stored name at 10.
      const uint16_t type = headerZero ? ZK5_getU16(b, ZK5_CB_HEADER_SIZE) : ZK5_getU16(b, ZK5_CB_TYPE);
      const unsigned char* name = headerZero ? b + ZK5_CB_HEADER_SIZE + 10 : b + ZK5_CB_NAME;
      blocks.push_back({type, std::string(reinterpret_cast<const char*>(name), 17), headerZero,
                        ZK5_getU32(b, ZK5_CB_STATE), ZK5_getU16(b, ZK5_CB_PROCESSOR_TYPE),
                        ZK5_getU16(b, ZK5_CB_CARD), ZK5_getU16(b, ZK5_CB_HEADER_SIZE + 40),
                        std::vector<unsigned char>(b, b + blockLength(type))});
      offset += blockLength(type);
    }
    EXPECT_EQ(offset, part.data.size()) << "the blocks fill the part exactly";
  }
  return blocks;
}

TEST_F(ListReply, EveryBlockOfTheMaskedTypesOnceInNameOrderInNumberedPartsThatFit) {
  ASSERT_EQ(ask(), 0);
  const std::vector<ZK5_EnvListPart> parts = ZK5_envListTakeHeldParts();
  ASSERT_GE(parts.size(), 3u);
  for (size_t i = 0; i < parts.size(); ++i) {
    const unsigned char* data = parts[i].data.data();
    EXPECT_LE(parts[i].data.size(), ZK5_PART_MAX);
    EXPECT_EQ(ZK5_getU16(data, ZK5_PART_SEQUENCE), i + 1);
    EXPECT_EQ(ZK5_getU16(data, ZK5_PART_MORE) != 0, i + 1 < parts.size()) << "part " << i + 1;
    EXPECT_EQ(ZK5_getPointer(data, ZK5_PART_REQUEST), &requestObject);
    EXPECT_EQ(parts[i].originator, "ZK5CBR00.TESTNODE");
    EXPECT_EQ(parts[i].destination, "ZK5SHELL.ZK5NODE");
    // Full parts: the next part's first block would not have fitted.
    if (i + 1 < parts.size()) {
      const uint16_t nextType = ZK5_getU16(parts[i + 1].data.data() + ZK5_PART_BLOCKS, ZK5_CB_TYPE);
      EXPECT_GT(parts[i].data.size() + blockLength(nextType), ZK5_PART_MAX);
    }
  }

  const std::vector<Block> blocks = blocksOf(parts);
  ASSERT_EQ(blocks.size(), static_cast<size_t>(kResources));
  for (size_t i = 0; i < blocks.size(); ++i) {
    const int n = static_cast<int>(i);
    // A header carries the resolved name; a stored definition the name as written.
    char name[32];
    std::snprintf(name, sizeof name, n % 3 == 0 ? "R%03d.ZK5NODE     " : "R%03d.TESTNODE    ", n);
    EXPECT_EQ(blocks[i].name, name);
    EXPECT_EQ(blocks[i].headerZero, n % 3 == 0) << name;
    EXPECT_EQ(blocks[i].type, kTypes[i % 4]) << name;
    EXPECT_EQ(blocks[i].state, n % 3 == 0 ? 0u : (n % 2 == 0 ? 1u : 2u)) << name;
    EXPECT_EQ(blocks[i].value, n % 3 == 2 ? 0 : n) << name;
  }
  EXPECT_EQ(blocks[7].processorType, 1);
  EXPECT_EQ(blocks[7].card, 2);
}

// A key whose rows do not come in the order of their resources (a record of a later type between a
// stored definition and its header) still gives each resource one block with all its records.
TEST_F(ListReply, AHeaderJoinsItsResourceAcrossAnotherTypesRecordOfTheSameKey) {
  std::vector<uint8_t> data(ZK5_envRecordLength(11, ZK5_LOC_DISK), 0);
  std::memcpy(data.data() + 10, "R001.ZK5NODE", 12);
  ZK5_envStore()
      ->prepare("INSERT INTO zk5_record (node, type, location, key, data) "
                "VALUES ('TESTNODE', 11, ?1, 'R001.TESTNODE', ?2)")
      .bind(1, int64_t{ZK5_LOC_DISK})
      .bindBlob(2, data.data(), data.size())
      .run();
  ASSERT_EQ(ask(), 0);
  const std::vector<Block> blocks = blocksOf(ZK5_envListTakeHeldParts());
  ASSERT_EQ(blocks.size(), static_cast<size_t>(kResources) + 1);
  std::vector<Block> named;
  std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(named),
               [](const Block& b) { return b.name.compare(0, 5, "R001.") == 0; });
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0].type, 9);
  EXPECT_FALSE(named[0].headerZero) << "the header is in its resource's block";
  EXPECT_EQ(named[0].value, 1) << "and so is the stored definition";
  EXPECT_EQ(named[1].type, 11);
  EXPECT_TRUE(named[1].headerZero);
}

// A key whose name sorts apart from the key (its node part is none of the node's texts, so the
// name keeps it) still comes in the order of the names, and every block stays whole.
TEST_F(ListReply, ABlockWhoseNameSortsApartFromItsKeyComesInNameOrder) {
  ASSERT_EQ(ask(), 0);
  const std::vector<Block> before = blocksOf(ZK5_envListTakeHeldParts());
  // After R001.TESTNODE by key, before it by name: R001.UVW against R001.ZK5NODE.
  std::vector<uint8_t> data(ZK5_envRecordLength(11, ZK5_LOC_DISK), 0);
  std::memcpy(data.data() + 10, "R001.UVW         ", 17);
  ZK5_setU16(data.data(), 40, 77);
  ZK5_envStore()
      ->prepare("INSERT INTO zk5_record (node, type, location, key, data) VALUES ('TESTNODE', 11, ?1, 'R001.UVW', ?2)")
      .bind(1, int64_t{ZK5_LOC_DISK})
      .bindBlob(2, data.data(), data.size())
      .run();
  ASSERT_EQ(ask(), 0);
  const std::vector<ZK5_EnvListPart> parts = ZK5_envListTakeHeldParts();
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(ZK5_getU16(parts[i].data.data(), ZK5_PART_SEQUENCE), i + 1);
    EXPECT_EQ(ZK5_getU16(parts[i].data.data(), ZK5_PART_MORE) != 0, i + 1 < parts.size()) << "part " << i + 1;
  }
  std::vector<Block> blocks = blocksOf(parts);
  ASSERT_EQ(blocks.size(), before.size() + 1);
  const auto added = std::find_if(blocks.begin(), blocks.end(), [](const Block& b) { return b.name == "R001.UVW         "; });
  ASSERT_NE(added, blocks.end());
  EXPECT_EQ(added->type, 11);
  EXPECT_TRUE(added->headerZero);
  EXPECT_EQ(added->value, 77);
  ASSERT_NE(added + 1, blocks.end());
  EXPECT_EQ((added + 1)->name, "R001.TESTNODE    ");
  blocks.erase(added);
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].bytes, before[i].bytes) << blocks[i].name;
}

// A record whose length is not that of its place in the block is left out: the resource keeps its
// other records, and no other block changes by a byte.
TEST_F(ListReply, ARecordOfTheWrongLengthIsLeftOutAndNoOtherBlockChanges) {
  ASSERT_EQ(ask(), 0);
  const std::vector<Block> before = blocksOf(ZK5_envListTakeHeldParts());
  const auto isR010 = [](const Block& b) { return b.name.compare(0, 5, "R010.") == 0; };
  // R010 (type 11) has a stored definition, a header and a run-time record.
  struct Row {
    uint16_t type;
    uint16_t location;
  };
  const Row header{ZK5_TYPE_HEADER, ZK5_LOC_MEMORY};
  const Row disk{11, ZK5_LOC_DISK};
  const Row runtime{11, ZK5_LOC_MEMORY};
  const auto dataOf = [](Row row) {
    ZK5_EnvStatement select = ZK5_envStore()->prepare(
        "SELECT data FROM zk5_record WHERE node = 'TESTNODE' AND key = 'R010.TESTNODE' AND type = ?1 "
        "AND location = ?2");
    select.bind(1, int64_t{row.type}).bind(2, int64_t{row.location});
    EXPECT_TRUE(select.step());
    return select.columnBlob(0);
  };
  const auto store = [](Row row, const std::vector<uint8_t>& data) {
    ZK5_envStore()
        ->prepare("UPDATE zk5_record SET data = ?3 WHERE node = 'TESTNODE' AND key = 'R010.TESTNODE' "
                  "AND type = ?1 AND location = ?2")
        .bind(1, int64_t{row.type})
        .bind(2, int64_t{row.location})
        .bindBlob(3, data.data(), data.size())
        .run();
  };
  struct Case {
    const char* what;
    std::vector<std::pair<Row, int>> changes;  // a row and the bytes added to it (or taken off)
    bool listed;
    bool headerZero;
    uint16_t value;
  };
  const Case cases[] = {
      {"a header one byte short", {{header, -1}}, true, true, 10},
      {"a header one byte long", {{header, 1}}, true, true, 10},
      {"a stored definition one byte long", {{disk, 1}}, true, false, 0},
      {"a stored definition one byte short", {{disk, -1}}, true, false, 0},
      {"a run-time record 200 bytes long", {{runtime, 200}}, true, false, 10},
      {"every record one byte long", {{header, 1}, {disk, 1}, {runtime, 1}}, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<Row, std::vector<uint8_t>>> originals;
    for (const auto& [row, added] : c.changes) {
      std::vector<uint8_t> data = dataOf(row);
      originals.emplace_back(row, data);
      data.resize(data.size() + added, 0xEE);
      store(row, data);
    }
    ASSERT_EQ(ask(), 0);
    const std::vector<Block> blocks = blocksOf(ZK5_envListTakeHeldParts());
    const auto found = std::find_if(blocks.begin(), blocks.end(), isR010);
    ASSERT_EQ(found != blocks.end(), c.listed);
    if (c.listed) {
      EXPECT_EQ(found->type, 11);
      EXPECT_EQ(found->headerZero, c.headerZero);
      EXPECT_EQ(found->value, c.value);
      EXPECT_EQ(found->name, c.headerZero ? "R010.ZK5NODE     " : "R010.TESTNODE    ");
      EXPECT_EQ(std::count(found->bytes.begin(), found->bytes.end(), 0xEE), 0);
    }
    std::vector<std::vector<unsigned char>> others;
    std::vector<std::vector<unsigned char>> othersBefore;
    for (const Block& b : blocks) {
      if (!isR010(b)) others.push_back(b.bytes);
    }
    for (const Block& b : before) {
      if (!isR010(b)) othersBefore.push_back(b.bytes);
    }
    EXPECT_EQ(others, othersBefore);
    for (const auto& [row, data] : originals) store(row, data);
  }
  // A row at a location that has no place in a block is no record of a resource, even an empty one.
  ZK5_envStore()
      ->prepare("INSERT INTO zk5_record (node, type, location, key, data) VALUES ('TESTNODE', 11, 3, 'R999.TESTNODE', x'')")
      .run();
  ASSERT_EQ(ask(), 0);
  EXPECT_EQ(blocksOf(ZK5_envListTakeHeldParts()).size(), before.size());
}

TEST_F(ListReply, AnEmptyListIsOneLastPartWithoutBlocks) {
  for (const uint32_t mask : {0u, 1u << 7, 1u << 3}) {  // nothing, type 8 only, a type the node lacks
    ZK5_setU32(record, ZK5_UTIL2_TYPE_MASK, mask);
    ASSERT_EQ(ask(), 0);
    const std::vector<ZK5_EnvListPart> parts = ZK5_envListTakeHeldParts();
    ASSERT_EQ(parts.size(), 1u) << "mask " << mask;
    EXPECT_EQ(parts[0].data.size(), ZK5_PART_BLOCKS);
    EXPECT_EQ(ZK5_getU16(parts[0].data.data(), ZK5_PART_SEQUENCE), 1);
    EXPECT_EQ(ZK5_getU16(parts[0].data.data(), ZK5_PART_MORE), 0);
    EXPECT_EQ(ZK5_getU16(parts[0].data.data(), ZK5_PART_COUNT), 0);
  }
}

TEST_F(ListReply, ANeighbourAndACardTaskAnswerForTheirNode) {
  ASSERT_EQ(ask("ZK5CBR00.OTHER"), 0);
  std::vector<Block> blocks = blocksOf(ZK5_envListTakeHeldParts());
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].name, "FAR.ZK5NODE      ") << "its stored name, of processor type 0 on its node";
  ASSERT_EQ(ask("ZK5CBT02.TESTNODE"), 0);
  const std::vector<ZK5_EnvListPart> parts = ZK5_envListTakeHeldParts();
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(parts[0].originator, "ZK5CBT02.TESTNODE");
}

TEST_F(ListReply, PartsPostedAtOnceReachTheShellsQueueInOrder) {
  ZK5_envListHoldParts(false);
  ZK5_envListSetPartLimit(ZK5_PART_BLOCKS + 2 * blockLength(15));
  ASSERT_EQ(ask(), 0);
  const uint32_t queued = ZK5_envQueueLength();
  EXPECT_GT(queued, 10u);
  std::vector<unsigned char> buffer(ZK5_PART_MAX);
  unsigned char* block = ZK5_receiveBlock();
  for (uint32_t i = 1; i <= queued; ++i) {
    std::memset(block, 0, ZK5_kReceiveBlockSize);
    ZK5_setU32(block, 0, ZK5_PART_MAX);
    ZK5_setPointer(block, 4, buffer.data());
    ZK5_setPointer(block, 8, ZK5_senderArea());
    ASSERT_EQ(ZK5_receive(*shell, block), 0);
    EXPECT_EQ(shell->messageType(), ZK5_MSG_LIST_PART);
    EXPECT_EQ(ZK5_getU16(buffer.data(), ZK5_PART_SEQUENCE), i);
    EXPECT_STREQ(reinterpret_cast<const char*>(ZK5_senderArea()), "ZK5CBR00.TESTNODE");
  }
}

TEST_F(ListReply, RequestsThatAreNoListAreRefused) {
  struct Case {
    const char* what;
    void (*change)(unsigned char* record);
    const char* destination;
    uint16_t code;
  };
  static const char kOtherFile[] = "zk5cbf02.cfs";
  const Case cases[] = {
      {"another action", [](unsigned char* r) { ZK5_setU16(r, ZK5_UTIL2_ACTION, 21); }, "ZK5CBR00", 1009},
      {"another location", [](unsigned char* r) { ZK5_setU16(r, ZK5_UTIL2_LOCATION, 2); }, "ZK5CBR00", 1009},
      {"another list", [](unsigned char* r) { r[ZK5_UTIL2_LIST_NAME + 7] = 'X'; }, "ZK5CBR00", 1009},
      {"another file", [](unsigned char* r) { ZK5_setPointer(r, ZK5_UTIL2_FILE, kOtherFile); }, "ZK5CBR00", 1009},
      {"no file name", [](unsigned char* r) { ZK5_setU32(r, ZK5_UTIL2_FILE, 0); }, "ZK5CBR00", 1001},
      {"no reply area", [](unsigned char* r) { ZK5_setU32(r, ZK5_UTIL2_REPLY_AREA, 0); }, "ZK5CBR00", 1001},
      {"no request", [](unsigned char* r) { ZK5_setU32(r, ZK5_UTIL2_REQUEST, 0); }, "ZK5CBR00", 1001},
      {"a reply area too small for the largest block",
       [](unsigned char* r) { ZK5_setU32(r, ZK5_UTIL2_REPLY_LENGTH, ZK5_PART_BLOCKS + 1000); }, "ZK5CBR00", 1010},
      {"no control-block server", [](unsigned char*) {}, "ZK5SURA0", 1012},
      {"a node the store lacks", [](unsigned char*) {}, "ZK5CBR00.NOWHERE", 1011},
      {"a card the node lacks", [](unsigned char*) {}, "ZK5CBT05", 154},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fillRecord();
    c.change(record);
    EXPECT_EQ(ask(c.destination), c.code);
    EXPECT_TRUE(ZK5_envListTakeHeldParts().empty());
  }
  // A reply area that holds the largest masked block is enough.
  fillRecord();
  ZK5_setU32(record, ZK5_UTIL2_REPLY_LENGTH, ZK5_PART_BLOCKS + blockLength(15));
  EXPECT_EQ(ask(), 0);
  EXPECT_EQ(blocksOf(ZK5_envListTakeHeldParts()).size(), static_cast<size_t>(kResources));
}

TEST_F(ListReply, AChosenRequestIsRefusedWithAChosenCodeAndText) {
  ZK5_envListRefuse(2, 1615, 3, "nothing listed");
  ASSERT_EQ(ask(), 0);
  (void)ZK5_envListTakeHeldParts();
  ZK5_Message message(ZK5_nodeFileName, "ZK5CBR00");
  EXPECT_EQ(ZK5_UTIL2(message.rds(), record), 1615);
  EXPECT_EQ(message.osRetCode(), 3);
  EXPECT_STREQ(static_cast<const char*>(ZK5_getPointer(record, ZK5_UTIL2_MESSAGE)), "nothing listed");
  EXPECT_TRUE(ZK5_envListTakeHeldParts().empty());
  ZK5_setU32(record, ZK5_UTIL2_MESSAGE, 0);
  EXPECT_EQ(ask(), 0);  // the third is served again
  EXPECT_EQ(ZK5_envListRequestCount(), 3u);
}

}  // namespace
