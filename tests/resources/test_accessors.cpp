// The accessor rules, one table of (type, field) cases through the named accessors: texts fill
// their width exactly, refuse one character more with the inline module's error and keep their
// bytes, read back without trailing blanks and with leading ones; bit setters take any non-zero
// value and keep every other bit; no accessor works, or makes a holder, without one.
#include <functional>
#include <memory>

#include "resource_test_support.hpp"

namespace {

using qeltest::QelType;
using qeltest::raiseOf;

// A fresh resource of the type with both holders, every byte of both records set to a sentinel.
std::unique_ptr<ZK5_QELTypedResource> heldResource(uint16_t code, unsigned char sentinel = 0xEE) {
  // A resource straight from make holds neither record. diskRecord() and runtimeRecordHolder()
  // create the two holders, which the field accessors refuse to do, so both calls must come before
  // a test touches a field. There is no owner, so the unique_ptr alone ends the resource.
  std::unique_ptr<ZK5_QELTypedResource> resource(qeltest::typeOf(code).make(nullptr));
  ZK5_DiskRecordHolder* disk = resource->diskRecord();
  ZK5_RecordHolder* runtime = resource->runtimeRecordHolder();
  // The default 0xEE is neither a blank, a zero nor a letter the tests write, so padding, a
  // terminator or text that spills onto a neighbouring byte shows up. The bit and number tests
  // pass 0 to start from an empty record.
  std::memset(disk->data(), sentinel, disk->length());
  std::memset(runtime->data(), sentinel, runtime->length());
  return resource;
}

// The cast to a reference throws std::bad_cast when the type code of a case does not make class T,
// so a row with a mismatched code fails at once and cannot work on another class's record.
template <class T>
T& as(ZK5_QELTypedResource& resource) {
  return dynamic_cast<T&>(resource);
}

// One text field: the type that has it, which of the two records it lies in, and its place there.
// The offset counts from the start of that record, not from the control block with its header.
struct TextCase {
  const char* field;
  uint16_t code;
  bool disk;
  uint16_t offset;
  uint16_t width;
  // The accessors are wrapped because each belongs to a different class; taking the common base
  // lets one loop drive them.
  std::function<ZK5_String(ZK5_QELTypedResource&)> get;
  std::function<void(ZK5_QELTypedResource&, const ZK5_String&)> set;
};

// Class and code have to name the same type. The macro does not compare them; as<Class> finds a
// mismatch when the accessor runs. The getter's name becomes part of the trace text.
#define TEXT_CASE(Class, code, disk, offset, width, getter, setter)                                  \
  TextCase {                                                                                         \
#Class " " #getter, code, disk, offset, width,                                                   \
        [](ZK5_QELTypedResource &                                                                    \
           r) { return as<Class>(r).getter(); }, [](ZK5_QELTypedResource & r,                        \
                                                    const ZK5_String& t) { as<Class>(r).setter(t); } \
  }

// Offsets and widths are literals, not taken from the classes' kFields, so the test is an
// independent check on where an accessor writes. The widths run from 2 to 64 bytes.
const std::vector<TextCase>& textCases() {
  static const std::vector<TextCase> cases = {
      TEXT_CASE(ZK5_LineResource, 1, true, 27, 17, diskField27, setDiskField27),
      TEXT_CASE(ZK5_LineResource, 1, false, 94, 28, memoryField94, setMemoryField94),
      TEXT_CASE(ZK5_DeviceResource, 2, true, 102, 28, diskUserData, setDiskUserData),
      TEXT_CASE(ZK5_DeviceResource, 2, false, 48, 17, memoryName, setMemoryName),
      TEXT_CASE(ZK5_ApplicationResource, 3, true, 28, 64, diskText28, setDiskText28),
      TEXT_CASE(ZK5_ApplicationResource, 3, true, 128, 8, diskText128, setDiskText128),
      TEXT_CASE(ZK5_ApplicationResource, 3, false, 26, 17, memoryText26, setMemoryText26),
      TEXT_CASE(ZK5_MessageResource, 4, false, 26, 17, memoryField26, setMemoryField26),
      TEXT_CASE(ZK5_PrinterResource, 7, true, 82, 8, diskField82, setDiskField82),
      TEXT_CASE(ZK5_AliasNameResource, 9, true, 27, 17, diskTargetName, setDiskTargetName),
      TEXT_CASE(ZK5_CommunicationResource, 11, true, 84, 8, diskText84, setDiskText84),
      TEXT_CASE(ZK5_CommunicationResource, 11, true, 116, 12, diskText116, setDiskText116),
      TEXT_CASE(ZK5_CommunicationResource, 11, false, 138, 32, memoryText138, setMemoryText138),
      TEXT_CASE(ZK5_CommunicationResource, 11, false, 194, 14, memoryText194, setMemoryText194),
      TEXT_CASE(ZK5_CommunicationAccessResource, 12, false, 48, 17, memoryName, setMemoryName),
      TEXT_CASE(ZK5_GroupResource, 13, true, 28, 17, diskField28, setDiskField28),
      TEXT_CASE(ZK5_DatabaseResource, 14, true, 74, 9, diskText74, setDiskText74),
      TEXT_CASE(ZK5_DatabaseResource, 14, true, 208, 2, diskText208, setDiskText208),
      TEXT_CASE(ZK5_DatabaseResource, 14, false, 92, 32, memoryText92, setMemoryText92),
      TEXT_CASE(ZK5_UserInterfaceResource, 15, true, 34, 32, diskPath1, setDiskPath1),
      TEXT_CASE(ZK5_UserInterfaceResource, 15, false, 454, 18, runtimeName7, setRuntimeName7),
      TEXT_CASE(ZK5_UserInterfaceResource, 15, true, 472, 8, diskShortName, setDiskShortName),
  };
  return cases;
}
#undef TEXT_CASE

// Events stay pending until they are cleared, and the tests expect exactly one after a raise.
// Clearing on both sides keeps a leftover of one test out of the count of the next.
class Accessors : public ::testing::Test {
 protected:
  void SetUp() override { coretest::clearEvents(); }
  void TearDown() override { coretest::clearEvents(); }
};

// Takes count bytes whatever they hold, so zeros and padding are compared as they lie and do not
// end the string early.
std::string bytesOf(const unsigned char* data, uint16_t offset, uint16_t count) {
  return std::string(reinterpret_cast<const char*>(data) + offset, count);
}

TEST_F(Accessors, ATextFillsItsFieldExactlyAndRefusesOneCharacterMore) {
  for (const TextCase& c : textCases()) {
    SCOPED_TRACE(c.field);
    auto resource = heldResource(c.code);
    // The pointer leads into the holder's own bytes, so it shows the result of each later set
    // without being fetched again.
    const unsigned char* record = c.disk ? resource->diskRecordData() : resource->runtimeRecordData();
    const uint16_t length = c.disk ? qeltest::typeOf(c.code).disk : qeltest::typeOf(c.code).runtime;

    // For a field 17 wide this is 17 characters with no room for a terminator; the bytes on either
    // side must still hold the sentinel afterwards.
    const std::string full(c.width, 'X');
    c.set(*resource, ZK5_String(full.c_str()));
    EXPECT_EQ(bytesOf(record, c.offset, c.width), full);
    // A field that ends with its record has no following byte to look at. The largest end among
    // the present rows is 480 of 482, so the check runs for each of them; the guard is for a row
    // that reaches the end.
    if (c.offset + c.width < length) {
      EXPECT_EQ(record[c.offset + c.width], 0xEE) << "no terminator";
    }
    if (c.offset > 0) {
      EXPECT_EQ(record[c.offset - 1], 0xEE);
    }
    EXPECT_EQ(c.get(*resource), ZK5_String(full.c_str()));

    const std::string tooLong(c.width + 1u, 'Y');
    // The refusal has to come before the first byte is written: the field must still hold its X's
    // below, not a shortened run of Y's.
    EXPECT_EQ(raiseOf([&] { c.set(*resource, ZK5_String(tooLong.c_str())); }), 2);
    const auto events = coretest::pendingEvents();
    // An ASSERT, because events[0] is read next. It leaves the whole test, so the cases after a
    // failing one are not run.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].file, qeltest::typeOf(c.code).inlineModule);
    EXPECT_EQ(events[0].message, 40000);
    coretest::clearEvents();
    EXPECT_EQ(bytesOf(record, c.offset, c.width), full) << "the field keeps its value";

    // An empty text is stored as blanks over the full width, not as zeros, and the getter strips
    // them back to nothing.
    c.set(*resource, ZK5_String());
    EXPECT_EQ(bytesOf(record, c.offset, c.width), std::string(c.width, ' '));
    EXPECT_EQ(c.get(*resource), "");

    // The sample is cut to the field, or a narrow one would refuse it: a width of 2 gets " A", the
    // wider rows get the whole " A\tB ". The template argument is spelled out because uint16_t and
    // int would not deduce to one type.
    const std::string spaced = std::string(" A\tB ").substr(0, std::min<uint16_t>(c.width, 5));
    // The expected text is worked out here, apart from the getter: " A\tB " becomes " A\tB", while
    // " A" stays as it is. The A is there in both, so the search does find a character.
    const std::string stripped = spaced.substr(0, spaced.find_last_not_of(" \t") + 1);
    c.set(*resource, ZK5_String(spaced.c_str()));
    EXPECT_EQ(c.get(*resource), ZK5_String(stripped.c_str())) << "leading and inner blanks stay, trailing ones go";
    // Zeros are put in behind the setter's back, since it pads with blanks; this is the state of a
    // record that was never filled.
    std::memset(c.disk ? resource->diskRecordData() + c.offset : resource->runtimeRecordData() + c.offset, 0, c.width);
    EXPECT_EQ(c.get(*resource), "") << "zero bytes read as nothing";
  }
}

// One flag within a word of 2 or 4 bytes. The mask applies to the word as a number, after
// ZK5_getU16 or ZK5_getU32 has put its bytes in order.
struct BitCase {
  const char* field;
  uint16_t code;
  bool disk;
  uint16_t offset;
  uint16_t width;
  uint32_t mask;
  std::function<uint32_t(ZK5_QELTypedResource&)> get;
  std::function<void(ZK5_QELTypedResource&, uint32_t)> set;
};

// The getter's result and the setter's argument both pass as uint32_t, so a flag in a 2-byte word
// is also tried with values wider than its word.
#define BIT_CASE(Class, code, disk, offset, width, mask, getter, setter)                                           \
  BitCase {                                                                                                        \
#Class " " #getter, code, disk, offset, width, mask,                                                           \
        [](ZK5_QELTypedResource & r) { return as<Class>(r).getter(); }, [](ZK5_QELTypedResource & r,               \
                                                                           uint32_t v) { as<Class>(r).setter(v); } \
  }

TEST_F(Accessors, ABitSetterTakesAnyNonZeroValueAndKeepsEveryOtherBit) {
  const std::vector<BitCase> cases = {
      BIT_CASE(ZK5_LineResource, 1, true, 2, 4, 0x1, diskStatusFlag0, setDiskStatusFlag0),
      BIT_CASE(ZK5_DeviceResource, 2, true, 44, 4, 0x10000, diskLong44Bit16, setDiskLong44Bit16),
      BIT_CASE(ZK5_ApplicationResource, 3, true, 6, 4, 0x10000, diskLong6Bit16, setDiskLong6Bit16),
      BIT_CASE(ZK5_ApplicationResource, 3, false, 2, 4, 0x80, memoryLong2Bit7, setMemoryLong2Bit7),
      BIT_CASE(ZK5_MessageResource, 4, true, 44, 4, 0x800000, diskFlagBit23, setDiskFlagBit23),
      BIT_CASE(ZK5_PrinterResource, 7, false, 2, 4, 0x2, memoryStatusFlag1, setMemoryStatusFlag1),
      BIT_CASE(ZK5_AliasNameResource, 9, true, 6, 4, 0x80, diskFlagBit7, setDiskFlagBit7),
      BIT_CASE(ZK5_CommunicationResource, 11, true, 6, 4, 0x20, diskFlagBit5, setDiskFlagBit5),
      BIT_CASE(ZK5_CommunicationAccessResource, 12, true, 2, 4, 0x2, diskStatusBit1, setDiskStatusBit1),
      BIT_CASE(ZK5_GroupResource, 13, true, 6, 4, 0x100000, diskFlagBit20, setDiskFlagBit20),
      BIT_CASE(ZK5_DatabaseResource, 14, true, 154, 2, 0x8, diskWord154Bit3, setDiskWord154Bit3),
      BIT_CASE(ZK5_DatabaseResource, 14, false, 156, 2, 0x4, memoryWord156Bit2, setMemoryWord156Bit2),
      BIT_CASE(ZK5_UserInterfaceResource, 15, true, 6, 4, 0x10000, diskFlagBit16, setDiskFlagBit16),
  };
  for (const BitCase& c : cases) {
    SCOPED_TRACE(c.field);
    auto resource = heldResource(c.code, 0);
    unsigned char* record = c.disk ? resource->diskRecordData() : resource->runtimeRecordData();
    // Reads the record again at each call, and through the raw helpers, so the check does not lean
    // on the getter under test.
    const auto word = [&] {
      return c.width == 2 ? uint32_t{ZK5_getU16(record, c.offset)} : ZK5_getU32(record, c.offset);
    };
    // A mixed background with just the tested bit taken out. With mask 0x10000 it is 0xA5A4A5A5;
    // with mask 0x8 in a 2-byte word that bit is clear already, and it stays 0xA5A5.
    const uint32_t others = c.width == 2 ? 0xA5A5u & ~c.mask : 0xA5A5A5A5u & ~c.mask;
    if (c.width == 2) {
      ZK5_setU16(record, c.offset, static_cast<uint16_t>(others));
    } else {
      ZK5_setU32(record, c.offset, others);
    }
    EXPECT_EQ(c.get(*resource), 0u);
    // 0x10000 and 0x80000000 have their low 16 bits clear, so a setter that narrowed its argument
    // before testing it would take them for zero. The value 1 shows that the caller need not pass
    // the mask.
    for (const uint32_t on : {uint32_t{0x10000}, uint32_t{1}, c.mask, uint32_t{0x80000000}}) {
      c.set(*resource, on);
      // The getter answers with the bit in its place, not with 1: a set bit 16 reads as 0x10000.
      EXPECT_EQ(c.get(*resource), c.mask) << "set with " << on;
      EXPECT_EQ(word(), others | c.mask);
      // Going back to clear lets each value start from an unset flag; otherwise the first would
      // leave it on and the rest would prove nothing.
      c.set(*resource, 0);
      EXPECT_EQ(c.get(*resource), 0u);
      EXPECT_EQ(word(), others);
    }
  }
}
#undef BIT_CASE

TEST_F(Accessors, NumbersAreLittleEndianAtTheirOffsetsAndShortsWidenWithTheirSign) {
  auto access = heldResource(12, 0);
  auto& ca = as<ZK5_CommunicationAccessResource>(*access);
  // -2 is kept as 0xFFFE, and the getter must carry the sign into the wider result, or it would
  // read 65534.
  ca.setMemoryShort76(-2);
  EXPECT_EQ(ca.memoryShort76(), -2);
  EXPECT_EQ(ZK5_getU16(ca.runtimeRecordData(), 76), 0xFFFE);
  ca.setMemoryShort76(0x12345);  // the low 16 bits
  EXPECT_EQ(ca.memoryShort76(), 0x2345);
  // The low byte comes first, so 7 lands in byte 52 and byte 53 stays zero.
  ca.setDiskWord52(7);
  EXPECT_EQ(ca.diskRecordData()[52], 7);
  EXPECT_EQ(ca.diskRecordData()[53], 0);

  auto db = heldResource(14, 0);
  auto& database = as<ZK5_DatabaseResource>(*db);
  database.setDiskLong54(-2);
  EXPECT_EQ(database.diskLong54(), -2);
  EXPECT_EQ(ZK5_getU32(database.diskRecordData(), 54), 0xFFFFFFFEu);
  database.setDiskByte91('P');
  EXPECT_EQ(database.diskRecordData()[91], 'P');
  EXPECT_EQ(database.diskByte91(), 'P');

  auto ui = heldResource(15, 0);
  auto& userInterface = as<ZK5_UserInterfaceResource>(*ui);
  userInterface.setRuntimeNumber3(3);
  EXPECT_EQ(ZK5_getU16(userInterface.runtimeRecordData(), 300), 3);
  // Eighteen characters fill name 1. If the two fields overlapped, or the setter wrote past the
  // end, path 7 would read back N's instead of the zeros it started with.
  userInterface.setDiskName1(ZK5_String(std::string(18, 'N').c_str()));
  EXPECT_EQ(userInterface.diskPath7(), "") << "name 1 ends where path 7 begins";
}

TEST_F(Accessors, WithoutItsHolderAnAccessorIsAnInternalErrorOfTheDataModuleAndMakesNone) {
  for (const QelType& type : qeltest::types()) {
    SCOPED_TRACE(type.name);
    // Taken straight from make and not through heldResource, which would create the holders whose
    // absence is tested here.
    std::unique_ptr<ZK5_QELTypedResource> resource(type.make(nullptr));
    for (const ZK5_QELRecord record : {ZK5_QELRecord::disk, ZK5_QELRecord::runtime}) {
      const bool disk = record == ZK5_QELRecord::disk;
      const ZK5_QELField* field = nullptr;
      // The first field of the wanted record stands for the rest. A type whose table has none for
      // that record leaves field null, and the record pointer itself is asked for instead.
      for (std::size_t i = 0; i < type.fieldCount && field == nullptr; ++i) {
        if (type.fields[i].record == record) field = &type.fields[i];
      }
      const auto access = [&] {
        if (field == nullptr) {
          (void)(disk ? resource->diskRecordData() : resource->runtimeRecordData());
        } else if (field->kind == ZK5_QELFieldKind::Text) {
          (void)resource->fieldText(*field);
        } else {
          (void)resource->fieldValue(*field);
        }
      };
      EXPECT_EQ(raiseOf(access), 2);
      // The data module reports this one, not the inline module that refuses a long text. The os
      // number tells the records apart: 2 for disk, 1 for runtime.
      EXPECT_EQ(qeltest::eventText(), std::string(type.dataModule) + " 40000 os " + (disk ? "2" : "1"));
      coretest::clearEvents();
      EXPECT_EQ(raiseOf([&] { (void)(disk ? resource->diskRecordData() : resource->runtimeRecordData()); }), 2);
      coretest::clearEvents();
    }
    // Checked after the failed calls on both records, so a holder made on the way to the raise
    // would be noticed.
    EXPECT_FALSE(resource->hasDiskRecord());
    EXPECT_FALSE(resource->hasRuntimeRecord());
  }
}

TEST_F(Accessors, ANamedAccessorAndItsTableRowReachTheSameBytes) {
  // Every row of every table, through the table: a value set is read back by its row.
  for (const QelType& type : qeltest::types()) {
    auto resource = heldResource(type.code, 0);
    // Each row is read back before the next is written, so what later rows do to the same record
    // does not matter.
    for (std::size_t i = 0; i < type.fieldCount; ++i) {
      const ZK5_QELField& field = type.fields[i];
      SCOPED_TRACE(std::string(type.name) + " " + field.name);
      if (field.kind == ZK5_QELFieldKind::Text) {
        resource->setFieldText(field, ZK5_String("T"));
        EXPECT_EQ(resource->fieldText(field), "T");
      } else {
        // The value is the bit in its place, the form in which a flag reads back: bit 16 gives
        // 0x10000. A plain 1 would come back changed from a flag above bit 0.
        resource->setFieldValue(field, 1u << field.bit);
        EXPECT_EQ(resource->fieldValue(field), 1u << field.bit);
      }
    }
  }
  // And one named accessor of a row reads what its row wrote.
  auto comm = heldResource(11, 0);
  const ZK5_QELField* word82 = nullptr;
  for (const ZK5_QELField& field : ZK5_CommunicationResource::kFields) {
    if (std::string(field.name) == "diskWord82") word82 = &field;
  }
  // Stops here if the table has no row of that name, since the pointer is followed next.
  ASSERT_NE(word82, nullptr);
  comm->setFieldValue(*word82, 4711);
  EXPECT_EQ(as<ZK5_CommunicationResource>(*comm).diskWord82(), 4711);
}

}  // namespace
