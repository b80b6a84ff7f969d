// The twelve node-information kinds: their identities and holders, the node's set that makes and
// owns them, and the rules every accessor keeps (widths, signs, status bits, texts, missing records).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "information_test_support.hpp"

namespace {

using coretest::pendingEvents;
using coretest::TestNode;
using infotest::internalErrorText;
using infotest::kinds;
using infotest::raiseOf;

// Fixture for the kind tests. Raised errors leave pending events behind, so TearDown clears them
// and no test starts with another's events. The second node gives tests a different caller to hand
// to a set that already has an owner.
class InformationKinds : public ::testing::Test {
 protected:
  // A defaulted destructor takes its exception specification from the members. As theirs may
  // throw, it would be looser than the one of the test base and the override would not compile.
  // The explicit noexcept settles that, at a price: an exception that leaves a member's destructor
  // here ends the process.
  ~InformationKinds() noexcept override = default;  // members may raise as they end
  void TearDown() override { coretest::clearEvents(); }
  TestNode node{"NODE1"};
  TestNode otherNode{"NODE2"};
};

// Copies the record out as a snapshot of length() bytes, so two records can be compared by value
// and a failure prints the bytes.
std::vector<unsigned char> bytesOf(const ZK5_RecordHolder& holder) {
  const unsigned char* data = holder.data();
  return std::vector<unsigned char>(data, data + holder.length());
}

// Takes each kind from one set and follows its life: identity first, then refusal while no record
// exists, then the holders, then the refusal again once the run-time holder is freed. The order
// matters, because asking for a holder makes it and the first refusals could no longer be seen.
TEST_F(InformationKinds, EachKindAnswersItsIdentityAndMakesZeroFilledHoldersOfItsLength) {
  ZK5_NodeInformationSet set;
  for (const infotest::Kind& kind : kinds()) {
    SCOPED_TRACE(kind.className);
    ZK5_InformationObject* object = kind.get(set, &node);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->displayName(), kind.className);
    EXPECT_EQ(object->className(), "ZK5_Resource");
    EXPECT_EQ(object->typeCode(), kind.nibId);
    EXPECT_EQ(object->nibId(), kind.nibId);
    EXPECT_EQ(object->classId(), kind.typeObject);
    // The same questions go through the identity base as well, so the object must give one answer
    // whichever of its interfaces a caller holds.
    const ZK5_RecordIdentity& identity = *object;
    EXPECT_EQ(identity.nibId(), kind.nibId);
    EXPECT_EQ(identity.classId(), kind.typeObject);
    EXPECT_EQ(object->owner(), &node);
    EXPECT_EQ(object->isActive(), 0u);
    EXPECT_EQ(object->createNotebook(), nullptr);

    // Nothing is made before a record is needed; the base's getters make the holders.
    const std::string noRecord = std::string(kind.module) + " 68 40000 qel 0; raise 2";
    // flagBit0 needs the run-time record and diskBytes the disk record, yet both are refused with
    // the same text, which differs between kinds only in the module name.
    EXPECT_EQ(internalErrorText(raiseOf([&] { (void)object->flagBit0(); })), noRecord);
    coretest::clearEvents();
    EXPECT_EQ(internalErrorText(raiseOf([&] { (void)object->diskBytes(); })), noRecord);
    coretest::clearEvents();
    ZK5_RecordHolder* disk = object->diskRecord();
    ZK5_RecordHolder* runtime = object->runtimeRecord();
    ASSERT_NE(disk, nullptr);
    ASSERT_NE(runtime, nullptr);
    EXPECT_NE(disk, runtime);
    // The two holders are separate objects with the same identity and length. Their data begins at
    // the name field itself, so offset 0 of a record is the first byte of that field.
    for (ZK5_RecordHolder* holder : {disk, runtime}) {
      EXPECT_EQ(holder->nibId(), kind.nibId);
      EXPECT_EQ(holder->classId(), kind.typeObject);
      EXPECT_EQ(holder->length(), kind.length);
      EXPECT_EQ(holder->data(), holder->nameField());
      EXPECT_EQ(bytesOf(*holder), std::vector<unsigned char>(kind.length, 0));
    }
    // The object hands out the holder's own bytes, not a copy. A write through an accessor is
    // therefore a write into the holder.
    EXPECT_EQ(object->diskBytes(), disk->data());
    EXPECT_EQ(object->runtimeBytes(), runtime->data());
    // The kind's own copies go with the base's holders.
    object->freeRuntimeRecord();
    // Freeing the holder must also drop the pointer the kind keeps. If it stayed, the accessors
    // would go on reading and writing freed memory instead of raising 2.
    EXPECT_EQ(raiseOf([&] { (void)object->runtimeBytes(); }), 2);
    coretest::clearEvents();
  }
}

// Two different failures are told apart here: raise 4 when the holder cannot be allocated, raise 2
// when a field is asked for while there is no holder. A failed attempt must leave nothing half
// made, so that a later request can succeed.
TEST_F(InformationKinds, AHolderThatCannotBeMadeRaisesFourAndLeavesTheObjectWithoutIt) {
  ZK5_PoolInformation pool(&node);
  ZK5_injectAllocationFailure(1);
  const uint16_t raised = raiseOf([&] { (void)pool.runtimeRecord(); });
  // The injection is switched off before anything is checked, because the checks and the second
  // request allocate too.
  ZK5_injectAllocationFailure(0);
  EXPECT_EQ(raised, 4);
  const auto events = pendingEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, 40000);
  coretest::clearEvents();
  EXPECT_EQ(raiseOf([&] { (void)pool.runtimeWord20(); }), 2) << "still no record";
  coretest::clearEvents();
  // The same call that failed before now makes the holder, so the failure is not remembered by the
  // object.
  ZK5_RecordHolder* made = pool.runtimeRecord();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(pool.runtimeBytes(), made->data());
}

// The owner passed to a getter of the set counts on the first call alone. The second call passes
// another node and must get the same object back, still owned by the first node.
TEST_F(InformationKinds, TheSetMakesEachObjectOnceForItsFirstOwner) {
  ZK5_NodeInformationSet set;
  for (const infotest::Kind& kind : kinds()) {
    ZK5_InformationObject* first = kind.get(set, &node);
    EXPECT_EQ(kind.get(set, &otherNode), first) << kind.className;
    EXPECT_EQ(first->owner(), &node) << kind.className;
  }
  // Every kind is a class of its own.
  for (const infotest::Kind& a : kinds()) {
    // Compares every pair of kinds by address. Two kinds that shared a type object could not be
    // told apart by classId.
    for (const infotest::Kind& b : kinds()) {
      if (&a != &b) {
        EXPECT_NE(a.typeObject, b.typeObject) << a.className << " " << b.className;
      }
    }
  }
}

// A window that logs its closing; a resource closes the windows open on it when it is destroyed.
class LoggingWindow : public ZK5_WindowBase {
 public:
  // The log is held by reference, so the vector must outlive the window. The model goes to the
  // window base; the test itself registers the window with addWindow.
  LoggingWindow(ZK5_Model* model, std::string label, std::vector<std::string>& log)
      : ZK5_WindowBase(model), label_(std::move(label)), log_(log) {}
  ZK5_ReturnCode open() override { return ZK5_ReturnCode(); }
  // Records the label and nothing else. The window is not deleted here, since the test's vector
  // owns it.
  void closeForced() override { log_.push_back(label_); }
  void displayAgain() override {}

 private:
  std::string label_;
  std::vector<std::string>& log_;
};

// Makes the destruction of objects visible through their windows. The log and the windows are
// declared outside the inner block, so both are still alive when the set ends at its closing brace
// and the objects close their windows.
TEST_F(InformationKinds, DestroyingTheSetDeletesExactlyTheObjectsItMadeInItsOrder) {
  std::vector<std::string> closed;
  std::vector<std::unique_ptr<LoggingWindow>> windows;
  {
    ZK5_NodeInformationSet set;
    // Made out of the set's order; some kinds never.
    for (uint16_t nib : {34, 32, 39, 40}) {
      // The kinds are asked for in the order 34, 32, 39, 40. The log must come out as 40, 32, 39,
      // 34, so the order of deletion belongs to the set and does not follow the order of the
      // requests.
      const infotest::Kind& kind = infotest::kindOf(nib);
      ZK5_InformationObject* object = kind.get(set, &node);
      windows.push_back(std::make_unique<LoggingWindow>(object, kind.className, closed));
      object->addWindow(windows.back().get());
    }
    // Still empty with the set alive: making further objects closes no window of an earlier one.
    EXPECT_TRUE(closed.empty());
  }
  EXPECT_EQ(closed, (std::vector<std::string>{"ZK5_BaseLoggerInformation", "ZK5_ConfigurationInformation",
                                              "ZK5_PoolInformation", "ZK5_ZEBDispatcherInformation"}));
}

// --- Accessor rules.

// One object of each kind the cases use, with both holders made.
struct Objects {
  // Asks for both holders of every member up front, since a field accessor raises 2 without its
  // record. Each case builds its own Objects and so starts from records filled with zeros.
  explicit Objects(TestNode* node)
      : configuration(node), nodeControl(node), database(node), userInterface(node), zeb(node) {
    // The element type is spelled out because the five addresses have five different pointer
    // types, from which a plain braced list could not deduce a common one.
    for (ZK5_InformationObject* object : std::initializer_list<ZK5_InformationObject*>{
             &configuration, &nodeControl, &database, &userInterface, &zeb}) {
      (void)object->diskRecord();
      (void)object->runtimeRecord();
    }
  }
  ZK5_ConfigurationInformation configuration;
  ZK5_NodeControlInformation nodeControl;
  ZK5_DatabaseInformation database;
  ZK5_UserInterfaceInformation userInterface;
  ZK5_ZEBDispatcherInformation zeb;
};

// Writes bytes in the order they lie in memory, two digits each. The number 0x9C40 stored low byte
// first therefore reads "409C", not "9C40".
std::string hexBytes(const unsigned char* data, uint16_t offset, uint16_t width) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint16_t i = 0; i < width; ++i) {
    text += digits[data[offset + i] >> 4];
    text += digits[data[offset + i] & 15];
  }
  return text;
}

// Each case acts on fresh records, then checks two things: the number the getter answers and the
// raw bytes behind it. A setter and a getter that were wrong in the same way would agree with each
// other, but not with the bytes.
TEST_F(InformationKinds, NumbersAndBitsKeepTheirWidthsAndSigns) {
  struct Case {
    const char* what;
    std::function<void(Objects&)> act;
    // 64 bits hold both a negative short and an unsigned 32-bit long such as 0x89ABCDEF without
    // changing either.
    std::function<int64_t(Objects&)> read;
    int64_t answer;
    // The bytes the record holds afterwards at the offset (hexadecimal, low byte first).
    std::function<const unsigned char*(Objects&)> record;
    uint16_t offset;
    // The string may be longer than the field, to show its neighbours. Entry 0's word lies at 18
    // and its 12 expected bytes run to 29, so entry 1's first word at 28 is seen too. The last
    // flag word lies at 16 + 15 * 12 + 10 = 206; the bytes from 204 to 209 also show the two
    // behind the table.
    const char* bytes;
  };
  auto rtConfiguration = [](Objects& o) { return o.configuration.runtimeBytes(); };
  auto dkConfiguration = [](Objects& o) { return o.configuration.diskBytes(); };
  auto rtNodeControl = [](Objects& o) { return o.nodeControl.runtimeBytes(); };
  auto dkNodeControl = [](Objects& o) { return o.nodeControl.diskBytes(); };
  auto rtDatabase = [](Objects& o) { return o.database.runtimeBytes(); };
  auto dkDatabase = [](Objects& o) { return o.database.diskBytes(); };
  // Setters take wider numbers and keep the low bits. 40000 is 0x9C40, and as a signed short 40000
  // - 65536 = -25536. 70000 is 0x11170, of which 0x1170 = 4464 stays. A flag argument is
  // different: it is tested whole, so 0x10000 sets the bit although its low 16 bits are zero.
  const Case cases[] = {
      {"a short of 40000", [](Objects& o) { o.configuration.setRuntimeShort14(40000); },
       [](Objects& o) { return o.configuration.runtimeShort14(); }, -25536, rtConfiguration, 14, "409C"},
      {"a short of 70000", [](Objects& o) { o.configuration.setRuntimeShort14(70000); },
       [](Objects& o) { return o.configuration.runtimeShort14(); }, 4464, rtConfiguration, 14, "7011"},
      {"a word is unsigned", [](Objects& o) { o.configuration.setDiskWord16(0xFFFE); },
       [](Objects& o) { return o.configuration.diskWord16(); }, 0xFFFE, dkConfiguration, 16, "FEFF"},
      {"a long whole", [](Objects& o) { o.configuration.setDiskLong58(0x89ABCDEF); },
       [](Objects& o) { return o.configuration.diskLong58(); }, 0x89ABCDEF, dkConfiguration, 58, "EFCDAB89"},
      {"node control's status word keeps 16 bits", [](Objects& o) { o.nodeControl.setRuntimeWord6(0x12345); },
       [](Objects& o) { return o.nodeControl.runtimeWord6(); }, 0x2345, rtNodeControl, 6, "452300"},
      {"node control's status word is the object's",
       [](Objects& o) {
         // 0x8001 with bit 3 (value 8) gives 0x8009, stored as 09 80. Node control's status word
         // ends at offset 7; the third expected byte belongs to the long at 8 and must stay zero.
         o.nodeControl.setRuntimeWord6(0x8001);
         o.nodeControl.setFlagBit3(1);
       },
       [](Objects& o) { return o.nodeControl.statusWord(); }, 0x8009, rtNodeControl, 6, "098000"},
      {"node control's disk bit 2",
       [](Objects& o) {
         // Bit 2 has the value 4, so 0x8001 becomes 0x8005. The bits already there, the highest
         // one included, must survive.
         o.nodeControl.setDiskWord6(0x8001);
         o.nodeControl.setDiskFlagBit2(1);
       },
       [](Objects& o) { return o.nodeControl.diskWord6(); }, 0x8005, dkNodeControl, 6, "058000"},
      {"node control's disk bit 3 clear",
       [](Objects& o) { o.nodeControl.setDiskWord6(0x8005); },
       [](Objects& o) { return o.nodeControl.diskFlagBit3(); }, 0, dkNodeControl, 6, "0580"},
      {"bit 1 answers 2", [](Objects& o) { o.configuration.setRuntimeLong6(0x00000002); },
       [](Objects& o) { return o.configuration.flagBit1(); }, 2, rtConfiguration, 6, "02000000"},
      {"bit 3 answers 8", [](Objects& o) { o.configuration.setRuntimeLong6(0xFFFFFFFF); },
       [](Objects& o) { return o.configuration.flagBit3(); }, 8, rtConfiguration, 6, "FFFFFFFF"},
      {"any non-zero flag sets", [](Objects& o) { o.configuration.setFlagBit2(0x10000); },
       [](Objects& o) { return o.configuration.runtimeLong6(); }, 4, rtConfiguration, 6, "04000000"},
      {"a zero flag clears only its bit",
       [](Objects& o) {
         // Clearing bit 0 turns 0xABCD0007 into 0xABCD0006. Bits 1 and 2 and the upper half stay,
         // so the setter has to change the word in place, not store a new one.
         o.configuration.setRuntimeLong6(0xABCD0007);
         o.configuration.setFlagBit0(0);
       },
       [](Objects& o) { return o.configuration.statusWord(); }, 0xABCD0006, rtConfiguration, 6, "0600CDAB"},
      {"disk bits go to the disk status word",
       [](Objects& o) {
         // The run-time word is set to zero and the bytes are then read from the disk record. A
         // bit that went to the wrong record would leave 00000000 here instead of 08000000.
         o.configuration.setRuntimeLong6(0);
         o.configuration.setDiskFlagBit3(1);
       },
       [](Objects& o) { return o.configuration.diskFlagBit3(); }, 8, dkConfiguration, 6, "08000000"},
      {"the flag word's bit 2 beside bit 0",
       [](Objects& o) {
         // 1 with bit 2 added is 5. The two getters answer the bit's value, 4 and 1, and the read
         // folds them into one number: 4 + 10 * 1 = 14.
         o.database.setRuntimeWord140(0x0001);
         o.database.setRuntimeWord140Bit2(1);
       },
       [](Objects& o) { return o.database.runtimeWord140Bit2() + 10 * o.database.runtimeWord140Bit0(); }, 14,
       rtDatabase, 140, "0500"},
      {"the flag word's bit 0 cleared",
       [](Objects& o) {
         // 5 without bit 0 is 4, so the neighbouring bit 2 is left alone.
         o.database.setRuntimeWord140(0x0005);
         o.database.setRuntimeWord140Bit0(0);
       },
       [](Objects& o) { return o.database.runtimeWord140(); }, 4, rtDatabase, 140, "0400"},
      {"the stored flag word's bit 0 by a high flag", [](Objects& o) { o.database.setDiskWord140Bit0(0x10000); },
       [](Objects& o) { return o.database.diskWord140Bit0(); }, 1, dkDatabase, 140, "0100"},
      {"an entry's flag set", [](Objects& o) {
         // Entry 3 starts at 16 + 3 * 12 = 52, and its flag word lies 10 further at 62. The flag 9
         // counts as non-zero and sets bit 0 alone: 6 becomes 7, and the getter answers 1, not 9.
         o.zeb.setDiskEntryWord10(3, 6);
         o.zeb.setDiskEntryFlag(3, 9);
       },
       [](Objects& o) { return o.zeb.diskEntryFlag(3); }, 1, [](Objects& o) { return o.zeb.diskBytes(); }, 16 + 36 + 10,
       "0700"},
      {"an entry's flag cleared", [](Objects& o) {
         // The reverse: 7 becomes 6, so the other bits of the word outlive the clearing of the
         // flag.
         o.zeb.setDiskEntryWord10(3, 7);
         o.zeb.setDiskEntryFlag(3, 0);
       },
       [](Objects& o) { return o.zeb.diskEntryFlag(3); }, 0, [](Objects& o) { return o.zeb.diskBytes(); }, 16 + 36 + 10,
       "0600"},
      {"entry 0's word at 2 stays in entry 0", [](Objects& o) { o.zeb.setRuntimeEntryWord2(0, 0xBEEF); },
       [](Objects& o) { return o.zeb.runtimeEntryWord0(1) + o.zeb.runtimeEntryWord2(0); }, 0xBEEF,
       [](Objects& o) { return o.zeb.runtimeBytes(); }, 18, "EFBE00000000000000000000"},
      {"the last entry's flag word ends the table", [](Objects& o) { o.zeb.setRuntimeEntryWord10(15, 0xFFFF); },
       [](Objects& o) { return o.zeb.runtimeEntryWord10(15); }, 0xFFFF, [](Objects& o) { return o.zeb.runtimeBytes(); },
       204, "0000FFFF0000"},
  };
  for (const Case& c : cases) {
    Objects objects(&node);
    c.act(objects);
    EXPECT_EQ(c.read(objects), c.answer) << c.what;
    // Two hexadecimal digits stand for one byte, so the expected string itself decides how many
    // bytes are compared.
    const uint16_t width = static_cast<uint16_t>(std::strlen(c.bytes) / 2);
    EXPECT_EQ(hexBytes(c.record(objects), c.offset, width), c.bytes) << c.what;
  }
}

// Every case first stores "old", then tries its own text over it. An accepted text replaces the
// old one to the full width, and a refused one leaves it whole, so the length has to be checked
// before the first byte is copied.
TEST_F(InformationKinds, TextsAreBlankPaddedAndRefusedWhenTooLong) {
  struct Case {
    const char* what;
    std::function<void(Objects&, const ZK5_String&)> set;
    std::function<ZK5_String(Objects&)> get;
    std::function<unsigned char*(Objects&)> record;
    uint16_t offset;
    uint16_t width;
    const char* text;
    const char* reads;   // what the getter answers afterwards
    const char* stored;  // the field's bytes afterwards, with the byte behind it
    const char* refusal; // the internal error of a refused text, or null
  };
  auto uiDisk = [](Objects& o) { return o.userInterface.diskBytes(); };
  auto uiRuntime = [](Objects& o) { return o.userInterface.runtimeBytes(); };
  auto cnRuntime = [](Objects& o) { return o.configuration.runtimeBytes(); };
  auto cnDisk = [](Objects& o) { return o.configuration.diskBytes(); };
  auto setUiDisk54 = [](Objects& o, const ZK5_String& t) { o.userInterface.setDiskText54(t); };
  auto getUiDisk54 = [](Objects& o) { return o.userInterface.diskText54(); };
  // Texts are refused from one character over the width: 13 for 12, 19 for 18, 33 for 32. The
  // number in the refusal is the field's offset for configuration (67), but not for the user
  // interface, where offset 54 gives 335; expected texts therefore have to be written out per
  // field.
  const Case cases[] = {
      {"empty", setUiDisk54, getUiDisk54, uiDisk, 54, 12, "", "", "            *", nullptr},
      {"the field's width", setUiDisk54, getUiDisk54, uiDisk, 54, 12, "ABCDEFGHIJKL", "ABCDEFGHIJKL", "ABCDEFGHIJKL*",
       nullptr},
      {"one more", setUiDisk54, getUiDisk54, uiDisk, 54, 12, "ABCDEFGHIJKLM", "old", "old         *",
       "zk5shuii 335 40000 qel 0; raise 2"},
      {"trailing blanks cut", setUiDisk54, getUiDisk54, uiDisk, 54, 12, "AB  ", "AB", "AB          *", nullptr},
      {"leading blanks kept", setUiDisk54, getUiDisk54, uiDisk, 54, 12, "  AB", "  AB", "  AB        *", nullptr},
      {"a run-time text one more", [](Objects& o, const ZK5_String& t) { o.userInterface.setRuntimeText142(t); },
       [](Objects& o) { return o.userInterface.runtimeText142(); }, uiRuntime, 142, 12, "ABCDEFGHIJKLM", "old",
       "old         *", "zk5shuii 173 40000 qel 0; raise 2"},
      {"the last text one more", [](Objects& o, const ZK5_String& t) { o.userInterface.setDiskText198(t); },
       [](Objects& o) { return o.userInterface.diskText198(); }, uiDisk, 198, 18, "ABCDEFGHIJKLMNOPQRS", "old",
       "old               *", "zk5shuii 454 40000 qel 0; raise 2"},
      {"another kind's line is the offset",
       [](Objects& o, const ZK5_String& t) { o.configuration.setRuntimeText67(t); },
       [](Objects& o) { return o.configuration.runtimeText67(); }, cnRuntime, 67, 32,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "old", "old                             *",
       "zk5shcni 67 40000 qel 0; raise 2"},
      {"a one-character text", [](Objects& o, const ZK5_String& t) { o.configuration.setDiskText66(t); },
       [](Objects& o) { return o.configuration.diskText66(); }, cnDisk, 66, 1, "", "", " *", nullptr},
  };
  for (const Case& c : cases) {
    Objects objects(&node);
    // The pointer is taken once and used after both calls of the setter, which write into the same
    // record.
    unsigned char* record = c.record(objects);
    // The field holds "old" (as far as it fits), and the byte behind it is a mark that must stay.
    c.set(objects, ZK5_String(std::string("old").substr(0, c.width).c_str()));
    // The mark is put in directly, past the field's end, because no setter of this field may reach
    // it. For the text at 54 it lies at 66, the first byte of the next field; padding one blank
    // too many would wipe it out.
    record[c.offset + c.width] = '*';
    const uint16_t raised = raiseOf([&] { c.set(objects, c.text); });
    EXPECT_EQ(c.get(objects), c.reads) << c.what;
    // The length is passed explicitly, since the field holds no terminating zero and the mark
    // behind it has to be part of the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + c.offset, c.width + 1u), c.stored) << c.what;
    if (c.refusal == nullptr) {
      EXPECT_EQ(raised, 0) << c.what;
      EXPECT_TRUE(pendingEvents().empty()) << c.what;
    } else {
      EXPECT_EQ(internalErrorText(raised), c.refusal) << c.what;
    }
    coretest::clearEvents();
  }
}

// Checks both guards of the accessors: the record must exist, and an entry index must lie between
// 0 and 15. The refusal of a bad index names the index itself, while that of an absent record is
// the same for a getter, a setter and a bit.
TEST_F(InformationKinds, AFieldWithoutItsRecordOrOutsideTheEntriesIsAnInternalError) {
  const struct {
    const char* what;
    std::function<void(Objects&, ZK5_ZEBDispatcherInformation&, ZK5_ConfigurationInformation&)> act;
    const char* error;
  } cases[] = {
      {"a getter of a record never made", [](Objects&, auto&, auto& c) { (void)c.diskText138(); },
       "zk5shcni 68 40000 qel 0; raise 2"},
      {"a setter of a record never made", [](Objects&, auto&, auto& c) { c.setRuntimeWord16(1); },
       "zk5shcni 68 40000 qel 0; raise 2"},
      {"a run-time bit of a record never made", [](Objects&, auto&, auto& c) { c.setFlagBit1(1); },
       "zk5shcni 68 40000 qel 0; raise 2"},
      {"a disk bit of a record never made", [](Objects&, auto& z, auto&) { (void)z.diskFlagBit0(); },
       "zk5shzei 68 40000 qel 0; raise 2"},
      {"an entry of a record never made", [](Objects&, auto& z, auto&) { (void)z.runtimeEntryWord4(0); },
       "zk5shzei 68 40000 qel 0; raise 2"},
      {"entry 16", [](Objects& o, auto&, auto&) { o.zeb.setDiskEntryWord0(16, 0xFFFF); },
       "zk5shzei 16 40000 qel 0; raise 2"},
      {"entry 65535", [](Objects& o, auto&, auto&) { (void)o.zeb.runtimeEntryFlag(0xFFFF); },
       "zk5shzei 65535 40000 qel 0; raise 2"},
      {"an entry's flag at 16", [](Objects& o, auto&, auto&) { o.zeb.setRuntimeEntryFlag(16, 1); },
       "zk5shzei 16 40000 qel 0; raise 2"},
  };
  // The bare objects are never asked for a holder, so their accessors have no record. The zeb in
  // Objects has both, which leaves the index as the reason for its refusals.
  for (const auto& c : cases) {
    Objects objects(&node);
    ZK5_ZEBDispatcherInformation bareZeb(&node);
    ZK5_ConfigurationInformation bareConfiguration(&node);
    const uint16_t raised = raiseOf([&] { c.act(objects, bareZeb, bareConfiguration); });
    EXPECT_EQ(internalErrorText(raised), c.error) << c.what;
    // The records stay as they were: zero, nothing written behind the table.
    for (unsigned char* record : {objects.zeb.diskBytes(), objects.zeb.runtimeBytes()}) {
      // Entry 16 would begin at 16 + 16 * 12 = 208, behind the table but still inside the 228
      // bytes, so a stray write shows in this comparison. Index 65535 would give 786436, which cut
      // to 16 bits is offset 4, in the header.
      EXPECT_EQ(std::vector<unsigned char>(record, record + 228), std::vector<unsigned char>(228, 0)) << c.what;
    }
    coretest::clearEvents();
  }
}

}  // namespace
