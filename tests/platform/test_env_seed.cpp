// The node description: the demo node, the fields a line writes, lines that are refused with file
// and line, and the one seeding of a new store.
#include <sqlite3.h>

#include <map>
#include <memory>
#include <set>

#include <fstream>
#include <sstream>

#include "ZK5ENVSEED.h"
#include "ZK5ENVSTO.h"
#include "test_env_support.h"

namespace {

using envtest::le16;
using envtest::RecordStoreTest;
using envtest::UtilRequest;

using EnvSeed = RecordStoreTest;

// The first test checks that this is also the file ZK5_envSeedPath() gives by default.
const std::string kDemo = std::string(ZK5_TEST_SOURCE_DIR) + "/platform/env/seed/DEMO01.node";

// Finds the first record that matches all four parts exactly, or gives nullptr. The pointer leads
// into d.records, so the description must outlive it and its records must not be changed
// meanwhile.
const ZK5_EnvDescribedRecord* findRecord(const ZK5_EnvNodeDescription& d, const std::string& node, uint16_t type,
                                         uint16_t location, const std::string& key) {
  for (const ZK5_EnvDescribedRecord& r : d.records) {
    if (r.node == node && r.type == type && r.location == location && r.key == key) return &r;
  }
  return nullptr;
}

// Joins two little-endian words, the second being the high one: bytes 04 03 02 01 give 0x0304 and
// 0x0102, together 0x01020304. The cast comes before the shift so that the high word is shifted as
// an unsigned 32-bit value. The offset is not checked: four bytes must follow it in data.
uint32_t le32(const std::vector<uint8_t>& data, size_t offset) {
  return le16(data.data(), offset) | (static_cast<uint32_t>(le16(data.data(), offset + 2)) << 16);
}

TEST_F(EnvSeed, DemoNodeIsTheDefaultAndDescribesAWholeNode) {
  // Both paths are normalised first, so that different spellings of the same file compare equal.
  EXPECT_EQ(std::filesystem::weakly_canonical(ZK5_envSeedPath()), std::filesystem::weakly_canonical(kDemo));
  const ZK5_EnvNodeDescription demo = ZK5_envReadNodeDescription(kDemo);
  // An ASSERT, because the next lines read nodes[0].
  ASSERT_FALSE(demo.nodes.empty());
  EXPECT_EQ(demo.nodes[0].name, "DEMO01");
  EXPECT_FALSE(demo.nodes[0].cards.empty());

  // The templates that new resources start from.
  const std::map<uint16_t, std::string> templates = {
      {3, "ZKAPP.TEMPLATE"},    {5, "ZKTABLE.TEMPLATE"}, {6, "ZKQUEUE.TEMPLATE"},  {14, "ZKDATAB.TEMPLATE"},
      {7, "ZKPRINT.TEMPLATE"},  {1, "ZKLINE.TEMPLATE"},  {2, "ZKDEVICE.TEMPLATE"}, {4, "ZKMSG.TEMPLATE"},
      {9, "ZKALIAS.TEMPLATE"},  {12, "ZKCOMMAC.TEMPLATE"}, {11, "ZKCOMM.TEMPLATE"}, {13, "ZKGROUP.TEMPLATE"},
      {10, "ZKREMOTE.TEMPLATE"}, {15, "ZKUI.TEMPLATE"},
  };
  // A template only has to exist as a disk definition; no header is asked for.
  for (const auto& [type, name] : templates) {
    EXPECT_NE(findRecord(demo, "DEMO01", type, ZK5_LOC_DISK, name), nullptr) << name;
  }

  // A few resources of every type, loaded in memory with a header; never type 8.
  std::map<uint16_t, int> resources;
  // The location value is the index, so the disk and memory constants must both stay below 3.
  std::set<uint16_t> nibs[3];
  for (const ZK5_EnvDescribedRecord& r : demo.records) {
    // The length is checked before the filter on DEMO01, so it holds for the records of the other
    // nodes too.
    EXPECT_EQ(r.data.size(), ZK5_envRecordLength(r.type, r.location)) << r.key << " type " << r.type;
    if (r.node != "DEMO01") continue;
    if (r.type == ZK5_TYPE_HEADER) {
      // Every header record has the type ZK5_TYPE_HEADER. The type of the resource it belongs to
      // stands inside its data, and that is the type counted here.
      const auto type = le16(r.data.data(), ZK5_HEADER_TYPE);
      EXPECT_NE(findRecord(demo, r.node, type, ZK5_LOC_DISK, r.key), nullptr) << r.key << " has a definition";
      ++resources[type];
    }
    if (r.type >= 32 && r.type <= 44) nibs[r.location].insert(r.type);
  }
  // Type 8 is looked up with count, which adds nothing to the map. For the other types the index
  // operator adds a zero when there is no header, and zero then fails the comparison with 2.
  for (uint16_t type = 1; type <= 15; ++type) {
    if (type == 8) {
      EXPECT_EQ(resources.count(type), 0u);
    } else {
      EXPECT_GE(resources[type], 2) << "type " << type;
    }
  }
  // 37 is left out because it is no node-information kind; the parser refuses it as well.
  const std::set<uint16_t> allKinds = {32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44};
  EXPECT_EQ(nibs[ZK5_LOC_DISK], allKinds);
  EXPECT_EQ(nibs[ZK5_LOC_MEMORY], allKinds);

  // The node folder names the node after its configuration; the neighbour comes from an active
  // communication resource with bit 0x20 that names it (partner first: "REMOTE.LOCAL").
  const auto* configuration = findRecord(demo, "DEMO01", 32, ZK5_LOC_MEMORY, "");
  ASSERT_NE(configuration, nullptr);
  // The name field of the configuration is eight bytes wide, from offset 18 to 25, and padded with
  // blanks.
  EXPECT_EQ(std::string(configuration->data.begin() + 18, configuration->data.begin() + 26), "DEMO01  ");
  bool neighbourReached = false;
  for (const ZK5_EnvDescribedRecord& r : demo.records) {
    if (r.node != "DEMO01" || r.type != ZK5_TYPE_HEADER || le16(r.data.data(), 0) != 11) continue;
    // The partner is the part before the dot: ZK5NODEB.ZK5NODE gives ZK5NODEB.
    const std::string node = r.key.substr(0, r.key.find('.'));
    const bool described = std::any_of(demo.nodes.begin(), demo.nodes.end(),
                                       [&](const ZK5_EnvDescribedNode& n) { return n.name == node; });
    // Both bits must be set: a state of 0x20 alone gives 0x20 under the mask, not 0x21, and does
    // not count. One matching resource is enough, so an earlier hit is kept.
    neighbourReached = neighbourReached || (described && (le32(r.data, ZK5_HEADER_STATE) & 0x21) == 0x21);
  }
  EXPECT_TRUE(neighbourReached);
}

// No description is written here, so the new store is filled from the default one, the demo node.
// The requests below then depend on the resources that file describes.
TEST_F(EnvSeed, DemoStoreServesTheShellsFirstRequests) {
  ASSERT_EQ(ZK5_envOpenStore(), "");
  EXPECT_EQ(ZK5_envNodeName(), "DEMO01");
  UtilRequest templateRead(3, ZK5_UTIL_BWS_CD, ZK5_LOC_DISK, "ZKAPP.TEMPLATE");
  EXPECT_EQ(templateRead.send(), 0);
  EXPECT_EQ(templateRead.text(10, 17), "ZKAPP.TEMPLATE   ");
  EXPECT_EQ(UtilRequest(3, ZK5_UTIL_READ_LOCK, ZK5_LOC_DISK, "PAYROLL.ZK5NODE").send(), 0);
  // The name given to send() chooses the server that is asked. STOCK is looked for at ZK5CBT01,
  // and SHIP in the next line at a server of the neighbour ZK5NODEB.
  EXPECT_EQ(UtilRequest(ZK5_TYPE_HEADER, ZK5_UTIL_BWS_CD, ZK5_LOC_MEMORY, "STOCK").send("ZK5CBT01.ZK5NODE"), 0);
  EXPECT_EQ(UtilRequest(3, ZK5_UTIL_BWS_CD, ZK5_LOC_DISK, "SHIP.ZK5NODEB").send("ZK5CBR00.ZK5NODEB"), 0);
  EXPECT_EQ(envtest::lifecycle(ZK5_START_REQ, "ZK5IRR10.ZK5NODE"), 0);
  ZK5_FAR segment = 0;
  EXPECT_EQ(ZK5_LOCNIB_SEG(32, &segment), 0);
}

TEST_F(EnvSeed, FieldsAreWrittenWhereTheLinesSay) {
  // A resource line alone makes no record; the disk and header lines do, hence two records. The
  // type word, the name, the card and the processor type have no field lines of their own here:
  // the parser fills them in from the resource line. A resource named without a node gets the
  // node's name, so DEV becomes DEV.ZK5TEST.
  const ZK5_EnvNodeDescription d = ZK5_envParseNodeDescription(
      "node ZK5TEST   # the local node\n"
      "card 3\n"
      "resource 2 DEV processor 1 card 3\n"
      "disk\n"
      "2 u32 0x01020304\n"
      "6 i32 -2\n"
      "22 hex 0AfF\n"
      "24 i16 -1\n"
      "26 text \"A \\\"q\\\" \xC3\xA9\" 10\n"
      "header\n"
      "30 u16 513\n"
      "0x2A text x\n",
      "inline");
  ASSERT_EQ(d.records.size(), 2u);
  const ZK5_EnvDescribedRecord& disk = d.records[0];
  EXPECT_EQ(disk.key, "DEV.ZK5TEST");
  EXPECT_EQ(disk.location, ZK5_LOC_DISK);
  EXPECT_EQ(le16(disk.data.data(), 0), 2) << "the type word";
  // A name field is 17 bytes: eleven characters of name and six blanks.
  EXPECT_EQ(std::string(disk.data.begin() + 48, disk.data.begin() + 65), "DEV.ZK5TEST      ") << "the device's name field";
  EXPECT_EQ(le32(disk.data, 2), 0x01020304u);
  // -2 is stored in two's complement.
  EXPECT_EQ(le32(disk.data, 6), 0xFFFFFFFEu);
  EXPECT_EQ(disk.data[22], 0x0A);
  EXPECT_EQ(disk.data[23], 0xFF);
  EXPECT_EQ(le16(disk.data.data(), 24), 0xFFFF);
  // The width counts converted characters. The two UTF-8 bytes C3 A9 become the single byte E9, so
  // the text is seven characters long and three blanks fill it to ten.
  EXPECT_EQ(std::string(disk.data.begin() + 26, disk.data.begin() + 36), "A \"q\" \xE9   ") << "ISO 8859-1, blank-padded";
  // Offset 36 is the first byte after the field, 26 + 10.
  EXPECT_EQ(disk.data[36], 0) << "zero beyond the width";

  const ZK5_EnvDescribedRecord& header = d.records[1];
  EXPECT_EQ(header.type, ZK5_TYPE_HEADER);
  EXPECT_EQ(header.location, ZK5_LOC_MEMORY);
  EXPECT_EQ(le16(header.data.data(), ZK5_HEADER_TYPE), 2);
  EXPECT_EQ(std::string(header.data.begin() + 12, header.data.begin() + 29), "DEV.ZK5TEST      ");
  EXPECT_EQ(le16(header.data.data(), ZK5_HEADER_CARD), 3);
  EXPECT_EQ(le16(header.data.data(), ZK5_HEADER_PROCESSOR_TYPE), 1);
  EXPECT_EQ(le16(header.data.data(), 30), 513);
  // Offsets may be written in hexadecimal: 0x2A is 42.
  EXPECT_EQ(header.data[42], 'x');
}

TEST_F(EnvSeed, BadLinesAreRefusedWithFileLineAndReason) {
  const std::string resource = "node ZK5TEST\nresource 3 A\ndisk\n";
  // The reason needs to be only a part of the message. In the CARDT case the configuration's text
  // at offset 138 gives the node a further name, which makes A.CARDT the same resource as
  // A.ZK5TEST. The field at 165 would end at 167, past the 166 bytes of the record. The text with
  // the zero byte is built with its length of 15, because a plain literal would end at that byte.
  struct Case {
    std::string text;
    int line;
    const char* reason;
  } cases[] = {
      {"resource 3 A\n", 1, "'resource' before any node"},
      {"node ZK5TEST\nbogus 1\n", 2, "unknown word 'bogus'"},
      {"node ZK5TEST processor 3\n", 1, "processor type 3 is out of 0 to 2"},
      {"node ZK5TEST\nnode ZK5TEST\n", 2, "node ZK5TEST is described twice"},
      {"node ZK5TEST\nnode ZK5NODE\n", 2, "'ZK5NODE' is no node name"},
      {"node TOOLONGNAME\n", 1, "is no node name"},
      {"node ZK5TEST\ncard 16\n", 2, "card 16 is out of 0 to 15"},
      {"node ZK5TEST\ncard 1\ncard 1\n", 3, "card 1 is given twice"},
      {"node ZK5TEST\nresource 8 A\n", 2, "resource type 8 is none of 1 to 7 and 9 to 15"},
      {"node ZK5TEST\nresource 3 NINECHARS\n", 2, "'NINECHARS' is no resource name"},
      {"node ZK5TEST\nresource 3 A processor 1 card 2\n", 2, "card 2 is no card of node ZK5TEST"},
      {"node ZK5TEST\nresource 3 A card 0\n", 2, "a card is given only with processor type 1"},
      {"node ZK5TEST\nresource 3 A speed 9\n", 2, "unknown word 'speed'"},
      {"node ZK5TEST\nresource 3 A\nresource 4 A.ZK5NODE\n", 3, "resource A.ZK5TEST is described twice"},
      {"node ZK5TEST\nresource 3 A\ninformation 32\ndisk\n138 text CARDT 8\nresource 4 A.CARDT\n", 6,
       "resource A.CARDT is described twice (as A.ZK5TEST)"},
      {"node ZK5TEST\ninformation 37\n", 2, "NIB id 37 is none of 32 to 36 and 38 to 44"},
      {"node ZK5TEST\ninformation 32\ninformation 32\n", 3, "information 32 is described twice"},
      {"node ZK5TEST\ndisk\n", 2, "'disk' without a resource or information before it"},
      {"node ZK5TEST\ninformation 32\nheader\n", 3, "node-information kinds have no header record"},
      {resource + "disk\n", 4, "the disk record of A.ZK5TEST is described twice"},
      {"node ZK5TEST\n10 u16 1\n", 2, "a field outside any record"},
      {resource + "165 u16 1\n", 4, "a field of 2 bytes at offset 165 lies outside the record of 166 bytes"},
      {resource + "10 u16 65536\n", 4, "u16 value 65536 is out of 0 to 65535"},
      {resource + "10 i16 -32769\n", 4, "i16 value -32769 is out of -32768 to 32767"},
      {resource + "10 u32 -1\n", 4, "u32 value '-1' is no number"},
      {resource + "10 u16 12z\n", 4, "u16 value '12z' is no number"},
      {resource + "10 float 1\n", 4, "unknown field kind 'float'"},
      {resource + "10 text abcdef 3\n", 4, "text 'abcdef' is longer than its width 3"},
      {resource + "10 text \"open\n", 4, "quoted text without its closing quote"},
      {resource + "10 hex ABC\n", 4, "hex 'ABC' is no even number of hex digits"},
      {resource + "10 text \xE2\x82\xAC\n", 4, "outside ISO 8859-1"},
      {resource + "10 text \"bell\x07\"\n", 4, "text 'bell\\x07' holds a control character"},
      {resource + "10 text \"tab\tin\"\n", 4, "holds a control character"},
      {resource + "10 text \"del\x7F\"\n", 4, "holds a control character"},
      {resource + "10 text \"csi\xC2\x9B\"\n", 4, "holds a control character"},
      {resource + std::string("10 text \"nul\0\"\n", 15), 4, "text 'nul\\x00' holds a control character"},
      {resource + "10 u16\n", 4, "expected 'OFFSET KIND VALUE'"},
      {resource + "10 u16 1 2\n", 4, "only a text takes a width"},
      {"# nothing but a comment\n", 0, "describes no node"},
  };
  for (const Case& c : cases) {
    try {
      // This call has to throw. The next line is reached only when the bad text was accepted.
      ZK5_envParseNodeDescription(c.text, "bad.node");
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const ZK5_EnvDescriptionError& error) {
      EXPECT_EQ(error.file(), "bad.node") << c.text;
      EXPECT_EQ(error.line(), c.line) << c.text;
      EXPECT_NE(error.reason().find(c.reason), std::string::npos) << c.text << "\n" << error.reason();
      // A line of 0 means that no single line is at fault, and the message then carries only the
      // file name: "bad.node: " instead of "bad.node:4: ".
      const std::string where = c.line > 0 ? "bad.node:" + std::to_string(c.line) + ": " : "bad.node: ";
      EXPECT_EQ(std::string(error.what()), where + error.reason());
    }
  }
}

// Counts the tables of a store file, or gives -1 when the query returns no row, so that a failed
// query is not taken for an empty store.
int64_t tableCount(const std::string& file) {
  sqlite3* db = nullptr;
  // Opened read-only so that the check cannot create the file it is looking for.
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // SQLite hands out a connection that needs closing even when the open failed, so the guard takes
  // it at once.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'", -1, &statement, nullptr),
            SQLITE_OK);
  int64_t count = -1;
  if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int64(statement, 0);
  // The statement must be finalised before the guard closes the connection on return;
  // sqlite3_close refuses while a statement is still open.
  sqlite3_finalize(statement);
  return count;
}

// The steps build on one store file: a failed creation, a successful one, a change to a record,
// and a reopening with a different description.
TEST_F(EnvSeed, AStoreIsFilledOnceWhenItIsCreated) {
  const std::string description = (dir / "test.node").string();
  // The first four lines are valid and only the fifth is not, so the failure comes after there is
  // already something to store.
  useDescription("node ZK5TEST\nresource 3 APP\ndisk\n96 text first\nbroken line\n");
  int osCode = 0;
  const std::string error = ZK5_envOpenStore(&osCode);
  EXPECT_NE(error.find(description + ":5: unknown word 'broken'"), std::string::npos) << error;
  EXPECT_EQ(ZK5_envStore(), nullptr);
  EXPECT_NE(osCode, 0);
  // The file itself remains and can be opened, but it has no tables. That is why the corrected
  // description below can still fill it.
  EXPECT_EQ(tableCount((dir / "data" / "node.db").string()), 0) << "nothing of the failed creation stays";

  envtest::Context shell;
  testing::internal::CaptureStderr();
  // ZK5_INIT opens the store as well, so it fails for the same reason and prints the file and
  // line.
  EXPECT_EQ(ZK5_INIT(shell.rds()), ZK5_ENV_RC_STORE);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(description + ":5:"), std::string::npos);

  useDescription("node ZK5TEST\nresource 3 APP\ndisk\n96 text first\n");
  UtilRequest read(3, ZK5_UTIL_BWS_CD, ZK5_LOC_DISK, "APP");
  ASSERT_EQ(read.send(), 0) << "the store is created and filled on first use";
  EXPECT_EQ(read.text(96, 5), "first");
  // The record is changed in the request's own buffer and sent back with the change action, which
  // makes the store differ from its description.
  std::memcpy(read.data.data() + 96, "later", 5);
  read.setAction(ZK5_UTIL_CHG_CD);
  ASSERT_EQ(read.send(), 0);
  // Without closing, the next request would go on with the store already open, and the reopening
  // with a changed description would not be tested.
  ZK5_envCloseStore();

  // The description now differs in both ways that a second filling would show: another text for
  // APP and a resource the store does not have.
  useDescription("node ZK5TEST\nresource 3 APP\ndisk\n96 text other\nresource 3 NEW\ndisk\n");
  read.setAction(ZK5_UTIL_BWS_CD);
  ASSERT_EQ(read.send(), 0);
  EXPECT_EQ(read.text(96, 5), "later") << "an existing store is not filled again";
  // NEW is only in the changed description, so the request for it has to fail.
  EXPECT_EQ(UtilRequest(3, ZK5_UTIL_BWS_CD, ZK5_LOC_DISK, "NEW").send(), 925);
}

TEST_F(EnvSeed, DemoNodeLoadsAsDEMO01WithItsNodeTextsAndStoredNames) {
  ASSERT_EQ(ZK5_envOpenStore(), "");
  EXPECT_EQ(ZK5_envNodeName(), "DEMO01");
  // These are the names a node goes by, its own first, and the order is part of the comparison.
  // ZK5NODE belongs to both nodes, so which node it means depends on the one that is asked.
  EXPECT_EQ(ZK5_envNodeTexts("DEMO01"), (std::vector<std::string>{"DEMO01", "ZK5NODE", "ZK5CARD", "ZK5COPR"}));
  EXPECT_EQ(ZK5_envNodeTexts("ZK5NODEB"), (std::vector<std::string>{"ZK5NODEB", "ZK5NODE", "ZK5CARDB", "ZK5COPRB"}));
  EXPECT_TRUE(ZK5_envNodeTexts("NOWHERE").empty());

  // What a stored definition, a run-time record and a header read back with, on each processor.
  const struct {
    uint16_t type;
    uint16_t location;
    const char* key;
    const char* server;
    uint16_t nameAt;
    const char* name;
  } cases[] = {
      {3, ZK5_LOC_DISK, "ZKAPP.TEMPLATE", "ZK5CBR00.ZK5NODE", 10, "ZKAPP.TEMPLATE   "},
      {3, ZK5_LOC_DISK, "PAYROLL", "ZK5CBR00.DEMO01", 10, "PAYROLL.ZK5NODE  "},
      {ZK5_TYPE_HEADER, ZK5_LOC_MEMORY, "PAYROLL.ZK5NODE", "ZK5CBR00.ZK5NODE", ZK5_HEADER_NAME, "PAYROLL.DEMO01   "},
      {3, ZK5_LOC_DISK, "STOCK.ZK5CARD", "ZK5CBR00.ZK5NODE", 10, "STOCK.ZK5CARD    "},
      {3, ZK5_LOC_MEMORY, "STOCK", "ZK5CBT01.ZK5NODE", 52, "STOCK.ZK5CARD    "},
      {ZK5_TYPE_HEADER, ZK5_LOC_MEMORY, "STOCK.ZK5CARD", "ZK5CBT01.DEMO01", ZK5_HEADER_NAME, "STOCK.DEMO01     "},
      {11, ZK5_LOC_DISK, "ZK5NODEB.ZK5NODE", "ZK5CBR00.ZK5NODE", 10, "ZK5NODEB.ZK5NODE "},
      {3, ZK5_LOC_DISK, "SHIP.ZK5NODE", "ZK5CBR00.ZK5NODEB", 10, "SHIP.ZK5NODE     "},
      // The neighbour's own PAYROLL, of the name DEMO01's has.
      {3, ZK5_LOC_DISK, "PAYROLL.ZK5NODE", "ZK5CBR00.ZK5NODEB", 10, "PAYROLL.ZK5NODE  "},
      {ZK5_TYPE_HEADER, ZK5_LOC_MEMORY, "PAYROLL", "ZK5CBR00.ZK5NODEB", ZK5_HEADER_NAME, "PAYROLL.ZK5NODEB "},
      {ZK5_TYPE_HEADER, ZK5_LOC_MEMORY, "SHIP.ZK5CARDB", "ZK5CBR00.ZK5NODEB", ZK5_HEADER_NAME, "SHIP.ZK5NODEB    "},
  };
  for (const auto& c : cases) {
    UtilRequest read(c.type, ZK5_UTIL_BWS_CD, c.location, c.key);
    // The same key can mean different records on different servers, as PAYROLL.ZK5NODE does on the
    // two nodes, so the server is part of each case.
    ASSERT_EQ(read.send(c.server), 0) << c.key << " at " << c.server;
    EXPECT_EQ(read.text(c.nameAt, 17), c.name) << c.key << " at " << c.server;
  }
}

// A store as a program of schema version 2 wrote it: every name field holds the record's key.
void writeSchemaTwoStore(const std::string& path, const ZK5_EnvNodeDescription& description) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The 2 in zk5_schema marks the file as an old store, which makes the test's later opening an
  // upgrade instead of a first creation.
  const char* schema =
      "CREATE TABLE zk5_schema (version INTEGER NOT NULL);"
      "INSERT INTO zk5_schema (version) VALUES (2);"
      "CREATE TABLE zk5_node (name TEXT PRIMARY KEY, processor_type INTEGER NOT NULL, is_local INTEGER NOT NULL);"
      "CREATE TABLE zk5_card (node TEXT NOT NULL REFERENCES zk5_node (name), card INTEGER NOT NULL, "
      "  PRIMARY KEY (node, card));"
      "CREATE TABLE zk5_record (node TEXT NOT NULL REFERENCES zk5_node (name), type INTEGER NOT NULL, "
      "  location INTEGER NOT NULL, key TEXT NOT NULL, data BLOB NOT NULL, PRIMARY KEY (node, type, location, key));"
      "CREATE TABLE zk5_lock (node TEXT NOT NULL, type INTEGER NOT NULL, key TEXT NOT NULL, "
      "  pid INTEGER NOT NULL, identity TEXT NOT NULL, PRIMARY KEY (node, type, key));";
  ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
  // Parameters are numbered texts first, then numbers, then the blob; the SQL puts them into
  // column order. For a record, node and key are ?1 and ?2, type and location ?3 and ?4, and the
  // data ?5, so the values are listed as ?1, ?3, ?4, ?2, ?5.
  auto insert = [db](const std::string& sql, const std::vector<std::string>& texts, const std::vector<int64_t>& numbers,
                     const std::vector<uint8_t>* blob) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    int at = 1;
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the bound strings need not outlive the
    // call.
    for (const std::string& text : texts) sqlite3_bind_text(statement, at++, text.c_str(), -1, SQLITE_TRANSIENT);
    for (const int64_t number : numbers) sqlite3_bind_int64(statement, at++, number);
    if (blob) sqlite3_bind_blob(statement, at, blob->data(), static_cast<int>(blob->size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  };
  // The first node described is the local one; all later ones are stored as remote.
  bool local = true;
  for (const ZK5_EnvDescribedNode& n : description.nodes) {
    insert("INSERT INTO zk5_node VALUES (?1, ?2, ?3)", {n.name}, {n.processorType, local ? 1 : 0}, nullptr);
    local = false;
    for (const uint16_t card : n.cards) insert("INSERT INTO zk5_card VALUES (?1, ?2)", {n.name}, {card}, nullptr);
  }
  for (const ZK5_EnvDescribedRecord& r : description.records) {
    // A copy, because the caller later compares the upgraded store with the unchanged description.
    std::vector<uint8_t> data = r.data;
    // Node-information records, types 32 to 44, get no name written and keep their data as it is.
    const bool named = r.type < 16 || r.type == ZK5_TYPE_HEADER;
    if (named) {
      // Where the name stands: at the header's own offset; on disk at 48 for types 2, 4 and 7 and
      // at 10 for the others; in memory at 52 for type 3, at 48 for types 2, 4, 7 and 12, and at
      // 10 for the rest.
      const size_t at = r.type == ZK5_TYPE_HEADER ? ZK5_HEADER_NAME
                        : r.location == ZK5_LOC_DISK  ? (r.type == 2 || r.type == 4 || r.type == 7 ? 48 : 10)
                        : (r.type == 3 ? 52 : (r.type == 2 || r.type == 4 || r.type == 7 || r.type == 12) ? 48 : 10);
      // With 17 blanks added, even the shortest key supplies the 17 bytes copied next. DEV.ZK5TEST
      // becomes 28 characters, of which the name and six blanks are used.
      std::string field = r.key + std::string(17, ' ');
      std::memcpy(data.data() + at, field.data(), 17);
    }
    insert("INSERT INTO zk5_record VALUES (?1, ?3, ?4, ?2, ?5)", {r.node, r.key}, {r.type, r.location}, &data);
  }
  sqlite3_close(db);
}

TEST_F(EnvSeed, AStoreOfSchemaTwoIsBroughtUpAndThenGivesTheSameNames) {
  // The demo node as stores made before its rename hold it: it keeps its name ZK5NODE.
  std::ifstream in(kDemo);
  std::stringstream text;
  text << in.rdbuf();
  std::string old = text.str();
  // The name is replaced in two places, the node line and the configuration's name at offset 18,
  // so that both still agree. The blank after DEMO01 in the first pattern keeps a longer name from
  // matching.
  for (const std::string from : {"node DEMO01 ", "18 text DEMO01 8"}) {
    for (size_t at = old.find(from); at != std::string::npos; at = old.find(from, at)) {
      const std::string to = from[0] == 'n' ? "node ZK5NODE " : "18 text ZK5NODE 8";
      old.replace(at, from.size(), to);
      // The search goes on after the inserted text, not inside it. The replacement is one
      // character longer than the pattern, so its own size is what counts.
      at += to.size();
    }
  }
  const ZK5_EnvNodeDescription described = ZK5_envParseNodeDescription(old, "old.node");
  // Fails here if the demo file no longer contains the node line in the form searched for;
  // otherwise the rest would test a node of another name. ZK5NODE is accepted because it names the
  // first node; for a second one the parser refuses it.
  ASSERT_EQ(described.nodes[0].name, "ZK5NODE");
  const std::string path = (dir / "old.db").string();
  writeSchemaTwoStore(path, described);

  // Opening the file through this class performs the upgrade, so the version is already the
  // current one when the constructor returns.
  ZK5_EnvStore store(path);
  EXPECT_EQ(store.schemaVersion(), ZK5_EnvStore::currentSchemaVersion());
  size_t compared = 0;
  for (const ZK5_EnvDescribedRecord& r : described.records) {
    ZK5_EnvStatement select =
        store.prepare("SELECT data FROM zk5_record WHERE node = ?1 AND type = ?2 AND location = ?3 AND key = ?4");
    select.bind(1, r.node).bind(2, int64_t{r.type}).bind(3, int64_t{r.location}).bind(4, r.key);
    ASSERT_TRUE(select.step()) << r.node << " " << r.key;
    // The old store had the key in every name field. Comparing the whole data with the description
    // shows both that the upgrade restored the names and that it changed no other byte.
    EXPECT_EQ(select.columnBlob(0), r.data) << r.node << " " << r.key << " type " << r.type << " at " << r.location;
    ++compared;
  }
  EXPECT_EQ(compared, described.records.size());

  // Opened as the node's store, it is still the node ZK5NODE, and reads back as a new store would.
  setenv("ZK5_STORE", path.c_str(), 1);
  ASSERT_EQ(ZK5_envOpenStore(), "");
  EXPECT_EQ(ZK5_envNodeName(), "ZK5NODE");
  UtilRequest stock(3, ZK5_UTIL_BWS_CD, ZK5_LOC_DISK, "STOCK");
  ASSERT_EQ(stock.send(), 0);
  // This is the same stored name that a newly filled demo store gives for STOCK, with the card's
  // name after the dot and not the node's.
  EXPECT_EQ(stock.text(10, 17), "STOCK.ZK5CARD    ");
}

}  // namespace
