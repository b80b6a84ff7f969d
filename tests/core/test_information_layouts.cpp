// The record layouts of the twelve node-information kinds, field by field as the record tables give
// them: every getter reads its bytes of a record seeded with a distinct byte at every offset, every
// setter writes exactly its bytes, and the bytes that no accessor reaches go back as they came.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "information_test_support.hpp"

namespace {

using coretest::TestNode;
using Side = ZK5_InformationSide;
using Flags = ZK5_ResourceFlags;

// The macros below paste these names into T:: and into the accessor names, so an enumerator must
// be spelled as in the methods: Long goes with runtimeLong0 and setRuntimeLong0.
enum class T { Long, Word, Short, Byte, Text };

// Carries a field of any type through one table. A number leaves the text empty and a text leaves
// the number 0, so the defaulted comparison of both members is right for either.
struct Value {
  int64_t number = 0;
  std::string text;
  bool operator==(const Value&) const = default;
};

// Found by gtest through the argument's namespace, so it has to stay beside Value. Without it a
// failure would print Value as raw bytes. An empty text prints as the number 0.
void PrintTo(const Value& value, std::ostream* out) {
  if (!value.text.empty()) {
    *out << '"' << value.text << '"';
  } else {
    *out << value.number;
  }
}

Value toValue(uint32_t v) { return {v, {}}; }
Value toValue(uint16_t v) { return {v, {}}; }
// Also takes 16-bit signed results, which promote to this type and keep their sign.
Value toValue(int32_t v) { return {v, {}}; }
// Plain char may be signed. Going through unsigned char makes 0xFF come out as 255, the way
// decoded() computes it, and not as -1.
Value toValue(char v) { return {static_cast<unsigned char>(v), {}}; }
// Uses the string's own length, so the bytes are taken as they are and do not end at a zero among
// them.
Value toValue(const ZK5_String& v) { return {0, std::string(static_cast<const char*>(v), v.length())}; }

using Get = std::function<Value(ZK5_InformationObject&)>;
using Set = std::function<void(ZK5_InformationObject&, const Value&)>;

// Wraps a member function as a function over the common base. The cast down to C is unchecked, so
// the field must be used with an object of its own kind; the tests see to that by choosing fields
// through nibId.
template <class C, class R>
Get getter(R (C::*get)() const) {
  return [get](ZK5_InformationObject& o) { return toValue((static_cast<C&>(o).*get)()); };
}

// The argument type is deduced from the setter, with reference and const removed. It decides
// whether the text or the number of the Value is passed on.
template <class C, class A>
Set setter(void (C::*set)(A)) {
  return [set](ZK5_InformationObject& o, const Value& v) {
    using Arg = std::remove_cvref_t<A>;
    // The branch not taken is left out when the template is instantiated, so a number need not
    // convert to ZK5_String, nor the reverse.
    if constexpr (std::is_same_v<Arg, ZK5_String>) {
      (static_cast<C&>(o).*set)(ZK5_String(v.text.data(), static_cast<uint16_t>(v.text.size())));
    } else {
      (static_cast<C&>(o).*set)(static_cast<Arg>(v.number));
    }
  };
}

// One row of the layout: where the bytes lie and how to reach them. The tests use offset, width
// and type to work out what the accessors should do, and so do not depend on the accessors for the
// expected result.
struct Field {
  uint16_t nibId;
  Side side;
  T type;
  uint16_t offset;
  uint16_t width;
  Get get;
  Set set;  // empty for a field that is only read
  std::string name;
};

// Builds a row from one offset: RT(BL, Text, 16, 12) names runtimeText16 and setRuntimeText16. The
// offset is pasted into those names, so it has to be a plain decimal literal, and a mistyped one
// fails to compile unless such a method exists.
#define RT(C, Ty, off, w)                                                                         \
  Field {                                                                                        \
    C::kNibId, Side::runtime, T::Ty, off, w, getter(&C::runtime##Ty##off), setter(&C::setRuntime##Ty##off), \
        #C "::runtime" #Ty #off                                                                  \
  }
// For a field without a setter. The empty braces leave Field::set empty, which the setter test
// checks before calling it.
#define RT_READ(C, Ty, off, w) \
  Field { C::kNibId, Side::runtime, T::Ty, off, w, getter(&C::runtime##Ty##off), {}, #C "::runtime" #Ty #off }
#define DK(C, Ty, off, w)                                                                             \
  Field {                                                                                            \
    C::kNibId, Side::disk, T::Ty, off, w, getter(&C::disk##Ty##off), setter(&C::setDisk##Ty##off), \
        #C "::disk" #Ty #off                                                                          \
  }
// Expands to two rows separated by a comma, so it fits inside a braced list and nowhere else.
#define BOTH(C, Ty, off, w) RT(C, Ty, off, w), DK(C, Ty, off, w)
// The common header fills 0 to 15 without a gap: 4 + 2 + 4 + 4 + 2 = 16. Node control cannot use
// it, as its status word is two bytes shorter and everything after that moves down by two.
#define HEADER(C) \
  BOTH(C, Long, 0, 4), BOTH(C, Word, 4, 2), BOTH(C, Long, 6, 4), BOTH(C, Long, 10, 4), BOTH(C, Short, 14, 2)

using BL = ZK5_BaseLoggerInformation;
using CO = ZK5_CommunicationInformation;
using CN = ZK5_ConfigurationInformation;
using DB = ZK5_DatabaseInformation;
using NC = ZK5_NodeControlInformation;
using NM = ZK5_NetworkManagementInformation;
using PO = ZK5_PoolInformation;
using RD = ZK5_ResourceDirectoryInformation;
using ST = ZK5_SystemTraceInformation;
using TQ = ZK5_TablesAndQueuesInformation;
using UI = ZK5_UserInterfaceInformation;
using ZE = ZK5_ZEBDispatcherInformation;

// The entry accessors take an index, which the macros cannot express, so these rows are built in
// loops: 16 entries of 6 words on 2 sides make 192 rows.
std::vector<Field> zebEntries() {
  std::vector<Field> fields;
  using EntryGet = uint16_t (ZE::*)(uint16_t) const;
  using EntrySet = void (ZE::*)(uint16_t, uint16_t);
  const struct {
    uint16_t offset;
    EntryGet runtime, disk;
    EntrySet setRuntime, setDisk;
  } words[] = {
      {0, &ZE::runtimeEntryWord0, &ZE::diskEntryWord0, &ZE::setRuntimeEntryWord0, &ZE::setDiskEntryWord0},
      {2, &ZE::runtimeEntryWord2, &ZE::diskEntryWord2, &ZE::setRuntimeEntryWord2, &ZE::setDiskEntryWord2},
      {4, &ZE::runtimeEntryWord4, &ZE::diskEntryWord4, &ZE::setRuntimeEntryWord4, &ZE::setDiskEntryWord4},
      {6, &ZE::runtimeEntryWord6, &ZE::diskEntryWord6, &ZE::setRuntimeEntryWord6, &ZE::setDiskEntryWord6},
      {8, &ZE::runtimeEntryWord8, &ZE::diskEntryWord8, &ZE::setRuntimeEntryWord8, &ZE::setDiskEntryWord8},
      {10, &ZE::runtimeEntryWord10, &ZE::diskEntryWord10, &ZE::setRuntimeEntryWord10, &ZE::setDiskEntryWord10},
  };
  for (uint16_t index = 0; index < 16; ++index) {
    for (const auto& w : words) {
      // Entries are 12 bytes apart behind the 16-byte header. Entry 15's word at 10 lies at 16 +
      // 180 + 10 = 206, so the table ends before 208, where the unreached bytes of this record
      // begin.
      const auto offset = static_cast<uint16_t>(16 + 12 * index + w.offset);
      const std::string name = "entry " + std::to_string(index) + " word " + std::to_string(w.offset);
      // The index is captured by value, because the accessors run long after this loop has ended.
      auto get = [index](EntryGet g) {
        return Get([index, g](ZK5_InformationObject& o) { return toValue((static_cast<ZE&>(o).*g)(index)); });
      };
      auto set = [index](EntrySet s) {
        return Set([index, s](ZK5_InformationObject& o, const Value& v) {
          (static_cast<ZE&>(o).*s)(index, static_cast<uint16_t>(v.number));
        });
      };
      fields.push_back(
          {ZE::kNibId, Side::runtime, T::Word, offset, 2, get(w.runtime), set(w.setRuntime), "run-time " + name});
      fields.push_back({ZE::kNibId, Side::disk, T::Word, offset, 2, get(w.disk), set(w.setDisk), "disk " + name});
    }
  }
  return fields;
}

// The table is built on the first call and kept until the program ends. That lets fieldsOf() hand
// out pointers into it; they stay valid because the vector is const once built.
const std::vector<Field>& fields() {
  static const std::vector<Field> all = [] {
    std::vector<Field> f = {
        HEADER(BL), BOTH(BL, Text, 16, 12), BOTH(BL, Text, 28, 12), BOTH(BL, Text, 40, 12), BOTH(BL, Text, 52, 12),
        BOTH(BL, Byte, 64, 1), BOTH(BL, Byte, 65, 1), BOTH(BL, Text, 66, 17), BOTH(BL, Text, 83, 17),
        BOTH(BL, Word, 100, 2),

        HEADER(CO), BOTH(CO, Word, 16, 2),

        HEADER(CN), BOTH(CN, Word, 16, 2), BOTH(CN, Text, 18, 8), BOTH(CN, Text, 26, 8), BOTH(CN, Text, 34, 8),
        BOTH(CN, Text, 42, 8), BOTH(CN, Text, 50, 8), BOTH(CN, Long, 58, 4), BOTH(CN, Long, 62, 4),
        BOTH(CN, Text, 66, 1), BOTH(CN, Text, 67, 32), BOTH(CN, Text, 99, 17), BOTH(CN, Text, 116, 17),
        BOTH(CN, Word, 134, 2), BOTH(CN, Word, 136, 2), BOTH(CN, Text, 138, 8), BOTH(CN, Text, 146, 8),

        HEADER(DB), BOTH(DB, Long, 16, 4), BOTH(DB, Long, 20, 4), BOTH(DB, Word, 24, 2), BOTH(DB, Word, 26, 2),
        BOTH(DB, Word, 28, 2), BOTH(DB, Word, 30, 2), BOTH(DB, Long, 32, 4), BOTH(DB, Long, 36, 4),
        BOTH(DB, Long, 40, 4), BOTH(DB, Long, 44, 4), BOTH(DB, Long, 48, 4), BOTH(DB, Word, 52, 2),
        BOTH(DB, Word, 54, 2), BOTH(DB, Word, 56, 2), BOTH(DB, Text, 58, 17), BOTH(DB, Text, 76, 32),
        BOTH(DB, Text, 108, 8), BOTH(DB, Text, 116, 17), BOTH(DB, Text, 134, 2), BOTH(DB, Long, 136, 4),
        BOTH(DB, Word, 140, 2),

        // Node control's short header, its status word at 6 of 16 bits.
        BOTH(NC, Long, 0, 4), BOTH(NC, Word, 4, 2), BOTH(NC, Word, 6, 2), BOTH(NC, Long, 8, 4), BOTH(NC, Short, 12, 2),
        BOTH(NC, Long, 14, 4), BOTH(NC, Word, 18, 2), BOTH(NC, Text, 20, 12), BOTH(NC, Text, 32, 12),
        BOTH(NC, Word, 44, 2), BOTH(NC, Word, 46, 2), BOTH(NC, Long, 56, 4), BOTH(NC, Word, 60, 2),

        HEADER(NM), BOTH(NM, Byte, 16, 1), BOTH(NM, Word, 18, 2), BOTH(NM, Word, 20, 2), BOTH(NM, Text, 22, 17),
        BOTH(NM, Text, 39, 17), BOTH(NM, Text, 56, 17), BOTH(NM, Text, 73, 17), BOTH(NM, Text, 90, 17),
        BOTH(NM, Text, 107, 17), BOTH(NM, Text, 124, 8),

        HEADER(PO), RT_READ(PO, Long, 16, 4), BOTH(PO, Word, 20, 2), RT_READ(PO, Long, 22, 4), BOTH(PO, Word, 26, 2),
        RT_READ(PO, Long, 28, 4), BOTH(PO, Word, 32, 2), RT_READ(PO, Long, 34, 4), BOTH(PO, Word, 38, 2),
        RT_READ(PO, Long, 40, 4),

        HEADER(RD), RT(RD, Long, 16, 4), RT(RD, Long, 20, 4), BOTH(RD, Word, 24, 2),

        HEADER(ST), BOTH(ST, Long, 16, 4), BOTH(ST, Text, 20, 17), BOTH(ST, Text, 38, 8), BOTH(ST, Long, 46, 4),
        BOTH(ST, Text, 50, 12), BOTH(ST, Text, 62, 12), BOTH(ST, Word, 74, 2), BOTH(ST, Word, 76, 2),

        HEADER(TQ), BOTH(TQ, Text, 16, 32), BOTH(TQ, Text, 48, 32), BOTH(TQ, Text, 80, 32), BOTH(TQ, Text, 112, 12),
        BOTH(TQ, Word, 124, 2),

        HEADER(UI), BOTH(UI, Word, 16, 2), BOTH(UI, Word, 18, 2), BOTH(UI, Word, 20, 2), BOTH(UI, Text, 22, 32),
        BOTH(UI, Text, 54, 12), BOTH(UI, Text, 66, 32), BOTH(UI, Text, 98, 12), BOTH(UI, Text, 110, 32),
        BOTH(UI, Text, 142, 12), BOTH(UI, Text, 158, 21), BOTH(UI, Text, 180, 18), BOTH(UI, Text, 198, 18),

        HEADER(ZE),
    };
    for (Field& entry : zebEntries()) f.push_back(std::move(entry));
    return f;
  }();
  return all;
}

// The bytes of each record that no accessor reaches, as the record tables list them.
struct Range {
  // Both ends belong to the range, so {75, 75} is a single byte.
  uint16_t from, to;
};
// Written out by hand as a cross-check of the field table. For kind 42 the text at 58 is 17 long
// and ends at 74, while the next starts at 76, so 75 is a gap. The sides can differ: kind 33 has
// its longs at 16 and 20 in the run-time record alone, so the disk row also lists 16 to 23.
const std::map<std::pair<uint16_t, Side>, std::vector<Range>> kUnreached = {
    {{40, Side::disk}, {{102, 121}}},           {{40, Side::runtime}, {{102, 121}}},
    {{41, Side::disk}, {{18, 49}}},             {{41, Side::runtime}, {{18, 49}}},
    {{32, Side::disk}, {{133, 133}, {154, 157}}}, {{32, Side::runtime}, {{133, 133}, {154, 157}}},
    {{42, Side::disk}, {{75, 75}, {133, 133}, {142, 149}}},
    {{42, Side::runtime}, {{75, 75}, {133, 133}, {142, 149}}},
    {{36, Side::disk}, {{48, 55}, {62, 81}}},   {{36, Side::runtime}, {{48, 55}, {62, 81}}},
    {{43, Side::disk}, {{17, 17}, {132, 151}}}, {{43, Side::runtime}, {{17, 17}, {132, 151}}},
    {{39, Side::disk}, {{16, 19}, {22, 25}, {28, 31}, {34, 37}, {40, 65}}},
    {{39, Side::runtime}, {{44, 65}}},
    {{33, Side::disk}, {{16, 23}, {26, 45}}},   {{33, Side::runtime}, {{26, 45}}},
    {{35, Side::disk}, {{37, 37}, {78, 97}}},   {{35, Side::runtime}, {{37, 37}, {78, 97}}},
    {{38, Side::disk}, {{126, 145}}},           {{38, Side::runtime}, {{126, 145}}},
    {{44, Side::disk}, {{154, 157}, {179, 179}, {216, 251}}},
    {{44, Side::runtime}, {{154, 157}, {179, 179}, {216, 251}}},
    {{34, Side::disk}, {{208, 227}}},           {{34, Side::runtime}, {{208, 227}}},
};

// A distinct byte at every offset, another one in each record. No text field ends in a byte that a
// text getter cuts (blank, TAB, LF, CR, zero), so each text reads back as its bytes.
unsigned char seedByte(Side side, uint16_t offset) {
  // Counting down from 0xFF keeps bytes distinct for offsets up to 255; the longest record here
  // has 252. The run-time side flips the top bit: offset 6 is F9 on disk and 79 at run time, so an
  // accessor that reads the wrong record is noticed.
  const auto byte = static_cast<unsigned char>(0xFF - offset);
  return side == Side::disk ? byte : static_cast<unsigned char>(byte ^ 0x80);
}

std::vector<unsigned char> seeded(Side side, uint16_t length) {
  std::vector<unsigned char> bytes(length);
  for (uint16_t i = 0; i < length; ++i) bytes[i] = seedByte(side, i);
  return bytes;
}

// Starts at the highest byte and shifts each lower one in behind it. The disk seed F9 F8 F7 F6 at
// offset 6 gives 0xF6F7F8F9. With widths of at most 4 the result is not negative; the sign of a
// short is the caller's business.
int64_t littleEndian(const std::vector<unsigned char>& bytes, uint16_t offset, uint16_t width) {
  uint64_t value = 0;
  for (uint16_t i = width; i > 0; --i) value = value << 8 | bytes[offset + i - 1u];
  return static_cast<int64_t>(value);
}

// What the getter must answer for the bytes.
Value decoded(const Field& f, const std::vector<unsigned char>& bytes) {
  // Longs, words and bytes are unsigned, and the short alone is given a sign: the disk seed F1 F0
  // at offset 14 is 0xF0F1, which reads as -3855. A text is taken at its full width, which is
  // right only while its last byte is not one the getter cuts.
  switch (f.type) {
    case T::Text:
      return {0, std::string(bytes.begin() + f.offset, bytes.begin() + f.offset + f.width)};
    case T::Short:
      return {static_cast<int16_t>(littleEndian(bytes, f.offset, 2)), {}};
    default:
      return {littleEndian(bytes, f.offset, f.width), {}};
  }
}

// A new value for the field, different from the seed, and its bytes: texts one short of the width
// (so the setter must pad with a blank).
Value newValue(const Field& f) {
  // A field of width 1 gets an empty text here, so its setter has to write a single blank. Longer
  // texts start at a letter given by the offset: offset 16 and width 12 give 11 letters from 'q'
  // on.
  if (f.type == T::Text) {
    std::string text;
    for (uint16_t i = 0; i + 1 < f.width; ++i) text += static_cast<char>('a' + (f.offset + i) % 26);
    return {0, text};
  }
  // Offset and side both enter the number, so neighbouring fields and the two records get
  // different values. For the word at 4 on disk the sum is 0x40667FAA, cut to 0x7FAA. The mask is
  // built in 64 bits because a width of 4 shifts by 32, which a 32-bit one could not do.
  const uint64_t pattern = 0x3C5A6B7Du + f.offset * 0x01030507u + (f.side == Side::disk ? 0x11u : 0x22u);
  const int64_t masked = static_cast<int64_t>(pattern & ((uint64_t{1} << (8 * f.width)) - 1));
  return {f.type == T::Short ? static_cast<int16_t>(masked) : masked, {}};
}

// Does by hand what the setter should do, for the full width of the field: 0x7FAA at offset 4
// becomes AA, 7F, and a text is filled up with blanks. A negative short works too, as its low
// bytes are the same after the conversion to unsigned.
void encode(const Field& f, const Value& v, std::vector<unsigned char>& bytes) {
  if (f.type == T::Text) {
    for (uint16_t i = 0; i < f.width; ++i) bytes[f.offset + i] = i < v.text.size() ? v.text[i] : ' ';
    return;
  }
  const auto value = static_cast<uint64_t>(v.number);
  for (uint16_t i = 0; i < f.width; ++i) bytes[f.offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

std::string hexOf(const std::vector<unsigned char>& bytes) {
  std::string text;
  for (const unsigned char b : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  return text;
}

// Supplies a store in which every kind has both records filled with their seed bytes, so the tests
// read through the real path and know beforehand what each offset holds.
class InformationLayouts : public coretest::StoreTest {
 protected:
  // Explicitly noexcept, as the members' destructors may throw and the base's may not; without it
  // the override would be refused.
  ~InformationLayouts() noexcept override = default;  // members may raise as they end
  std::string description() const override {
    std::string text = "node TESTNODE\n";
    for (const infotest::Kind& kind : infotest::kinds()) {
      // Each kind contributes its number and then both records, each as one hexadecimal run from 0
      // over the kind's whole length. Bytes that no accessor reaches are seeded as well, which is
      // how a change to them can be seen later.
      text += "information " + std::to_string(kind.nibId) + "\n";
      text += "disk\n0 hex " + hexOf(seeded(Side::disk, kind.length)) + "\n";
      text += "runtime\n0 hex " + hexOf(seeded(Side::runtime, kind.length)) + "\n";
    }
    return text;
  }

  // Picks the rows of one record in table order. The pointers lead into the static table and must
  // not be freed.
  static std::vector<const Field*> fieldsOf(uint16_t nibId, Side side) {
    std::vector<const Field*> of;
    for (const Field& f : fields()) {
      if (f.nibId == nibId && f.side == side) of.push_back(&f);
    }
    return of;
  }

  // Copies the record, so later setters do not change what was compared. The length comes from the
  // caller, as the object hands out a bare pointer.
  static std::vector<unsigned char> record(ZK5_InformationObject& object, Side side, uint16_t length) {
    const unsigned char* bytes = side == Side::disk ? object.diskBytes() : object.runtimeBytes();
    return std::vector<unsigned char>(bytes, bytes + length);
  }

  TestNode node;
};

// Checks the table itself, on which the other two tests rely. It needs neither object nor store:
// the rows of each record together with the listed gaps must cover every byte.
TEST_F(InformationLayouts, TheFieldTablesLeaveExactlyTheListedBytesUnreached) {
  for (const infotest::Kind& kind : infotest::kinds()) {
    for (const Side side : {Side::disk, Side::runtime}) {
      // Counts instead of marking, so two fields that overlap show as 2 where 1 is expected.
      std::vector<int> reachedBy(kind.length, 0);
      for (const Field* f : fieldsOf(kind.nibId, side)) {
        // Stops the test before the next statement would count past the end of the vector.
        ASSERT_LE(f->offset + f->width, kind.length) << f->name;
        for (uint16_t i = 0; i < f->width; ++i) ++reachedBy[f->offset + i];
        if (f->type == T::Text) {
          const unsigned char last = seedByte(side, static_cast<uint16_t>(f->offset + f->width - 1));
          // The seed has to suit the texts: a field ending in one of these bytes would be
          // shortened by its getter and could not match decoded(), though the getter was right.
          ASSERT_TRUE(last != ' ' && last != '\t' && last != '\n' && last != '\r' && last != 0) << f->name;
        }
      }
      std::vector<int> expected(kind.length, 1);
      // at() throws if a kind or side has no entry in the list, so a new kind cannot slip through
      // without one.
      for (const Range& r : kUnreached.at({kind.nibId, side})) {
        for (uint16_t i = r.from; i <= r.to; ++i) expected[i] = 0;
      }
      EXPECT_EQ(reachedBy, expected) << kind.className << (side == Side::disk ? " disk" : " run-time");
    }
  }
}

// Reads every kind from the seeded store and asks each getter for its field. An accessor with a
// wrong offset, width or side meets different bytes and so answers a different value.
TEST_F(InformationLayouts, EveryGetterReadsItsBytes) {
  ZK5_NodeInformationSet set;
  for (const infotest::Kind& kind : infotest::kinds()) {
    ZK5_InformationObject* object = kind.get(set, &node);
    ZK5_ReturnCode rc = object->readAndLock();
    ASSERT_EQ(rc.errorCount(), 0u) << kind.className;
    // Compared as a whole, so besides the three expected flags no other may be set.
    ASSERT_EQ(object->flags(), Flags::kDiskValid | Flags::kRuntimeValid | Flags::kLocked) << kind.className;
    for (const Side side : {Side::disk, Side::runtime}) {
      const std::vector<unsigned char> bytes = seeded(side, kind.length);
      // The raw bytes are settled first. If this holds and a getter then fails, the fault lies
      // with the getter or its row and not with the read.
      ASSERT_EQ(record(*object, side, kind.length), bytes) << kind.className;
      for (const Field* f : fieldsOf(kind.nibId, side)) EXPECT_EQ(f->get(*object), decoded(*f, bytes)) << f->name;
    }
    // The run-time status word is the object's status word: 16 bits in node control's record.
    const uint16_t statusWidth = kind.nibId == ZK5_NodeControlInformation::kNibId ? 2 : 4;
    // The run-time seed from offset 6 is 79 78 77 76. Node control must answer 0x7879, the other
    // kinds 0x76777879.
    EXPECT_EQ(object->statusWord(), littleEndian(seeded(Side::runtime, kind.length), 6, statusWidth))
        << kind.className;
  }
}

// Changes each record field by field and keeps a second copy up to date through encode(). The
// object's record, and later the one another node reads, must equal that copy byte for byte.
TEST_F(InformationLayouts, EverySetterWritesItsBytesAndNothingElse) {
  ZK5_NodeInformationSet set;
  for (const infotest::Kind& kind : infotest::kinds()) {
    ZK5_InformationObject* object = kind.get(set, &node);
    ASSERT_EQ(object->readAndLock().errorCount(), 0u) << kind.className;
    std::map<Side, std::vector<unsigned char>> expected;
    for (const Side side : {Side::disk, Side::runtime}) {
      // The expectation starts from the seed, so bytes that are not written keep their seed in it
      // and must keep it in the record too.
      expected[side] = seeded(side, kind.length);
      for (const Field* f : fieldsOf(kind.nibId, side)) {
        // Fields that are only read, such as the pool's longs at 16 and 22, stay at their seed.
        if (!f->set) continue;
        const Value value = newValue(*f);
        f->set(*object, value);
        encode(*f, value, expected[side]);
        // A text is compared with the value given, because the getter cuts the blank the setter
        // added, while decoded() would still contain it. Numbers go through decoded(), which gives
        // a short its sign.
        EXPECT_EQ(f->get(*object), f->type == T::Text ? value : decoded(*f, expected[side])) << f->name;
      }
      // Done after all the setters of the side, so a byte spilled into a gap or into a field set
      // earlier shows here.
      EXPECT_EQ(record(*object, side, kind.length), expected[side]) << kind.className;
    }
    // The object still holds the lock from readAndLock(); it is released at the end of the loop
    // body, after the second reader is done.
    ZK5_ReturnCode rc = object->write();
    EXPECT_EQ(rc.errorCount(), 0u) << kind.className;

    // What another node entity on the store reads is what was written.
    TestNode otherNode;
    // A set of its own is needed, since the first one would answer with the object it already has,
    // whose records are the ones just changed in memory. The new object has to fetch them from the
    // store.
    ZK5_NodeInformationSet otherSet;
    ZK5_InformationObject* fresh = kind.get(otherSet, &otherNode);
    // Read without locking, because the first object has not yet given up its lock.
    ASSERT_EQ(fresh->readNoLock().errorCount(), 0u) << kind.className;
    for (const Side side : {Side::disk, Side::runtime}) {
      // Compared as hexadecimal text, so a failure shows both records in the same form as the
      // store's description.
      EXPECT_EQ(hexOf(record(*fresh, side, kind.length)), hexOf(expected[side]))
          << kind.className << (side == Side::disk ? " disk" : " run-time");
    }
    (void)object->releaseLock();
  }
}

}  // namespace
