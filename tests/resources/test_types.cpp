// The type pattern over all eleven types: blocks become resources of their class by the header's or
// the stored definition's type word, views name blocks by the common rule, records and name fields
// are the environment's, field tables fit their records, and folder elements carry the type's
// numbers.
#include <memory>
#include <set>

#include "ZK5ENVFMT.h"
#include "resource_test_support.hpp"

namespace {

using qeltest::QelType;
using qeltest::types;

// Needs no node: resources are made with a null owner and views straight from byte blocks. The
// rows of types() supply the expected values.
class TypePattern : public ::testing::Test {
 protected:
  void SetUp() override {
    coretest::clearEvents();
    ZK5_registerQELResourceTypes();
  }
  void TearDown() override { coretest::clearEvents(); }

  static std::unique_ptr<ZK5_RecordView> viewOf(const std::vector<unsigned char>& block) {
    return std::unique_ptr<ZK5_RecordView>(
        ZK5_ControlBlockRegistry::createFromControlBlock(block.data(), static_cast<uint32_t>(block.size())));
  }
};

// Runs each type twice, with its code in the header and with 0 there. In the second round the
// class can come only from the type word of the stored definition. The two different names in the
// block show which part was used.
TEST_F(TypePattern, ABlockTypedByItsHeaderOrItsStoredDefinitionBecomesAResourceOfItsClass) {
  for (const QelType& type : types()) {
    for (const uint16_t headerType : {type.code, uint16_t{0}}) {
      const auto block = qeltest::blockOf(type, headerType, "HEAD.ZK5NODE", "DISK.ZK5NODE");
      auto view = viewOf(block);
      ASSERT_NE(view, nullptr) << type.name << " header " << headerType;
      EXPECT_EQ(view->classId(), type.typeObject) << type.name;
      EXPECT_EQ(view->length(), block.size()) << type.name;
      std::unique_ptr<ZK5_QELResource> resource(view->createResource(nullptr));
      EXPECT_EQ(resource->classId(), type.typeObject) << type.name;
      EXPECT_EQ(resource->typeCode(), type.code) << type.name;
      EXPECT_EQ(resource->className(), "ZK5_Resource");
      EXPECT_EQ(listtest::textOf(*resource), headerType != 0 ? "HEAD.ZK5NODE" : "DISK.ZK5NODE") << type.name;
      EXPECT_FALSE(resource->hasDiskRecord()) << "a block view makes no holder: " << type.name;
      EXPECT_FALSE(resource->hasRuntimeRecord()) << type.name;
    }
  }
  EXPECT_TRUE(coretest::pendingEvents().empty());
}

// A code without a class gives a null view, one line on standard output and exactly one event.
// Code 8 is a gap between codes that do have classes, as the prototype check further down also
// shows.
TEST_F(TypePattern, ABlockOfATypeWithoutClassIsReportedAndMakesNoView) {
  for (const uint16_t code : {uint16_t{8}, uint16_t{0}, uint16_t{16}}) {
    std::vector<unsigned char> block(2000, 0);
    ZK5_setU16(block.data(), ZK5_ControlBlock::kType, code);
    testing::internal::CaptureStdout();
    auto view = viewOf(block);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Type " + std::to_string(code) + " not found\n");
    EXPECT_EQ(view, nullptr);
    const auto events = coretest::pendingEvents();
    ASSERT_EQ(events.size(), 1u) << code;
    EXPECT_EQ(events[0].file, "ZK5SHCBM");
    coretest::clearEvents();
  }
}

// The header's type word decides, not its name. If the word is not 0, the header's name is taken
// as it stands; if it is 0, that name is ignored and the stored name, then the run-time name, is
// used if not empty.
TEST_F(TypePattern, AViewIsNamedByItsHeaderThenItsStoredThenItsRunTimeName) {
  struct Case {
    // Only whether this is 0 matters: any other value is replaced by the code of the type under
    // test.
    uint16_t headerType;
    const char* header;
    const char* disk;
    const char* runtime;
    std::string expected;
  };
  // A name comes back padded to 17 characters: HEAD.ZK5NODE has 12 and gains 5 blanks. An empty
  // field stays an empty string, while a single blank in the header yields 17 blanks.
  const std::vector<Case> cases = {
      {1, "HEAD.ZK5NODE", "DISK.ZK5NODE", "RUN.ZK5NODE", "HEAD.ZK5NODE     "},
      {1, "", "DISK.ZK5NODE", "RUN.ZK5NODE", ""},  // a header word not 0: its name even when empty
      {1, " ", "DISK.ZK5NODE", "", std::string(17, ' ')},
      {0, "HEAD.ZK5NODE", "DISK.ZK5NODE", "RUN.ZK5NODE", "DISK.ZK5NODE     "},
      {0, "HEAD.ZK5NODE", "", "RUN.ZK5NODE", "RUN.ZK5NODE      "},
      {0, "HEAD.ZK5NODE", "", "", ""},
  };
  for (const QelType& type : types()) {
    for (const Case& c : cases) {
      auto block = qeltest::blockOf(type, c.headerType != 0 ? type.code : 0, c.header, c.disk, c.runtime);
      auto view = viewOf(block);
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(std::string(view->nameField()), c.expected)
          << type.name << " header " << c.header << " disk " << c.disk << " runtime " << c.runtime;
    }
  }
}

// Compares the type table with the environment's lengths and offsets and with the holders a
// resource creates. They must agree to the byte, or a name written by one side would be misread by
// the other.
TEST_F(TypePattern, EveryTypesRecordsAndNameFieldsAreTheEnvironmentsAndItsIdentityItsOwn) {
  std::set<ZK5_ClassId> identities;
  for (const QelType& type : types()) {
    SCOPED_TRACE(type.name);
    EXPECT_EQ(ZK5_recordLengths(type.code).disk, type.disk);
    EXPECT_EQ(ZK5_recordLengths(type.code).runtime, type.runtime);
    EXPECT_EQ(ZK5_envRecordLength(type.code, ZK5_LOC_DISK), type.disk);
    EXPECT_EQ(ZK5_envRecordLength(type.code, ZK5_LOC_MEMORY), type.runtime);
    EXPECT_EQ(zk5env::nameOffset(type.code, ZK5_LOC_DISK), type.diskName);
    EXPECT_EQ(zk5env::nameOffset(type.code, ZK5_LOC_MEMORY), type.runtimeName);

    std::unique_ptr<ZK5_QELTypedResource> resource(type.make(nullptr));
    std::unique_ptr<ZK5_DiskRecordHolder> disk(resource->createDiskRecord());
    std::unique_ptr<ZK5_RecordHolder> runtime(resource->createRuntimeRecord());
    EXPECT_EQ(disk->length(), type.disk);
    EXPECT_EQ(runtime->length(), type.runtime);
    EXPECT_EQ(disk->nameField() - disk->data(), type.diskName);
    EXPECT_EQ(runtime->nameField() - runtime->data(), type.runtimeName);
    EXPECT_EQ(disk->nibId(), type.code);
    EXPECT_EQ(disk->classId(), type.typeObject);
    EXPECT_EQ(runtime->classId(), type.typeObject);
    // Holders start zero-filled: no stale bytes travel to the environment.
    EXPECT_EQ(std::count(disk->data(), disk->data() + disk->length(), 0), type.disk);

    // The type object, the registry's prototype and a resource made from a holder are separate
    // ways to reach a type, and all must give the same class id.
    ZK5_ResourceType* entry = ZK5_NodeEntity::typeObject(type.code);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->classId(), type.typeObject);
    EXPECT_EQ(ZK5_ControlBlockRegistry::prototype(type.code)->classId(), type.typeObject);
    std::unique_ptr<ZK5_QELResource> made(disk->createResource(nullptr));
    EXPECT_EQ(made->classId(), type.typeObject);
    EXPECT_TRUE(identities.insert(type.typeObject).second) << "two types share an identity";
  }
  EXPECT_EQ(ZK5_ControlBlockRegistry::prototype(8), nullptr);
}

// Fields that are not bits of a word never overlap, and every bit lies in a word of its record that
// the table also names.
TEST_F(TypePattern, AFieldTableNamesEachByteOnceAndEachBitInsideItsWord) {
  // Makes two passes per record. The first marks which plain field owns each byte; the second
  // looks up each bit's word in those marks. The bits have to wait, since a bit may stand before
  // its word in the table.
  for (const QelType& type : types()) {
    for (const ZK5_QELRecord record : {ZK5_QELRecord::disk, ZK5_QELRecord::runtime}) {
      // Holds a field index per byte, or -1 where no field names the byte, which is allowed. It
      // starts afresh for each record because both records count their offsets from 0.
      std::vector<int> owner(std::max(type.disk, type.runtime), -1);
      for (std::size_t i = 0; i < type.fieldCount; ++i) {
        const ZK5_QELField& field = type.fields[i];
        if (field.record != record) continue;
        const bool bit = field.kind == ZK5_QELFieldKind::Bit || field.kind == ZK5_QELFieldKind::WordBit;
        if (bit) continue;
        // A field of width 2 at offset 92, for example, claims bytes 92 and 93; another may begin
        // at 94, but one at 93 would be reported.
        for (uint16_t b = field.offset; b < field.offset + field.width; ++b) {
          EXPECT_EQ(owner[b], -1) << type.name << " " << field.name << " overlaps at " << b;
          owner[b] = static_cast<int>(i);
        }
      }
      for (std::size_t i = 0; i < type.fieldCount; ++i) {
        const ZK5_QELField& field = type.fields[i];
        if (field.record != record) continue;
        if (field.kind != ZK5_QELFieldKind::Bit && field.kind != ZK5_QELFieldKind::WordBit) continue;
        const int word = owner[field.offset];
        // Has to be an ASSERT: the value is used as an index next, and -1 would lie before the
        // table.
        ASSERT_NE(word, -1) << type.name << " " << field.name;
        // Lying somewhere inside a word is not enough: the bit's entry must repeat the offset and
        // width of the word it belongs to.
        EXPECT_EQ(type.fields[word].offset, field.offset) << type.name << " " << field.name;
        EXPECT_EQ(type.fields[word].width, field.width) << type.name << " " << field.name;
      }
    }
  }
}

TEST_F(TypePattern, AFolderElementCarriesItsTypesNumberIconTitleAndColumns) {
  for (const QelType& type : types()) {
    std::unique_ptr<ZK5_QELTypedResource> resource(type.make(nullptr));
    resource->setName("NAME.ZK5NODE");
    std::unique_ptr<ZK5_Object> object(resource->createFolderElement());
    auto* element = dynamic_cast<ZK5_QELResourceFolderElement*>(object.get());
    ASSERT_NE(element, nullptr) << type.name;
    EXPECT_EQ(element->typeNumber(), type.typeNumber) << type.name;
    EXPECT_EQ(element->iconId(), type.icon) << type.name;
    EXPECT_EQ(element->title(), "NAME.ZK5NODE     ") << type.name;
    EXPECT_EQ(element->panelNumber(), 0);
    EXPECT_EQ(&element->resource(), resource.get());
    EXPECT_EQ(&element->qelResource(), resource.get());
    EXPECT_EQ(element->includeCriteria(), nullptr) << type.name;
    // Types other than the application still return text objects for these columns, only empty
    // ones, and 0 for the numbers.
    if (type.code != 3) {
      EXPECT_EQ(*element->column9240Text(), "") << type.name;
      EXPECT_EQ(*element->column9250Text(), "") << type.name;
      EXPECT_EQ(element->column9260Value(), 0u) << type.name;
      EXPECT_EQ(element->column9270Value(), 0u) << type.name;
    }
    if (type.code != 14) {
      EXPECT_EQ(*element->column9280Text(), "") << type.name;
    }
    EXPECT_EQ(resource->createNotebook(), nullptr);
  }

  // The application's columns come from its members, taken at the last take-over.
  ZK5_ApplicationResource application(nullptr, "PAYROLL.ZK5NODE");
  auto block = qeltest::blockOf(qeltest::typeOf(3), 3, "PAYROLL.ZK5NODE");
  unsigned char* disk = block.data() + ZK5_kControlBlockHeaderSize;
  // Field offsets such as 128 count from the start of the disk part, so the header size is added
  // when writing to the whole block.
  listtest::putName(block, ZK5_kControlBlockHeaderSize + 128, "PAY");
  // Blanks fill the 32-byte field first, then the 20 characters of the path overwrite its start,
  // leaving 12 blanks.
  std::memset(disk + 96, ' ', 32);
  std::memcpy(disk + 96, "/opt/zk5/bin/payroll", 20);
  ZK5_setU16(disk, 136, 1005);
  ZK5_setU16(disk, 140, 1105);
  std::unique_ptr<ZK5_RecordView> view(
      ZK5_ControlBlockRegistry::createFromControlBlock(block.data(), static_cast<uint32_t>(block.size())));
  application.copyFromControlBlockView(*view);
  std::unique_ptr<ZK5_Object> object(application.createFolderElement());
  auto* element = dynamic_cast<ZK5_QELResourceFolderElement*>(object.get());
  ASSERT_NE(element, nullptr);
  // The text keeps the width of its field: PAY is followed by five blanks to make 8 characters.
  EXPECT_EQ(*element->column9240Text(), ZK5_String("PAY     "));
  EXPECT_EQ(*element->column9250Text(), ZK5_String("/opt/zk5/bin/payroll", 20) + ZK5_String(nullptr, 12));
  EXPECT_EQ(element->column9260Value(), 1005u);
  EXPECT_EQ(element->column9270Value(), 1105u);

  // The database's column 9280 is its cached text.
  ZK5_DatabaseResource database(nullptr, "PAYDB.ZK5NODE");
  auto dbBlock = qeltest::blockOf(qeltest::typeOf(14), 14, "PAYDB.ZK5NODE");
  listtest::putName(dbBlock, ZK5_kControlBlockHeaderSize + 28, "PAYDATA");
  std::unique_ptr<ZK5_RecordView> dbView(
      ZK5_ControlBlockRegistry::createFromControlBlock(dbBlock.data(), static_cast<uint32_t>(dbBlock.size())));
  database.copyFromControlBlockView(*dbView);
  std::unique_ptr<ZK5_Object> dbObject(database.createFolderElement());
  // The text comes from the block, not from the resource's name PAYDB, and is expected without the
  // padding that column 9240 keeps.
  EXPECT_EQ(*static_cast<ZK5_QELResourceFolderElement*>(dbObject.get())->column9280Text(), "PAYDATA");
}

}  // namespace
