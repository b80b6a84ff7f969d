// The record store through ZK5_UTIL: each action's answers, the save and run-time write sequences
// of a shell, READ_NXT order, card tasks and nodes, locks held by processes, busy stores, faults,
// node-information segments, and durability when a writer is killed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "ZK5ENVLST.h"
#include "ZK5ENVSTO.h"
#include "test_env_support.h"

namespace {

using envtest::le16;
using envtest::RecordStoreTest;
using envtest::UtilRequest;

// Record types, as the node descriptions write them: "resource 3" makes a kApp record and
// "information 32" a kConfiguration one. Resources have a key of their own; the node-information
// kinds are asked for with a blank key.
constexpr uint16_t kApp = 3;
constexpr uint16_t kDevice = 2;
constexpr uint16_t kUi = 15;
constexpr uint16_t kConfiguration = 32;
constexpr uint16_t kPool = 39;
constexpr uint16_t kBaseLogger = 40;
// Short names for the table of cases. The SQL in this file uses the stored values directly:
// location 2 for stored definitions and 1 for header records.
constexpr uint16_t DISK = ZK5_LOC_DISK;
constexpr uint16_t MEMORY = ZK5_LOC_MEMORY;

// A node named otherwise than its alias, with a card, resources in every state the codes need, and
// a neighbour.
constexpr const char* kNode = R"(
node ZK5TEST
card 1
resource 3 APP1
disk
96 text /bin/app1 32
runtime
26 text APP1 17
header
2 u32 0x21
resource 3 APP2.ZK5NODE
disk
header
2 u32 0x2
resource 3 APP3
disk
resource 3 ENDING
disk
runtime
header
2 u32 0x8
resource 2 DEV1
disk
runtime
header
information 32
disk
138 text CARDX 8
146 text COPRX 8
runtime
18 text ZK5TEST 8
information 39
disk
runtime
information 40
disk
node NEIGH
resource 3 FAR.NEIGH
disk
header
2 u32 0x1
)";

class EnvRecords : public RecordStoreTest {
 protected:
  // The base class prepares the store's surroundings first; the description then decides what a
  // store made from it holds.
  void SetUp() override {
    RecordStoreTest::SetUp();
    useDescription(kNode);
  }
  // The file behind the store, for tests that open a second connection to it. Tests that switch
  // stores with useNewStore take the path from ZK5_STORE instead, since this one is fixed.
  std::string storeFile() const { return (dir / "data" / "node.db").string(); }
  // A node ZK5TEST3 with 150 stored applications, more than two read-aheads: the names its walk
  // gives, in order.
  std::vector<std::string> useNodeOfManyRecords() {
    std::string description = std::string(kNode) + "node ZK5TEST3\n";
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) {
      char name[16];
      // Three digits with leading zeros make the key order equal to the numeric order, R000 to
      // R149. Without them "R10" would sort before "R2" and the expected list would be wrong.
      std::snprintf(name, sizeof name, "R%03d", i);
      description += std::string("resource 3 ") + name + ".ZK5TEST3\ndisk\n";
      // The description names the node ZK5TEST3, but the stored definitions are delivered with the
      // alias ZK5NODE in their names.
      names.push_back(std::string(name) + ".ZK5NODE");
    }
    useDescription(description);
    return names;
  }
};

// --- Every action's answers, each on a fresh store.

enum class Tweak { none, longer, noData, noKey };

// One request and the code it must answer. The tweak spoils one part of an otherwise good request:
// "longer" states one byte more than the record has, "noData" and "noKey" clear the address of the
// data or of the key. Rows that leave out the last two fields go to the node's own server
// unspoiled.
struct CodeCase {
  const char* what;
  uint16_t type;
  uint16_t action;
  uint16_t location;
  const char* key;
  uint16_t rc;
  const char* destination = "ZK5CBR00.ZK5NODE";
  Tweak tweak = Tweak::none;
};

// The code depends on where and how a record is missed: NOPE on disk answers 925 to a read, 1723
// to a lock and 951 to a release, while APP3 in memory answers 1636. The states come from the
// headers in kNode: APP1 has bit 0 (running), APP2 bit 1 (stopped) and ENDING bit 3 (ending),
// which is why deleting APP1 is refused with 1004 and deleting APP2 is not.
const CodeCase kCodeCases[] = {
    {"read a stored definition", kApp, ZK5_UTIL_BWS_CD, DISK, "APP1", 0},
    {"read a stored definition by its full name", kApp, ZK5_UTIL_BWS_CD, DISK, "APP1.ZK5TEST", 0},
    {"the node alias names the node", kApp, ZK5_UTIL_BWS_CD, DISK, "APP1.ZK5NODE", 0},
    {"a card alias names the node", kApp, ZK5_UTIL_BWS_CD, DISK, "APP1.CARDX", 0},
    {"read a missing stored definition", kApp, ZK5_UTIL_BWS_CD, DISK, "NOPE", 925},
    {"read a missing run-time record", kApp, ZK5_UTIL_BWS_CD, MEMORY, "APP3", 1636},
    {"read a header record", ZK5_TYPE_HEADER, ZK5_UTIL_BWS_CD, MEMORY, "APP1", 0},
    {"read the run-time record of an ending resource", kApp, ZK5_UTIL_BWS_CD, MEMORY, "ENDING", 1628},
    {"change the run-time record of an ending resource", kApp, ZK5_UTIL_CHG_CD, MEMORY, "ENDING", 1687},
    {"change the pool's run-time record to what it holds", kPool, ZK5_UTIL_CHG_CD, MEMORY, "", 1687},
    {"change a node-information run-time record", kConfiguration, ZK5_UTIL_CHG_CD, MEMORY, "", 0},
    {"change the pool's stored record", kPool, ZK5_UTIL_CHG_CD, DISK, "", 0},
    {"change a missing node-information run-time record", kBaseLogger, ZK5_UTIL_CHG_CD, MEMORY, "", 1636},
    {"change a run-time record", kApp, ZK5_UTIL_CHG_CD, MEMORY, "APP1", 0},
    {"change a missing stored definition", kApp, ZK5_UTIL_CHG_CD, DISK, "NOPE", 925},
    {"change an unlocked stored definition", kApp, ZK5_UTIL_CHG_CD, DISK, "APP1", 0},
    {"add a stored definition that exists", kApp, ZK5_UTIL_ADD_CD, DISK, "APP1", 1695},
    {"add a header that exists", ZK5_TYPE_HEADER, ZK5_UTIL_ADD_CD, MEMORY, "APP1", 1695},
    {"add a stored definition", kApp, ZK5_UTIL_ADD_CD, DISK, "NEW", 0},
    {"add a run-time record", kApp, ZK5_UTIL_ADD_CD, MEMORY, "APP3", 0},
    {"add a record with a blank key", kApp, ZK5_UTIL_ADD_CD, DISK, "", 1008},
    {"add a record whose key is no name", kApp, ZK5_UTIL_ADD_CD, DISK, "A B", 1008},
    {"delete a missing stored definition", kApp, ZK5_UTIL_DEL_CD, DISK, "NOPE", 925},
    {"delete a missing run-time record", kApp, ZK5_UTIL_DEL_CD, MEMORY, "APP3", 1636},
    {"delete the header of a running resource", ZK5_TYPE_HEADER, ZK5_UTIL_DEL_CD, MEMORY, "APP1", 1004},
    {"delete the header of a stopped resource", ZK5_TYPE_HEADER, ZK5_UTIL_DEL_CD, MEMORY, "APP2", 0},
    {"delete a stored definition", kApp, ZK5_UTIL_DEL_CD, DISK, "APP3", 0},
    {"delete the stored definition of a running resource", kApp, ZK5_UTIL_DEL_CD, DISK, "APP1", 1004},
    {"delete the stored definition of an ending resource", kApp, ZK5_UTIL_DEL_CD, DISK, "ENDING", 1004},
    {"delete the stored definition of a stopped resource", kApp, ZK5_UTIL_DEL_CD, DISK, "APP2", 0},
    {"lock a missing stored definition", kApp, ZK5_UTIL_READ_LOCK, DISK, "NOPE", 1723},
    {"lock a stored definition", kApp, ZK5_UTIL_READ_LOCK, DISK, "APP1", 0},
    {"lock a node-information record", kBaseLogger, ZK5_UTIL_READ_LOCK, DISK, "", 0},
    {"release a lock nobody holds", kApp, ZK5_UTIL_REL_LOCK, DISK, "APP1", 951},
    {"release the lock of a missing record", kApp, ZK5_UTIL_REL_LOCK, DISK, "NOPE", 951},
    {"release a node-information lock nobody holds", kBaseLogger, ZK5_UTIL_REL_LOCK, DISK, "", 1740},
    {"write a missing stored definition", kApp, ZK5_UTIL_WRITE, DISK, "NOPE", 925},
    {"write a stored definition without its lock", kApp, ZK5_UTIL_WRITE, DISK, "APP1", 951},
    {"the next stored definition", kApp, ZK5_UTIL_READ_NXT, DISK, "APP3", 0},
    {"no stored definition after the last", kApp, ZK5_UTIL_READ_NXT, DISK, "ENDING", 911},
    {"no header after the last", ZK5_TYPE_HEADER, ZK5_UTIL_READ_NXT, MEMORY, "ENDING", 1615},
    {"a card task of the node", kApp, ZK5_UTIL_BWS_CD, MEMORY, "APP1", 0, "ZK5CBT01.ZK5NODE"},
    {"a card task the node lacks", kApp, ZK5_UTIL_BWS_CD, MEMORY, "APP1", 154, "ZK5CBT02.ZK5NODE"},
    {"the neighbour's records", kApp, ZK5_UTIL_BWS_CD, DISK, "FAR.NEIGH", 0, "ZK5CBR00.NEIGH"},
    {"the neighbour's records are not the node's", kApp, ZK5_UTIL_BWS_CD, DISK, "FAR.NEIGH", 925},
    {"a node the store does not know", kApp, ZK5_UTIL_BWS_CD, DISK, "APP1", 1011, "ZK5CBR00.NOWHERE"},
    {"a destination that is no server", kApp, ZK5_UTIL_BWS_CD, DISK, "APP1", 1012, "ZK5SURA0.ZK5NODE"},
    {"type 8 has no records", 8, ZK5_UTIL_BWS_CD, DISK, "APP1", 1009},
    {"a type that is none", 99, ZK5_UTIL_BWS_CD, DISK, "APP1", 1009},
    {"no header on disk", ZK5_TYPE_HEADER, ZK5_UTIL_BWS_CD, DISK, "APP1", 1009},
    {"no location", kApp, ZK5_UTIL_BWS_CD, 0, "APP1", 1009},
    {"no lock in memory", kApp, ZK5_UTIL_READ_LOCK, MEMORY, "APP1", 1009},
    {"a print action", kApp, ZK5_UTIL_PRT_1CB, DISK, "APP1", 1009},
    {"no walk through node information", kConfiguration, ZK5_UTIL_READ_NXT, DISK, "", 1009},
    {"a length that is not the record's", kApp, ZK5_UTIL_BWS_CD, DISK, "APP1", 1010, "ZK5CBR00.ZK5NODE", Tweak::longer},
    {"no data pointer", kApp, ZK5_UTIL_BWS_CD, DISK, "APP1", 1001, "ZK5CBR00.ZK5NODE", Tweak::noData},
    {"no key pointer", kApp, ZK5_UTIL_BWS_CD, DISK, "APP1", 1001, "ZK5CBR00.ZK5NODE", Tweak::noKey},
};

TEST_F(EnvRecords, EachActionAnswersItsCode) {
  int row = 0;
  for (const CodeCase& c : kCodeCases) {
    // A new store for each row, because many rows add, delete or lock. A shared store would make
    // the answers depend on the order of the table.
    useNewStore("row" + std::to_string(row++));
    // Zero leaves the length to the request itself, which takes the right one for its type and
    // location. Only the "longer" rows state a length, one byte too many.
    const uint32_t length = c.tweak == Tweak::longer ? ZK5_envRecordLength(c.type, c.location) + 1 : 0;
    UtilRequest request(c.type, c.action, c.location, c.key, length);
    // The request is built whole first and then loses one address, so that nothing else about it
    // can be the cause of the 1001.
    if (c.tweak == Tweak::noData) envtest::setLe32(request.record, ZK5_UTIL_DATA, 0);
    if (c.tweak == Tweak::noKey) envtest::setLe32(request.record, ZK5_UTIL_KEY, 0);
    envtest::Context context(ZK5_ENV_SHELL, c.destination);
    EXPECT_EQ(ZK5_UTIL(context.rds(), request.record), c.rc) << c.what;
    // Callers may look at the return value or at the context, so both must carry the same code.
    // The operating-system code stays 0 because these refusals come from the service, not from the
    // system.
    EXPECT_EQ(context.cnretcd(), c.rc) << c.what;
    EXPECT_EQ(context.osretcd(), 0) << c.what;
  }
}

TEST_F(EnvRecords, ReadsDeliverTheWholeRecordAndNothingBeyond) {
  UtilRequest disk(kApp, ZK5_UTIL_BWS_CD, DISK, "APP1.ZK5NODE");
  ASSERT_EQ(disk.send(), 0);
  EXPECT_EQ(le16(disk.data.data(), 0), kApp);
  // Name fields are 17 bytes wide and filled with blanks: "APP1.ZK5NODE" has 12 characters, so 5
  // blanks follow.
  EXPECT_EQ(disk.text(10, 17), "APP1.ZK5NODE     ") << "the stored name, of processor type 0";
  EXPECT_EQ(disk.text(96, 9), "/bin/app1");
  // The stored definition is 166 bytes long and the request's buffer is longer. The rest must
  // still be zero, or the read wrote past the record.
  for (size_t i = 166; i < disk.data.size(); ++i) ASSERT_EQ(disk.data[i], 0) << "byte " << i;

  UtilRequest runtime(kApp, ZK5_UTIL_BWS_CD, MEMORY, "APP1");
  ASSERT_EQ(runtime.send(), 0);
  EXPECT_EQ(runtime.text(52, 17), "APP1.ZK5NODE     ") << "the run-time record's own name field";
  EXPECT_EQ(runtime.text(26, 4), "APP1");

  UtilRequest information(kConfiguration, ZK5_UTIL_BWS_CD, MEMORY);
  ASSERT_EQ(information.send(), 0);
  // The description gives this field a width of 8, so the seven characters of ZK5TEST are followed
  // by one blank.
  EXPECT_EQ(information.text(18, 8), "ZK5TEST ");
}

// The sequence of a shell's save of a new definition, then of one it holds and one it does not.
TEST_F(EnvRecords, SavingFollowsTheLockOfTheProcess) {
  // A save tries WRITE first. The answer 925 tells the caller that the definition is new and has
  // to be added, where 951 would mean that it exists but is not locked. The same request object
  // then goes through all the steps.
  UtilRequest record(kApp, ZK5_UTIL_WRITE, DISK, "NEWAPP");
  std::memcpy(record.data.data() + 96, "/bin/new", 8);
  EXPECT_EQ(record.send(), 925) << "new: no stored definition yet";
  record.setAction(ZK5_UTIL_ADD_CD);
  EXPECT_EQ(record.send(), 0);
  // Locking also reads: the stored record replaces the bytes in the request. A new path must
  // therefore be put in after the lock, as is done below, or the lock would overwrite it.
  record.setAction(ZK5_UTIL_READ_LOCK);
  EXPECT_EQ(record.send(), 0);
  EXPECT_EQ(record.text(96, 8), "/bin/new");
  EXPECT_EQ(record.send(), 0) << "the holder locks again";

  std::memcpy(record.data.data() + 96, "/bin/two", 8);
  record.setAction(ZK5_UTIL_WRITE);
  EXPECT_EQ(record.send(), 0) << "written under the lock";
  record.setAction(ZK5_UTIL_REL_LOCK);
  EXPECT_EQ(record.send(), 0);
  EXPECT_EQ(record.send(), 951) << "released already";

  // This path is refused with the WRITE and goes in with the CHG_CD, which needs no lock when
  // nobody else holds one. The check in the file therefore expects "/bin/tri" and not "/bin/two".
  std::memcpy(record.data.data() + 96, "/bin/tri", 8);
  record.setAction(ZK5_UTIL_WRITE);
  EXPECT_EQ(record.send(), 951) << "not locked";
  record.setAction(ZK5_UTIL_CHG_CD);
  EXPECT_EQ(record.send(), 0);

  // What was answered 0 is in the file, as another program sees it.
  ZK5_EnvStore other(storeFile());
  ZK5_EnvStatement select =
      other.prepare("SELECT data FROM zk5_record WHERE type = 3 AND location = 2 AND key = 'NEWAPP.ZK5TEST'");
  ASSERT_TRUE(select.step());
  const std::vector<uint8_t> stored = select.columnBlob(0);
  // The row keeps the record at its full length, so the change replaced the 8 bytes in place and
  // did not shorten the data.
  ASSERT_EQ(stored.size(), 166u);
  EXPECT_EQ(std::string(stored.begin() + 96, stored.begin() + 104), "/bin/tri");

  record.setAction(ZK5_UTIL_DEL_CD);
  EXPECT_EQ(record.send(), 0);
  record.setAction(ZK5_UTIL_BWS_CD);
  EXPECT_EQ(record.send(), 925);
}

// Every node-information kind takes a run-time change, the pool too; a change that leaves the
// record as it is answers 1687 and changes nothing.
TEST_F(EnvRecords, NodeInformationRunTimeRecordsTakeEveryRealChange) {
  UtilRequest pool(kPool, ZK5_UTIL_BWS_CD, MEMORY);
  ASSERT_EQ(pool.send(), 0);
  // Changes one field of a record that was just read, so the request differs from the store in
  // these two bytes and matches it in the rest.
  envtest::setLe16(pool.data.data(), 20, 0x4321);
  pool.setAction(ZK5_UTIL_CHG_CD);
  EXPECT_EQ(pool.send(), 0);
  // The request still holds what the first change stored, so there is no difference left and the
  // answer is 1687.
  EXPECT_EQ(pool.send(), 1687) << "the same bytes again";

  UtilRequest reread(kPool, ZK5_UTIL_BWS_CD, MEMORY);
  ASSERT_EQ(reread.send(), 0);
  EXPECT_EQ(le16(reread.data.data(), 20), 0x4321);
  // Compares the whole buffer, not just the changed field, to show that neither the change nor the
  // refused repeat disturbed other bytes.
  EXPECT_TRUE(std::equal(reread.data.begin(), reread.data.end(), pool.data.begin()));
}

// A shell's run-time write: ADD_CD of the header, 1695, re-read, CHG_CD. The environment's lifecycle
// bits survive an older copy; the resource's own fields are taken.
TEST_F(EnvRecords, HeaderWriteKeepsTheLifecycleState) {
  UtilRequest header(ZK5_TYPE_HEADER, ZK5_UTIL_ADD_CD, MEMORY, "APP1");
  // The store has 0x21 for APP1 and this copy says 0x10000. After the change the state is 0x10001:
  // bit 0 stays because the environment owns it, bit 16 comes from the copy, and bit 5 goes
  // because the copy does not have it.
  envtest::setLe32(header.data.data(), ZK5_HEADER_STATE, 0x10000);  // a copy from before the start
  envtest::setLe16(header.data.data(), 30, 77);
  std::memcpy(header.data.data() + ZK5_HEADER_NAME, "APP1.ZK5TEST     ", 17);
  // The refused add leaves the stored header alone, which the re-read below confirms. The caller
  // learns from 1695 that it has to change the record instead.
  ASSERT_EQ(header.send(), 1695);

  UtilRequest reread(ZK5_TYPE_HEADER, ZK5_UTIL_BWS_CD, MEMORY, "APP1");
  ASSERT_EQ(reread.send(), 0);
  EXPECT_EQ(le16(reread.data.data(), ZK5_HEADER_TYPE), kApp);
  EXPECT_EQ(reread.text(ZK5_HEADER_NAME, 17), "APP1.ZK5TEST     ");

  header.setAction(ZK5_UTIL_CHG_CD);
  ASSERT_EQ(header.send(), 0);
  ASSERT_EQ(reread.send(), 0);
  // The 32-bit state is put together from two little-endian halves, the lower one at offset 2 and
  // the upper one at offset 4.
  const uint32_t state = le16(reread.data.data(), ZK5_HEADER_STATE) | (le16(reread.data.data(), 4) << 16);
  EXPECT_EQ(state, 0x10001u) << "active kept, the resource's bit 16 taken";
  EXPECT_EQ(le16(reread.data.data(), 30), 77);
}

TEST_F(EnvRecords, AHeaderAddedToMemoryIsNotRunningWhateverItsCopySaid) {
  UtilRequest header(ZK5_TYPE_HEADER, ZK5_UTIL_ADD_CD, MEMORY, "NEW1");
  // The low four bits are all set here and must all be cleared: 0x1002F becomes 0x10020. A header
  // that is added has not been started, whatever state its source was in.
  envtest::setLe32(header.data.data(), ZK5_HEADER_STATE, 0x1002F);  // running, stopped, paused, ending
  std::memcpy(header.data.data() + ZK5_HEADER_NAME, "NEW1.ZK5TEST     ", 17);
  ASSERT_EQ(header.send(), 0);

  UtilRequest reread(ZK5_TYPE_HEADER, ZK5_UTIL_BWS_CD, MEMORY, "NEW1");
  ASSERT_EQ(reread.send(), 0);
  const uint32_t state = le16(reread.data.data(), ZK5_HEADER_STATE) | (le16(reread.data.data(), 4) << 16);
  EXPECT_EQ(state, 0x10020u) << "bits 0-3 clear, the resource's own bits kept";
}

TEST_F(EnvRecords, DeletingAHeaderUnloadsTheResource) {
  // DEV1's header is described without a state, so the resource is not running and the delete is
  // allowed; for a running one it answers 1004.
  EXPECT_EQ(UtilRequest(ZK5_TYPE_HEADER, ZK5_UTIL_DEL_CD, MEMORY, "DEV1").send(), 0);
  EXPECT_EQ(UtilRequest(kDevice, ZK5_UTIL_BWS_CD, MEMORY, "DEV1").send(), 1636) << "its run-time record went too";
  EXPECT_EQ(UtilRequest(kDevice, ZK5_UTIL_BWS_CD, DISK, "DEV1").send(), 0) << "its stored definition stays";
}

// Walks from the start to the end and returns the keys. READ_NXT writes the key it found back into
// the request, so sending the same request again goes on from there, and the blank key at the
// beginning stands before the first record. Callers pass the code they expect at the end: 911 on
// disk, 1615 in memory.
std::vector<std::string> walk(uint16_t type, uint16_t location, uint16_t endCode, const char* destination) {
  std::vector<std::string> keys;
  UtilRequest next(type, ZK5_UTIL_READ_NXT, location, "");
  uint16_t rc;
  while ((rc = next.send(destination)) == 0) {
    keys.push_back(next.keyText());
    // Header records keep their name at another offset than the other records walked here.
    // Comparing it with the key shows that key and data come from the same row.
    const uint16_t nameAt = type == ZK5_TYPE_HEADER ? ZK5_HEADER_NAME : 10;
    EXPECT_EQ(next.text(nameAt, 17), (next.keyText() + "                 ").substr(0, 17)) << "its own record";
    // The buffer is reused from step to step, so bytes past the record would show a step that
    // wrote too much.
    for (size_t i = ZK5_envRecordLength(type, location); i < next.data.size(); ++i) EXPECT_EQ(next.data[i], 0);
  }
  EXPECT_EQ(rc, endCode);
  return keys;
}

TEST_F(EnvRecords, ReadNextWalksInAscendingKeyOrder) {
  // The names are described out of order, so ascending output cannot come from the order of
  // insertion. ALPHA has no header and must be absent from the header walk, and OTHER is of type 4
  // and must not appear among type 3.
  useDescription(std::string(kNode) + R"(
node ZK5TEST2
resource 3 ZETA.ZK5TEST2
disk
header
resource 3 ALPHA.ZK5TEST2
disk
resource 3 MID.ZK5TEST2
disk
header
resource 4 OTHER.ZK5TEST2
disk
)");
  using Keys = std::vector<std::string>;
  // Stored definitions come back with their stored names, header records with the resolved ones.
  EXPECT_EQ(walk(kApp, DISK, 911, "ZK5CBR00.ZK5TEST2"), (Keys{"ALPHA.ZK5NODE", "MID.ZK5NODE", "ZETA.ZK5NODE"}));
  EXPECT_EQ(walk(ZK5_TYPE_HEADER, MEMORY, 1615, "ZK5CBR00.ZK5TEST2"), (Keys{"MID.ZK5TEST2", "ZETA.ZK5TEST2"}));
  // The first node is walked as well, to show that the added node's records do not leak into it.
  EXPECT_EQ(walk(kApp, DISK, 911, "ZK5CBR00.ZK5NODE"),
            (Keys{"APP1.ZK5NODE", "APP2.ZK5NODE", "APP3.ZK5NODE", "ENDING.ZK5NODE"}));
}

// Well past the rows a step reads ahead: every record once, each its own, in key order; a record
// of the wrong length stops the walk as a store failure where it lies, not before.
TEST_F(EnvRecords, AWalkLongerThanItsReadAheadGivesEachRecordOnceAndStopsAtADamagedOne) {
  std::vector<std::string> expected = useNodeOfManyRecords();
  EXPECT_EQ(walk(kApp, DISK, 911, "ZK5CBR00.ZK5TEST3"), expected);

  // A second connection shortens R100 to one byte and is closed at the end of the statement. The
  // walk has to find the damage although it went through this store before.
  ZK5_EnvStore(storeFile())
      .execute(("UPDATE zk5_record SET data = X'00' WHERE node = 'ZK5TEST3' AND key = 'R100.ZK5TEST3' "
                "AND location = " + std::to_string(DISK)).c_str());
  // The 100 names R000 to R099 come before the damaged record and must all be delivered, even
  // where the damaged row was read ahead together with them.
  expected.resize(100);
  EXPECT_EQ(walk(kApp, DISK, ZK5_ENV_RC_STORE, "ZK5CBR00.ZK5TEST3"), expected);
}

// Two walks of one type taking turns, the second begun when the first is well into its read-ahead:
// each step goes on from its own record, whichever walk read the rows ahead last; a step from a
// record the walk had passed goes on from there.
TEST_F(EnvRecords, TwoWalksOfOneTypeTakingTurnsEachGiveEveryRecordOnce) {
  std::vector<std::string> expected = useNodeOfManyRecords();
  constexpr const char* kServer = "ZK5CBR00.ZK5TEST3";
  UtilRequest first(kApp, ZK5_UTIL_READ_NXT, DISK, "");
  UtilRequest second(kApp, ZK5_UTIL_READ_NXT, DISK, "");
  std::vector<std::string> firstKeys;
  std::vector<std::string> secondKeys;
  // Brings the first walk to R069 before the second one begins, so the two ask for rows that lie
  // far apart.
  for (int i = 0; i < 70; ++i) {
    ASSERT_EQ(first.send(kServer), 0);
    firstKeys.push_back(first.keyText());
  }
  for (;;) {
    // The first walk has 80 records left and the second has 150, so the first ends earlier and is
    // then asked again in each round. It must keep answering 911 and not begin anew.
    const uint16_t rc1 = first.send(kServer);
    if (rc1 == 0) firstKeys.push_back(first.keyText());
    const uint16_t rc2 = second.send(kServer);
    if (rc2 == 0) secondKeys.push_back(second.keyText());
    if (rc1 != 0 && rc2 != 0) {
      EXPECT_EQ(rc1, 911);
      EXPECT_EQ(rc2, 911);
      break;
    }
  }
  EXPECT_EQ(firstKeys, expected);
  EXPECT_EQ(secondKeys, expected);

  // Back to a record passed: inside the rows read ahead last, and before them.
  for (const int from : {140, 101, 3}) {
    // A step depends only on the key in the request. A new request that holds "R140" answers R141,
    // though the walks before it went to the end.
    UtilRequest again(kApp, ZK5_UTIL_READ_NXT, DISK, expected[static_cast<size_t>(from)]);
    ASSERT_EQ(again.send(kServer), 0);
    EXPECT_EQ(again.keyText(), expected[static_cast<size_t>(from) + 1]);
  }
}

// Every record of the store file, as another program reads it, in the table's order.
std::vector<std::string> recordsIn(const std::string& file) {
  // Goes through SQLite directly, so that the comparison does not rest on the store class under
  // test. Read-only, so looking cannot bring the file up to a newer version.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* select = nullptr;
  constexpr const char* kAll =
      "SELECT node, type, location, key, data FROM zk5_record ORDER BY node, key, type, location";
  EXPECT_EQ(sqlite3_prepare_v2(db, kAll, -1, &select, nullptr), SQLITE_OK);
  std::vector<std::string> rows;
  while (sqlite3_step(select) == SQLITE_ROW) {
    std::string row;
    for (int column = 0; column < 5; ++column) {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select, column));
      // SQLite returns a null pointer for an empty blob, and a string must not be appended from
      // null. The byte count is passed along because the data contains zero bytes.
      row.append(bytes != nullptr ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(select, column))).append("|");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return rows;
}

// A store as the program wrote it before the walks had an index of their own (schema version 7),
// records of the longest type among them: brought up, it keeps every record, and the walks read
// them whole from the index the step built.
TEST_F(EnvRecords, AStoreOfVersionSevenBroughtUpKeepsEveryRecordAndWalksThemFromItsIndex) {
  useDescription(std::string(kNode) +
                 "node ZK5TEST4\nresource 15 PANEL\ndisk\nruntime\nheader\nresource 15 ALPHA\ndisk\n"
                 "resource 3 APP9\ndisk\n");
  ASSERT_EQ(ZK5_envOpenStore(), "");
  // The program's own connection is closed before the file is altered, so that the next open has
  // to read the version anew.
  ZK5_envCloseStore();
  // Turns a current store back into one of version 7: the walk index goes, the older index takes
  // its place and the version is set back. The records themselves are not touched.
  ZK5_EnvStore(storeFile())
      .execute("DROP INDEX zk5_record_by_walk;"
               "CREATE INDEX zk5_record_by_type ON zk5_record (node, type, location, key);"
               "UPDATE zk5_schema SET version = 7");
  const std::vector<std::string> before = recordsIn(storeFile());
  // Guards against a comparison that proves nothing: two empty lists would be equal as well.
  ASSERT_GT(before.size(), 20u);

  ASSERT_EQ(ZK5_envOpenStore(), "");
  // Opening alone must have raised the version; no request has been sent yet.
  EXPECT_EQ(ZK5_envStore()->schemaVersion(), ZK5_EnvStore::currentSchemaVersion());
  EXPECT_EQ(recordsIn(storeFile()), before);
  {
    ZK5_EnvStore store(storeFile());
    ZK5_EnvStatement indexes = store.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'zk5_record' AND sql IS NOT NULL");
    std::vector<std::string> names;
    while (indexes.step()) names.push_back(indexes.columnText(0));
    // Equality with a single name says two things: the index for the walks was built, and the
    // older one was dropped. Indexes that SQLite makes by itself have no SQL text and are filtered
    // out by the query.
    EXPECT_EQ(names, std::vector<std::string>{"zk5_record_by_walk"});
    // Every row of the table has its entry in the index, and the index holds nothing else.
    ZK5_EnvStatement check = store.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.columnText(0), "ok");
  }
  using Keys = std::vector<std::string>;
  // Walks over the long records of type 15, on disk and in memory. Each step also checks the name
  // inside the data, so an index entry with the wrong data would not pass.
  EXPECT_EQ(walk(kUi, DISK, 911, "ZK5CBR00.ZK5TEST4"), (Keys{"ALPHA.ZK5NODE", "PANEL.ZK5NODE"}));
  EXPECT_EQ(walk(kUi, MEMORY, 1615, "ZK5CBR00.ZK5TEST4"), (Keys{"PANEL.ZK5NODE"}));
  EXPECT_EQ(walk(kApp, DISK, 911, "ZK5CBR00.ZK5TEST4"), (Keys{"APP9.ZK5NODE"}));
  EXPECT_EQ(walk(kApp, DISK, 911, "ZK5CBR00.ZK5NODE"),
            (Keys{"APP1.ZK5NODE", "APP2.ZK5NODE", "APP3.ZK5NODE", "ENDING.ZK5NODE"}));
}

// The query plans of the statements that requests run on the records, as the store's connection
// takes them: each statement is caught as it runs (a trace on every connection opened meanwhile).
struct PlanTrace {
  // Static, because SQLite calls the open hook without a pointer to an object. The test sets the
  // phase before each group of requests.
  static inline std::string phase;
  static inline std::map<std::string, std::string> statements;  // SQL text -> the phase it first ran in

  static int traced(unsigned, void*, void* statement, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    // emplace keeps the first phase for a text seen again, so a statement that the requests and
    // the walks share is counted with the requests.
    if (sql != nullptr && std::strstr(sql, "zk5_record") != nullptr) statements.emplace(sql, phase);
    return 0;
  }
  static int onOpen(sqlite3* db, const char**, const sqlite3_api_routines*) {
    // Asks for an event whenever a statement starts. The callback then receives the statement, and
    // sqlite3_sql gives its text with the parameters still as placeholders, so runs with different
    // values count as one statement.
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &PlanTrace::traced, nullptr);
    return SQLITE_OK;
  }
  PlanTrace() {
    statements.clear();
    // Registers the hook for the whole process. It reaches connections opened from now on, not
    // those already open, so the store has to be closed before the trace begins.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&PlanTrace::onOpen));
  }
  // Takes the registration back, or the connections that later tests open would be traced too.
  ~PlanTrace() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&PlanTrace::onOpen)); }
  PlanTrace(const PlanTrace&) = delete;
  PlanTrace& operator=(const PlanTrace&) = delete;
};

// The walks read their rows from the index built for them, a node's whole read (the list) keeps the
// table's own order, and every other statement on the records finds its rows by the table's key:
// none scans a table or sorts.
TEST_F(EnvRecords, RecordStatementsTakeThePlansTheSchemaIsBuiltFor) {
  // Made first, so that only the requests' own statements are traced.
  ASSERT_EQ(ZK5_envOpenStore(), "");
  ZK5_envCloseStore();
  // The store is closed at this point, so the first request below opens a connection that carries
  // the trace.
  PlanTrace trace;
  PlanTrace::phase = "requests";
  ASSERT_EQ(UtilRequest(kApp, ZK5_UTIL_BWS_CD, DISK, "APP1").send(), 0);
  UtilRequest change(kApp, ZK5_UTIL_BWS_CD, MEMORY, "APP1");
  ASSERT_EQ(change.send(), 0);
  change.setAction(ZK5_UTIL_CHG_CD);
  // Flips one bit, so that the bytes sent differ from those stored and the change has something to
  // write.
  change.data[70] ^= 1;
  ASSERT_EQ(change.send(), 0);
  UtilRequest save(kApp, ZK5_UTIL_READ_LOCK, DISK, "APP3");
  ASSERT_EQ(save.send(), 0);
  save.setAction(ZK5_UTIL_WRITE);
  ASSERT_EQ(save.send(), 0);
  ASSERT_EQ(UtilRequest(kApp, ZK5_UTIL_ADD_CD, DISK, "NEW").send(), 0);
  ASSERT_EQ(UtilRequest(kApp, ZK5_UTIL_DEL_CD, DISK, "NEW").send(), 0);
  ASSERT_EQ(UtilRequest(ZK5_TYPE_HEADER, ZK5_UTIL_DEL_CD, MEMORY, "APP2").send(), 0);
  // APP1 runs already, so the start is refused. It is made for the statements it runs on the way
  // to that answer.
  ASSERT_EQ(envtest::lifecycle(ZK5_START_REQ, "APP1"), 1004);
  ZK5_FAR segment = 0;
  ASSERT_EQ(ZK5_LOCNIB_SEG(kConfiguration, &segment), 0);

  PlanTrace::phase = "walk";
  EXPECT_EQ(walk(kApp, DISK, 911, "ZK5CBR00.ZK5NODE").size(), 4u);
  // Three headers and not four, because APP2's was deleted above. The stored definitions are still
  // four, since NEW was added and deleted again.
  EXPECT_EQ(walk(ZK5_TYPE_HEADER, MEMORY, 1615, "ZK5CBR00.ZK5NODE").size(), 3u);

  PlanTrace::phase = "list";
  // Holds back the parts of the list's reply, so that the test can take them itself afterwards.
  ZK5_envListHoldParts(true);
  unsigned char record[ZK5_UTIL2_RECORD_SIZE] = {};
  std::vector<unsigned char> replyArea(ZK5_PART_MAX);
  char file[] = "zk5cbf01.cfs";
  envtest::setLe16(record, ZK5_UTIL2_ACTION, ZK5_LIST_ACTION);
  envtest::setLe16(record, ZK5_UTIL2_LOCATION, ZK5_LIST_LOCATION);
  envtest::setLe32(record, ZK5_UTIL2_FILE, ZK5_farFromPointer(file));
  envtest::setLe32(record, ZK5_UTIL2_REPLY_AREA, ZK5_farFromPointer(replyArea.data()));
  envtest::setLe32(record, ZK5_UTIL2_REPLY_LENGTH, ZK5_PART_MAX);
  // One bit per type, counted from type 1: type 3 is bit 2, so the mask is 4.
  envtest::setLe32(record, ZK5_UTIL2_TYPE_MASK, 1u << (kApp - 1));
  envtest::setLe32(record, ZK5_UTIL2_REQUEST, ZK5_farFromPointer(record));
  std::memcpy(record + ZK5_UTIL2_LIST_NAME, ZK5_LIST_NAME, std::strlen(ZK5_LIST_NAME));
  envtest::Context context(ZK5_ENV_SHELL, "ZK5CBR00.ZK5NODE");
  ASSERT_EQ(ZK5_UTIL2(context.rds(), record), 0);
  EXPECT_FALSE(ZK5_envListTakeHeldParts().empty());
  ZK5_envListReset();

  // Each statement's plan, one line per step of it.
  std::map<std::string, std::vector<std::string>> plansOf;  // phase -> plan lines
  ZK5_EnvStore& store = *ZK5_envStore();
  for (const auto& [sql, phase] : PlanTrace::statements) {
    ZK5_EnvStatement explain = store.prepare("EXPLAIN QUERY PLAN " + sql);
    // The plan comes as rows of id, parent, an unused column and the text. Column 3 is the text.
    std::vector<std::string> lines;
    while (explain.step()) lines.push_back(explain.columnText(3));
    for (const std::string& line : lines) {
      SCOPED_TRACE(phase + ": " + sql);
      // SQLite begins a line with SEARCH when it finds rows by a key and with SCAN when it goes
      // through a whole table. Looking backwards from position 0 tests that the line starts with
      // the word.
      EXPECT_EQ(line.rfind("SEARCH ", 0), 0u) << line;
      // A temporary B-tree in a plan means that rows are sorted or grouped at run time; the walks
      // are to get their order from the index.
      EXPECT_EQ(line.find("TEMP B-TREE"), std::string::npos) << line;
      const bool walkIndex = line.find("zk5_record_by_walk") != std::string::npos;
      const bool byKey = line.find("USING PRIMARY KEY (node=?") != std::string::npos;
      const bool node = line.find("sqlite_autoindex_zk5_node_1") != std::string::npos;
      // The condition reads as two rules. A line that uses the walk index must belong to the walk
      // phase; any other line must use the primary key beginning with the node, or the index of
      // the node table.
      EXPECT_TRUE(walkIndex ? phase == "walk" : byKey || node) << line;
      plansOf[phase].push_back(line);
    }
  }
  const auto has = [&plansOf](const std::string& phase, const std::string& line) {
    // Asking for a phase that recorded nothing creates an empty list, so the check fails instead
    // of passing unnoticed.
    const std::vector<std::string>& lines = plansOf[phase];
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // COVERING means that the index holds every column the walk needs, so no step goes back to the
  // table. The three equalities fix type, location and node, and key>? goes on after the last key.
  EXPECT_TRUE(has("walk", "SEARCH zk5_record USING COVERING INDEX zk5_record_by_walk "
                          "(type=? AND location=? AND node=? AND key>?)"))
      << ::testing::PrintToString(plansOf["walk"]);
  EXPECT_TRUE(has("list", "SEARCH zk5_record USING PRIMARY KEY (node=?)")) << ::testing::PrintToString(plansOf["list"]);
  EXPECT_TRUE(has("requests", "SEARCH zk5_record USING PRIMARY KEY (node=? AND key=? AND type=? AND location=?)"))
      << ::testing::PrintToString(plansOf["requests"]);
}

// A walk of the node's stored applications: its first step, then `between`, then the rest of it
// as key and program path.
std::vector<std::string> walkWithChangeBetween(const std::function<void()>& between) {
  // Splitting the walk after its first step gives it the chance to read rows ahead before the
  // change is made. A walk that trusted those rows blindly would deliver old data.
  std::vector<std::string> rest;
  UtilRequest next(kApp, ZK5_UTIL_READ_NXT, DISK, "");
  EXPECT_EQ(next.send(), 0);
  EXPECT_EQ(next.keyText(), "APP1.ZK5NODE");
  between();
  uint16_t rc;
  while ((rc = next.send()) == 0) {
    const std::string path = next.text(96, 9);
    // The path field is cut at its first zero byte. A record without a path gives the key and a
    // lone blank, which is why some expected texts end in one.
    rest.push_back(next.keyText() + " " + path.substr(0, path.find('\0')));
  }
  EXPECT_EQ(rc, 911);
  return rest;
}

TEST_F(EnvRecords, ReadNextStepsSeeWhatChangedBetweenThem) {
  const auto otherConnection = [](const char* sql) {
    // Takes the path from the environment, since each case works on a store of its own. The
    // connection lives for one statement, like that of another program.
    ZK5_EnvStore other(std::getenv("ZK5_STORE"));
    other.execute(sql);
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> rest;
  };
  const Case cases[] = {
      {"nothing", [] {}, {"APP2.ZK5NODE ", "APP3.ZK5NODE ", "ENDING.ZK5NODE "}},
      {"a record added by this process",
       [] {
         // APP15 sorts between APP1 and APP2: after "APP1" the '.' is less than '5', and '1' is
         // less than '2' in the fourth place. The new record is therefore the very next one of the
         // walk.
         UtilRequest add(kApp, ZK5_UTIL_ADD_CD, DISK, "APP15");
         std::memcpy(add.data.data() + 10, "APP15.ZK5NODE    ", 17);
         std::memcpy(add.data.data() + 96, "/bin/new", 8);
         ASSERT_EQ(add.send(), 0);
       },
       {"APP15.ZK5NODE /bin/new", "APP2.ZK5NODE ", "APP3.ZK5NODE ", "ENDING.ZK5NODE "}},
      {"the next record deleted by this process",
       [] { ASSERT_EQ(UtilRequest(kApp, ZK5_UTIL_DEL_CD, DISK, "APP2").send(), 0); },
       {"APP3.ZK5NODE ", "ENDING.ZK5NODE "}},
      {"the next record deleted by another connection",
       [&] { otherConnection("DELETE FROM zk5_record WHERE type = 3 AND location = 2 AND key = 'APP2.ZK5TEST'"); },
       {"APP3.ZK5NODE ", "ENDING.ZK5NODE "}},
      {"a later record changed by another connection",
       [&] {
         // substr counts from 1: bytes 1 to 96 are kept, the 8 bytes of the path follow, and the
         // rest goes on at 105. The length stays the same, so the record does not count as
         // damaged.
         otherConnection(
             "UPDATE zk5_record SET data = substr(data, 1, 96) || CAST('/bin/cat' AS BLOB) || substr(data, 105) "
             "WHERE type = 3 AND location = 2 AND key = 'APP3.ZK5TEST'");
       },
       {"APP2.ZK5NODE ", "APP3.ZK5NODE /bin/cat", "ENDING.ZK5NODE "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The distance from the start of the array is the index of the case and makes the store's name
    // unique.
    useNewStore(std::string("walk-") + std::to_string(&c - cases));
    EXPECT_EQ(walkWithChangeBetween(c.change), c.rest);
  }
}

// The upper half is widened before the shift, since a 16-bit value would be shifted as a signed
// int and could overflow. A 1 in the upper half gives 0x10000.
uint32_t headerState(const UtilRequest& header) {
  return le16(header.data.data(), ZK5_HEADER_STATE) |
         (static_cast<uint32_t>(le16(header.data.data(), ZK5_HEADER_STATE + 2)) << 16);
}

// A delayed start that comes due while the node's headers are walked is applied by the next step,
// whether that step finds a record or the walk's end.
TEST_F(EnvRecords, AWalkOfHeadersAppliesTheStartThatCameDue) {
  // Headers in key order: APP1, APP2 (stopped, to start), DEV1, ENDING.
  struct Case {
    const char* what;
    size_t dueBeforeStep;  // 0: before the first step
  };
  const Case cases[] = {{"due before the walk", 0}, {"due before APP2's step", 1}, {"due before the end", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    useNewStore(std::string("due-") + std::to_string(c.dueBeforeStep));
    ASSERT_EQ(ZK5_envSetStartDelay("APP2", 5000), 0);
    // The start is accepted with 0, but with a delay set it only notes when it falls due. APP2
    // stays stopped until the clock gets there.
    ASSERT_EQ(envtest::lifecycle(ZK5_START_REQ, "APP2"), 0);
    UtilRequest next(ZK5_TYPE_HEADER, ZK5_UTIL_READ_NXT, MEMORY, "");
    std::map<std::string, uint32_t> states;
    for (size_t step = 0;; ++step) {
      // Steps are counted from 0, so APP2 is read in step 1 and the end of the walk is step 4.
      // With 4 the start falls due before a step that finds no record, and it must be applied all
      // the same.
      if (step == c.dueBeforeStep) ZK5_clockAdvance(5000);
      const uint16_t rc = next.send();
      if (rc != 0) {
        EXPECT_EQ(rc, 1615);
        break;
      }
      states[next.keyText()] = headerState(next);
    }
    ASSERT_EQ(states.size(), 4u);
    // With 0 or 1 the clock moves before APP2 is read and the walk must show it active, with its
    // stopped bit gone. With 4 it has been read already and the copy delivered then is still
    // inactive.
    if (c.dueBeforeStep <= 1) {
      EXPECT_EQ(states["APP2.ZK5TEST"] & (ZK5_STATE_ACTIVE | ZK5_STATE_STOPPED), ZK5_STATE_ACTIVE);
    } else {
      EXPECT_EQ(states["APP2.ZK5TEST"] & ZK5_STATE_ACTIVE, 0u) << "not due yet when it was read";
    }
    // The store holds the start, as another program sees it.
    ZK5_EnvStore other(std::getenv("ZK5_STORE"));
    // The store must hold the start in all three cases, including the one where the walk itself no
    // longer showed it.
    ZK5_EnvStatement header = other.prepare(
        "SELECT data FROM zk5_record WHERE type = 90 AND location = 1 AND key = 'APP2.ZK5TEST'");
    ASSERT_TRUE(header.step());
    EXPECT_EQ(le16(header.columnBlob(0).data(), ZK5_HEADER_STATE) & ZK5_STATE_ACTIVE, ZK5_STATE_ACTIVE);
    ZK5_EnvStatement due = other.prepare("SELECT count(*) FROM zk5_start_delay WHERE due_ms IS NOT NULL");
    ASSERT_TRUE(due.step());
    // An applied start clears its due time. If one were left, the same start could be applied a
    // second time later.
    EXPECT_EQ(due.columnInt(0), 0);
  }
}

// --- Locks across processes.

// A child process, killed and reaped when the guard goes.
struct Child {
  // Stays -1 if no child was made. kill then does nothing and next answers 0xFFFF, so the test
  // fails at its first check instead of waiting.
  pid_t pid = -1;
  int fromChild = -1;

  explicit Child(const std::function<void(int)>& body) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      body(fds[1]);
      // Ends the child without exit handlers and without flushing buffers copied from the parent,
      // which would otherwise repeat the parent's output.
      _exit(0);
    }
    // The parent gives up its write end, so that reading reports the end of the pipe once the
    // child is gone. Keeping it would make next block for good.
    close(fds[1]);
    fromChild = fds[0];
  }
  ~Child() {
    kill();
    if (fromChild >= 0) close(fromChild);
  }
  void kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    // Waits until the child is really gone. Until it is reaped the process still exists as an
    // entry, and tests that go on to look at its locks need it to have ended.
    waitpid(pid, &status, 0);
    // Makes a second call harmless: tests kill a child early, and the destructor does it again.
    pid = -1;
  }
  // The next 16-bit value the child reported; 0xFFFF when it reported nothing more.
  uint16_t next() {
    unsigned char bytes[2];
    size_t got = 0;
    // A pipe may deliver fewer bytes than asked for, so the two are collected in a loop. An end in
    // the middle of a value counts as no value.
    while (got < 2) {
      const ssize_t n = read(fromChild, bytes + got, 2 - got);
      if (n <= 0) return 0xFFFF;
      got += static_cast<size_t>(n);
    }
    return le16(bytes, 0);
  }
};

// Two bytes in one write: so small a write to a pipe is not split, and a killed child leaves
// either a whole value or none.
void report(int fd, uint16_t value) {
  unsigned char bytes[2];
  envtest::setLe16(bytes, 0, value);
  [[maybe_unused]] ssize_t written = write(fd, bytes, 2);
}

TEST_F(EnvRecords, LocksBelongToTheirProcessUntilItEnds) {
  ASSERT_EQ(UtilRequest(kApp, ZK5_UTIL_BWS_CD, DISK, "APP1").send(), 0) << "creates the store";
  ZK5_envCloseStore();  // no connection crosses the fork
  Child child([](int fd) {
    report(fd, UtilRequest(kApp, ZK5_UTIL_READ_LOCK, DISK, "APP1").send());
    report(fd, UtilRequest(kBaseLogger, ZK5_UTIL_READ_LOCK, DISK).send());
    // Stays alive without ending, since the locks are to last as long as the process does.
    for (;;) pause();
  });
  // Waiting for both reports makes sure that the locks are held before this process tries its own
  // requests.
  ASSERT_EQ(child.next(), 0);
  ASSERT_EQ(child.next(), 0);

  struct Case {
    uint16_t type;
    uint16_t action;
    uint16_t rc;
  } whileHeld[] = {
      {kApp, ZK5_UTIL_READ_LOCK, 946}, {kApp, ZK5_UTIL_WRITE, 946},   {kApp, ZK5_UTIL_CHG_CD, 946},
      {kApp, ZK5_UTIL_DEL_CD, 946},    {kApp, ZK5_UTIL_REL_LOCK, 951}, {kApp, ZK5_UTIL_BWS_CD, 0},
      {kBaseLogger, ZK5_UTIL_READ_LOCK, 946}, {kBaseLogger, ZK5_UTIL_REL_LOCK, 951},
  };
  // While another process holds the lock, whatever would lock or change the record is refused with
  // 946, and reading goes on. Releasing answers 951 because the lock is not this process's; for
  // the node-information record that differs from the 1740 given when nobody holds it.
  for (const Case& c : whileHeld) {
    EXPECT_EQ(UtilRequest(c.type, c.action, DISK, "APP1").send(), c.rc) << c.type << " action " << c.action;
  }

  child.kill();
  UtilRequest relock(kApp, ZK5_UTIL_READ_LOCK, DISK, "APP1");
  EXPECT_EQ(relock.send(), 0) << "the ended process's lock is released";
  EXPECT_EQ(UtilRequest(kBaseLogger, ZK5_UTIL_READ_LOCK, DISK).send(), 0);

  // A lock in the name of a running process that started after it was taken (a pid given again)
  // is no lock.
  {
    ZK5_EnvStore other(storeFile());
    // The parent of this process is certainly running, but the identity stored with the lock is
    // not its own. Checking the pid alone would take the lock for a valid one and answer 946
    // instead of 951.
    other.prepare("INSERT INTO zk5_lock (node, type, key, pid, identity) VALUES ('ZK5TEST', 3, 'APP2.ZK5TEST', ?1, 'x/1')")
        .bind(1, int64_t{getppid()})
        .run();
  }
  EXPECT_EQ(UtilRequest(kApp, ZK5_UTIL_WRITE, DISK, "APP2").send(), 951) << "not locked by anybody";
  EXPECT_EQ(UtilRequest(kApp, ZK5_UTIL_READ_LOCK, DISK, "APP2").send(), 0);
}

// --- A second shell on the same store.

// Another shell's process on the test's store, forked before this one opens it: makes its write
// when told to, and reports the answer.
class SecondShell {
 public:
  // The child is forked at once and then waits for a byte. It therefore exists before this process
  // opens the store, while its own request, and with it its connection, comes only when it is
  // told. The callable is used by reference, which holds because the fork copies it while the
  // constructor still runs.
  explicit SecondShell(const std::function<uint16_t()>& write) {
    if (pipe(go_) != 0) return;
    child_ = std::make_unique<Child>([this, &write](int fd) {
      // The child drops its copy of the write end. If the parent goes away without giving the
      // word, read returns 0 and the child leaves.
      close(go_[1]);
      char byte = 0;
      if (read(go_[0], &byte, 1) != 1) return;
      report(fd, write());
      // Stays alive after its write, like a second shell that remains open, until it is killed.
      for (;;) pause();
    });
    close(go_[0]);
  }
  ~SecondShell() { close(go_[1]); }
  uint16_t write() {
    const char byte = 1;
    if (::write(go_[1], &byte, 1) != 1) return 0xFFFF;
    // Blocks until the other process has its answer, so the write is complete before the walk
    // takes its next step.
    return child_->next();
  }

 private:
  int go_[2] = {-1, -1};
  std::unique_ptr<Child> child_;
};

// Six resources with short keys: three are read before the other shell writes and three after it.
// Only A5 runs, so starting, stopping and deleting each have a resource in a fitting state.
constexpr const char* kShellsNode = R"(
node SHELLS
resource 3 A1
disk
96 text /bin/a1 7
header
resource 3 A2
disk
96 text /bin/a2 7
header
resource 3 A3
disk
96 text /bin/a3 7
header
resource 3 A4
disk
96 text /bin/a4 7
header
resource 3 A5
disk
96 text /bin/a5 7
header
2 u32 0x1
resource 3 A6
disk
96 text /bin/a6 7
header
)";

// A change of a record's data as a shell makes it: read, a new path, the write.
uint16_t changePath(uint16_t action, const char* name, const char* path) {
  UtilRequest record(kApp, ZK5_UTIL_BWS_CD, DISK, name);
  if (const uint16_t rc = record.send(); rc != 0) return rc;
  // Clears the old path and the byte after it, so that a shorter path leaves no tail of the longer
  // one.
  std::memset(record.data.data() + 96, 0, 9);
  std::memcpy(record.data.data() + 96, path, std::strlen(path));
  // The action decides what is needed beforehand: CHG_CD goes through without a lock, while WRITE
  // needs the caller to have locked the record.
  record.setAction(action);
  return record.send();
}

// Each write another shell makes between two steps of a walk shows in the walk's next step,
// however far the rows it read ahead reach, and a start it puts off comes due here.
TEST_F(EnvRecords, AWalkSeesWhatAnotherShellWroteAtItsNextStep) {
  useDescription(kShellsNode);
  struct Case {
    const char* what;
    uint16_t type;
    std::function<uint16_t()> write;  // in the other shell
    std::vector<std::string> rest;
    // Runs in this process before the fork, for cases that need something prepared in the store.
    std::function<void()> before = [] {};
    int64_t advanceAfter = 0;  // this shell's clock, after the write
  };
  const Case cases[] = {
      {"nothing", kApp, [] { return uint16_t{0}; }, {"A4.ZK5NODE /bin/a4", "A5.ZK5NODE /bin/a5", "A6.ZK5NODE /bin/a6"}},
      {"a stored definition added",
       kApp,
       [] {
         // A45 comes after "A4." and before "A5.", so it falls among the rows that are still to
         // come.
         UtilRequest add(kApp, ZK5_UTIL_ADD_CD, DISK, "A45");
         std::memcpy(add.data.data() + 10, "A45.ZK5NODE      ", 17);
         std::memcpy(add.data.data() + 96, "/bin/new", 8);
         return add.send();
       },
       {"A4.ZK5NODE /bin/a4", "A45.ZK5NODE /bin/new", "A5.ZK5NODE /bin/a5", "A6.ZK5NODE /bin/a6"}},
      {"a stored definition changed", kApp, [] { return changePath(ZK5_UTIL_CHG_CD, "A5", "/bin/cat"); },
       {"A4.ZK5NODE /bin/a4", "A5.ZK5NODE /bin/cat", "A6.ZK5NODE /bin/a6"}},
      {"a stored definition deleted", kApp, [] { return UtilRequest(kApp, ZK5_UTIL_DEL_CD, DISK, "A4").send(); },
       {"A5.ZK5NODE /bin/a5", "A6.ZK5NODE /bin/a6"}},
      {"a stored definition locked and written",
       kApp,
       [] {
         // The lock belongs to the process, not to the request object, so it still holds when
         // changePath writes with a request of its own.
         if (const uint16_t rc = UtilRequest(kApp, ZK5_UTIL_READ_LOCK, DISK, "A6").send(); rc != 0) return rc;
         return changePath(ZK5_UTIL_WRITE, "A6", "/bin/new");
       },
       {"A4.ZK5NODE /bin/a4", "A5.ZK5NODE /bin/a5", "A6.ZK5NODE /bin/new"}},
      {"a resource started", ZK5_TYPE_HEADER, [] { return envtest::lifecycle(ZK5_START_REQ, "A4"); },
       {"A4.SHELLS active", "A5.SHELLS active", "A6.SHELLS"}},
      {"a resource stopped", ZK5_TYPE_HEADER, [] { return envtest::lifecycle(ZK5_STOP_REQ, "A5"); },
       {"A4.SHELLS", "A5.SHELLS", "A6.SHELLS"}},
      {"a header deleted", ZK5_TYPE_HEADER,
       [] { return UtilRequest(ZK5_TYPE_HEADER, ZK5_UTIL_DEL_CD, MEMORY, "A6").send(); },
       {"A4.SHELLS", "A5.SHELLS active"}},
      {"a delayed start applied there",
       ZK5_TYPE_HEADER,
       [] {
         // After the fork each process has its own simulated clock. Only the other shell's moves
         // here, and asking for the state applies the start and stores it. This shell must show A4
         // active from the store, although by its own clock the start is not yet due.
         ZK5_clockAdvance(1000);
         uint32_t state = 0;
         return ZK5_envResourceState("A4", &state);
       },
       {"A4.SHELLS active", "A5.SHELLS active", "A6.SHELLS"},
       [] {
         ASSERT_EQ(ZK5_envSetStartDelay("A4", 1000), 0);
         ASSERT_EQ(envtest::lifecycle(ZK5_START_REQ, "A4"), 0);
       }},
      {"a delayed start there that comes due here",
       ZK5_TYPE_HEADER,
       [] {
         // The reverse case: the other shell only notes the delayed start, and this shell's clock
         // then moves by 1000. The walk has to learn of a start it did not ask for and apply it
         // itself.
         if (const uint16_t rc = ZK5_envSetStartDelay("A4", 1000); rc != 0) return rc;
         return envtest::lifecycle(ZK5_START_REQ, "A4");
       },
       {"A4.SHELLS active", "A5.SHELLS active", "A6.SHELLS"},
       [] {},
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    useNewStore(std::string("shells-") + std::to_string(&c - cases));
    c.before();
    ZK5_envCloseStore();  // no connection crosses the fork
    SecondShell other(c.write);
    const uint16_t location = c.type == ZK5_TYPE_HEADER ? MEMORY : DISK;
    UtilRequest next(c.type, ZK5_UTIL_READ_NXT, location, "");
    // Shows a stored definition with its path and a header with its activity, so that one expected
    // list can serve both kinds of walk.
    const auto shown = [&] {
      if (location == DISK) {
        const std::string path = next.text(96, 9);
        return next.keyText() + " " + path.substr(0, path.find('\0'));
      }
      return next.keyText() + ((headerState(next) & ZK5_STATE_ACTIVE) != 0 ? " active" : "");
    };
    // Three steps: the first reads ahead, the next finds the rows current, the third needs no read.
    for (const char* name : {"A1", "A2", "A3"}) {
      ASSERT_EQ(next.send(), 0);
      // The dot is part of the comparison, so that A4 could not be taken for A45; the node part
      // differs between stored definitions and headers and is left out.
      EXPECT_EQ(next.keyText().substr(0, 3), std::string(name) + ".");
    }
    ASSERT_EQ(other.write(), 0);
    // Moved only after the other shell has answered, so a start noted there falls due between the
    // two steps.
    ZK5_clockAdvance(c.advanceAfter);
    std::vector<std::string> rest;
    uint16_t rc;
    while ((rc = next.send()) == 0) rest.push_back(shown());
    EXPECT_EQ(rc, location == DISK ? 911 : 1615);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST_F(EnvRecords, AStoreHeldByAnotherWriterAnswersBusyAndStillReads) {
  ASSERT_EQ(UtilRequest(kApp, ZK5_UTIL_BWS_CD, DISK, "APP1").send(), 0);
  // A short limit, since the other connection will not let go during the attempt; the request
  // would otherwise wait its usual time before it gives up.
  ZK5_envSetStoreBusyWait(50);
  ZK5_EnvStore other(storeFile());
  // Takes SQLite's write lock at once, without changing anything. A plain BEGIN would take it only
  // at the first change.
  other.execute("BEGIN IMMEDIATE");
  envtest::Context context(ZK5_ENV_SHELL, "ZK5CBR00.ZK5NODE");
  UtilRequest change(kApp, ZK5_UTIL_CHG_CD, DISK, "APP1");
  EXPECT_EQ(ZK5_UTIL(context.rds(), change.record), ZK5_ENV_RC_STORE);
  // The store's failure code is general; the operating-system field carries SQLite's own result,
  // where 5 is SQLITE_BUSY, so a caller can tell a busy store from a broken one.
  EXPECT_EQ(context.osretcd(), 5) << "busy";
  EXPECT_EQ(UtilRequest(kApp, ZK5_UTIL_BWS_CD, DISK, "APP1").send(), 0) << "readers are not held up";
  other.execute("ROLLBACK");
  // The same request succeeds once the lock is gone, so the refusal left nothing behind that would
  // stand in its way.
  EXPECT_EQ(change.send(), 0);
}

TEST_F(EnvRecords, InjectedFaultsAnswerForTheChosenRequestOnly) {
  // The name of a fault may be narrowed by action and by location. The disk read below matches
  // neither of these two and goes through, while the memory read and the lock each use up their
  // one failure.
  ZK5_envInjectFault("ZK5_UTIL READ_LOCK", 946, 0, 1);
  ZK5_envInjectFault("ZK5_UTIL BWS_CD MEMORY", 1636, 3, 1);
  UtilRequest memory(kApp, ZK5_UTIL_BWS_CD, MEMORY, "APP1");
  UtilRequest disk(kApp, ZK5_UTIL_BWS_CD, DISK, "APP1");
  UtilRequest lock(kApp, ZK5_UTIL_READ_LOCK, DISK, "APP1");
  EXPECT_EQ(disk.send(), 0);
  envtest::Context context(ZK5_ENV_SHELL, "ZK5CBR00.ZK5NODE");
  EXPECT_EQ(ZK5_UTIL(context.rds(), memory.record), 1636);
  EXPECT_EQ(context.osretcd(), 3);
  EXPECT_EQ(memory.send(), 0) << "once";
  EXPECT_EQ(lock.send(), 946);
  EXPECT_EQ(lock.send(), 0);
  // Without an action the fault fits whichever request comes next.
  ZK5_envInjectFault("ZK5_UTIL", 1628, 0, 1);
  EXPECT_EQ(disk.send(), 1628);

  const auto journal = ZK5_envJournal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().service, "ZK5_UTIL");
  // The journal shows the request after its names are resolved: the key was given as APP1 and is
  // noted as APP1.ZK5TEST. Requests answered by a fault are noted as well.
  EXPECT_EQ(journal.back().arguments, "BWS_CD DISK type=3 key=APP1.ZK5TEST to=ZK5CBR00.ZK5NODE");
  EXPECT_EQ(journal.back().rc, 1628);
}

TEST_F(EnvRecords, EveryRecordTypeIsServedAtItsLengthOnly) {
  for (uint16_t type = 0; type < 100; ++type) {
    for (const uint16_t location : {MEMORY, DISK}) {
      const uint16_t length = ZK5_envRecordLength(type, location);
      // Length 0 marks a combination of type and location that has no records. Trying the numbers
      // up to 99 covers the types in use without listing them here.
      if (length == 0) continue;
      EXPECT_EQ(UtilRequest(type, ZK5_UTIL_ADD_CD, location, "LENGTH", length + 1).send(), 1010) << type;
      EXPECT_EQ(UtilRequest(type, ZK5_UTIL_ADD_CD, location, "LENGTH", length - 1).send(), 1010) << type;
      const uint16_t added = UtilRequest(type, ZK5_UTIL_ADD_CD, location, "LENGTH").send();
      // Some records exist already, such as the node-information ones that the description makes,
      // and those answer 1695. Either way a record must then be there to read.
      EXPECT_TRUE(added == 0 || added == 1695) << type << "/" << location << ": " << added;
      EXPECT_EQ(UtilRequest(type, ZK5_UTIL_BWS_CD, location, "LENGTH").send(), 0) << type << "/" << location;
    }
  }
}

TEST_F(EnvRecords, NodeInformationSegmentHoldsTheRunTimeRecord) {
  ZK5_FAR segment = 0;
  // The answer is a far address, which has to be turned into a pointer before the bytes can be
  // read. The name lies at offset 18, as in the run-time record that BWS_CD delivers.
  ASSERT_EQ(ZK5_LOCNIB_SEG(kConfiguration, &segment), 0);
  const auto* bytes = static_cast<const unsigned char*>(ZK5_pointerFromFar(segment));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 18, 8), "ZK5TEST ");
  EXPECT_EQ(ZK5_LOCNIB_SEG(kBaseLogger, &segment), 1636) << "no run-time record";
  EXPECT_EQ(ZK5_LOCNIB_SEG(37, &segment), 1009);
  EXPECT_EQ(ZK5_LOCNIB_SEG(kConfiguration, nullptr), 1001);
}

// --- Durability: a writer killed at random moments leaves every acknowledged write whole.

constexpr int kKeys = 8;
constexpr size_t kUiLength = 482;

// Builds a record from its number alone: the number is in the first four bytes and each later byte
// follows from it and from its position. For n = 1 byte 4 is 7 + 4 = 11. A reader can thus take
// the number from a record and recompute the rest, and a mix of two writes shows.
void fill(std::vector<unsigned char>& data, uint32_t n) {
  envtest::setLe32(data.data(), 0, n);
  for (size_t j = 4; j < kUiLength; ++j) data[j] = static_cast<unsigned char>((n * 7 + j) & 0xFF);
}

// The writes go round the eight keys, so write 9 goes to REC1 and replaces write 1.
std::string recordKey(uint32_t n) { return "REC" + std::to_string(n % kKeys); }

TEST_F(EnvRecords, KilledWriterLeavesEveryAcknowledgedWriteWhole) {
  // A fixed seed gives the same targets and delays in each run; the exact moment of the kill still
  // varies with the machine.
  std::mt19937 random(20241224);
  for (int round = 0; round < 8; ++round) {
    useNewStore("durable" + std::to_string(round));
    ASSERT_EQ(UtilRequest(kApp, ZK5_UTIL_BWS_CD, DISK, "APP1").send(), 0) << "creates the store";
    ZK5_envCloseStore();
    Child writer([](int fd) {
      for (uint32_t n = 0;; ++n) {
        // The first eight writes create the records; from the ninth on each key exists and is
        // changed.
        UtilRequest request(kUi, n < kKeys ? ZK5_UTIL_ADD_CD : ZK5_UTIL_CHG_CD, DISK, recordKey(n));
        fill(request.data, n);
        if (request.send() != 0) {
          report(fd, 0xFFFE);
          return;
        }
        // Reported only after the service has answered 0. A number in the pipe therefore stands
        // for a write that the store has promised to keep.
        report(fd, static_cast<uint16_t>(n));
      }
    });
    const uint32_t target = std::uniform_int_distribution<uint32_t>(3, 60)(random);
    int64_t acknowledged = -1;
    while (acknowledged < static_cast<int64_t>(target)) {
      const uint16_t n = writer.next();
      ASSERT_NE(n, 0xFFFE) << "the writer failed";
      ASSERT_NE(n, 0xFFFF) << "the writer ended";
      acknowledged = n;
    }
    // A delay of up to 2 ms lets the kill fall at different points of a write, and not always just
    // after a report.
    usleep(std::uniform_int_distribution<useconds_t>(0, 2000)(random));
    ::kill(writer.pid, SIGKILL);
    // Numbers that were in the pipe when the writer died are promises too and have to be counted.
    // The signal is sent directly above, so the pipe stays open and can be read until it ends.
    for (uint16_t n; (n = writer.next()) != 0xFFFF;) {  // reported before it died
      ASSERT_NE(n, 0xFFFE) << "the writer failed";
      acknowledged = n;
    }
    writer.kill();

    std::map<std::string, int64_t> stored;
    for (int k = 0; k < kKeys; ++k) {
      UtilRequest read(kUi, ZK5_UTIL_BWS_CD, DISK, "REC" + std::to_string(k));
      const uint16_t rc = read.send();
      // A writer killed early has not reached all eight keys; with 3 as the last write, REC4 to
      // REC7 may be missing.
      if (rc == 925) continue;
      ASSERT_EQ(rc, 0);
      const uint32_t n = le16(read.data.data(), 0) | (le16(read.data.data(), 2) << 16);
      // The request's buffer is 16 bytes longer than the record. Those bytes are zero in the
      // expected data, so the comparison also catches a read that goes too far.
      std::vector<unsigned char> expected(kUiLength + 16, 0);
      fill(expected, n);
      ASSERT_EQ(std::vector<unsigned char>(read.data.begin() + 4, read.data.end()),
                std::vector<unsigned char>(expected.begin() + 4, expected.end()))
          << "round " << round << ": record " << k << " is whole";
      stored["REC" + std::to_string(k)] = n;
    }
    // The writes that committed are 0..C, C the last acknowledged one or the one after it.
    bool consistent = false;
    // The writer may die after a commit and before its report, so one write beyond the last number
    // is allowed. With 9 acknowledged, REC0 holds 8, REC1 holds 9 and REC2 holds 2; if write 10
    // was committed too, REC2 holds 10. Any other state means that a promised write was lost or
    // that writes were kept out of order.
    for (const int64_t last : {acknowledged, acknowledged + 1}) {
      std::map<std::string, int64_t> expected;
      for (int64_t n = 0; n <= last; ++n) expected[recordKey(static_cast<uint32_t>(n))] = n;
      consistent = consistent || expected == stored;
    }
    EXPECT_TRUE(consistent) << "round " << round << ": acknowledged up to " << acknowledged;
  }
}

// --- Units of requests: the records one act makes or removes, in one commit.

// Whether another program finds the record of the key in the store's file.
bool storedElsewhere(const std::string& file, uint16_t type, const char* key) {
  // A connection of its own sees only what has been committed, which makes it the test for whether
  // an open unit stays hidden.
  ZK5_EnvStore other(file);
  ZK5_EnvStatement select = other.prepare("SELECT 1 FROM zk5_record WHERE type = ?1 AND key = ?2");
  select.bind(1, int64_t{type}).bind(2, std::string(key));
  return select.step();
}

TEST_F(EnvRecords, AUnitIsOneCommitOfItsRequestsOrNone) {
  ASSERT_EQ(ZK5_UNIT_BEGIN(), 0);
  EXPECT_EQ(UtilRequest(kApp, ZK5_UTIL_ADD_CD, DISK, "NEWAPP").send(), 0);
  // A definition and its header belong to one act. Both must appear together at the end of the
  // unit, or a resource could be left half made.
  EXPECT_EQ(UtilRequest(ZK5_TYPE_HEADER, ZK5_UTIL_ADD_CD, MEMORY, "NEWAPP").send(), 0);
  EXPECT_EQ(UtilRequest(kApp, ZK5_UTIL_ADD_CD, DISK, "APP1").send(), 1695) << "a refusal inside changes nothing";
  EXPECT_EQ(UtilRequest(kApp, ZK5_UTIL_BWS_CD, DISK, "NEWAPP").send(), 0) << "the unit reads what it wrote";
  EXPECT_FALSE(storedElsewhere(storeFile(), kApp, "NEWAPP.ZK5TEST")) << "nothing is seen before the end";
  // The argument says how the unit ends: 1 commits it, 0 takes it back.
  EXPECT_EQ(ZK5_UNIT_END(1), 0);
  EXPECT_TRUE(storedElsewhere(storeFile(), kApp, "NEWAPP.ZK5TEST"));
  EXPECT_TRUE(storedElsewhere(storeFile(), ZK5_TYPE_HEADER, "NEWAPP.ZK5TEST"));

  const struct {
    const char* what;
    uint16_t commit;
    bool failing;
    uint16_t rc;
  } unkept[] = {
      {"rolled back", 0, false, 0},
      {"a commit that fails", 1, true, 1005},
  };
  for (const auto& c : unkept) {
    ASSERT_EQ(ZK5_UNIT_BEGIN(), 0) << c.what;
    EXPECT_EQ(UtilRequest(kApp, ZK5_UTIL_DEL_CD, DISK, "APP3").send(), 0) << c.what;
    EXPECT_EQ(UtilRequest(kApp, ZK5_UTIL_BWS_CD, DISK, "APP3").send(), 925) << c.what;
    // The commit itself is made to fail. The deletion must then be undone just as in a wanted
    // roll-back, and the caller gets the code of the failure.
    if (c.failing) ZK5_envInjectFault("ZK5_UNIT_END", 1005, 28, 1);
    EXPECT_EQ(ZK5_UNIT_END(c.commit), c.rc) << c.what;
    EXPECT_EQ(UtilRequest(kApp, ZK5_UTIL_BWS_CD, DISK, "APP3").send(), 0) << c.what << ": nothing of it is kept";
  }

  // Units do not nest, and there is no end without a unit.
  ASSERT_EQ(ZK5_UNIT_BEGIN(), 0);
  // The refused second begin leaves the first unit open, since the end that follows still finds
  // it. After that there is none, and both kinds of end are refused.
  EXPECT_EQ(ZK5_UNIT_BEGIN(), 1004);
  EXPECT_EQ(ZK5_UNIT_END(0), 0);
  EXPECT_EQ(ZK5_UNIT_END(0), 1004);
  EXPECT_EQ(ZK5_UNIT_END(1), 1004);
}

TEST_F(EnvRecords, AWalkInsideAUnitSeesItsChangesAndAfterARollBackNoLonger) {
  // The program text of the definition that follows the key, or the code.
  const auto after = [](const char* key) {
    UtilRequest next(kApp, ZK5_UTIL_READ_NXT, DISK, key);
    const uint16_t rc = next.send();
    // One text serves both outcomes: four bytes of the program path when there is a next record,
    // otherwise the code in digits.
    return rc == 0 ? next.text(96, 4) : std::to_string(rc);
  };
  const auto add = [](const char* key, const char* program) {
    UtilRequest definition(kApp, ZK5_UTIL_ADD_CD, DISK, key);
    std::memcpy(definition.data.data() + 96, program, 4);
    return definition.send();
  };
  // Asking before the unit begins gives the walk an end it could remember. The step inside the
  // unit must not answer from that memory.
  ASSERT_EQ(after("ENDING"), "911") << "the last stored application";
  ASSERT_EQ(ZK5_UNIT_BEGIN(), 0);
  ASSERT_EQ(add("ZZZ", "/zzz"), 0);
  EXPECT_EQ(after("ENDING"), "/zzz");
  ASSERT_EQ(add("ZZZZ", "/z4 "), 0);
  EXPECT_EQ(after("ZZZ"), "/z4 ") << "a later change of the unit too";
  ASSERT_EQ(ZK5_UNIT_END(0), 0);
  // The rows read inside the unit never came to be, so the walk has to forget them when the unit
  // is rolled back.
  EXPECT_EQ(after("ENDING"), "911");
}

TEST_F(EnvRecords, AProcessKilledInsideAUnitLeavesNothingOfItAndNoLockOnTheStore) {
  ASSERT_EQ(UtilRequest(kApp, ZK5_UTIL_BWS_CD, DISK, "APP1").send(), 0) << "creates the store";
  ZK5_envCloseStore();  // no connection crosses the fork
  Child child([](int fd) {
    report(fd, ZK5_UNIT_BEGIN());
    report(fd, UtilRequest(kApp, ZK5_UTIL_ADD_CD, DISK, "KILLED").send());
    report(fd, UtilRequest(kApp, ZK5_UTIL_DEL_CD, DISK, "APP3").send());
    // The unit is left open on purpose: the child waits inside it until it is killed.
    for (;;) pause();
  });
  // Three zeros show that the unit had begun and that both requests were accepted before the kill;
  // otherwise there would be nothing to undo.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(child.next(), 0) << "step " << i;
  child.kill();
  EXPECT_EQ(UtilRequest(kApp, ZK5_UTIL_BWS_CD, DISK, "KILLED").send(), 925);
  EXPECT_EQ(UtilRequest(kApp, ZK5_UTIL_BWS_CD, DISK, "APP3").send(), 0);
  // The open unit held the store's write lock. That a new change is accepted shows that the lock
  // went with the process.
  EXPECT_EQ(UtilRequest(kApp, ZK5_UTIL_ADD_CD, DISK, "AFTER").send(), 0) << "the store takes changes again";
}

}  // namespace
